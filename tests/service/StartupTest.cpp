#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>
#include <utility>

#include "accounts/AccountSettings.h"
#include "crash/BugReportFile.h"
#include "crash/CrashCrypt.h"
#include "crash/DeliveryFakes.h"
#include "crash/MapFile.h"
#include "foundation/ClientLogGate.h"
#include "foundation/Json.h"
#include "foundation/Money.h"
#include "foundation/SQLite3Wrap.h"
#include "foundation/Text.h"
#include "net/NetTestClient.h"
#include "platform/ProcessInfo.h"
#include "players/Sessions.h"
#include "players/WsLoopback.h"
#include "players/WsPlayer.h"
#include "service/ProgramFixture.h"
#include "support/SmallDisk.h"
#include "support/WalIndex.h"

namespace zr {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string CountRows(const std::string& file, const std::string& table) {
  TSQLite3Database db;
  db.Open(file, 1 /* read-only */);
  auto st = db.Prepare("SELECT COUNT(*) FROM " + table);
  return st->Step() == kSQLiteRow ? st->ColumnText(0) : "?";
}

// Waits (up to 30 s) until the query's first column reads want in the store the program
// writes; answers whether it did.
bool WaitStored(const std::string& file, const std::string& sql, const std::string& want) {
  for (auto until = std::chrono::steady_clock::now() + 30s;
       std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(50ms)) {
    TSQLite3Database db;
    db.Open(file, SQLITE_OPEN_READONLY);
    db.Execute("PRAGMA busy_timeout = 10000");
    TSQLite3Statement q(db, sql);
    if (q.Step() == kSQLiteRow && q.ColumnText(0) == want) return true;
  }
  return false;
}

std::string Today() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

// The real program on a registry file and data folder of its own, output to files.
void SetStored(const std::string& data,
               const std::vector<std::pair<std::string, std::string>>& settings,
               const std::vector<std::pair<std::string, std::string>>& tables);

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test binaries sit at the top of the build tree.
    exe_ = (fs::path(ZR_BINARY_DIR) / "src/service/main/pokercorvane7").string();
    ASSERT_TRUE(fs::exists(exe_)) << exe_;
    char tmpl[] = "/tmp/zr_startup_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    registry_ = dir_ + "/etc/registry.conf";
    data_ = dir_ + "/data/";
    fs::create_directories(dir_ + "/etc");
    std::ofstream(registry_) << "DataFolder=" << dir_ << "/data\nHTTPPort=8099\n";
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    fs::remove_all(dir_);
  }

  void Start(std::vector<std::string> args) {
    out_ = dir_ + "/stdout" + std::to_string(++runs_);
    err_ = dir_ + "/stderr" + std::to_string(runs_);
    // Everything the child needs is prepared before fork: it may not allocate.
    std::vector<char*> argv = {const_cast<char*>(exe_.c_str())};
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      int o = open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int e = open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(o, 1);
      dup2(e, 2);
      if (asNobody_ && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(126);
      execv(exe_.c_str(), argv.data());
      _exit(127);
    }
  }
  // True once the program says it runs; false when it ended first (status_ then holds why).
  bool WaitRunning() {
    for (auto until = std::chrono::steady_clock::now() + 60s;
         std::chrono::steady_clock::now() < until;) {
      if (ReadFile(out_).find("running") != std::string::npos) return true;
      if (waitpid(pid_, &status_, WNOHANG) == pid_) {
        pid_ = 0;
        return false;
      }
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }
  // The exit code once the process ended within the time, else -1.
  int WaitExit(std::chrono::seconds limit) {
    for (auto until = std::chrono::steady_clock::now() + limit;
         std::chrono::steady_clock::now() < until;) {
      if (pid_ == 0 || waitpid(pid_, &status_, WNOHANG) == pid_) {
        pid_ = 0;
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
      }
      std::this_thread::sleep_for(20ms);
    }
    return -1;
  }
  int Stop(int sig) {
    kill(pid_, sig);
    return WaitExit(10s);
  }
  // A start by hand that must end without running: true once it has; one that runs on
  // fails the test, naming what, and is killed.
  bool ManualStartEnds(const std::string& what) {
    Start({"--registry", registry_, "ManualStart"});
    if (!WaitRunning()) return true;
    ADD_FAILURE() << "runs on " << what;
    Stop(SIGKILL);
    return false;
  }
  // Permissions stop only other users than root: as root, the program runs as "nobody"
  // on a tree that nobody owns.
  void RunAsOtherUser() {
    if (geteuid() != 0) return;
    asNobody_ = true;
    for (const auto& e : fs::recursive_directory_iterator(dir_))
      ASSERT_EQ(lchown(e.path().c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(chown(dir_.c_str(), kNobody, kNobody), 0);
  }
  // Runs a first start and stops it, so that every store exists.
  void CreateStores() {
    Start({"--registry", registry_, "ManualStart"});
    ASSERT_TRUE(WaitRunning()) << ReadFile(err_);
    ASSERT_EQ(Stop(SIGTERM), 0);
  }
  // A room on loopback ports whose server starts by itself and answers the API with the
  // password "api-pw"; answers the HTTP port.
  uint16_t CreateApiRoom() {
    const uint16_t http = nettest::FreeLoopbackPort(), ws = nettest::FreeLoopbackPort();
    CreateApiRoomOn(http, ws);
    return http;
  }
  // The same room on the given ports, with more registry lines, stored settings and tables.
  void CreateApiRoomOn(uint16_t http, uint16_t ws, const std::string& moreRegistry = "",
                       const std::vector<std::pair<std::string, std::string>>& moreSettings = {},
                       const std::vector<std::pair<std::string, std::string>>& tables = {}) {
    std::ofstream(registry_) << "DataFolder=" << dir_ << "/data\nHTTPPort=" << http
                             << "\nWSPort=" << ws << "\nLocalIP=127.0.0.1\n"
                             << moreRegistry;
    CreateStores();
    std::vector<std::pair<std::string, std::string>> settings = {
        {"AutoStart", "Yes"},
        {"SiteName", "Test room"},
        {"SameOriginPolicy", "No"},
        {"EnableAPI", "Yes"},
        {"APIHash", MakePasswordHash("api-pw", "0A1B2C3D")}};
    settings.insert(settings.end(), moreSettings.begin(), moreSettings.end());
    SetStored(data_, settings, tables);
  }
  std::string Log(const std::string& kind) {
    return ReadFile(data_ + "Logs/" + kind + Today() + ".txt");
  }
  // Listeners on free ports: tests that read standard error must not meet another test's
  // listener on a fixed port.
  void UseFreePorts() {
    std::ofstream(registry_) << "DataFolder=" << dir_ << "/data\nHTTPPort=0\nWSPort=0\n";
  }
  // Standard error without what every start and stop prints (the two listeners opened, the
  // stop), so what is left is what went wrong.
  static std::string Unexpected(const std::string& err) {
    static const std::regex said(
        "(HTTP|WebSocket) listener listening on every local address, port [0-9]+|"
        "Poker Corvane 7 stopped");
    std::istringstream in(err);
    std::string out, line;
    while (std::getline(in, line))
      if (!std::regex_match(line, said)) out += line + "\n";
    return out;
  }

  std::string exe_, dir_, registry_, data_, out_, err_;
  static constexpr uid_t kNobody = 65534;
  bool asNobody_ = false;
  pid_t pid_ = 0;
  int status_ = 0;
  int runs_ = 0;
};

TEST_F(StartupTest, FirstStartCreatesEverythingAndStopsOnSignal) {
  UseFreePorts();
  Start({"--registry", registry_, "ManualStart"});
  ASSERT_TRUE(WaitRunning()) << ReadFile(err_);

  for (const char* sub : {"Audio", "CrashProtect", "Export", "Graphics", "HandHistory", "Logs",
                          "SSL", "TourneyResults", "WebRoot"})
    EXPECT_TRUE(fs::is_directory(data_ + sub)) << sub;
  EXPECT_EQ(CountRows(data_ + "System.db", "Settings"), "262");
  EXPECT_EQ(CountRows(data_ + "Language.db", "Language"), "1035");
  EXPECT_EQ(CountRows(data_ + "Accounts.db", "House"), "12");
  EXPECT_EQ(CountRows(data_ + "Accounts.db", "Players"), "0");
  EXPECT_EQ(CountRows(data_ + "RingGames.db", "Games"), "0");
  EXPECT_EQ(CountRows(data_ + "Tournaments.db", "Games"), "0");
  EXPECT_TRUE(fs::exists(data_ + "Logs/EventLog" + Today() + ".txt"));
  for (auto [file, table] :
       {std::pair{"EMailLists.db", "Emails"}, std::pair{"Blacklist.db", "Blacklist"},
        std::pair{"PlayerData.db", "Transactions"}}) {
    EXPECT_EQ(CountRows(data_ + file, table), "0") << file;
    EXPECT_EQ(CountRows(data_ + file, "Meta WHERE Name = 'Version' AND Value = '7.00'"), "1")
        << file;
  }
  // Nothing needed writing: the registry file is as the operator left it.
  EXPECT_EQ(ReadFile(registry_), "DataFolder=" + dir_ + "/data\nHTTPPort=0\nWSPort=0\n");
  {
    // The registry's port overwrote the stored setting.
    TSQLite3Database db;
    db.Open(data_ + "System.db", 1);
    auto st = db.Prepare("SELECT Value FROM Settings WHERE Property = 'HTTPPort'");
    ASSERT_EQ(st->Step(), kSQLiteRow);
    EXPECT_EQ(st->ColumnText(0), "0");
  }

  // Its beginning is what scripts wait for; the rest says whether anyone can connect.
  EXPECT_EQ(ReadFile(out_), "Poker Corvane 7 running; data folder " + data_ +
                                "; version 7.29; listeners open: 2\n");

  EXPECT_EQ(Stop(SIGTERM), 0);
  EXPECT_NE(Log("EventLog").find("|System|Service started\r\n"), std::string::npos);
  EXPECT_NE(Log("EventLog").find("|System|Program path: " + fs::canonical(exe_).string() + "\r\n"),
            std::string::npos);
  // The terminal hears of each listener and of the stop, and of nothing else.
  const std::string err = ReadFile(err_);
  EXPECT_TRUE(std::regex_match(
      err, std::regex("HTTP listener listening on every local address, port [1-9][0-9]*\n"
                      "WebSocket listener listening on every local address, port [1-9][0-9]*\n"
                      "Poker Corvane 7 stopped\n")))
      << err;

  // A second start finds everything in place; SIGINT stops it as well.
  Start({"ManualStart", "--registry", registry_});
  ASSERT_TRUE(WaitRunning()) << ReadFile(err_);
  EXPECT_EQ(CountRows(data_ + "Language.db", "Language"), "1035");
  EXPECT_EQ(Stop(SIGINT), 0);
}

TEST_F(StartupTest, RefusedLanguageFileIsLoggedAndStartGoesOn) {
  fs::create_directories(data_);
  {
    TSQLite3Database db;
    db.Open(data_ + "Language.db");
    db.Execute("CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT)");
    db.Execute("INSERT INTO Meta (Name, Value) VALUES('Version', '6.00')");
  }
  const std::string before = ReadFile(data_ + "Language.db");
  Start({"--registry", registry_, "ManualStart"});
  ASSERT_TRUE(WaitRunning()) << ReadFile(err_);
  EXPECT_EQ(Stop(SIGTERM), 0);
  EXPECT_NE(Log("ErrorLog").find("|Unexpected Language.db version found: 6.00\r\n"),
            std::string::npos);
  EXPECT_EQ(ReadFile(data_ + "Language.db"), before);
}

TEST_F(StartupTest, RefusedRingGamesFileIsLoggedAndStartGoesOn) {
  fs::create_directories(data_);
  {
    TSQLite3Database db;
    db.Open(data_ + "RingGames.db");
    db.Execute("CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT)");
  }
  const std::string before = ReadFile(data_ + "RingGames.db");
  Start({"--registry", registry_, "ManualStart"});
  ASSERT_TRUE(WaitRunning()) << ReadFile(err_);
  EXPECT_EQ(Stop(SIGTERM), 0);
  EXPECT_NE(Log("ErrorLog").find("|Unknown RingGames.db format found\r\n"), std::string::npos);
  EXPECT_EQ(ReadFile(data_ + "RingGames.db"), before);
}

TEST_F(StartupTest, LanguageFileThatRaisesEndsTheStart) {
  fs::create_directories(data_);
  std::ofstream(data_ + "Language.db") << "not a database, just some text that is long enough....";
  Start({"--registry", registry_});
  EXPECT_FALSE(WaitRunning());
  EXPECT_EQ(WaitExit(10s), 1);
  const std::string err = ReadFile(err_);
  EXPECT_EQ(err.rfind("Error opening Language.db: ", 0), 0u) << err;
  EXPECT_NE(Log("ErrorLog").find("|Error opening Language.db: "), std::string::npos);
}

TEST_F(StartupTest, BadCommandLineAndUnwritableRegistry) {
  for (std::vector<std::string> args :
       std::vector<std::vector<std::string>>{{"--registry"},
                                             {"manualstart"},
                                             {"-h"},
                                             {"--registry", registry_, "ManualStart", "extra"}}) {
    Start(args);
    EXPECT_EQ(WaitExit(10s), 2) << args[0];
    EXPECT_NE(ReadFile(err_).find("Usage"), std::string::npos) << args[0];
    EXPECT_FALSE(fs::exists(data_)) << args[0];
  }
  Start({"--help"});
  EXPECT_EQ(WaitExit(10s), 0);
  EXPECT_EQ(ReadFile(out_).rfind("Usage: pokercorvane7 [--registry FILE]", 0), 0u)
      << ReadFile(out_);
  Start({"--version"});
  EXPECT_EQ(WaitExit(10s), 0);
  EXPECT_EQ(ReadFile(out_), "Poker Corvane 7 version 7.29\n");
  EXPECT_FALSE(fs::exists(data_));

  std::ofstream(dir_ + "/plainfile") << "x";
  Start({"--registry", dir_ + "/plainfile/registry.conf"});
  EXPECT_EQ(WaitExit(10s), 1);
  EXPECT_NE(ReadFile(err_).find("registry"), std::string::npos) << ReadFile(err_);
}

// A store path that cannot be used stops the start with its real cause.
TEST_F(StartupTest, StorePathThatIsADirectoryStopsTheStart) {
  // Each line names the store as its file is named.
  for (const std::string file :
       {"RingGames.db", "Tournaments.db", "EMailLists.db", "Blacklist.db", "PlayerData.db"}) {
    fs::remove_all(data_);
    fs::create_directories(data_ + file);
    Start({"--registry", registry_, "ManualStart"});
    EXPECT_FALSE(WaitRunning()) << file;
    EXPECT_EQ(WaitExit(20s), 1) << file;
    const std::string line =
        "Error opening " + file + ": " + file + " is a directory, not a database file";
    EXPECT_EQ(ReadFile(err_), line + "\n");
    EXPECT_NE(Log("ErrorLog").find("|" + line + "\r\n"), std::string::npos) << Log("ErrorLog");
  }
}

// A store that is a link to a folder no longer there (a disk not mounted) is named with the
// link, not created empty behind it.
TEST_F(StartupTest, AStoreLinkedToAMissingFolderStopsTheStart) {
  for (const std::string file : {"Accounts.db", "System.db"}) {
    fs::remove_all(data_);
    fs::create_directories(data_);
    const std::string target = dir_ + "/unmounted/" + file;
    fs::create_symlink(target, data_ + file);
    Start({"--registry", registry_, "ManualStart"});
    EXPECT_FALSE(WaitRunning()) << file;
    EXPECT_EQ(WaitExit(20s), 1) << file;
    EXPECT_EQ(ReadFile(err_), "Error opening " + file + ": " + file + " is a link to " + target +
                                  ", which does not exist\n");
    EXPECT_FALSE(fs::exists(dir_ + "/unmounted")) << file;
  }
}

TEST_F(StartupTest, SecondInstanceOnTheSameFolderIsRefusedAndHangUpStops) {
  Start({"--registry", registry_, "ManualStart"});
  ASSERT_TRUE(WaitRunning()) << ReadFile(err_);
  const pid_t first = std::exchange(pid_, 0);

  Start({"--registry", registry_, "ManualStart"});
  EXPECT_EQ(WaitExit(20s), 1);
  EXPECT_EQ(ReadFile(out_), "");
  EXPECT_EQ(ReadFile(err_), "Data folder " + data_ +
                                " is in use by another running instance (process " +
                                std::to_string(first) + ")\n");

  // Closing the terminal stops the server in order: exit 0, the accounts saved.
  pid_ = first;
  EXPECT_EQ(Stop(SIGHUP), 0);
  EXPECT_EQ(CountRows(data_ + "Accounts.db", "House"), "12");
  // The lock went with the process.
  Start({"--registry", registry_, "ManualStart"});
  ASSERT_TRUE(WaitRunning()) << ReadFile(err_);
  EXPECT_EQ(Stop(SIGTERM), 0);
}

// Copies of reports that an earlier run was sending are removed by the next start once the
// data folder is its own: a start refused by the folder's lock removes nothing, and a
// CrashTemp/ beside the installed program is not the room's.
TEST_F(StartupTest, AStartEmptiesTheDataFoldersCrashTempAndNothingElse) {
  const std::string bin = dir_ + "/bin/";
  fs::create_directories(bin + "CrashTemp");
  fs::copy_file(exe_, bin + "pokercorvane7");
  fs::copy_file(exe_ + ".vex", bin + "pokercorvane7.vex");
  std::ofstream(bin + "CrashTemp/keep.txt") << "beside the program";
  exe_ = bin + "pokercorvane7";
  UseFreePorts();
  CreateStores();
  // What a run killed while sending left behind.
  fs::create_directories(data_ + "CrashTemp/4242-1");
  std::ofstream(data_ + "CrashTemp/4242-1/bugreport.txt") << "a whole report";
  std::ofstream(data_ + "CrashTemp/report.zip") << "zip";

  Start({"--registry", registry_, "ManualStart"});
  ASSERT_TRUE(WaitRunning()) << ReadFile(err_);
  const pid_t first = std::exchange(pid_, 0);
  EXPECT_FALSE(fs::exists(data_ + "CrashTemp"));
  EXPECT_EQ(ReadFile(bin + "CrashTemp/keep.txt"), "beside the program");
  EXPECT_EQ(Unexpected(ReadFile(err_)), "");

  // The running one's delivery works here; a second start on the folder leaves it alone.
  fs::create_directories(data_ + "CrashTemp/" + std::to_string(first) + "-1");
  const std::string sending = data_ + "CrashTemp/" + std::to_string(first) + "-1/bugreport.txt";
  std::ofstream(sending) << "being sent";
  Start({"--registry", registry_, "ManualStart"});
  EXPECT_EQ(WaitExit(20s), 1);
  EXPECT_NE(ReadFile(err_).find("is in use by another running instance"), std::string::npos)
      << ReadFile(err_);
  EXPECT_EQ(ReadFile(sending), "being sent");
  pid_ = first;
  EXPECT_EQ(Stop(SIGTERM), 0);
}

TEST_F(StartupTest, RegistryValuesAreTrimmedCheckedAndNeverRewritten) {
  std::ofstream(registry_) << "DataFolder = " << dir_ << "/data  \nHTTPPort=not-a-number\n";
  chmod(registry_.c_str(), 0400);
  RunAsOtherUser();
  Start({"--registry", registry_, "ManualStart"});
  ASSERT_TRUE(WaitRunning()) << ReadFile(err_);
  EXPECT_EQ(Stop(SIGTERM), 0);
  EXPECT_TRUE(fs::exists(data_ + "System.db"));
  EXPECT_NE(Log("ErrorLog").find("|Registry value HTTPPort in " + registry_ + " is not valid: "),
            std::string::npos)
      << Log("ErrorLog");

  struct Case {
    std::string registry;
    std::string error;
  } cases[] = {
      {"DataFolder=data\n",
       "DataFolder \"data\" in registry file " + registry_ + " is not an absolute path\n"},
      {std::string("\xFF\xFE"
                   "D\0a\0t\0a\0",
                   10),
       "Registry file " + registry_ + " is not UTF-8 text; save it as UTF-8\n"},
  };
  for (const Case& c : cases) {
    chmod(registry_.c_str(), 0600);
    std::ofstream(registry_, std::ios::binary | std::ios::trunc) << c.registry;
    Start({"--registry", registry_, "ManualStart"});
    EXPECT_EQ(WaitExit(20s), 1);
    EXPECT_EQ(ReadFile(err_), c.error);
  }
}

// What an operator must see on the terminal: lines of the registry file that are ignored
// or read otherwise than written, every error-log line, the listener that failed and the
// one skipped after it, and the stop.
TEST_F(StartupTest, RegistryWarningsErrorsAndListenersReachStandardError) {
  std::ofstream(registry_) << "DataFolder=" << dir_
                           << "/data\n# note\nHTTPPort=0\nSSL maybe\nSSLRedirect=On\n"
                           << "AllowSystemReboot=yes\nWSPort=abc\n";
  Start({"--registry", registry_, "ManualStart"});
  ASSERT_TRUE(WaitRunning()) << ReadFile(err_);
  EXPECT_EQ(Stop(SIGINT), 0);
  const std::string err = ReadFile(err_);
  const std::vector<std::string> lines = {
      "Registry file " + registry_ + " line 4 has no \"=\" and is ignored\n",
      "Registry value SSLRedirect in " + registry_ +
          " is \"On\", neither Yes nor No; it is read as No\n",
      "Registry value WSPort in " + registry_ + " is not valid: ",
      "HTTP listener skipped: the listeners stop at the first one that fails\n",
      "WebSocket listener failed: Invalid port \"abc\"\n",
      "Poker Corvane 7 stopped\n",
  };
  size_t at = 0;
  for (const std::string& line : lines) {
    const size_t found = err.find(line, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\nin:\n" << err;
    at = found + line.size();
  }
  // The listener's line gave the reason: the error log keeps its line, the terminal hears it once.
  EXPECT_EQ(err.find("Error starting game server"), std::string::npos) << err;
  EXPECT_NE(Log("ErrorLog").find("|Error starting game server: Invalid port \"abc\"\r\n"),
            std::string::npos);
  EXPECT_EQ(ReadFile(out_), "Poker Corvane 7 running; data folder " + data_ +
                                "; version 7.29; but no listener is open (see the lines above)\n");
  // "yes" is Yes; the error lines carry no time stamp.
  EXPECT_EQ(err.find("AllowSystemReboot"), std::string::npos) << err;
  EXPECT_EQ(err.find(Today()), std::string::npos) << err;
}

// Every name an operator may write, in any letter case and with blanks, is known; a
// misspelt one is named once instead of leaving its setting silently at the default.
TEST_F(StartupTest, RegistryNamesOutsideTheKnownOnesAreWarnedOnce) {
  static const char* const kCrashKeys[] = {
      "AddAttachs",    "AddFields",        "AppendBugReps",     "Assistant1",
      "Assistant2",    "Assistant3",       "AttachBugRep",      "AttachBugRepFile",
      "AutoClip",      "AutoClose",        "AutoContinue",      "AutoDelay",
      "AutoRestart",   "AutoSave",         "AutoSaveIfNotSent", "AutoSend",
      "AutoSendBox",   "AutoShowBugRep",   "BugRepFile",        "BugRepFileSize",
      "BugRepSendAs",  "BugRepZip",        "BugTrAccount",      "BugTrArea",
      "BugTrAssignTo", "BugTrDescr",       "BugTrPassword",     "BugTrProject",
      "BugTrTitle",    "BugZilla",         "CheckFreeze",       "CloseBtnTxt",
      "CloseBtnVis",   "ConnMsg",          "ContinueBtnTxt",    "ContinueBtnVis",
      "CpuRegs",       "CrashOnBuffer",    "CrashOnOverrun",    "CrashOnUnderrun",
      "DelBugRepFile", "DetailsBtnTxt",    "DupExceptDef",      "DupFreezeDef",
      "Enabled",       "ExceptMsg",        "F1Assis",           "F1Classes",
      "F1NoBugRep",    "F1NoHandlers",     "F1NoScrShot",       "F1NoSuspend",
      "F1ShowCfg",     "F2Assis",          "F2Classes",         "F2NoBugRep",
      "F2NoHandlers",  "F2NoScrShot",      "F2NoSuspend",       "F2ShowCfg",
      "FieldMsg",      "FocusedBtn",       "FogBugz",           "FormatDisAsm",
      "FreezeTimeout", "FrozenMsg",        "GnAssis",           "GnNoBugRep",
      "GnNoHandlers",  "GnNoScrShot",      "GnNoSuspend",       "GnShowCfg",
      "HideUglyItems", "HttpAccount",      "HttpPassword",      "HttpPort",
      "HttpServer",    "HttpSsl",          "LimitDisAsm",       "ListThreads",
      "MailAddr",      "MailAsSmtpClient", "MailAsSmtpServer",  "MailBody",
      "MailFrom",      "MailSubj",         "MailViaMailto",     "MailViaMapi",
      "Mantis",        "MinDebugInfo",     "MxLookMsg",         "NoDupExcepts",
      "NoDupFreezes",  "NoSettings",       "OkBtnTxt",          "PauseThreads",
      "PlWaitBox",     "PlWaitText",       "PlWaitTitle",       "Plugins",
      "PrepAttMsg",    "PrintAssis",       "PrintBtnTxt",       "PrintBtnVis",
      "ReportLeaks",   "RestartBtnTxt",    "RestartBtnVis",     "SaveAssis",
      "SaveBtnTxt",    "SaveBtnVis",       "ScrShotAppOnly",    "ScrShotDepth",
      "ScrShotSendAs", "ScrShotZip",       "SendAssis",         "SendAttMsg",
      "SendBoxTitle",  "SendBtnTxt",       "SendBtnVis",        "SendFailMsg",
      "SendFinalMsg",  "SendInBackgr",     "SendMailMsg",       "ShowBtnTxt",
      "ShowBtnVis",    "ShowDisAsm",       "ShowRelAddrs",      "ShowRelLines",
      "SmtpAccount",   "SmtpPassword",     "SmtpPort",          "SmtpServer",
      "SmtpSsl",       "SmtpTls",          "StackDump",         "TitleBar",
      "UglyBtns",      "UploadViaHttp",    "VersionVar",        "WindowsLogo",
  };
  std::ostringstream file;
  file << "DataFolder=" << dir_ << "/data\nHTTPPort=0\n wsport = 0\nAdminHash=\nAdminPath=admin\n"
       << "AdminTimeout=0\nAdminWhitelist=\nSSL=No\nSSLKey=\nSSLPassword=\nSSLCert=\nSSLRoot=\n"
       << "sslredirect=No\nHTTPSPort=1\nWSSPort=2\nLocalIP=All\nAllowSystemReboot=No\nListingURL=\n"
       << "PublicIPURL=\nRequestHeadTimeout=30\nMaxPendingConnectionsIP=50\nHTTPPrt=19520\nhttpprt="
          "1\n";
  for (const char* key : kCrashKeys) file << "Crash" << key << "=\n";
  std::ofstream(registry_) << file.str();
  Start({"--registry", registry_, "ManualStart"});
  ASSERT_TRUE(WaitRunning()) << ReadFile(err_);
  EXPECT_EQ(Stop(SIGTERM), 0);
  EXPECT_EQ(Unexpected(ReadFile(err_)), "Registry name HTTPPrt is not known; ignored\n");
}

// What the operator is told about each listener that did not open: once, on the listener's
// own line (the error log keeps its line too), and in the "running" line.
TEST_F(StartupTest, ListenerFailuresAreSaidOnceOnTheirOwnLine) {
  const int held = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(held, 0);
  sockaddr_in6 any{};
  any.sin6_family = AF_INET6;
  socklen_t len = sizeof any;
  ASSERT_EQ(bind(held, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
  ASSERT_EQ(listen(held, 1), 0);
  ASSERT_EQ(getsockname(held, reinterpret_cast<sockaddr*>(&any), &len), 0);
  const std::string taken = std::to_string(ntohs(any.sin6_port));
  const std::string skipped = " listener skipped: the listeners stop at the first one that fails";
  const std::string missing = dir_ + "/missing.pem";
  const struct {
    std::string lines;
    std::vector<std::string> said;  // besides the listening lines, in this order
    std::string error;              // the error log's reason
    int open;
  } cases[] = {
      {"SSL=Yes\nHTTPSPort=1\nWSSPort=2\n",
       {"HTTPS listener failed: SSL=Yes but SSLCert is not set", "secure WebSocket" + skipped},
       "SSL=Yes but SSLCert is not set",
       2},
      {"SSL=Yes\nHTTPSPort=1\nWSSPort=2\nSSLCert=" + missing + "\n",
       {"HTTPS listener failed: SSL=Yes but SSLKey is not set", "secure WebSocket" + skipped},
       "SSL=Yes but SSLKey is not set",
       2},
      {"SSL=Yes\nHTTPSPort=1\nWSSPort=2\nSSLCert=" + missing + "\nSSLKey=" + missing + "\n",
       {"HTTPS listener failed: Cannot read the certificate file " + missing +
            ": No such file or directory",
        "secure WebSocket" + skipped},
       "Cannot read the certificate file " + missing + ": No such file or directory",
       2},
      {"HTTPPort=" + taken + "\n",
       {"HTTP listener failed: Could not bind socket on all addresses port " + taken +
            ": Address already in use",
        "WebSocket" + skipped},
       "Could not bind socket on all addresses port " + taken + ": Address already in use",
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    // The first line of a name wins: the case's lines come first.
    std::ofstream(registry_) << c.lines << "DataFolder=" << dir_ << "/data\nHTTPPort=0\nWSPort=0\n";
    Start({"--registry", registry_, "ManualStart"});
    ASSERT_TRUE(WaitRunning()) << ReadFile(err_);
    EXPECT_EQ(Stop(SIGTERM), 0);
    std::string said;
    for (const std::string& line : c.said) said += line + "\n";
    EXPECT_EQ(Unexpected(ReadFile(err_)), said);
    EXPECT_NE(Log("ErrorLog").find("|Error starting game server: " + c.error + "\r\n"),
              std::string::npos)
        << Log("ErrorLog");
    EXPECT_NE(ReadFile(out_).find(c.open ? "; listeners open: " + std::to_string(c.open) + "\n"
                                         : "; but no listener is open (see the lines above)\n"),
              std::string::npos)
        << ReadFile(out_);
  }
  close(held);
}

// A low port refused to a user without the right says what the right is.
TEST_F(StartupTest, LowPortWithoutRootNamesTheRight) {
  std::ifstream start("/proc/sys/net/ipv4/ip_unprivileged_port_start");
  int firstFree = 1024;
  start >> firstFree;
  if (firstFree <= 80) GTEST_SKIP() << "this machine lets every user bind port 80";
  std::ofstream(registry_) << "DataFolder=" << dir_ << "/data\nHTTPPort=80\nWSPort=0\n";
  RunAsOtherUser();
  Start({"--registry", registry_, "ManualStart"});
  ASSERT_TRUE(WaitRunning()) << ReadFile(err_);
  EXPECT_EQ(Stop(SIGTERM), 0);
  EXPECT_EQ(Unexpected(ReadFile(err_)),
            "HTTP listener failed: Could not bind socket on all addresses port 80: Permission "
            "denied; ports below "
            "1024 need root or CAP_NET_BIND_SERVICE\nWebSocket listener skipped: the listeners "
            "stop at the first "
            "one that fails\n");
}

// Under the service manager: READY=1 once the listeners' step is done and STOPPING=1 at the
// stop, as datagrams to NOTIFY_SOCKET; error lines carry the journal's priority only when
// standard error is the journal's own stream.
TEST_F(StartupTest, ServiceManagerHearsReadyAndStoppingAndJournalLinesArePrioritised) {
  const std::string socketPath = dir_ + "/notify";
  const int notify = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(notify, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, socketPath.c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(bind(notify, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  auto received = [notify] {
    pollfd p{notify, POLLIN, 0};
    if (poll(&p, 1, 20000) != 1) return std::string("(nothing)");
    char buf[256];
    const ssize_t n = recv(notify, buf, sizeof buf, 0);
    return n < 0 ? std::string("(error)") : std::string(buf, static_cast<size_t>(n));
  };
  std::ofstream(registry_) << "DataFolder=" << dir_ << "/data\nHTTPPort=0\nWSPort=abc\n";
  for (const bool journal : {true, false}) {
    SCOPED_TRACE(journal ? "journal" : "another stream");
    // The file the next run writes standard error to, made now to know its inode.
    const std::string next = dir_ + "/stderr" + std::to_string(runs_ + 1);
    std::ofstream(next).close();
    struct stat st {};
    ASSERT_EQ(stat(next.c_str(), &st), 0);
    const std::string stream =
        std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino + (journal ? 0 : 1));
    setenv("NOTIFY_SOCKET", socketPath.c_str(), 1);
    setenv("JOURNAL_STREAM", stream.c_str(), 1);
    Start({"--registry", registry_, "ManualStart"});
    unsetenv("NOTIFY_SOCKET");
    unsetenv("JOURNAL_STREAM");
    EXPECT_EQ(received(), "READY=1");
    ASSERT_TRUE(WaitRunning()) << ReadFile(err_);
    EXPECT_EQ(Stop(SIGTERM), 0);
    EXPECT_EQ(received(), "STOPPING=1");
    const std::string mark = journal ? "<3>" : "";
    const std::string err = ReadFile(err_);
    for (const std::string& line : std::vector<std::string>{
             mark + "Registry value WSPort in " + registry_ + " is not valid: ",
             "\n" + mark + "WebSocket listener failed: Invalid port \"abc\"\n",
             "\nHTTP listener skipped", "\nPoker Corvane 7 stopped\n"})
      EXPECT_NE(err.find(line), std::string::npos) << line << "\nin:\n" << err;
    if (!journal) {
      EXPECT_EQ(err.find("<3>"), std::string::npos) << err;
    }
  }
  close(notify);
}

TEST_F(StartupTest, StoresThatCannotBeWrittenStopTheStartOrAreLogged) {
  CreateStores();
  RunAsOtherUser();
  struct Case {
    std::string path;
    mode_t mode;
    std::string error;  // empty: the start goes on and the error log names the file
  } cases[] = {
      {data_, 0500, "Data folder " + data_ + " cannot be written: Permission denied"},
      {data_ + "Logs", 0500, "Log folder " + data_ + "Logs/ cannot be written: Permission denied"},
      {data_ + "System.db", 0400, "System.db cannot be written: Permission denied"},
      {data_ + "Accounts.db", 0400, "Accounts.db cannot be written: Permission denied"},
      {data_ + "Blacklist.db", 0400, ""},
      {data_ + "PlayerData.db", 0400, ""},
  };
  for (const Case& c : cases) {
    struct stat st {};
    ASSERT_EQ(stat(c.path.c_str(), &st), 0) << c.path;
    chmod(c.path.c_str(), c.mode);
    Start({"--registry", registry_, "ManualStart"});
    if (c.error.empty()) {
      ASSERT_TRUE(WaitRunning()) << c.path << ReadFile(err_);
      EXPECT_EQ(Stop(SIGTERM), 0);
      const std::string file = fs::path(c.path).filename().string();
      EXPECT_NE(Log("ErrorLog")
                    .find("|" + file +
                          " cannot be written: Permission denied; its changes will not be saved"),
                std::string::npos)
          << Log("ErrorLog");
    } else {
      EXPECT_FALSE(WaitRunning()) << c.path;
      EXPECT_EQ(WaitExit(20s), 1) << c.path;
      EXPECT_EQ(ReadFile(out_), "") << c.path;
      EXPECT_EQ(ReadFile(err_), c.error + "\n") << c.path;
    }
    chmod(c.path.c_str(), st.st_mode & 07777);
  }
}

// Settings rows and ring tables written into the stores of a first start.
void SetStored(const std::string& data,
               const std::vector<std::pair<std::string, std::string>>& settings,
               const std::vector<std::pair<std::string, std::string>>& tables) {
  {
    TSQLite3Database db;
    db.Open(data + "System.db");
    for (const auto& [name, value] : settings)
      db.Execute("UPDATE Settings SET Value = '" + value + "' WHERE Property = '" + name + "'");
  }
  TSQLite3Database db;
  db.Open(data + "RingGames.db");
  for (const auto& [id, json] : tables)
    db.Execute("INSERT INTO Games (GameID, Settings) VALUES ('" + id + "', '" + json + "')");
}

int ConnectControl(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::memcpy(a.sun_path, path.data(), path.size());
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// The first line holding `marker` that arrives within the time, or "".
std::string ReadLineWith(int fd, const std::string& marker, std::chrono::seconds limit) {
  std::string buf;
  for (auto end = std::chrono::steady_clock::now() + limit;
       std::chrono::steady_clock::now() < end;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    char tmp[65536];
    const ssize_t n = recv(fd, tmp, sizeof tmp, 0);
    if (n <= 0) break;
    buf.append(tmp, static_cast<size_t>(n));
    size_t nl;
    while ((nl = buf.find('\n')) != std::string::npos) {
      std::string line = buf.substr(0, nl);
      buf.erase(0, nl + 1);
      if (line.find(marker) != std::string::npos) return line;
    }
  }
  return {};
}

// The full report that the control socket's Debug command answers, in report.
void AskDebugReport(const std::string& data, std::string& report) {
  const int fd = ConnectControl(data + "PokerCorvane7Pipe.sock");
  ASSERT_GE(fd, 0);
  const std::string probe = "{\"Command\":\"Debug\"}\n";
  ASSERT_EQ(send(fd, probe.data(), probe.size(), MSG_NOSIGNAL), static_cast<ssize_t>(probe.size()));
  report = ParseJSONObject(ReadLineWith(fd, "\"Debug\"", 60s)).Values("Report");
  close(fd);
}

// Positions of the texts in the log, in the order given; npos for a missing one.
std::vector<size_t> Positions(const std::string& log, const std::vector<std::string>& texts) {
  std::vector<size_t> at;
  for (const std::string& t : texts) at.push_back(log.find(t));
  return at;
}

TEST_F(StartupTest, AutoStartGoesOnlineServesTheControlSocketAndStopsInOrder) {
  UseFreePorts();
  CreateStores();
  SetStored(data_, {{"AutoStart", "Yes"}, {"SiteName", "Test room"}},
            {{"Table 1", "{\"AutoStart\":\"Yes\"}"}, {"Table 2", "{\"AutoStart\":\"No\"}"}});
  fs::remove(data_ + "Logs/EventLog" + Today() + ".txt");  // only this run's lines
  Start({"--registry", registry_});
  ASSERT_TRUE(WaitRunning()) << ReadFile(err_);

  const int fd = ConnectControl(data_ + "PokerCorvane7Pipe.sock");
  ASSERT_GE(fd, 0);
  const std::string status = ReadLineWith(fd, "\"Status\"", 12s);
  EXPECT_EQ(status.rfind("{\"Command\":\"Status\",\"Running\":\"Yes\",\"Memory\":", 0), 0u)
      << status;
  EXPECT_NE(status.find("\"UpTime\":\"0 days  0 hrs  0 mins\"}"), std::string::npos) << status;
  const std::string probe = "{\"Command\":\"debug\"}\n";
  ASSERT_EQ(send(fd, probe.data(), probe.size(), MSG_NOSIGNAL), static_cast<ssize_t>(probe.size()));
  const std::string debug = ReadLineWith(fd, "\"Debug\"", 60s);
  EXPECT_NE(debug.find("zr version         : 7.29 64-bit\\r\\n"), std::string::npos)
      << debug.substr(0, 200);
  close(fd);

  EXPECT_EQ(Stop(SIGTERM), 0);
  EXPECT_EQ(Unexpected(ReadFile(err_)), "");
  EXPECT_FALSE(fs::exists(data_ + "PokerCorvane7Pipe.sock"));
  const std::string events = Log("EventLog");
  const auto at =
      Positions(events, {"|System|Program path: ", "|System|Game server started",
                         "|Table|Table 1 opened (*Auto*)", "|System|Service started",
                         "|Table|Table 1 CloseNow (*System*)", "|System|Game server stopped"});
  for (size_t i = 0; i < at.size(); ++i) {
    ASSERT_NE(at[i], std::string::npos) << i << "\n" << events;
    if (i > 0) {
      EXPECT_LT(at[i - 1], at[i]) << i;
    }
  }
  EXPECT_EQ(events.find("Table 2 opened"), std::string::npos);
  EXPECT_EQ(Log("ErrorLog").find("Autostart error"), std::string::npos) << Log("ErrorLog");
}

// A report's section names say which threads are suspended (here one a debugger stopped) and
// which run at another priority than the normal one.
TEST_F(StartupTest, ReportSectionsNameSuspendedThreadsAndPriorities) {
  UseFreePorts();
  Start({"--registry", registry_, "ManualStart"});
  ASSERT_TRUE(WaitRunning()) << ReadFile(err_);
  // A thread names itself once it runs, which may come a moment after the line.
  pid_t timer = 0, gui = 0;
  for (auto until = std::chrono::steady_clock::now() + 10s;
       (timer == 0 || gui == 0) && std::chrono::steady_clock::now() < until;
       std::this_thread::sleep_for(20ms)) {
    timer = ThreadNamed(pid_, "ZR_AdminTimer");
    gui = ThreadNamed(pid_, "ZR_GUI");
  }
  ASSERT_NE(timer, 0);
  ASSERT_NE(gui, 0);
  ASSERT_EQ(setpriority(PRIO_PROCESS, static_cast<id_t>(timer), 6), 0) << std::strerror(errno);
  // Stopped as a debugger stops one thread, the rest running on.
  if (ptrace(PTRACE_SEIZE, gui, nullptr, nullptr) != 0) {
    if (errno == EPERM) GTEST_SKIP() << "no debugger may attach here";
    FAIL() << std::strerror(errno);
  }
  ASSERT_EQ(ptrace(PTRACE_INTERRUPT, gui, nullptr, nullptr), 0) << std::strerror(errno);
  int stopStatus = 0;
  ASSERT_EQ(waitpid(gui, &stopStatus, __WALL), gui);

  std::string report;
  ASSERT_NO_FATAL_FAILURE(AskDebugReport(data_, report));
  ptrace(PTRACE_DETACH, gui, nullptr, nullptr);

  auto sectionTitle = [&report](const std::string& name) {
    const size_t at = report.find("\r\n\r\n" + name + " (");
    if (at == std::string::npos) return std::string("(none)");
    return report.substr(at + 4, report.find("\r\n", at + 4) - at - 4);
  };
  auto ending = [](const std::string& title) {
    const size_t close = title.rfind(')');
    return close == std::string::npos ? title : title.substr(close + 1);
  };
  EXPECT_EQ(ending(sectionTitle("ZR_AdminTimer")), ": <priority:6>")
      << sectionTitle("ZR_AdminTimer");
  EXPECT_EQ(ending(sectionTitle("ZR_GUI")), ": <suspended>") << sectionTitle("ZR_GUI");
  EXPECT_EQ(ending(sectionTitle("ZR_Log")), ":") << sectionTitle("ZR_Log");
  EXPECT_EQ(report.find("will be calculated soon"), std::string::npos) << "the report completed";
  EXPECT_EQ(Stop(SIGTERM), 0);
}

// The control socket's "Debug" is the trace of the process: a frozen report of every thread,
// the main loop first (the service thread, which also serves the socket: its section starts
// where it asked), crash capture's own worker listed too.
TEST_F(StartupTest, TheDebugTraceIsAFrozenReportOfEveryThread) {
  UseFreePorts();
  Start({"--registry", registry_, "ManualStart"});
  ASSERT_TRUE(WaitRunning()) << ReadFile(err_);
  std::string report;
  ASSERT_NO_FATAL_FAILURE(AskDebugReport(data_, report));
  const size_t head = report.find("\r\n\r\n");
  ASSERT_NE(head, std::string::npos) << report;
  EXPECT_EQ(ReportHeaderValue(report.substr(0, head), "exception message"),
            "The application seems to be frozen.")
      << report.substr(0, head);
  EXPECT_EQ(ReportHeaderValue(report.substr(0, head), "exception class"), "");
  const std::string first = report.substr(head + 4, report.find("\r\n\r\n", head + 4) - head - 4);
  EXPECT_EQ(first.rfind("ZR_Service (", 0), 0u) << first;
  EXPECT_NE(first.find("zr::BuildBugReportText"), std::string::npos) << first;
  EXPECT_NE(report.find("\r\n\r\nvexExcept - HandleExceptionThread ("), std::string::npos)
      << report.substr(0, 3000);
  EXPECT_EQ(Stop(SIGTERM), 0);
}

// An installed program whose symbol table beside it is the reduced one (minimal debug
// information only) names that table in every report's header.
TEST_F(StartupTest, AReducedSymbolTableIsNamedInTheReportHeader) {
  const std::string bin = dir_ + "/bin/";
  fs::create_directories(bin);
  fs::copy_file(exe_, bin + "pokercorvane7");
  const TMapFile full(ReadFile(exe_ + ".vex"));
  ASSERT_TRUE(full.IsValid());
  const std::string reduced = full.Export(true, true, false);
  const std::string info = TMapFile(reduced).MinDebugInfo();
  ASSERT_FALSE(info.empty());
  std::ofstream(bin + "pokercorvane7.vex", std::ios::binary) << reduced;
  exe_ = bin + "pokercorvane7";
  UseFreePorts();
  Start({"--registry", registry_, "ManualStart"});
  ASSERT_TRUE(WaitRunning()) << ReadFile(err_);
  std::string report;
  ASSERT_NO_FATAL_FAILURE(AskDebugReport(data_, report));
  const size_t at = report.find("\r\npokercorvane7.vex ");
  ASSERT_NE(at, std::string::npos) << report.substr(0, 3000);
  const std::string line = report.substr(at + 2, report.find("\r\n", at + 2) - at - 2);
  EXPECT_EQ(line.substr(line.find(": ") + 2), info) << line;
  EXPECT_EQ(report.find("pokercorvane7.vex", at + 3), std::string::npos) << "once";
  EXPECT_EQ(Stop(SIGTERM), 0);
}

TEST_F(StartupTest, ManualStartKeepsTheGameServerOfflineAndRefusalsAreLogged) {
  CreateStores();
  SetStored(data_, {{"AutoStart", "Yes"}, {"SiteName", "Test room"}},
            {{"Bad", "{\"Seats\":\"12\"}"}});
  Start({"--registry", registry_, "ManualStart"});
  ASSERT_TRUE(WaitRunning()) << ReadFile(err_);
  EXPECT_EQ(Stop(SIGTERM), 0);
  EXPECT_EQ(Log("EventLog").find("Game server started"), std::string::npos);
  EXPECT_EQ(Log("ErrorLog").find("Autostart error"), std::string::npos);

  // Without ManualStart the invalid automatic table refuses the start, which is logged.
  Start({"--registry", registry_});
  ASSERT_TRUE(WaitRunning()) << ReadFile(err_);
  EXPECT_EQ(Stop(SIGTERM), 0);
  EXPECT_NE(Log("ErrorLog").find("|Autostart error: Error in ring game Bad: "), std::string::npos)
      << Log("ErrorLog");
  EXPECT_EQ(Log("EventLog").find("Game server started"), std::string::npos);
}

TEST_F(StartupTest, StaleControlSocketOfAKilledInstanceIsReplaced) {
  Start({"--registry", registry_, "ManualStart"});
  ASSERT_TRUE(WaitRunning()) << ReadFile(err_);
  kill(pid_, SIGKILL);
  WaitExit(10s);
  ASSERT_TRUE(fs::exists(data_ + "PokerCorvane7Pipe.sock"));
  Start({"--registry", registry_, "ManualStart"});
  ASSERT_TRUE(WaitRunning()) << ReadFile(err_);
  const int fd = ConnectControl(data_ + "PokerCorvane7Pipe.sock");
  EXPECT_GE(fd, 0);
  close(fd);
  EXPECT_EQ(Stop(SIGTERM), 0);
  EXPECT_EQ(Log("ErrorLog").find("Named Pipe server could not be started"), std::string::npos)
      << Log("ErrorLog");
}

TEST_F(StartupTest, SecretsStayOwnerOnly) {
  CreateStores();
  chmod(registry_.c_str(), 0644);
  chmod(data_.c_str(), 0755);
  chmod((data_ + "System.db").c_str(), 0640);
  Start({"--registry", registry_, "ManualStart"});
  ASSERT_TRUE(WaitRunning()) << ReadFile(err_);
  EXPECT_EQ(Stop(SIGTERM), 0);
  for (auto [path, mode] : {std::pair{registry_, 0600u}, std::pair{data_, 0700u},
                            std::pair{data_ + "System.db", 0600u}}) {
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, mode) << path;
  }
}

// The kernel-side name of every thread of a process, by thread id.
std::vector<std::pair<pid_t, std::string>> ThreadComms(pid_t pid) {
  std::vector<std::pair<pid_t, std::string>> out;
  for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
    std::string comm = ReadFile(e.path().string() + "/comm");
    while (!comm.empty() && comm.back() == '\n') comm.pop_back();
    out.emplace_back(static_cast<pid_t>(std::stoi(e.path().filename().string())), comm);
  }
  return out;
}

TEST_F(StartupTest, AFaultInATableThreadLeavesAReportAndTheNextStartRecovers) {
  CreateStores();
  SetStored(data_, {{"AutoStart", "Yes"}, {"SiteName", "Test room"}},
            {{"Table 1", "{\"AutoStart\":\"Yes\"}"}});
  Start({"--registry", registry_});
  ASSERT_TRUE(WaitRunning()) << ReadFile(err_);
  // The fault is raised from outside, into the table's own thread.
  pid_t table = 0;
  for (auto until = std::chrono::steady_clock::now() + 20s;
       !table && std::chrono::steady_clock::now() < until;) {
    for (const auto& [tid, comm] : ThreadComms(pid_)) {
      if (comm.rfind("ZR_Ring", 0) == 0) table = tid;
    }
    if (!table) std::this_thread::sleep_for(20ms);
  }
  ASSERT_NE(table, 0);
  ASSERT_EQ(syscall(SYS_tgkill, pid_, table, SIGSEGV), 0);
  EXPECT_EQ(WaitExit(60s), 1);
  const std::string report = ReadFile(data_ + "bugreport.txt");
  ASSERT_FALSE(report.empty()) << ReadFile(err_);
  const size_t first = report.find("\r\n\r\n");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(report.compare(first + 4, 9, "ZR_Ring ("), 0) << report.substr(0, 3000);
  for (const char* thread : {"\r\n\r\nZR_Timer (", "\r\n\r\nZR_GUI (", "\r\n\r\nZR_Log ("})
    EXPECT_NE(report.find(thread), std::string::npos) << thread;
  EXPECT_NE(report.find("\r\nexception message : External exception b\r\n"), std::string::npos);
  EXPECT_NE(report.find("\r\nversion           : 7.29\r\n"), std::string::npos)
      << report.substr(0, 2000);
  // The faulting function's disassembly names each instruction as the processor manual
  // does: no group placeholder, and a hint nop (the padding between functions) with its one
  // operand.
  const size_t listing = report.find("\r\n\r\ndisassembling:\r\n");
  ASSERT_NE(listing, std::string::npos) << report.substr(0, 3000);
  const std::string section =
      report.substr(listing, report.find("\r\n\r\n", listing + 4) - listing);
  EXPECT_EQ(section.find("grp"), std::string::npos) << section;
  EXPECT_EQ(section.find("op0f"), std::string::npos) << section;
  std::istringstream lines(section);
  std::string line;
  size_t instructions = 0;
  while (std::getline(lines, line)) {
    if (line.size() < 24 || !std::isxdigit(static_cast<unsigned char>(line[0]))) continue;
    ++instructions;
    if (line.find("   nop ") != std::string::npos) {
      EXPECT_EQ(line.find(','), std::string::npos) << line;
    }
  }
  EXPECT_GT(instructions, 3u) << section;
  struct stat st {};
  ASSERT_EQ(stat((data_ + "bugreport.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // The service manager starts it again on the same data.
  Start({"--registry", registry_});
  ASSERT_TRUE(WaitRunning()) << ReadFile(err_);
  EXPECT_EQ(Stop(SIGTERM), 0);
}

// One HTTP GET on loopback; the reply's body.
std::string HttpGet(uint16_t port, const std::string& target) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return {};
  }
  const std::string req =
      "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  send(fd, req.data(), req.size(), MSG_NOSIGNAL);
  std::string reply;
  char buf[4096];
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, 10000) > 0) {
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    reply.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  const size_t body = reply.find("\r\n\r\n");
  return body == std::string::npos ? std::string() : reply.substr(body + 4);
}

std::string QueryOne(const std::string& file, const std::string& sql) {
  TSQLite3Database db;
  db.Open(file, 1 /* read-only */);
  auto st = db.Prepare(sql);
  return st->Step() == kSQLiteRow ? st->ColumnText(0) : "";
}

using test::WsPlayer;

// A room with a running "Table 1" where ann and bob (500 each, through the API) have bought
// in: both are on the table's stored list when it returns.
class SeatedRoomTest : public StartupTest {
 protected:
  void SeatAnnAndBob(uint16_t http, uint16_t ws, std::map<std::string, WsPlayer>& players) {
    const std::string api = "/api?Password=api-pw&Command=";
    for (const std::string& name : {std::string("ann"), std::string("bob")}) {
      WsPlayer& p = players[name];
      ASSERT_NO_FATAL_FAILURE(p.OpenSession(ws, name));
      ASSERT_NO_FATAL_FAILURE(p.CreateAndLogIn(name));
      const std::string paid =
          HttpGet(http, api + "AccountsIncBalance&Player=" + name + "&Amount=500");
      ASSERT_NE(paid.find("Result=Ok"), std::string::npos) << paid;
    }
    int seat = 0;
    for (auto& [name, p] : players) {
      p.Send("OpenTable", {{"Table", "Table 1"}, {"Type", "R"}});
      p.Send("RequestSeat",
             {{"Table", "Table 1"}, {"Type", "R"}, {"Seat", std::to_string(++seat)}});
      const TStringList invite = p.ws->Until("Invite");
      ASSERT_FALSE(invite.Values("DefBuyIn").empty());
      p.Send("RSVP", {{"Table", "Table 1"}, {"Type", "R"}, {"BuyIn", invite.Values("DefBuyIn")}});
    }
    // Both buy-ins are stored once the table's list names both players.
    const std::string list = data_ + "CrashProtect/Ring-P-Table 1.dat";
    bool seated = false;
    for (auto until = std::chrono::steady_clock::now() + 30s;
         !seated && std::chrono::steady_clock::now() < until;) {
      const std::string text = ReadFile(list);
      seated = text.find("ann=") != std::string::npos && text.find("bob=") != std::string::npos;
      if (!seated) std::this_thread::sleep_for(20ms);
    }
    if (!seated) {
      std::string listing;
      for (const auto& e : fs::directory_iterator(data_ + "CrashProtect"))
        listing += e.path().filename().string() + " ";
      FAIL() << "stored lists: " << listing << "\n" << Log("EventLog") << Log("ErrorLog");
    }
  }
};

// A real fault in the table's thread while two players sit there with their buy-ins: the
// report names that thread, and the next start pays each player back exactly what the
// table's stored list holds for them, and not a chip more.
TEST_F(SeatedRoomTest, AFaultInsideATableWithSeatedPlayersIsReportedAndRefundedExactly) {
#ifndef ZR_TEST_HOOKS
  GTEST_SKIP() << "needs a build with -DZR_TEST_HOOKS=ON";
#endif
  const uint16_t http = nettest::FreeLoopbackPort(), ws = nettest::FreeLoopbackPort();
  // The operator has turned report mail on, pointed at a loopback mail server.
  crashtest::FakeSmtpServer smtp({});
  CreateApiRoomOn(http, ws,
                  "CrashAutoSend=Yes\nCrashMailAsSmtpClient=Yes\nCrashSmtpServer=127.0.0.1\n"
                  "CrashSmtpPort=" +
                      std::to_string(smtp.Port()) +
                      "\nCrashMailAddr=ops@room.example\nCrashDelBugRepFile=No\n",
                  {}, {{"Table 1", "{\"AutoStart\":\"Yes\"}"}});
  const std::string trigger = dir_ + "/fault-now";
  setenv("ZR_TEST_FAULT_FILE", trigger.c_str(), 1);
  Start({"--registry", registry_});
  unsetenv("ZR_TEST_FAULT_FILE");
  ASSERT_TRUE(WaitRunning()) << ReadFile(err_);

  const std::string api = "/api?Password=api-pw&Command=";
  std::map<std::string, WsPlayer> players;
  ASSERT_NO_FATAL_FAILURE(SeatAnnAndBob(http, ws, players));

  // A copy some earlier delivery left since the start: the fault's handling removes it.
  fs::create_directories(data_ + "CrashTemp/1-1");
  std::ofstream(data_ + "CrashTemp/1-1/bugreport.txt") << "an older report";
  std::ofstream(trigger) << "now";
  EXPECT_EQ(WaitExit(60s), 1);
  const std::string report = ReadFile(data_ + "bugreport.txt");
  ASSERT_FALSE(report.empty()) << ReadFile(err_);
  const size_t first = report.find("\r\n\r\n");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(report.compare(first + 4, 19, "ZR_Ring (Table 1) ("), 0) << report.substr(0, 3000);
  EXPECT_NE(report.find("InjectedTableFault"), std::string::npos) << "the fault's own function";
  EXPECT_NE(report.find("\r\nexception message : Access violation at address $"),
            std::string::npos);
  for (const char* thread : {"\r\n\r\nZR_Timer (", "\r\n\r\nZR_GUI (", "\r\n\r\nZR_Log ("})
    EXPECT_NE(report.find(thread), std::string::npos) << thread;
  ASSERT_EQ(smtp.Messages().size(), 1u) << "the report was mailed before the process ended";
  EXPECT_NE(smtp.Messages()[0].find("Content-Disposition: attachment; filename=\"bugreport.txt\""),
            std::string::npos);
  EXPECT_FALSE(fs::exists(data_ + "CrashOutbox") && !fs::is_empty(data_ + "CrashOutbox"))
      << "nothing left to send";
  EXPECT_FALSE(fs::exists(data_ + "CrashTemp") && !fs::is_empty(data_ + "CrashTemp"))
      << "no copy of the sent report is left behind";

  // What the stores hold at the instant of the fault: balances after the buy-ins, and the
  // table's list of what each seat had.
  const std::string accounts = data_ + "Accounts.db";
  const TStringList stored(
      StringReplace(QueryOne(accounts, "SELECT Value FROM CrashLists"), "\n", "\r\n"));
  Currency onTable = 0;
  for (auto& [name, p] : players) {
    onTable += ParseAmount(Trim(stored.Values(name)), -1);
    EXPECT_GT(ParseAmount(Trim(stored.Values(name)), -1), 0) << name << " has chips on the table";
  }
  EXPECT_EQ(
      ParseAmount(QueryOne(accounts, "SELECT Value FROM House WHERE Name = 'RingAccount'"), -1),
      onTable);

  std::map<std::string, Currency> atFault;
  for (auto& [name, p] : players)
    atFault[name] = ParseAmount(
        QueryOne(accounts, "SELECT Balance FROM Players WHERE Player = '" + name + "'"), -1);
  players.clear();
  Start({"--registry", registry_});
  ASSERT_TRUE(WaitRunning()) << ReadFile(err_);
  Currency total = 0;
  for (const std::string& name : {std::string("ann"), std::string("bob")}) {
    const TStringList got(HttpGet(http, api + "AccountsGet&Player=" + name));
    ASSERT_EQ(got.Values("Result"), "Ok") << got.Text();
    const Currency balance = ParseAmount(got.Values("Balance"), -1);
    const Currency expected = atFault[name] + ParseAmount(Trim(stored.Values(name)), -1);
    EXPECT_EQ(balance, expected) << name << " " << stored.Text();
    total += balance;
  }
  EXPECT_EQ(total, 1000 * kCurrencyUnit) << "no chip created or lost";
  EXPECT_EQ(Stop(SIGTERM), 0);
  EXPECT_EQ(QueryOne(accounts, "SELECT Value FROM House WHERE Name = 'RingAccount'"), "0");
  EXPECT_EQ(QueryOne(accounts, "SELECT COUNT(*) FROM CrashLists"), "0");
  EXPECT_NE(Log("EventLog").find("|Account|ann crash recovery from Table 1 (Ring) "),
            std::string::npos);
  EXPECT_NE(Log("ErrorLog").find("|Crash recovery implemented, details in Event Log"),
            std::string::npos);
}

// A room killed with two players seated: the refund's event names the time the table last
// wrote its list (at or before the kill), not the time of the start that pays it.
TEST_F(SeatedRoomTest, ACrashRefundEventCarriesTheTimeTheListWasWritten) {
  const uint16_t http = nettest::FreeLoopbackPort(), ws = nettest::FreeLoopbackPort();
  CreateApiRoomOn(http, ws, "", {}, {{"Table 1", "{\"AutoStart\":\"Yes\"}"}});
  Start({"--registry", registry_});
  ASSERT_TRUE(WaitRunning()) << ReadFile(err_);
  std::map<std::string, WsPlayer> players;
  ASSERT_NO_FATAL_FAILURE(SeatAnnAndBob(http, ws, players));

  auto localNow = [] {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return std::string(buf);
  };
  const std::string killedAt = localNow();
  ASSERT_EQ(Stop(SIGKILL), 128 + SIGKILL);
  players.clear();
  // The restart falls in a later second than the kill.
  while (localNow() == killedAt) std::this_thread::sleep_for(50ms);
  Start({"--registry", registry_, "ManualStart"});
  ASSERT_TRUE(WaitRunning()) << ReadFile(err_);
  EXPECT_EQ(Stop(SIGTERM), 0);
  const std::string events = Log("EventLog");
  for (const std::string name : {"ann", "bob"}) {
    SCOPED_TRACE(name);
    const std::string said = "|Account|" + name + " crash recovery from Table 1 (Ring) ";
    const size_t at = events.find(said);
    ASSERT_NE(at, std::string::npos) << events;
    const std::string when = events.substr(at + said.size(), 19);
    EXPECT_LE(when, killedAt);
    EXPECT_GE(when, killedAt.substr(0, 10));  // a time of today, in the same form
  }
}

// A crash loop across the service manager's restarts: the exception times go from each
// process to the next through the data folder, and the tenth fault within CrashAutoClose
// seconds stops the program for good (status 3, which the unit does not restart), leaves no
// times for a later start and says why on the terminal and in the error log.
// The decoded text of a mail's base64 attachment of that name ("" when there is none).
std::string MailAttachment(const std::string& mail, const std::string& name) {
  const size_t head = mail.find("filename=\"" + name + "\"\r\n\r\n");
  if (head == std::string::npos) return {};
  std::string text;
  for (size_t at = mail.find("\r\n\r\n", head) + 4; at < mail.size() && mail[at] != '-';) {
    const size_t eol = mail.find("\r\n", at);
    text += DecodeBase64(mail.substr(at, eol - at));
    at = eol + 2;
  }
  return text;
}

// Reports mailed with the report file attached (AttachBugRepFile) and the file deleted once
// mailed (DelBugRepFile), saved only when not sent: the mail carries the fault's report with
// the older one the file held, and nothing is left unsent or unsaved.
TEST_F(StartupTest, AMailedReportFileCarriesTheFaultsReport) {
  UseFreePorts();
  CreateStores();
  const std::string older =
      "date/time          : 2026-01-02, 03:04:05, 6ms\r\nexception message  : an older "
      "report\r\n\r\n";
  std::ofstream(data_ + "bugreport.txt", std::ios::binary) << older;
  crashtest::FakeSmtpServer smtp({});
  std::ofstream(registry_, std::ios::app)
      << "CrashAutoSend=Yes\nCrashAutoSaveIfNotSent=Yes\nCrashMailAsSmtpClient=Yes\n"
      << "CrashSmtpServer=127.0.0.1\nCrashSmtpPort=" << smtp.Port()
      << "\nCrashMailAddr=ops@room.example\n";
  Start({"--registry", registry_, "ManualStart"});
  ASSERT_TRUE(WaitRunning()) << ReadFile(err_);
  ASSERT_EQ(syscall(SYS_tgkill, pid_, pid_, SIGSEGV), 0);
  EXPECT_EQ(WaitExit(60s), 1) << ReadFile(err_);
  ASSERT_EQ(smtp.Messages().size(), 1u) << ReadFile(err_);
  const std::string attached = MailAttachment(smtp.Messages()[0], "bugreport.txt");
  EXPECT_EQ(attached.rfind(older, 0), 0u) << attached.substr(0, 600);
  const size_t fault = attached.find("exception message : External exception b\r\n");
  EXPECT_NE(fault, std::string::npos) << attached.substr(0, 3000);
  EXPECT_EQ(attached.find("exception message : External exception b", fault + 1), std::string::npos)
      << "once";
  EXPECT_FALSE(fs::exists(data_ + "bugreport.txt")) << "deleted once mailed";
  EXPECT_FALSE(fs::exists(data_ + "CrashOutbox") && !fs::is_empty(data_ + "CrashOutbox"))
      << "nothing left to send";
}

// "CrashEnabled=No": nothing of crash capture is installed, so a fault ends the program as
// an uncaught signal does and leaves no report.
TEST_F(StartupTest, CrashCaptureSwitchedOffLeavesFaultsToTheSystem) {
  UseFreePorts();
  std::ofstream(registry_, std::ios::app) << "CrashEnabled=No\n";
  // A sanitizer's own fault handler would answer in its place; no core file either.
  std::vector<std::pair<const char*, std::optional<std::string>>> saved;
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
    const char* was = std::getenv(name);
    saved.emplace_back(name, was ? std::optional<std::string>(was) : std::nullopt);
    setenv(name, ((was && *was ? std::string(was) + ":" : std::string()) + "handle_segv=0").c_str(),
           1);
  }
  rlimit core{};
  getrlimit(RLIMIT_CORE, &core);
  const rlimit noCore{0, core.rlim_max};
  setrlimit(RLIMIT_CORE, &noCore);
  Start({"--registry", registry_, "ManualStart"});
  setrlimit(RLIMIT_CORE, &core);
  for (const auto& [name, value] : saved) {
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }
  ASSERT_TRUE(WaitRunning()) << ReadFile(err_);
  ASSERT_EQ(syscall(SYS_tgkill, pid_, pid_, SIGSEGV), 0);
  EXPECT_EQ(WaitExit(60s), 128 + SIGSEGV) << ReadFile(err_);
  EXPECT_FALSE(fs::exists(data_ + "bugreport.txt"));
  EXPECT_EQ(ReadFile(err_).find("crash"), std::string::npos) << ReadFile(err_);
}

TEST_F(StartupTest, ACrashLoopAcrossRestartsStopsForGood) {
#ifndef ZR_TEST_HOOKS
  GTEST_SKIP() << "needs a build with -DZR_TEST_HOOKS=ON";
#endif
  std::ofstream(registry_) << "DataFolder=" << dir_
                           << "/data\nHTTPPort=0\nWSPort=0\nCrashAutoClose=60\n";
  CreateStores();
  SetStored(data_, {{"AutoStart", "Yes"}, {"SiteName", "Test room"}},
            {{"Table 1", "{\"AutoStart\":\"Yes\"}"}});
  const std::string ring = data_ + "ExceptionTimes.dat",
                    stop = "Stopped for good: ten exceptions within 60 seconds (CrashAutoClose)";
  const struct {
    int before;  // times within the last 30 s that the process before left
    int exitCode;
    int ringAfter;  // -1: no file
  } cases[] = {{8, 1, 9}, {9, 3, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    const int64_t now = static_cast<int64_t>(std::time(nullptr)) + 11644473600LL;
    std::ofstream times(ring);
    for (int k = 0; k < 10; ++k) times << (k < c.before ? now - 1 - 2 * k : 0) << "\n";
    times.close();
    fs::remove(data_ + "Logs/ErrorLog" + Today() + ".txt");
    const std::string trigger = dir_ + "/fault-now";
    std::ofstream(trigger) << "now";
    setenv("ZR_TEST_FAULT_FILE", trigger.c_str(), 1);
    Start({"--registry", registry_});
    unsetenv("ZR_TEST_FAULT_FILE");
    ASSERT_EQ(WaitExit(60s), c.exitCode) << ReadFile(err_);
    EXPECT_NE(ReadFile(data_ + "bugreport.txt").find("InjectedTableFault"), std::string::npos);
    if (c.ringAfter < 0) {
      EXPECT_FALSE(fs::exists(ring)) << ReadFile(ring);
      EXPECT_NE(Log("ErrorLog").find("|" + stop + "\r\n"), std::string::npos) << Log("ErrorLog");
      EXPECT_NE(("\n" + ReadFile(err_)).find("\n" + stop + "\n"), std::string::npos)
          << ReadFile(err_);
      continue;
    }
    struct stat st {};
    ASSERT_EQ(stat(ring.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::istringstream after(ReadFile(ring));
    int kept = 0;
    for (std::string line; std::getline(after, line);) kept += line != "0";
    EXPECT_EQ(kept, c.ringAfter) << ReadFile(ring);
    EXPECT_EQ(Log("ErrorLog").find(stop), std::string::npos);
  }
}

// A main loop held past CrashFreezeTimeout (by a burst of control-socket Debug requests, each
// a full report made on that loop): with CrashAutoClose=1 the frozen report ends the process
// with the close's status; with the system's values it is reported and the program goes on.
TEST_F(StartupTest, AFrozenMainLoopEndsTheProcessOnlyWhenTheSettingsCloseIt) {
  const struct {
    const char* autoClose;
    int exitCode;  // -1: runs on
  } cases[] = {{"1", 1}, {"0", -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.autoClose);
    std::ofstream(registry_) << "DataFolder=" << dir_
                             << "/data\nHTTPPort=0\nWSPort=0\nCrashCheckFreeze=Yes\n"
                             << "CrashFreezeTimeout=200\nCrashAutoClose=" << c.autoClose << "\n";
    fs::remove(data_ + "bugreport.txt");
    Start({"--registry", registry_, "ManualStart"});
    ASSERT_TRUE(WaitRunning()) << ReadFile(err_);
    const int fd = ConnectControl(data_ + "PokerCorvane7Pipe.sock");
    ASSERT_GE(fd, 0);
    constexpr int kDebugs = 5;
    std::string burst;
    for (int k = 0; k < kDebugs; ++k) burst += "{\"Command\":\"Debug\"}\n";
    ASSERT_EQ(send(fd, burst.data(), burst.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(burst.size()));
    auto frozenReport = [&] {
      return ReadFile(data_ + "bugreport.txt")
          .find("\r\nexception message : The application seems to be frozen.\r\n");
    };
    if (c.exitCode >= 0) {
      EXPECT_EQ(WaitExit(120s), c.exitCode) << ReadFile(err_);
      EXPECT_NE(frozenReport(), std::string::npos)
          << ReadFile(data_ + "bugreport.txt").substr(0, 2000);
    } else {
      for (auto until = std::chrono::steady_clock::now() + 120s;
           frozenReport() == std::string::npos && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(50ms);
      EXPECT_NE(frozenReport(), std::string::npos) << ReadFile(err_);
      // Every request is answered: the loop went on.
      std::string answers;
      auto answered = [&answers] {
        int seen = 0;
        for (size_t at = 0; (at = answers.find("{\"Command\":\"Debug\"", at)) != std::string::npos;
             ++at)
          ++seen;
        return seen;
      };
      for (auto until = std::chrono::steady_clock::now() + 180s;
           answered() < kDebugs && std::chrono::steady_clock::now() < until;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[65536];
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        answers.append(buf, static_cast<size_t>(n));
      }
      EXPECT_EQ(answered(), kDebugs);
      EXPECT_EQ(Stop(SIGTERM), 0);
    }
    close(fd);
  }
}

// What a client sends never starts a log line, a guest's lines are bounded, and the error
// lines written just before a kill -9 are in the files, as is the Account line of a credit
// the store holds by then (it is written before the credit is committed).
TEST_F(StartupTest, ClientTextInTheLogsStaysOneLineIsBoundedAndSurvivesAKill) {
  const uint16_t http = nettest::FreeLoopbackPort(), ws = nettest::FreeLoopbackPort();
  std::ofstream(registry_) << "DataFolder=" << dir_ << "/data\nHTTPPort=" << http
                           << "\nWSPort=" << ws << "\nLocalIP=127.0.0.1\n";
  CreateStores();
  SetStored(data_,
            {{"AutoStart", "Yes"},
             {"SiteName", "Test room"},
             {"EnableAPI", "Yes"},
             {"LogErrorDupes", "0"},
             {"APIHash", MakePasswordHash("api-pw", "0A1B2C3D")}},
            {});
  Start({"--registry", registry_});
  ASSERT_TRUE(WaitRunning()) << ReadFile(err_);
  const std::string api = "/api?Password=api-pw&Command=";
  // The listeners open after the start is reported: wait until the API answers.
  for (auto until = std::chrono::steady_clock::now() + 60s;
       HttpGet(http, api + "SystemGet&Property=SiteName").empty() &&
       std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(50ms);
  const std::string added =
      HttpGet(http, api + "AccountsAdd&Player=kim&PW=pw&Email=kim%40example.com&Avatar=1");
  ASSERT_NE(added.find("Result=Ok"), std::string::npos) << added << Log("ErrorLog");
  for (int i = 0; i < 3 * kClientLogLinesPerAddress; ++i)
    HttpGet(http, "/Avatar?Player=x" + std::to_string(i) + "%0a2026-12-13%2000:00:00%7CFORGED");
  const std::string paid = HttpGet(http, api + "AccountsIncBalance&Player=kim&Amount=500");
  ASSERT_NE(paid.find("Result=Ok"), std::string::npos) << paid;
  ASSERT_TRUE(
      WaitStored(data_ + "Accounts.db", "SELECT Balance FROM Players WHERE Player = 'kim'", "500"));
  kill(pid_, SIGKILL);
  ASSERT_EQ(WaitExit(10s), 128 + SIGKILL);

  const std::string errors = Log("ErrorLog");
  EXPECT_EQ(errors.find("\n2026-12-13 00:00:00|FORGED"), std::string::npos) << errors;
  EXPECT_NE(
      errors.find("|Custom avatar error: account not found for x0?2026-12-13 00:00:00|FORGED\r\n"),
      std::string::npos)
      << errors;
  int lines = 0;
  for (size_t p = 0; (p = errors.find("Custom avatar error", p)) != std::string::npos; ++p) ++lines;
  EXPECT_EQ(lines, kClientLogLinesPerAddress);
  EXPECT_NE(Log("EventLog").find("|Account|kim +500"), std::string::npos) << Log("EventLog");
}

}  // namespace
}  // namespace zr

namespace zr::test {
namespace {

// Through the real program: an account held back at start keeps its name from the client's
// and the API's account creation, and its stored row stays as it was; the API's balance
// doors stop at the bound instead of wrapping.
TEST_F(StartupTest, HeldBackNamesAndTheBalanceBoundHoldThroughTheRealDoors) {
  const uint16_t http = nettest::FreeLoopbackPort(), ws = nettest::FreeLoopbackPort();
  CreateApiRoomOn(http, ws, "", {{"AllowTransfers", "Yes"}});
  {
    TSQLite3Database db;
    db.Open(data_ + "Accounts.db");
    db.Execute(
        "INSERT INTO Players (Player, Balance, PasswordHash) VALUES ('Moe', '12,50', 'old-hash')");
  }
  Start({"--registry", registry_});
  ASSERT_TRUE(WaitRunning()) << ReadFile(err_);
  const std::string heldBack =
      "account \"Moe\" not loaded: its stored Balance cannot be read; it stays out of play and its "
      "name cannot be taken until an administrator stops the service, corrects the row in "
      "Accounts.db and starts it again";
  // The log's writer thread files the line a moment later.
  for (auto until = std::chrono::steady_clock::now() + 30s;
       Log("ErrorLog").find(heldBack) == std::string::npos &&
       std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(20ms);
  EXPECT_NE(Log("ErrorLog").find(heldBack), std::string::npos) << Log("ErrorLog");

  const std::string api = "/api?Password=api-pw&Command=";
  EXPECT_NE(HttpGet(http, api + "AccountsAdd&Player=moe&PW=x&Email=m@example.com")
                .find("Error=Account already exists"),
            std::string::npos);
  WsPlayer p;
  ASSERT_NO_FATAL_FAILURE(p.OpenSession(ws, "moe"));
  p.Send("NewAccount", {{"Player", "MOE"},
                        {"Hash", MakePasswordHash("pw", "1A2B3C4D")},
                        {"Email", "moe@example.com"},
                        {"Avatar", "1"}});
  const TStringList refused = p.ws->Until("Login");
  EXPECT_EQ(refused.Values("Status"), "Error");
  EXPECT_EQ(refused.Values("Text"), "Player name already taken: MOE");

  // The reported run: large credits one after another stop at the bound.
  ASSERT_NE(
      HttpGet(http, api + "AccountsAdd&Player=ann&PW=x&Email=a@example.com").find("Result=Ok"),
      std::string::npos);
  EXPECT_NE(
      HttpGet(http, api + "AccountsIncBalance&Player=ann&Amount=99999999999999").find("Result=Ok"),
      std::string::npos);
  for (int i = 0; i < 7; ++i)
    EXPECT_NE(
        HttpGet(http, api + "AccountsIncBalance&Player=ann&Amount=99999999999999")
            .find("Error=Balance limit exceeded: no balance may go beyond +/-100,000,000,000,000"),
        std::string::npos);
  EXPECT_EQ(TStringList(HttpGet(http, api + "AccountsGet&Player=ann")).Values("Balance"),
            "99999999999999");

  // A player's transfer that would take ann past the bound is refused whole; one up to it goes.
  p.Send("NewAccount", {{"Player", "cal"},
                        {"Hash", MakePasswordHash("pw", "1A2B3C4D")},
                        {"Email", "cal@example.com"},
                        {"Avatar", "1"}});
  ASSERT_EQ(p.ws->Until("Message").Values("Text"), "New account has been created for cal");
  p.Send("LoginRequest", {{"Player", "cal"}});
  const std::string salt = p.ws->Until("LoginSalt").Values("Salt");
  p.Send("Login", {{"Player", "cal"},
                   {"Hash", SHA256Hex("pw" + salt)},
                   {"NextHash", MakePasswordHash("pw", "99887766")}});
  ASSERT_EQ(p.ws->Until("Login").Values("Status"), "Ok");
  // The Players total keeps inside the bound, so ann can pass it only with another in debt.
  ASSERT_NE(
      HttpGet(http, api + "AccountsAdd&Player=dan&PW=x&Email=d@example.com").find("Result=Ok"),
      std::string::npos);
  ASSERT_NE(HttpGet(http, api + "AccountsDecBalance&Player=dan&Amount=5").find("Result=Ok"),
            std::string::npos);
  ASSERT_NE(HttpGet(http, api + "AccountsIncBalance&Player=cal&Amount=5").find("Result=Ok"),
            std::string::npos);
  p.Send("Transfer", {{"Action", "Finish"}, {"Recipient", "ann"}, {"Amount", "2"}});
  EXPECT_EQ(p.ws->Until("Message").Values("Text"),
            "ann cannot receive this amount: no balance may go beyond +/-100,000,000,000,000");
  p.Send("Transfer", {{"Action", "Finish"}, {"Recipient", "ann"}, {"Amount", "1"}});
  EXPECT_EQ(p.ws->Until("Message").Values("Text"), "Transfer complete");
  EXPECT_EQ(TStringList(HttpGet(http, api + "AccountsGet&Player=ann")).Values("Balance"),
            "100000000000000");
  EXPECT_EQ(TStringList(HttpGet(http, api + "AccountsGet&Player=cal")).Values("Balance"), "4");
  EXPECT_EQ(Stop(SIGTERM), 0);
  const std::string accounts = data_ + "Accounts.db";
  EXPECT_EQ(
      QueryOne(accounts, "SELECT Balance || '|' || PasswordHash FROM Players WHERE Player = 'Moe'"),
      "12,50|old-hash");
  EXPECT_EQ(QueryOne(accounts, "SELECT count(*) FROM Players WHERE Player = 'Moe' COLLATE NOCASE"),
            "1");
  EXPECT_EQ(QueryOne(accounts, "SELECT Value FROM House WHERE Name = 'MasterAccount'"),
            "-99999999999999");
  EXPECT_EQ(QueryOne(accounts, "SELECT sum(Balance) FROM Players WHERE Player <> 'Moe'"),
            "99999999999999")
      << "the books add up after the stop";
}

// A stop whose final save of the accounts fails names it and exits 1, so a service manager
// or script can tell it from a clean stop; the crash lists pay back at the next start.
TEST_F(StartupTest, AStopThatCannotSaveTheAccountsSaysSoAndExitsOne) {
  const uint16_t http = CreateApiRoom();
  Start({"--registry", registry_});
  ASSERT_TRUE(WaitRunning()) << ReadFile(err_);
  const std::string api = "/api?Password=api-pw&Command=";
  ASSERT_NE(
      HttpGet(http, api + "AccountsAdd&Player=ann&PW=x&Email=a@example.com").find("Result=Ok"),
      std::string::npos);
  // The new account is stored first: a writer that failed before the credit would have the
  // credit refused.
  ASSERT_TRUE(WaitStored(data_ + "Accounts.db", "SELECT count(*) FROM Players", "1"));
  {
    // From now on the file refuses every account row, as a full disk would.
    TSQLite3Database db;
    db.Open(data_ + "Accounts.db");
    db.Execute("PRAGMA busy_timeout = 10000");
    db.Execute(
        "CREATE TRIGGER refuse BEFORE INSERT ON Players BEGIN SELECT RAISE(ABORT, 'refused'); END");
  }
  ASSERT_NE(HttpGet(http, api + "AccountsIncBalance&Player=ann&Amount=5").find("Result=Ok"),
            std::string::npos);
  EXPECT_EQ(Stop(SIGTERM), 1);
  const std::string line =
      "Not saved at the stop: Accounts.db (refused); the next start pays back the tables' chips "
      "from the crash lists";
  const std::string err = ReadFile(err_);
  EXPECT_NE(err.find(line + "\n"), std::string::npos) << err;
  EXPECT_EQ(err.find("Poker Corvane 7 stopped"), std::string::npos) << err;
  EXPECT_NE(Log("ErrorLog").find("|" + line + "\r\n"), std::string::npos) << Log("ErrorLog");
}

// The pages of the b-tree whose root is `root`, each with its page type (13 a table leaf,
// 10 an index leaf, 5 and 2 their interior pages), read from the file's bytes.
std::vector<std::pair<uint32_t, int>> TreePages(const std::string& file, uint32_t root) {
  const std::string bytes = ReadFile(file);
  auto be = [&](size_t at, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
    return v;
  };
  const uint32_t size = be(16, 2) == 1 ? 65536 : be(16, 2);
  std::vector<std::pair<uint32_t, int>> pages;
  std::vector<uint32_t> todo = {root};
  while (!todo.empty()) {
    const uint32_t no = todo.back();
    todo.pop_back();
    const size_t page = size_t{no - 1} * size, head = page + (no == 1 ? 100 : 0);
    const int type = static_cast<unsigned char>(bytes[head]);
    pages.emplace_back(no, type);
    if (type != 2 && type != 5) continue;
    for (uint32_t c = 0; c < be(head + 3, 2); ++c)
      todo.push_back(be(page + be(head + 12 + 2 * c, 2), 4));
    todo.push_back(be(head + 8, 4));
  }
  return pages;
}

// Writes zeros over one page of a store file.
void ZeroPage(const std::string& file, uint32_t no) {
  const std::string bytes = ReadFile(file);
  const uint32_t size =
      (static_cast<unsigned char>(bytes[16]) << 8) | static_cast<unsigned char>(bytes[17]);
  std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(static_cast<std::streamoff>(size_t{no - 1} * size));
  const std::string zeros(size, '\0');
  f.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
}

// A first leaf page of the named table or index (its root when the tree is one page).
uint32_t LeafOf(const std::string& file, const std::string& tree) {
  const uint32_t root = static_cast<uint32_t>(StrToIntDef(
      QueryOne(file, "SELECT rootpage FROM sqlite_master WHERE name = '" + tree + "'"), 0));
  for (const auto& [no, type] : TreePages(file, root))
    if (type == 13 || type == 10) return no;
  return 0;
}

// A room whose Accounts.db holds 400 accounts, crash lists of two tables (their files as an
// unclean stop leaves them) and whose PlayerData.db holds transactions and notes.
void FillRoom(const std::string& data) {
  {
    TSQLite3Database db;
    db.Open(data + "Accounts.db");
    db.Execute("BEGIN");
    for (int i = 0; i < 400; ++i)
      db.Execute("INSERT INTO Players (Player, Balance, Balance2, Email) VALUES ('p" +
                 std::to_string(i) + "', '10', '0', 'p" + std::to_string(i) + "@example.com')");
    db.Execute(
        "INSERT INTO CrashLists (Name, Value) VALUES ('Ring-P-T1.dat', 'p1=5'), "
        "('Ring-P-T2.dat', 'p2=7')");
    db.Execute("UPDATE House SET Value = '12' WHERE Name = 'RingAccount'");
    db.Execute("COMMIT");
  }
  std::ofstream(data + "CrashProtect/Ring-P-T1.dat") << "\xEF\xBB\xBFp1=5\r\n";
  std::ofstream(data + "CrashProtect/Ring-P-T2.dat") << "\xEF\xBB\xBFp2=7\r\n";
  TSQLite3Database db;
  db.Open(data + "PlayerData.db");
  db.Execute("BEGIN");
  for (int i = 0; i < 3000; ++i)
    db.Execute(
        "INSERT INTO Transactions (Date, Player, Currency, Change, Balance, Source) VALUES "
        "('2026-01-01 00:00:00', 'p" +
        std::to_string(i % 400) + "', 'Primary', '1.00', '10.00', 'test')");
  for (int i = 0; i < 200; ++i)
    db.Execute("INSERT INTO Notes (Author, Subject, Color, Chat, Note) VALUES ('p1', 'p" +
               std::to_string(i) + "', '1', 'Yes', 'a note about this player')");
  db.Execute("COMMIT");
}

// A damaged page anywhere in a store stops the start with one line naming the store, and
// leaves every crash list where it was: the store is never read in part and saved over.
TEST_F(StartupTest, ADamagedStoreStopsTheStartWithOneLineAndKeepsTheCrashLists) {
  UseFreePorts();
  CreateStores();
  FillRoom(data_);
  const std::string pristine = dir_ + "/pristine";
  fs::copy(data_, pristine, fs::copy_options::recursive);
  struct Case {
    std::string file, tree;
  } cases[] = {
      {"Accounts.db", "Players"},
      {"Accounts.db", "House"},
      {"Accounts.db", "sqlite_autoindex_Players_1"},
      {"Accounts.db", "CrashLists"},
      {"PlayerData.db", "Transactions"},
      {"PlayerData.db", "Notes"},
      {"PlayerData.db", "Date_Player"},
      {"System.db", "Settings"},
      {"Language.db", "Language"},
      // The indexes the loads' table scans never meet.
      {"System.db", "sqlite_autoindex_Settings_1"},
      {"Language.db", "sqlite_autoindex_Language_1"},
      {"RingGames.db", "sqlite_autoindex_Games_1"},
      {"Tournaments.db", "sqlite_autoindex_Games_1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + " " + c.tree);
    fs::remove_all(data_);
    fs::copy(pristine, data_, fs::copy_options::recursive);
    const uint32_t page = LeafOf(data_ + c.file, c.tree);
    ASSERT_GT(page, 1u);
    ZeroPage(data_ + c.file, page);
    if (!ManualStartEnds("a damaged " + c.file)) continue;
    EXPECT_EQ(WIFEXITED(status_) ? WEXITSTATUS(status_) : -1, 1);
    // The lists' money is still at the tables, which a store loaded before says.
    std::string err = ReadFile(err_);
    const std::string ring = "Unexpected balance (12) in House Ring account at startup\n";
    if (err.starts_with(ring)) err.erase(0, ring.size());
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_TRUE(err.starts_with("Error opening " + c.file + ": " + c.file + " is damaged: "))
        << err;
    EXPECT_EQ(ReadFile(data_ + "CrashProtect/Ring-P-T1.dat"), "\xEF\xBB\xBFp1=5\r\n");
    EXPECT_EQ(ReadFile(data_ + "CrashProtect/Ring-P-T2.dat"), "\xEF\xBB\xBFp2=7\r\n");
  }
}

// Whatever is wrong with AdminData.db or its log only costs the consoles their stored
// views: the start goes on, says so in one line, and leaves both files as they are.
TEST_F(StartupTest, ABadAdminDataStoreOrLogIsSaidAndTheStartGoesOn) {
  UseFreePorts();
  CreateStores();
  const std::string store = data_ + "AdminData.db", log = store + "-wal";
  {
    TSQLite3Database db;
    db.Open(store);
    for (int i = 0; i < 40; ++i)
      db.Execute("INSERT INTO Settings (Admin, Value) VALUES ('admin" + std::to_string(i) +
                 "', '{\"AcctFields\":\"" + std::string(400, 'x') + "\"}')");
  }
  const std::string pristine = ReadFile(store);
  ASSERT_GT(pristine.size(), 4u * 4096);
  const std::string without = "; the console works without stored view settings\n";
  struct Case {
    std::string name;
    std::function<void()> damage;
    std::string line;  // the whole line, or its start when it ends in the sentence above
  } cases[] = {
      {"a damaged page",
       [&] {
         const uint32_t page = LeafOf(store, "sqlite_autoindex_Settings_1");
         ASSERT_GT(page, 1u);
         ZeroPage(store, page);
       },
       "AdminData.db is damaged: "},
      {"no Meta table",
       [&] {
         TSQLite3Database db;
         db.Open(store);
         db.Execute("DROP TABLE Meta");
       },
       "Unknown AdminData.db format found\n"},
      {"a truncated file", [&] { fs::resize_file(store, 2 * 4096 + 100); },
       "AdminData.db is damaged: "},
      {"not a database", [&] { std::ofstream(store, std::ios::trunc) << std::string(8192, 'n'); },
       "AdminData.db is damaged: file is not a database"},
      {"no Settings table",
       [&] {
         TSQLite3Database db;
         db.Open(store);
         db.Execute("DROP TABLE Settings");
       },
       "AdminData.db lacks its Settings table"},
      {"a damaged log",
       [&] {
         // A log of three commits, kept from before the close that empties it, whose first
         // frame's page is then damaged: the two commits after it cannot be read.
         std::string kept;
         {
           TSQLite3Database db;
           db.Open(store);
           db.Execute("PRAGMA journal_mode=WAL");
           db.Execute("PRAGMA wal_autocheckpoint=0");
           for (int i = 0; i < 3; ++i)
             db.Execute("UPDATE Settings SET Value = '{}' WHERE Admin = 'admin" +
                        std::to_string(i) + "'");
           kept = ReadFile(log);
         }
         ASSERT_GE(kept.size(), 32u + 3 * (24 + 4096));
         kept[32 + 24 + 100] ^= 0x5a;
         std::ofstream(log, std::ios::binary | std::ios::trunc) << kept;
       },
       "AdminData.db-wal is damaged: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(store, std::ios::binary | std::ios::trunc) << pristine;
    fs::remove(log);
    ASSERT_NO_FATAL_FAILURE(c.damage());
    const std::string damaged = ReadFile(store);
    const std::string damagedLog = fs::exists(log) ? ReadFile(log) : "";
    Start({"--registry", registry_, "ManualStart"});
    ASSERT_TRUE(WaitRunning()) << ReadFile(err_);
    EXPECT_EQ(Stop(SIGTERM), 0);
    const std::string err = Unexpected(ReadFile(err_));
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    if (c.line.ends_with("\n")) {
      EXPECT_EQ(err, c.line);
    } else {
      EXPECT_TRUE(err.starts_with(c.line)) << err;
      EXPECT_TRUE(err.ends_with(without)) << err;
    }
    EXPECT_TRUE(ReadFile(store) == damaged) << "the store was changed";
    EXPECT_TRUE((fs::exists(log) ? ReadFile(log) : "") == damagedLog) << "the log was changed";
  }
}

// A store from a build that kept the crash lists as files only takes every list in, or
// stops the start with one line and touches no file: a list it could not read would
// otherwise be deleted as paid back.
TEST_F(StartupTest, ACrashListThatCannotBeTakenIntoTheStoreStopsTheStartAndStays) {
  UseFreePorts();
  CreateStores();
  {
    TSQLite3Database db;
    db.Open(data_ + "Accounts.db");
    db.Execute("DROP TABLE CrashLists");
    db.Execute("INSERT INTO Players (Player, Balance) VALUES ('p1', '10')");
    db.Execute("UPDATE House SET Value = '5' WHERE Name = 'RingAccount'");
  }
  const std::string list = data_ + "CrashProtect/Ring-P-T1.dat";
  const std::string bad = data_ + "CrashProtect/Ring-P-T2.dat";
  std::ofstream(list) << "\xEF\xBB\xBFp1=5\r\n";
  fs::create_directories(bad);
  Start({"--registry", registry_, "ManualStart"});
  ASSERT_FALSE(WaitRunning()) << "runs without the list it could not read";
  EXPECT_EQ(WIFEXITED(status_) ? WEXITSTATUS(status_) : -1, 1);
  EXPECT_NE(ReadFile(err_).find("Error opening Accounts.db: the crash list " + bad +
                                " cannot be read (Is a directory); none is taken into "
                                "Accounts.db and none is deleted\n"),
            std::string::npos)
      << ReadFile(err_);
  EXPECT_EQ(ReadFile(list), "\xEF\xBB\xBFp1=5\r\n");
  EXPECT_TRUE(fs::is_directory(bad));
  EXPECT_EQ(QueryOne(data_ + "Accounts.db",
                     "SELECT COUNT(*) FROM sqlite_master WHERE name = 'CrashLists'"),
            "0");

  // The fault mended, the list is taken in and paid back.
  fs::remove(bad);
  Start({"--registry", registry_, "ManualStart"});
  ASSERT_TRUE(WaitRunning()) << ReadFile(err_);
  EXPECT_EQ(Stop(SIGTERM), 0);
  EXPECT_EQ(QueryOne(data_ + "Accounts.db", "SELECT Balance FROM Players WHERE Player = 'p1'"),
            "15");
  EXPECT_FALSE(fs::exists(list));
}

// A room folder whose player stores are missing (a restore that missed them) starts, and
// says that it started them empty.
TEST_F(StartupTest, AMissingPlayerStoreInAnExistingRoomIsSaidWhenCreatedEmpty) {
  UseFreePorts();
  CreateStores();
  fs::remove(data_ + "Accounts.db");
  fs::remove(data_ + "PlayerData.db");
  Start({"--registry", registry_, "ManualStart"});
  ASSERT_TRUE(WaitRunning()) << ReadFile(err_);
  EXPECT_EQ(Stop(SIGTERM), 0);
  const std::string err = ReadFile(err_);
  for (const char* file : {"Accounts.db", "PlayerData.db"}) {
    const std::string line =
        std::string(file) + " did not exist in data folder " + data_ + "; created empty";
    EXPECT_NE(err.find(line + "\n"), std::string::npos) << err;
    EXPECT_NE(Log("ErrorLog").find("|" + line + "\r\n"), std::string::npos);
  }
  // A first start creates them without a word.
  fs::remove_all(data_);
  Start({"--registry", registry_, "ManualStart"});
  ASSERT_TRUE(WaitRunning()) << ReadFile(err_);
  EXPECT_EQ(Stop(SIGTERM), 0);
  EXPECT_EQ(ReadFile(err_).find("created empty"), std::string::npos) << ReadFile(err_);
}

// Transactions PlayerData.db cannot take at the stop are named with their number.
TEST_F(StartupTest, AStopThatCannotSavePlayerDataSaysSoAndExitsOne) {
  const uint16_t http = CreateApiRoom();
  {
    // The file refuses every transaction row, as a full disk would.
    TSQLite3Database db;
    db.Open(data_ + "PlayerData.db");
    db.Execute(
        "CREATE TRIGGER refuse BEFORE INSERT ON Transactions BEGIN SELECT RAISE(ABORT, "
        "'refused'); END");
  }
  Start({"--registry", registry_});
  ASSERT_TRUE(WaitRunning()) << ReadFile(err_);
  const std::string api = "/api?Password=api-pw&Command=";
  ASSERT_NE(
      HttpGet(http, api + "AccountsAdd&Player=ann&PW=x&Email=a@example.com").find("Result=Ok"),
      std::string::npos);
  for (int i = 0; i < 3; ++i)
    ASSERT_NE(HttpGet(http, api + "AccountsIncBalance&Player=ann&Amount=5").find("Result=Ok"),
              std::string::npos);
  EXPECT_EQ(Stop(SIGTERM), 1);
  const std::string line =
      "Not saved at the stop: PlayerData.db (refused); 3 transaction and note rows are lost";
  const std::string err = ReadFile(err_);
  EXPECT_NE(err.find(line + "\n"), std::string::npos) << err;
  EXPECT_EQ(err.find("Poker Corvane 7 stopped"), std::string::npos) << err;
  EXPECT_NE(Log("ErrorLog").find("|" + line + "\r\n"), std::string::npos) << Log("ErrorLog");
}

// The players' balances and the house rows of a stopped room's Accounts.db, as one text.
std::string Books(const std::string& data) {
  return QueryOne(data + "Accounts.db",
                  "SELECT group_concat(Player || '=' || Balance, ',') FROM "
                  "(SELECT Player, Balance FROM Players ORDER BY Player)") +
         "|" +
         QueryOne(data + "Accounts.db",
                  "SELECT group_concat(Name || '=' || Value, ',') FROM "
                  "(SELECT Name, Value FROM House ORDER BY Name)");
}

// A start whose crash recovery cannot be stored (a full disk) ends with one line and keeps
// the lists; once there is room again the next start pays each list once, to the same
// books as a room that never ran out of room.
TEST_F(StartupTest, CrashRecoveryOnAFullDiskEndsTheStartAndIsPaidOnceLater) {
  fs::create_directories(data_);
  const test::TSmallDisk disk(data_, "16m");
  if (!disk.Error().empty()) GTEST_SKIP() << disk.Error();
  UseFreePorts();
  CreateStores();
  FillRoom(data_);
  const std::string control = dir_ + "/control/", controlRegistry = dir_ + "/etc/control.conf";
  fs::copy(data_, control, fs::copy_options::recursive);
  std::ofstream(controlRegistry) << "DataFolder=" << control << "\nHTTPPort=0\nWSPort=0\n";
  Start({"--registry", controlRegistry, "ManualStart"});
  ASSERT_TRUE(WaitRunning()) << ReadFile(err_);
  ASSERT_EQ(Stop(SIGTERM), 0);
  {
    // Every store's write-ahead index exists before the disk fills, as in a room that ran.
    std::vector<std::unique_ptr<TSQLite3Database>> held;
    for (const auto& e : fs::directory_iterator(data_)) {
      if (e.path().extension() != ".db") continue;
      held.push_back(std::make_unique<TSQLite3Database>());
      held.back()->Open(e.path().string());
      held.back()->Execute("SELECT COUNT(*) FROM sqlite_master");
    }
    {
      std::ofstream fill(data_ + "fill", std::ios::binary);
      const std::string block(4096, 'x');
      while (fill.write(block.data(), block.size()).flush()) {
      }
    }
    Start({"--registry", registry_, "ManualStart"});
    ASSERT_FALSE(WaitRunning()) << ReadFile(err_);
    EXPECT_EQ(WIFEXITED(status_) ? WEXITSTATUS(status_) : -1, 1);
    const std::string err = ReadFile(err_);
    EXPECT_NE(err.find("Crash recovery could not be stored: Accounts.db (database or disk is "
                       "full); the lists are kept for the next start\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(err.find("Crash recovery implemented"), std::string::npos) << err;
  }
  fs::remove(data_ + "fill");
  Start({"--registry", registry_, "ManualStart"});
  ASSERT_TRUE(WaitRunning()) << ReadFile(err_);
  EXPECT_EQ(Stop(SIGTERM), 0);
  EXPECT_EQ(Books(data_), Books(control));
  EXPECT_NE(Books(data_).find("p1=15,"), std::string::npos) << Books(data_);
  EXPECT_TRUE(fs::is_empty(data_ + "CrashProtect")) << "paid once";
  // Paid once: a further start finds nothing to pay.
  Start({"--registry", registry_, "ManualStart"});
  ASSERT_TRUE(WaitRunning()) << ReadFile(err_);
  EXPECT_EQ(Stop(SIGTERM), 0);
  EXPECT_EQ(Books(data_), Books(control));
}

// The frames of a write-ahead log, by the fields its header and frame headers name.
struct LogFrames {
  uint32_t page = 0;             // page size
  uint32_t salt = 0;             // the header's first salt
  std::vector<uint32_t> commit;  // per frame: the store's size on a commit frame, else 0
  std::vector<uint32_t> salts;   // per frame: its first salt
  size_t Offset(size_t frame) const { return 32 + (frame - 1) * (24 + size_t{page}); }
};
uint32_t Be32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
  return v;
}
LogFrames ReadLogFrames(const std::string& path) {
  const std::string log = ReadFile(path);
  LogFrames f;
  if (log.size() < 32) return f;
  f.page = Be32(log, 8);
  f.salt = Be32(log, 16);
  for (size_t i = 1; f.Offset(i + 1) <= log.size(); ++i) {
    f.commit.push_back(Be32(log, f.Offset(i) + 4));
    f.salts.push_back(Be32(log, f.Offset(i) + 8));
  }
  return f;
}
// The frame numbers (from 1) of the commit frames.
std::vector<size_t> CommitFrames(const LogFrames& f) {
  std::vector<size_t> out;
  for (size_t i = 0; i < f.commit.size(); ++i)
    if (f.commit[i] != 0) out.push_back(i + 1);
  return out;
}
void PatchFile(const std::string& path, size_t at, const std::string& bytes) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(static_cast<std::streamoff>(at));
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
void FlipByte(const std::string& path, size_t at) {
  PatchFile(path, at, std::string(1, static_cast<char>(ReadFile(path)[at] ^ 0x5a)));
}

// Every store, write-ahead log, index and crash list of a data folder, with its bytes (a
// link or FIFO by its kind: it is not read).
std::map<std::string, std::string> StoreFiles(const std::string& data) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(data)) {
    const std::string name = e.path().lexically_relative(data).string();
    if (!name.ends_with(".db") && !name.ends_with(".db-wal") && !name.ends_with(".db-shm") &&
        !name.ends_with(".dat"))
      continue;
    if (e.is_symlink())
      files[name] = "link to " + fs::read_symlink(e.path()).string();
    else if (e.is_regular_file())
      files[name] = ReadFile(e.path().string());
    else
      files[name] = "not a regular file";
  }
  return files;
}

// The folder's directories and regular files (a killed program leaves its control socket).
void CopyFolder(const std::string& from, const std::string& to) {
  fs::create_directories(to);
  for (const auto& e : fs::recursive_directory_iterator(from)) {
    const fs::path target = fs::path(to) / e.path().lexically_relative(from);
    if (e.is_directory()) fs::create_directories(target);
    if (e.is_regular_file()) fs::copy_file(e.path(), target);
  }
}

class WriteAheadLogStartTest : public StartupTest {
 protected:
  // A room killed under its API's writes, each its own commit: accounts pl0..pl9 with
  // balances (also rows of PlayerData.db), then "last" alone in the last commit. Nothing was
  // checkpointed since the start; a crash list no store row names lies in CrashProtect/
  // (a start that loads Accounts.db deletes it as stale). Kept in dir_/killed.
  void KillUnderWrites() {
    const uint16_t http = CreateApiRoom();
    Start({"--registry", registry_});
    ASSERT_TRUE(WaitRunning()) << ReadFile(err_);
    const std::string api = "/api?Password=api-pw&Command=";
    auto ok = [&](const std::string& command) {
      const std::string reply = HttpGet(http, api + command);
      ASSERT_NE(reply.find("Result=Ok"), std::string::npos) << command << ": " << reply;
      // The writers commit every 100 ms: one change a commit.
      std::this_thread::sleep_for(250ms);
    };
    for (int i = 0; i < 10; ++i) {
      const std::string p = "pl" + std::to_string(i);
      ok("AccountsAdd&Player=" + p + "&PW=x&Email=" + p + "%40example.com");
      ok("AccountsIncBalance&Player=" + p + "&Amount=" + std::to_string(i + 1));
    }
    ok("AccountsAdd&Player=last&PW=x&Email=last%40example.com");
    ASSERT_EQ(Stop(SIGKILL), 128 + SIGKILL);
    std::ofstream(data_ + "CrashProtect/Ring-P-T9.dat") << "\xEF\xBB\xBFp1=5\r\n";
    killed_ = dir_ + "/killed";
    CopyFolder(data_, killed_);
    for (const char* store : {"Accounts.db-wal", "PlayerData.db-wal"})
      ASSERT_GE(CommitFrames(ReadLogFrames(data_ + store)).size(), 5u) << store;
  }
  void Restore() {
    fs::remove_all(data_);
    CopyFolder(killed_, data_);
  }
  // The players' balances after a start and a stop, as one text.
  std::string StartAndStop() {
    Start({"--registry", registry_, "ManualStart"});
    EXPECT_TRUE(WaitRunning()) << ReadFile(err_);
    EXPECT_EQ(Stop(SIGTERM), 0) << ReadFile(err_);
    return QueryOne(data_ + "Accounts.db",
                    "SELECT group_concat(Player || '=' || Balance, ',') FROM "
                    "(SELECT Player, Balance FROM Players ORDER BY Player)");
  }

  std::string killed_;
};

// Committed frames after a damaged one stop the start before anything is opened: the folder
// stays byte for byte as the kill left it (the operator's choices are in the README).
TEST_F(WriteAheadLogStartTest, ADamagedLogStopsTheStartAndTouchesNothing) {
  KillUnderWrites();
  // A byte of the log's first frame flipped: every committed frame after it is unreadable.
  auto firstFrameFlipped = [](const std::string& store) {
    return [store](const std::string& log) {
      // The whole transactions after the one frame 1 belongs to.
      const LogFrames f = ReadLogFrames(log);
      FlipByte(log, f.Offset(1) + 24 + 100);
      const std::vector<size_t> commits = CommitFrames(f);
      return store + " is damaged: " + std::to_string(commits.back() - commits.front()) +
             " committed frames after frame 1 cannot be read";
    };
  };
  struct Case {
    std::string name, store;
    std::function<std::string(const std::string& log)> damage;  // answers the line
  } cases[] = {
      {"a frame of the first transaction", "Accounts.db-wal", firstFrameFlipped("Accounts.db-wal")},
      {"eight bytes in a middle transaction", "Accounts.db-wal",
       [](const std::string& log) {
         const LogFrames f = ReadLogFrames(log);
         const std::vector<size_t> commits = CommitFrames(f);
         const size_t m = commits[commits.size() / 2];
         PatchFile(log, f.Offset(m) + 24 + 1000, std::string(8, '\x7f'));
         return "Accounts.db-wal is damaged: " + std::to_string(commits.back() - m) +
                " committed frames after frame " + std::to_string(m) + " cannot be read";
       }},
      {"a zeroed header", "Accounts.db-wal",
       [](const std::string& log) {
         PatchFile(log, 0, std::string(32, '\0'));
         return std::string("Accounts.db-wal is damaged: its header cannot be read");
       }},
      {"a frame of PlayerData.db's first transaction", "PlayerData.db-wal",
       firstFrameFlipped("PlayerData.db-wal")},
      {"a log cut inside its committed frames, its -shm beside it", "Accounts.db-wal",
       [](const std::string& log) {
         const LogFrames f = ReadLogFrames(log);
         const std::vector<size_t> commits = CommitFrames(f);
         const size_t m = commits[commits.size() / 2];
         fs::resize_file(log, f.Offset(m) + 100);
         const uint32_t recorded =
             test::WalIndexWord(ReadFile(log.substr(0, log.size() - 4) + "-shm"), 16);
         EXPECT_EQ(recorded, commits.back()) << "a kill leaves the index at the last commit";
         return "Accounts.db-wal is damaged: Accounts.db-shm records " + std::to_string(recorded) +
                " committed frames, only the first " + std::to_string(m - 1) + " can be read";
       }},
      {"a FIFO for a log", "Accounts.db-wal",
       [](const std::string& log) {
         fs::remove(log);
         EXPECT_EQ(::mkfifo(log.c_str(), 0600), 0);
         return std::string("Accounts.db-wal is not a regular file");
       }},
      {"a linked log", "PlayerData.db-wal",
       [this](const std::string& log) {
         fs::rename(log, dir_ + "/moved-wal");
         fs::create_symlink(dir_ + "/moved-wal", log);
         return std::string("PlayerData.db-wal is not a regular file");
       }},
      {"a log beside an emptied Accounts.db", "Accounts.db-wal",
       [this](const std::string&) {
         fs::resize_file(data_ + "Accounts.db", 0);
         return std::string("Accounts.db-wal is not empty but Accounts.db is empty");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restore();
    const std::string line = c.damage(data_ + c.store);
    const std::map<std::string, std::string> before = StoreFiles(data_);
    if (!ManualStartEnds(c.name)) continue;
    EXPECT_EQ(WIFEXITED(status_) ? WEXITSTATUS(status_) : -1, 1);
    EXPECT_EQ(ReadFile(err_), line + "\n");
    EXPECT_NE(Log("ErrorLog").find("|" + line + "\r\n"), std::string::npos);
    EXPECT_TRUE(StoreFiles(data_) == before) << "a store, log or crash list changed";
  }
  // The operator who accepts the loss at frame M cuts the log to the frames before it, as the
  // README says, and the room starts with the commits before the damage.
  Restore();
  const LogFrames f = ReadLogFrames(data_ + "Accounts.db-wal");
  const std::vector<size_t> commits = CommitFrames(f);
  const size_t m = commits[commits.size() / 2] + 1;
  FlipByte(data_ + "Accounts.db-wal", f.Offset(m) + 24 + 10);
  Start({"--registry", registry_, "ManualStart"});
  ASSERT_FALSE(WaitRunning());
  fs::resize_file(data_ + "Accounts.db-wal", 32 + (m - 1) * (24 + size_t{f.page}));
  // The index still records the frames cut away: it goes aside too.
  ASSERT_TRUE(ManualStartEnds("a log cut short of its index"));
  EXPECT_NE(ReadFile(err_).find("Accounts.db-shm records"), std::string::npos) << ReadFile(err_);
  fs::rename(data_ + "Accounts.db-shm", dir_ + "/Accounts.db-shm.aside");
  EXPECT_NE(StartAndStop().find("pl0="), std::string::npos);
}

// What a power cut or an earlier generation leaves starts as before and keeps every commit
// before it: a torn last transaction (any of its frames), a log cut inside its last frame,
// each with the -shm at the commit before (SQLite writes it after a commit's sync and never
// syncs it), and a log restarted over an older one whose frames follow the new ones.
TEST_F(WriteAheadLogStartTest, ATornLastTransactionOrAnOlderSaltStartsAndKeepsEveryCommit) {
  KillUnderWrites();
  Restore();
  const std::string whole = StartAndStop();
  ASSERT_NE(whole.find("last="), std::string::npos) << whole;
  ASSERT_NE(whole.find("pl9="), std::string::npos) << whole;
  // "last" was the last commit alone: without it, the books are those before it.
  std::string before = whole;
  before.erase(before.find("last="),
               before.find(',', before.find("last=")) + 1 - before.find("last="));

  const LogFrames f = ReadLogFrames(killed_ + "/Accounts.db-wal");
  const std::vector<size_t> commits = CommitFrames(f);
  for (size_t frame = commits[commits.size() - 2] + 1; frame <= commits.back(); ++frame) {
    SCOPED_TRACE("torn at frame " + std::to_string(frame));
    Restore();
    FlipByte(data_ + "Accounts.db-wal", f.Offset(frame) + 24 + 50);
    test::SetWalIndexFrames(data_ + "Accounts.db-shm",
                            static_cast<uint32_t>(commits[commits.size() - 2]));
    EXPECT_EQ(StartAndStop(), before);
    EXPECT_FALSE(fs::exists(data_ + "CrashProtect/Ring-P-T9.dat"));  // stale, as always
  }
  {
    SCOPED_TRACE("cut inside the last frame");
    Restore();
    fs::resize_file(data_ + "Accounts.db-wal", f.Offset(commits.back()) + 100);
    test::SetWalIndexFrames(data_ + "Accounts.db-shm",
                            static_cast<uint32_t>(commits[commits.size() - 2]));
    EXPECT_EQ(StartAndStop(), before);
  }
  {
    // The first cut tears a large transaction, its commit frame on disk; SQLite drops it at
    // the next start and writes two small ones over its first frames with the same salts;
    // the second cut tears the last of them. The large one's commit frame stays, stale.
    SCOPED_TRACE("two power cuts in a row");
    Restore();
    const std::string aside = dir_ + "/aside/";
    // Runs sql on the room's Accounts.db and keeps the store and its log as they stand
    // before the close (which would checkpoint and remove the log).
    auto writeAndCut = [&](const std::vector<std::string>& sql) {
      fs::remove_all(aside);
      fs::create_directories(aside);
      {
        TSQLite3Database db;
        db.Open(data_ + "Accounts.db");
        db.Execute("PRAGMA wal_autocheckpoint=0");
        for (const std::string& one : sql) db.Execute(one);
        for (const char* file : {"Accounts.db", "Accounts.db-wal", "Accounts.db-shm"})
          fs::copy_file(data_ + file, aside + file);
      }
      for (const char* file : {"Accounts.db", "Accounts.db-wal", "Accounts.db-shm"})
        fs::copy_file(aside + file, data_ + file, fs::copy_options::overwrite_existing);
      return ReadLogFrames(data_ + "Accounts.db-wal");
    };
    const LogFrames first = writeAndCut(
        {"UPDATE Players SET Note = '" + std::string(3000, 'n') + "' || Player, Balance = '999'"});
    const size_t large = CommitFrames(first).back(), before = CommitFrames(first).rbegin()[1];
    ASSERT_GT(large - before, 4u) << "a large last transaction";
    FlipByte(data_ + "Accounts.db-wal", first.Offset(before + 2) + 24 + 50);
    test::SetWalIndexFrames(data_ + "Accounts.db-shm", static_cast<uint32_t>(before));
    const LogFrames second =
        writeAndCut({"UPDATE Players SET Balance = '55' WHERE Player = 'pl1'",
                     "UPDATE Players SET Balance = '66' WHERE Player = 'pl2'"});
    const std::vector<size_t> commits2 = CommitFrames(second);
    ASSERT_EQ(commits2.back(), large) << "the large transaction's commit frame stays";
    const size_t small1 = commits2.rbegin()[2];
    ASSERT_LT(small1 + 1, large);
    FlipByte(data_ + "Accounts.db-wal", second.Offset(small1 + 1) + 24 + 50);
    test::SetWalIndexFrames(data_ + "Accounts.db-shm", static_cast<uint32_t>(small1));
    const std::string after = StartAndStop();
    EXPECT_NE(after.find("pl1=55,"), std::string::npos) << after;
    EXPECT_EQ(after.find("=999"), std::string::npos) << after;
    EXPECT_EQ(after.find("pl2=66"), std::string::npos) << after;
  }
  {
    SCOPED_TRACE("frames of an older salt after the last commit");
    Restore();
    {
      // As a running server leaves it: the log copied into the store, then restarted by the
      // next commit, which overwrites its first frames with a new salt.
      TSQLite3Database db;
      db.Open(data_ + "Accounts.db");
      db.Execute("PRAGMA wal_autocheckpoint=0; PRAGMA wal_checkpoint(PASSIVE)");
      db.Execute("UPDATE Players SET Balance = '77' WHERE Player = 'pl0'");
      fs::copy_file(data_ + "Accounts.db", dir_ + "/older.db");
      fs::copy_file(data_ + "Accounts.db-wal", dir_ + "/older.db-wal");
    }
    fs::copy_file(dir_ + "/older.db", data_ + "Accounts.db", fs::copy_options::overwrite_existing);
    fs::copy_file(dir_ + "/older.db-wal", data_ + "Accounts.db-wal",
                  fs::copy_options::overwrite_existing);
    const LogFrames older = ReadLogFrames(data_ + "Accounts.db-wal");
    ASSERT_NE(older.salts.back(), older.salt) << "no older frames follow";
    ASSERT_EQ(older.salts.front(), older.salt);
    // Every other balance as before; pl0's the one of the new generation.
    const std::string after = StartAndStop();
    const size_t p0 = whole.find("pl0="), p1 = whole.find(",pl1=");
    ASSERT_NE(after.find(",pl1="), std::string::npos) << after;
    EXPECT_EQ(after.substr(after.find(",pl1=")), whole.substr(p1));
    EXPECT_EQ(after.substr(0, p0), whole.substr(0, p0));
    EXPECT_TRUE(after.substr(p0, after.find(",pl1=") - p0).starts_with("pl0=77")) << after;
  }
}

}  // namespace
}  // namespace zr::test
