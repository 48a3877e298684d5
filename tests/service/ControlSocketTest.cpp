#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/EventLog.h"
#include "foundation/Globals.h"
#include "foundation/Json.h"
#include "service/ControlSocket.h"
#include "service/ServiceLoop.h"
#include "support/SettingOverride.h"

namespace zr::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

int Connect(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::memcpy(a.sun_path, path.data(), path.size());
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void Send(int fd, const std::string& text) {
  size_t off = 0;
  while (off < text.size()) {
    const ssize_t n = ::send(fd, text.data() + off, text.size() - off, MSG_NOSIGNAL);
    ASSERT_GT(n, 0);
    off += static_cast<size_t>(n);
  }
}

// The lines that arrive within the time (whole lines only).
std::vector<std::string> ReadLines(int fd, size_t want, std::chrono::milliseconds limit) {
  std::vector<std::string> lines;
  std::string buf;
  const auto end = std::chrono::steady_clock::now() + limit;
  while (lines.size() < want && std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    char tmp[65536];
    const ssize_t n = ::recv(fd, tmp, sizeof tmp, 0);
    if (n <= 0) break;
    buf.append(tmp, static_cast<size_t>(n));
    size_t nl;
    while ((nl = buf.find('\n')) != std::string::npos) {
      lines.push_back(buf.substr(0, nl));
      buf.erase(0, nl + 1);
    }
  }
  return lines;
}

class ControlSocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zr_control_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = std::string(tmpl) + "/";
    path_ = ControlSocketPath(dir_);
    LogData().ClearErrorLog();
    loop_ = std::thread([] { ServiceLoop().Run(-1); });
  }
  void TearDown() override {
    StopPipeServer();
    ServiceLoop().Quit();
    loop_.join();
    servers_.clear();  // after the loop: work it ran may still have used them
    fs::remove_all(dir_);
  }
  // A server whose messages are echoed back to the asker by the owner's loop.
  TControlServer* EchoServer() {
    TControlServer* server = nullptr;
    servers_.push_back(std::make_unique<TControlServer>(
        path_,
        [this, n = servers_.size()](uint64_t client, const std::string& line) {
          servers_[n]->Write(client, "echo " + line);
        },
        [](std::function<void()> work) { ServiceLoop().Post(std::move(work)); }));
    server = servers_.back().get();
    return server;
  }

  std::string dir_, path_;
  std::thread loop_;
  std::vector<std::unique_ptr<TControlServer>> servers_;
  SettingOverride dupes_{vtLogErrorDupes, "0"};
};

TEST_F(ControlSocketTest, LinesArriveWholeAndOneByOne) {
  TControlServer* server = EchoServer();
  ASSERT_EQ(server->Start(), "");
  const int fd = Connect(path_);
  ASSERT_GE(fd, 0);
  const std::string big(10000, 'x');
  // A long line sent in pieces, then two lines in one write.
  Send(fd, big.substr(0, 3000));
  std::this_thread::sleep_for(20ms);
  Send(fd, big.substr(3000) + "\n");
  Send(fd, "first\nsecond\r\n\n");
  const auto lines = ReadLines(fd, 3, 5s);
  EXPECT_EQ(lines, (std::vector<std::string>{"echo " + big, "echo first", "echo second"}));
  ::close(fd);
  // An answer to a client that has gone is refused.
  for (auto end = std::chrono::steady_clock::now() + 5s;
       server->ClientCount() > 0 && std::chrono::steady_clock::now() < end;)
    std::this_thread::sleep_for(1ms);
  EXPECT_FALSE(server->Write(1, "late"));
}

TEST_F(ControlSocketTest, SocketIsOwnerOnlyAndAStaleFileIsReplacedButALiveOneIsNot) {
  // Left by a killed instance: a socket file nobody listens on.
  {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path, path_.data(), path_.size());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::close(fd);
  }
  StartPipeServer(dir_);
  ASSERT_TRUE(PipeServer()) << LogData().GetAllErrors();
  struct stat st {};
  ASSERT_EQ(::lstat(path_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A second server on the same path finds it alive and does not serve.
  TControlServer* second = EchoServer();
  EXPECT_NE(second->Start(), "");
  EXPECT_FALSE(second->Active());
  const int fd = Connect(path_);
  EXPECT_GE(fd, 0);  // the first one still answers
  ::close(fd);

  // Something that is no socket is never removed.
  StopPipeServer();
  std::ofstream(path_) << "keep";
  StartPipeServer(dir_);
  EXPECT_FALSE(PipeServer());
  EXPECT_NE(LogData().GetAllErrors().find("Named Pipe server could not be started"),
            std::string::npos);
  EXPECT_TRUE(fs::is_regular_file(path_));
}

TEST_F(ControlSocketTest, DebugAnswersTheAskerOnlyAndStatusGoesToEveryone) {
  Globals().SetRunning(false);
  Globals().SetUpTime("");
  Globals().SetCPUPercent(0);
  Globals().SetMemory(1234);
  Globals().SetThreads(9);
  StartPipeServer(dir_);
  ASSERT_TRUE(PipeServer());
  const int a = Connect(path_), b = Connect(path_);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  Send(b, "{\"Command\":\"Status\"}\n");  // no answer
  Send(a, "{\"Command\":\"debug\"}\n");
  const auto debug = ReadLines(a, 1, 60s);
  ASSERT_EQ(debug.size(), 1u);
  const TStringList answer = ParseJSONObject(debug[0]);
  EXPECT_EQ(answer.Values("Command"), "Debug");
  EXPECT_EQ(answer.Values("Report").rfind("zr version         : 7.29 64-bit\r\n", 0), 0u)
      << answer.Values("Report").substr(0, 80);

  BroadcastStatus();
  const std::string status =
      "{\"Command\":\"Status\",\"Running\":\"No\",\"Memory\":1234,\"Threads\":9,"
      "\"CPU\":0.0,\"UpTime\":\"\"}";
  EXPECT_EQ(ReadLines(a, 1, 5s), std::vector<std::string>{status});
  EXPECT_EQ(ReadLines(b, 1, 5s), std::vector<std::string>{status});  // nothing before it
  ::close(a);
  ::close(b);
}

TEST_F(ControlSocketTest, OverlongLineDropsOnlyThatClient) {
  TControlServer* server = EchoServer();
  ASSERT_EQ(server->Start(), "");
  const int bad = Connect(path_), good = Connect(path_);
  const std::string flood(TControlServer::kMaxLineBytes + 8192, 'y');
  ::send(bad, flood.data(), flood.size(), MSG_NOSIGNAL);
  Send(good, "still here\n");
  EXPECT_EQ(ReadLines(good, 1, 5s), std::vector<std::string>{"echo still here"});
  EXPECT_TRUE(ReadLines(bad, 1, 2s).empty());  // closed
  EXPECT_NE(LogData().GetAllErrors().find("closed its connection"), std::string::npos);
  ::close(bad);
  ::close(good);
}

// Clients talking while the status goes to everyone from another thread: each client gets
// its own answers, in order, and every broadcast.
TEST_F(ControlSocketTest, ConcurrentClientsAndBroadcasts) {
  TControlServer* server = EchoServer();
  ASSERT_EQ(server->Start(), "");
  constexpr int kClients = 4, kLines = 50, kTicks = 30;
  std::vector<int> fds;
  for (int c = 0; c < kClients; ++c) fds.push_back(Connect(path_));
  for (int fd : fds) ASSERT_GE(fd, 0);
  while (server->ClientCount() < kClients) std::this_thread::sleep_for(1ms);
  std::thread ticker([&] {
    for (int i = 0; i < kTicks; ++i) server->Broadcast("tick " + std::to_string(i));
  });
  std::vector<std::thread> clients;
  std::vector<std::vector<std::string>> got(kClients);
  for (int c = 0; c < kClients; ++c)
    clients.emplace_back([&, c] {
      for (int i = 0; i < kLines; ++i)
        Send(fds[c], "c" + std::to_string(c) + " " + std::to_string(i) + "\n");
      got[c] = ReadLines(fds[c], kLines + kTicks, 20s);
    });
  ticker.join();
  for (auto& t : clients) t.join();
  for (int c = 0; c < kClients; ++c) {
    std::vector<std::string> echoes, ticks;
    for (const std::string& line : got[c])
      (line.rfind("tick ", 0) == 0 ? ticks : echoes).push_back(line);
    ASSERT_EQ(echoes.size(), static_cast<size_t>(kLines)) << c;
    for (int i = 0; i < kLines; ++i)
      EXPECT_EQ(echoes[i], "echo c" + std::to_string(c) + " " + std::to_string(i));
    ASSERT_EQ(ticks.size(), static_cast<size_t>(kTicks)) << c;
    for (int i = 0; i < kTicks; ++i) EXPECT_EQ(ticks[i], "tick " + std::to_string(i));
    ::close(fds[c]);
  }
}

TEST(ControlSocketPathTest, LongDataFolderFallsBackToTheRuntimeFolder) {
  EXPECT_EQ(ControlSocketPath("/srv/data/"), "/srv/data/PokerCorvane7Pipe.sock");
  const std::string longFolder = "/" + std::string(120, 'd') + "/";
  const std::string path = ControlSocketPath(longFolder);
  EXPECT_LT(path.size(), sizeof(sockaddr_un::sun_path));
  EXPECT_EQ(fs::path(path).filename(), "PokerCorvane7Pipe.sock");
}

}  // namespace
}  // namespace zr::test
