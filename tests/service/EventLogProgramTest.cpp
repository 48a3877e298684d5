// The event log of the real program when its day file cannot be written: a file-size limit
// put on the running process refuses the file (and nothing smaller), as a full disk would,
// taking the first bytes of a line and then no more.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "foundation/DateText.h"
#include "foundation/Json.h"
#include "foundation/TextUtils.h"
#include "net/ProgramWsClient.h"
#include "platform/Clock.h"
#include "platform/RegistryKey.h"
#include "service/ProgramFixture.h"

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
  // Waits for text in the program's output (standard error with it).
  auto said = [&](const std::string& text) {
    for (auto until = std::chrono::steady_clock::now() + 30s;
         std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(50ms))
      if (WholeFile(out).find(text) != std::string::npos) return true;
    return false;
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
  EXPECT_TRUE(said(problem)) << WholeFile(out);
  EXPECT_TRUE(status(problem));
  EXPECT_NE(WholeFile(dir_ + "/data/Logs/ErrorLog" + today + ".txt").find(problem),
            std::string::npos);
  EXPECT_TRUE(WholeFile(file).ends_with("\r\n")) << "the cut line's bytes were taken off";

  ASSERT_EQ(prlimit(pid_, RLIMIT_FSIZE, &limit, nullptr), 0);
  command("ServerInfo");
  EXPECT_TRUE(said("Event log: writing " + named + " again; ")) << WholeFile(out);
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

}  // namespace
}  // namespace zr
