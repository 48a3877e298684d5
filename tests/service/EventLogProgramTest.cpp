// The event log of the real program when its day file cannot be written: a file-size limit
// put on the running process refuses the file (and nothing smaller), taking the first bytes
// of a line and then no more; a full disk refuses room for the lines before they are written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/DateText.h"
#include "foundation/Json.h"
#include "foundation/TextUtils.h"
#include "net/ProgramWsClient.h"
#include "platform/Clock.h"
#include "platform/RegistryKey.h"
#include "service/ProgramFixture.h"
#include "support/SmallDisk.h"

namespace zr {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using WSClient = nettest::TProgramWsClient;

std::string PacketField(const std::string& json, const std::string& name) {
  return ParseJSONObject(json).Values(name);
}

using EventLogProgramTest = ProgramFixture;

TEST_F(EventLogProgramTest, AnEventFileThatCannotBeWrittenIsSaidAndSoIsItsReturn) {
  // Today's event file, larger than every store of a fresh data folder: a limit at its size
  // refuses its writes only.
  const std::string today = FormatDateTimeText(10, Now());
  const std::string named = "Logs/EventLog" + today + ".txt";
  const std::string file = dir_ + "/data/" + named;
  fs::create_directories(dir_ + "/data/Logs");
  {
    std::ofstream out(file, std::ios::binary);
    out << "\xEF\xBB\xBF";
    const std::string line = today + " 00:00:00|System|earlier\r\n";
    for (int i = 0; i < (16 << 20) / static_cast<int>(line.size()); ++i) out << line;
  }

  const std::string out = dir_ + "/stdout";
  std::unique_ptr<WSClient> ws;
  std::string id;
  ASSERT_NO_FATAL_FAILURE(StartWithConsole(ws, id));
  // Each console command is an event line.
  auto command = [&](const std::string& name) {
    ws->Send("{\"Command\":\"" + name + "\",\"SessionID\":\"" + id + "\"}");
  };
  auto status = [&](const std::string& problem) {
    for (auto until = std::chrono::steady_clock::now() + 30s;
         std::chrono::steady_clock::now() < until;) {
      command("StatusUpdate");
      if (PacketField(ws->Expect("StatusUpdate", 15000), "LogProblem") == problem) return true;
    }
    return false;
  };
  for (auto until = std::chrono::steady_clock::now() + 30s;
       std::chrono::steady_clock::now() < until &&
       WholeFile(file).find("|Admin|Admin connection") == std::string::npos;)
    std::this_thread::sleep_for(50ms);

  struct rlimit limit {};
  ASSERT_EQ(prlimit(pid_, RLIMIT_FSIZE, nullptr, &limit), 0);
  struct rlimit refusing = limit;
  refusing.rlim_cur = fs::file_size(file) + 10;  // a short write: 10 bytes of the next line
  ASSERT_EQ(prlimit(pid_, RLIMIT_FSIZE, &refusing, nullptr), 0);
  command("ServerInfo");
  const std::string problem =
      "Event log: cannot write " + named + ": File too large; Account lines are not being written";
  EXPECT_TRUE(Said(problem)) << WholeFile(out);
  EXPECT_TRUE(status(problem));
  EXPECT_NE(WholeFile(dir_ + "/data/Logs/ErrorLog" + today + ".txt").find(problem),
            std::string::npos);
  EXPECT_TRUE(WholeFile(file).ends_with("\r\n")) << "the cut line's bytes were taken off";

  ASSERT_EQ(prlimit(pid_, RLIMIT_FSIZE, &limit, nullptr), 0);
  command("ServerInfo");
  EXPECT_TRUE(Said("Event log: writing " + named + " again; ")) << WholeFile(out);
  EXPECT_TRUE(status(""));
  const std::string text = WholeFile(out);
  EXPECT_EQ(text.find(problem), text.rfind(problem)) << "said once";
  EXPECT_NE(WholeFile(file).find("|Admin|ServerInfo from "), std::string::npos);

  kill(pid_, SIGTERM);
  int exit = 0;
  ASSERT_EQ(waitpid(pid_, &exit, 0), pid_);
  pid_ = 0;
  EXPECT_TRUE(WIFEXITED(exit) && WEXITSTATUS(exit) == 0) << "not killed by the limit";
  // No line of the file is a piece of one.
  std::istringstream lines(WholeFile(file).substr(3));
  for (std::string l; std::getline(lines, l);)
    EXPECT_TRUE(l.size() > 20 && l[19] == '|' && l.ends_with("\r")) << l;
}

// A reader that follows a file as `tail -F` or a log shipper does: woken by each change, it
// reads what was added, and counts each time the file got smaller than it had seen it.
class TFollower {
 public:
  explicit TFollower(const std::string& path) : path_(path), thread_([this] { Run(); }) {}
  ~TFollower() { Stop(); }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  int shrinks = 0;
  std::vector<std::pair<int64_t, std::string>> reads;  // offset, bytes read there

 private:
  void Run() {
    const int changes = ::inotify_init1(IN_CLOEXEC);
    ::inotify_add_watch(changes, path_.c_str(), IN_MODIFY);
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    int64_t seen = 0, at = 0;
    while (!stop_) {
      pollfd p{changes, POLLIN, 0};
      if (::poll(&p, 1, 50) > 0) {
        char events[4096];
        (void)!::read(changes, events, sizeof events);
      }
      struct stat st {};
      if (::fstat(fd, &st) != 0) break;
      if (st.st_size < seen) ++shrinks;
      seen = st.st_size;
      if (st.st_size < at) at = st.st_size;  // read again from the new end
      std::string bytes(static_cast<size_t>(st.st_size - at), '\0');
      const ssize_t n = bytes.empty() ? 0 : ::pread(fd, bytes.data(), bytes.size(), at);
      if (n > 0) {
        reads.emplace_back(at, bytes.substr(0, static_cast<size_t>(n)));
        at += n;
      }
    }
    ::close(fd);
    ::close(changes);
  }
  std::string path_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The ftruncate calls of one thread of the program, seen as a debugger sees them: the thread
// is stopped at each of its system calls.
class TTruncateWatch {
 public:
  explicit TTruncateWatch(pid_t tid) : thread_([this, tid] { Run(tid); }) {
    std::unique_lock<std::mutex> g(lock_);
    ready_.wait(g, [&] { return started_; });
  }
  ~TTruncateWatch() { Join(); }
  // Waits until the thread has ended (the program stopped).
  void Join() {
    if (thread_.joinable()) thread_.join();
  }
  int AttachError() const { return attachError_; }
  int Truncates() const { return truncates_.load(); }

 private:
  void Run(pid_t tid) {
    int status = 0;
    if (::ptrace(PTRACE_SEIZE, tid, nullptr, PTRACE_O_TRACESYSGOOD) != 0 ||
        ::ptrace(PTRACE_INTERRUPT, tid, nullptr, nullptr) != 0 ||
        ::waitpid(tid, &status, __WALL) != tid)
      attachError_ = errno;
    {
      std::lock_guard<std::mutex> g(lock_);
      started_ = true;
    }
    ready_.notify_all();
    if (attachError_ != 0) return;
    for (int signal = 0; ::ptrace(PTRACE_SYSCALL, tid, nullptr, signal) == 0;) {
      if (::waitpid(tid, &status, __WALL) != tid || !WIFSTOPPED(status)) return;
      signal = 0;
      if (WSTOPSIG(status) == (SIGTRAP | 0x80)) {
        __ptrace_syscall_info info{};
        if (::ptrace(PTRACE_GET_SYSCALL_INFO, tid, sizeof info, &info) > 0 &&
            info.op == PTRACE_SYSCALL_INFO_ENTRY && info.entry.nr == SYS_ftruncate)
          ++truncates_;
      } else if (status >> 16 != PTRACE_EVENT_STOP) {
        signal = WSTOPSIG(status);  // the program's own signal (its stop) goes on
      }
    }
  }
  std::mutex lock_;
  std::condition_variable ready_;
  bool started_ = false;
  int attachError_ = 0;
  std::atomic<int> truncates_{0};
  std::thread thread_;
};

// Fills the file system the path is on with a file of that name, to the last byte, or up to
// bytes when that is given.
void Fill(const std::string& path, size_t bytes = SIZE_MAX) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  const std::string block(4096, 'f');
  for (size_t done = 0; done < bytes;) {
    const ssize_t n = ::write(fd, block.data(), std::min(block.size(), bytes - done));
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
}

// The event file on a full disk: no batch is written in part and nothing is ever cut off
// again (the log thread never calls ftruncate), so a reader that follows the file never sees it
// shrink nor reads a byte that is not the file's; every line is whole, and the lines said lost are
// those that are not in it.
TEST_F(EventLogProgramTest, OnAFullDiskAnEventFileNeverShrinksAndHoldsWholeLines) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs for the Logs folder needs root";
  const std::string logs = dir_ + "/data/Logs";
  fs::create_directories(logs);
  const test::TSmallDisk disk(logs, "1m");
  if (!disk.Error().empty()) GTEST_SKIP() << disk.Error();
  std::unique_ptr<WSClient> ws;
  std::string id;
  ASSERT_NO_FATAL_FAILURE(StartWithConsole(ws, id));
  const std::string named = "Logs/EventLog" + FormatDateTimeText(10, Now()) + ".txt";
  const std::string file = dir_ + "/data/" + named;
  for (auto until = std::chrono::steady_clock::now() + 30s;
       std::chrono::steady_clock::now() < until &&
       WholeFile(file).find("|Admin|Admin connection") == std::string::npos;)
    std::this_thread::sleep_for(50ms);
  // Each console command is an event line.
  auto commands = [&](int count) {
    for (int i = 0; i < count; ++i)
      ws->Send("{\"Command\":\"ServerInfo\",\"SessionID\":\"" + id + "\"}");
    for (int i = 0; i < count; ++i) ws->Expect("ServerInfo");
  };
  TFollower follower(file);
  // The log thread writes the lines of console commands.
  const pid_t writer = ThreadNamed(pid_, "ZR_Log");
  ASSERT_NE(writer, 0);
  TTruncateWatch truncates(writer);
  if (truncates.AttachError() == EPERM) GTEST_SKIP() << "no debugger may attach here";
  ASSERT_EQ(truncates.AttachError(), 0) << std::strerror(truncates.AttachError());
  ASSERT_NO_FATAL_FAILURE(Fill(logs + "/page", 4096));
  ASSERT_NO_FATAL_FAILURE(Fill(logs + "/rest"));
  // The room reserved ahead of the file's end is used up first.
  const std::string problem = "Event log: cannot write " + named +
                              ": No space left on device; Account lines are not being written";
  for (int round = 0; round < 20 && !Said(problem, 1500ms); ++round) commands(400);
  ASSERT_TRUE(Said(problem, 0ms)) << WholeFile(dir_ + "/stdout");
  // Room for some lines of the next batch, not all.
  fs::remove(logs + "/page");
  commands(150);
  std::this_thread::sleep_for(2500ms);  // the log thread writes once a second
  fs::remove(logs + "/rest");
  commands(1);
  const std::string again = "Event log: writing " + named + " again; ";
  ASSERT_TRUE(Said(again)) << WholeFile(dir_ + "/stdout");
  const std::string out = WholeFile(dir_ + "/stdout");
  const uint64_t lost = std::stoull(out.substr(out.find(again) + again.size()));
  ws->Send("{\"Command\":\"EventLogInit\",\"SessionID\":\"" + id + "\"}");
  const TStringList listed = ParseJSONArray(PacketField(ws->Expect("EventLogInit"), "Log"));

  kill(pid_, SIGTERM);
  int exit = 0;
  ASSERT_EQ(waitpid(pid_, &exit, 0), pid_);
  pid_ = 0;
  EXPECT_TRUE(WIFEXITED(exit) && WEXITSTATUS(exit) == 0);
  follower.Stop();
  truncates.Join();
  const std::string kept = WholeFile(file);
  EXPECT_EQ(truncates.Truncates(), 0) << "a log file was cut back";
  EXPECT_EQ(follower.shrinks, 0) << "the event file got smaller under its reader";
  int64_t misread = -1;
  for (const auto& [at, bytes] : follower.reads)
    if (misread < 0 && kept.compare(static_cast<size_t>(at), bytes.size(), bytes) != 0)
      misread = at;
  EXPECT_EQ(misread, -1) << "the reader read bytes the file does not hold there";
  ASSERT_TRUE(kept.starts_with("\xEF\xBB\xBF"));
  std::map<std::string, int> inFile;
  int serverInfo = 0;
  std::istringstream lines(kept.substr(3));
  for (std::string l; std::getline(lines, l);) {
    EXPECT_TRUE(l.size() > 20 && l[19] == '|' && l.ends_with("\r")) << l;
    l.pop_back();
    ++inFile[l];
    if (l.find("|Admin|ServerInfo from ") != std::string::npos) ++serverInfo;
  }
  // Some of the batch that had room in part went in, in whole lines.
  EXPECT_GT(serverInfo, 1);
  EXPECT_LT(serverInfo, 150 + 400 * 20 + 1);
  uint64_t missing = 0;
  for (const std::string& l : listed)
    if (inFile[l]-- <= 0) ++missing;
  EXPECT_EQ(missing, lost) << "the lines said lost are the lines not in the file";
}

}  // namespace
}  // namespace zr
