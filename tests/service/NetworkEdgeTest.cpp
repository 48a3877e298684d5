// The network edge of the real program: HTTP requests without a host, heads that never
// finish, addresses that open many connections and send nothing, and a console frame that
// breaks the rules.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "net/ProgramWsClient.h"
#include "service/ProgramFixture.h"

namespace zr {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nettest::FreeLoopbackPort;
using nettest::TClient;

class NetworkEdgeTest : public ProgramFixture {
 protected:
  std::string ExtraRegistryLines() const override {
    return "RequestHeadTimeout=1\nMaxPendingConnectionsIP=3\n";
  }
  void SetUp() override {
    ProgramFixture::SetUp();
    LaunchProgram();
  }
  // A connection once the listener takes them.
  std::unique_ptr<TClient> Connect(uint16_t port) {
    for (auto until = std::chrono::steady_clock::now() + 60s;
         std::chrono::steady_clock::now() < until;) {
      try {
        return std::make_unique<TClient>(port);
      } catch (const std::exception&) {
        std::this_thread::sleep_for(50ms);
      }
    }
    return nullptr;
  }
  // The status of the answer to a request; 0 when none came.
  int Ask(const std::string& request) {
    auto c = Connect(http_);
    if (!c) return 0;
    c->Send(request);
    return Status(c->ReadAll(30000));
  }
  static int Status(const std::string& answer) {
    return answer.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(answer.substr(9, 3).c_str()) : 0;
  }
};

TEST_F(NetworkEdgeTest, HostHeadDeadlineCloseFramesAndPendingCap) {
  // HTTP/1.1 names its host; HTTP/1.0 need not.
  EXPECT_EQ(Ask("GET / HTTP/1.1\r\n\r\n"), 400);
  EXPECT_EQ(Ask("GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n"), 400);
  const int served = Ask("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  EXPECT_NE(served, 0);
  EXPECT_NE(served, 400);
  EXPECT_EQ(Ask("GET / HTTP/1.0\r\n\r\n"), served);

  // A head that stops coming is answered when its deadline (1 s here) has passed.
  EXPECT_EQ(Ask("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: 1"), 408);

  {
    // The console hears why before its connection closes.
    nettest::TProgramWsClient console(ws_, http_);
    ASSERT_TRUE(console.upgraded);
    std::string frame = nettest::MaskedTextFrame("{}");
    frame[0] = static_cast<char>(0xC1);  // RSV1 without an extension
    console.SendRaw(frame);
    EXPECT_EQ(console.Next(30000), "close");
    EXPECT_EQ(console.closeCode, 1002);
  }

  // Three connections that send nothing are all one address may hold: one of four is
  // closed at once, the others wait for their request.
  std::vector<std::unique_ptr<TClient>> idle;
  for (int i = 0; i < 4; ++i) idle.push_back(Connect(http_));
  int closedAt = -1;
  for (auto until = std::chrono::steady_clock::now() + 60s;
       closedAt < 0 && std::chrono::steady_clock::now() < until;) {
    for (int i = 0; i < 4 && closedAt < 0; ++i) {
      idle[static_cast<size_t>(i)]->ReadAll(50);
      if (idle[static_cast<size_t>(i)]->Closed()) closedAt = i;
    }
  }
  ASSERT_GE(closedAt, 0);
  for (int i = 0; i < 4; ++i) {
    if (i == closedAt) continue;
    idle[static_cast<size_t>(i)]->ReadAll(10);
    EXPECT_FALSE(idle[static_cast<size_t>(i)]->Closed()) << i;
  }
  // One of them finishing its request makes room again.
  const size_t done = closedAt == 0 ? 1 : 0;
  idle[done]->Send("GET / HTTP/1.0\r\n\r\n");
  EXPECT_EQ(Status(idle[done]->ReadAll(30000)), served);
  EXPECT_EQ(Ask("GET / HTTP/1.0\r\n\r\n"), served);
}

}  // namespace
}  // namespace zr
