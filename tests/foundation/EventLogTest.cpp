#include <gtest/gtest.h>

#include "support/SettingOverride.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/DateText.h"
#include "foundation/ErrorLogEcho.h"
#include "foundation/EventLog.h"
#include "foundation/Globals.h"
#include "foundation/SysSettings.h"
#include "platform/Clock.h"

namespace zr {
namespace {

namespace fs = std::filesystem;

const std::string kBOM = "\xEF\xBB\xBF";

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A data folder of its own, a virtual clock, and the console pushes recorded.
class EventLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("zr_log_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    oldFolder_ = Globals().DataFolder();
    Globals().SetDataFolder(dir_.string() + "/");
  }
  void TearDown() override {
    Globals().SetDataFolder(oldFolder_);
    fs::remove_all(dir_);
  }
  std::string Stamp() const { return FormatDateTimeText(19, Now()); }
  std::string Today() const { return FormatDateTimeText(10, Now()); }
  fs::path LogFile(const std::string& prefix, const std::string& date) const {
    return dir_ / "Logs" / (prefix + date + ".txt");
  }

  fs::path dir_;
  std::string oldFolder_;
  VirtualClock clock_{1767268800000LL};  // 2026-01-01 12:00 UTC
  ScopedClock scoped_{clock_};
  // The consoles' pushes.
  struct Pushes final : TNullLogBroadcast {
    std::vector<std::string> events, errors;
    void EventLine(const std::string& l) override { events.push_back(l); }
    void ErrorLine(const std::string& l) override { errors.push_back(l); }
  } pushes_;
  ScopedLogBroadcast pushing_{pushes_};
  std::vector<std::string>& pushedEvents_ = pushes_.events;
  std::vector<std::string>& pushedErrors_ = pushes_.errors;
};

TEST_F(EventLogTest, GoldenFilesAfterAScriptedSequence) {
  SettingOverride tableOff(vtLogTable, "No");
  TLogData log(false);
  std::string t1 = Stamp();
  log.AddEvent("Account", "alice +100 balance 100");
  log.AddEvent("table", "dropped: switched off");
  log.AddEvent("File", "dropped: off by default");
  log.AddEvent("Accounts", "dropped: no such category");
  log.AddEvent("audit", "always recorded, written as given");
  log.AddEvent("Login", "line\r\nbreaks joined in events");
  clock_.Advance(1500);
  std::string t2 = Stamp();
  log.AddError("disk\r\nfull\r\nagain\nlone LF blanked");
  log.AddError("disk\r\nfull\r\nagain\nlone LF blanked");  // duplicate: dropped
  log.Debug("state\r\ndump");
  log.AddChat("", "bob", "hi\r\nforged|line");
  log.AddChat("VIP", "carol\n", "gl");
  EXPECT_EQ(log.AddCallback(Today(), "Event=Login\rPlayer=bo\"b\r\nTime=" + t2), 0);
  EXPECT_EQ(log.AddCallback(Today(), "Event=Logout\nPlayer=x\r\ny=1"), 1);

  // Files are created (with their mark) on the first line; other lines wait in memory, but
  // Account events and errors are written at once.
  EXPECT_EQ(ReadFile(LogFile("EventLog", Today())),
            kBOM + t1 + "|Account|alice +100 balance 100\r\n");
  EXPECT_EQ(ReadFile(LogFile("LobbyChat", Today())), kBOM);
  log.FlushEventLog();
  log.FlushErrorLog();
  log.FlushChatLog();
  log.FlushCallbackLog();

  EXPECT_EQ(ReadFile(LogFile("EventLog", Today())),
            kBOM + t1 + "|Account|alice +100 balance 100\r\n" + t1 +
                "|audit|always recorded, written as given\r\n" + t1 +
                "|Login|line - breaks joined in events\r\n");
  EXPECT_EQ(
      ReadFile(LogFile("ErrorLog", Today())),
      kBOM + t2 + "|disk - full - again lone LF blanked\r\n" + t2 + "|[debug] state - dump\r\n");
  EXPECT_EQ(ReadFile(LogFile("LobbyChat", Today())),
            kBOM + t2 + " bob: hi - forged|line\r\n" + t2 + " [VIP] carol : gl\r\n");
  EXPECT_EQ(ReadFile(LogFile("Callback", Today())),
            kBOM + "{\"Event\":\"Login\",\"Player\":\"bo\\\"b\",\"Time\":\"" + t2 + "\"}\r\n" +
                "{\"Event\":\"Logout\",\"Player\":\"x\",\"y\":\"1\"}\r\n");

  EXPECT_EQ(log.EventCount(), 3);
  EXPECT_EQ(log.ErrorCount(), 2);
  EXPECT_EQ(log.GetEvent(0), t1 + "|Account|alice +100 balance 100");
  EXPECT_EQ(log.GetEvent(-1), "");
  EXPECT_EQ(log.GetEvent(3), "");
  EXPECT_EQ(log.GetError(1), t2 + "|[debug] state - dump");
  EXPECT_EQ(log.GetAllErrors(),
            t2 + "|disk - full - again lone LF blanked\r\n" + t2 + "|[debug] state - dump\r\n");
  // Events and errors reach the consoles; chat and callbacks do not.
  EXPECT_EQ(pushedEvents_.size(), 3u);
  ASSERT_EQ(pushedErrors_.size(), 2u);
  EXPECT_EQ(pushedErrors_[0], log.GetError(0));

  struct stat st {};
  ASSERT_EQ(::stat(LogFile("EventLog", Today()).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// No text a caller passes can start a line of its own or hide one, in any kind of line.
TEST_F(EventLogTest, ControlCharactersNeverStartALine) {
  struct Case {
    const char* name;
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {"CR LF pair", "a\r\nb", "a - b"},
      {"lone LF", "x\n2026-01-01 00:00:00|FORGED", "x 2026-01-01 00:00:00|FORGED"},
      {"lone CR", "a\rb", "a b"},
      {"LF CR", "a\n\rb", "a  b"},
      {"CR CR LF", "a\r\r\nb", "a  - b"},
      {"tab, escape, NUL and DEL", std::string("a\tb\x1b[2Jc\0d\x7f", 11), "a b [2Jc d "},
      {"UTF-8 kept", "caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"},
  };
  TLogData log(false);
  const std::string t = Stamp();
  std::string events, errors, chat;
  for (const Case& k : cases) {
    log.AddEvent("System", k.in);
    log.AddError(k.in);
    log.AddChat(k.in, k.in, k.in);
    events += t + "|System|" + k.out + "\r\n";
    errors += t + "|" + k.out + "\r\n";
    chat += t + " [" + k.out + "] " + k.out + ": " + k.out + "\r\n";
  }
  log.FlushEventLog();
  log.FlushChatLog();
  EXPECT_EQ(ReadFile(LogFile("EventLog", Today())), kBOM + events);
  EXPECT_EQ(ReadFile(LogFile("ErrorLog", Today())), kBOM + errors);
  EXPECT_EQ(ReadFile(LogFile("LobbyChat", Today())), kBOM + chat);
  EXPECT_EQ(log.GetAllEvents(), events);
  EXPECT_EQ(pushedErrors_.back(), t + "|" + cases.back().out);
}

// An error or an Account event is in the file when the call returns (a crash right after
// keeps it); the lines of other categories logged before an Account event go with it.
TEST_F(EventLogTest, ErrorsAndAccountEventsAreWrittenBeforeTheCallReturns) {
  TLogData log(false);
  const std::string t = Stamp();
  log.AddEvent("Table", "hand 1 starts");
  EXPECT_EQ(ReadFile(LogFile("EventLog", Today())), kBOM);
  log.AddEvent("account", "alice crash recovery from Table 1");
  EXPECT_EQ(
      ReadFile(LogFile("EventLog", Today())),
      kBOM + t + "|Table|hand 1 starts\r\n" + t + "|account|alice crash recovery from Table 1\r\n");
  log.AddError("Unknown player bob found in crash recovery file for Table 1");
  EXPECT_EQ(ReadFile(LogFile("ErrorLog", Today())),
            kBOM + t + "|Unknown player bob found in crash recovery file for Table 1\r\n");
  log.AddEvent("Table", "hand 1 ends");
  log.AddEvent("Account", "bob +5 balance 5");
  EXPECT_NE(
      ReadFile(LogFile("EventLog", Today())).find("|Table|hand 1 ends\r\n" + t + "|Account|bob +5"),
      std::string::npos);
}

// A money step holds its thread's event lines: they reach the file in the thread's order, with
// the lines handed over before them, at the last release, not one write each. Another
// thread's Account event is written at once without them, and a release with nothing of
// money held writes nothing.
TEST_F(EventLogTest, HeldAccountEventsAreWrittenAtTheLastRelease) {
  TLogData log(false);
  const std::string t = Stamp();
  const fs::path file = LogFile("EventLog", Today());
  log.AddEvent("Table", "hand 1 ends");
  log.HoldAccountEvents();
  log.AddEvent("Account", "ann -400 balance 600 (T rebuy)");
  log.AddEvent("Table", "ann rebuys");
  log.HoldAccountEvents();  // a nested step
  log.AddEvent("Account", "bob -400 balance 100 (T rebuy)");
  log.ReleaseAccountEvents();
  EXPECT_EQ(ReadFile(file), kBOM) << "the outer hold still waits";
  std::thread([&] { log.AddEvent("Account", "cy +5 balance 5"); }).join();
  const std::string two = kBOM + t + "|Table|hand 1 ends\r\n" + t + "|Account|cy +5 balance 5\r\n";
  EXPECT_EQ(ReadFile(file), two) << "another thread's line goes without the held ones";
  log.AddEvent("Account", "dee -1 balance 9");
  log.ReleaseAccountEvents();
  const std::string five =
      two + t + "|Account|ann -400 balance 600 (T rebuy)\r\n" + t + "|Table|ann rebuys\r\n" + t +
      "|Account|bob -400 balance 100 (T rebuy)\r\n" + t + "|Account|dee -1 balance 9\r\n";
  EXPECT_EQ(ReadFile(file), five);
  log.AddEvent("Table", "hand 2 starts");
  log.HoldAccountEvents();
  log.AddEvent("Table", "hand 2 deals");
  log.ReleaseAccountEvents();
  log.ReleaseAccountEvents();  // one too many changes nothing
  EXPECT_EQ(ReadFile(file), five) << "nothing of money was held";
  log.AddEvent("Account", "ann +1 balance 601");
  EXPECT_EQ(ReadFile(file), five + t + "|Table|hand 2 starts\r\n" + t + "|Table|hand 2 deals\r\n" +
                                t + "|Account|ann +1 balance 601\r\n")
      << "without a hold the line is written at once, after the ones handed over";
  EXPECT_EQ(ReadFile(file).substr(kBOM.size()), log.GetAllEvents());
}

// The open day file is not looked for at every line; one removed under the program is made
// again, with its mark, by the lines a second later, and the lines go on into it.
TEST_F(EventLogTest, ARemovedDayFileIsMadeAgainWithinASecond) {
  TLogData log(false);
  const fs::path file = LogFile("EventLog", Today());
  const std::string t = Stamp();
  log.AddEvent("Account", "ann +1 balance 1");
  ASSERT_TRUE(fs::exists(file));
  fs::remove(file);
  const auto removed = std::chrono::steady_clock::now();
  int n = 0;
  while (!fs::exists(file) &&
         std::chrono::steady_clock::now() - removed < std::chrono::seconds(3)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    log.AddEvent("Account", "bob +1 balance " + std::to_string(++n));
  }
  ASSERT_TRUE(fs::exists(file)) << "not made again after " << n << " lines";
  EXPECT_GT(n, 1) << "looked for at every line";
  log.AddEvent("Account", "cy +1 balance 1");
  EXPECT_EQ(ReadFile(file), kBOM + t + "|Account|bob +1 balance " + std::to_string(n) + "\r\n" + t +
                                "|Account|cy +1 balance 1\r\n");
}

// A rotation that copies the day file and cuts it to nothing: the lines a second later go to
// the start of the cut file, as an appending writer's would, with no zero bytes before them.
TEST_F(EventLogTest, ADayFileCutUnderTheProgramGetsItsLinesAtItsNewEnd) {
  TLogData log(false);
  const fs::path file = LogFile("EventLog", Today());
  const std::string t = Stamp();
  log.AddEvent("Account", "ann +1 balance 1");
  fs::resize_file(file, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  log.AddEvent("Account", "bob +1 balance 1");
  EXPECT_EQ(ReadFile(file), t + "|Account|bob +1 balance 1\r\n");
}

TEST_F(EventLogTest, DestructionWritesWhatIsBuffered) {
  {
    TLogData log(false);
    log.AddEvent("System", "last words");
  }
  EXPECT_EQ(ReadFile(LogFile("EventLog", Today())), kBOM + Stamp() + "|System|last words\r\n");
}

TEST_F(EventLogTest, RestartOnTheSameDayAppendsWithoutASecondMark) {
  std::string stamp = Stamp();
  {
    TLogData log(false);
    log.AddError("first run");
    EXPECT_EQ(log.AddCallback(Today(), "Event=A"), 0);
    EXPECT_EQ(log.AddCallback(Today(), "Event=B"), 1);
  }
  {
    TLogData log(false);
    log.AddError("second run");
    EXPECT_EQ(log.AddCallback(Today(), "Event=C"), 2);  // continues the file's numbering
    log.CloseLogFiles();
    // After a close the next line opens the file again and counts on.
    EXPECT_EQ(log.AddCallback(Today(), "Event=D"), 3);
  }
  EXPECT_EQ(ReadFile(LogFile("ErrorLog", Today())),
            kBOM + stamp + "|first run\r\n" + stamp + "|second run\r\n");
  EXPECT_EQ(
      ReadFile(LogFile("Callback", Today())),
      kBOM +
          "{\"Event\":\"A\"}\r\n{\"Event\":\"B\"}\r\n{\"Event\":\"C\"}\r\n{\"Event\":\"D\"}\r\n");
}

// Runs of zero bytes left by a process killed while an earlier batch was still unwritten
// (the writer of older versions wrote at reserved places) read as blanks once the file is
// opened again.
TEST_F(EventLogTest, ZeroRunsLeftByAnOlderWriterAreBlankedAtOpen) {
  const fs::path file = LogFile("EventLog", Today());
  fs::create_directories(file.parent_path());
  {
    std::ofstream out(file, std::ios::binary);
    out << kBOM << "a\r\n" << std::string(10, '\0') << "b\r\n";
  }
  TLogData log(false);
  log.AddEvent("Account", "c");
  EXPECT_EQ(ReadFile(file),
            kBOM + "a\r\n" + std::string(8, ' ') + "\r\nb\r\n" + Stamp() + "|Account|c\r\n");
}

// A day file whose last line was cut (a stop on a full disk) gets its line ended before the
// next start's first line: CR LF, or LF after a lone CR. Every kind of file alike.
TEST_F(EventLogTest, ACutLastLineIsEndedBeforeTheNextLine) {
  struct Case {
    const char* prefix;
    std::string before, after;
  } cases[] = {
      {"EventLog", kBOM + "x|Account|ann +1 bal", kBOM + "x|Account|ann +1 bal\r\n"},
      {"EventLog", kBOM + "x|System|stopped\r", kBOM + "x|System|stopped\r\n"},
      {"EventLog", kBOM + "x|System|whole\r\n", kBOM + "x|System|whole\r\n"},
      {"EventLog", kBOM, kBOM},
      {"ErrorLog", kBOM + "x|Disk fu", kBOM + "x|Disk fu\r\n"},
  };
  for (const Case& c : cases) {
    const fs::path file = LogFile(c.prefix, Today());
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << c.before;
    {
      TLogData log(false);
      if (std::string(c.prefix) == "EventLog")
        log.AddEvent("Account", "next");
      else
        log.AddError("next");
    }
    const std::string next =
        Stamp() + (std::string(c.prefix) == "EventLog" ? "|Account" : "") + "|next\r\n";
    EXPECT_EQ(ReadFile(file), c.after + next) << c.before;
    fs::remove(file);
  }
}

// A file-size limit (SIGXFSZ ignored, as the program does) refuses the day file's writes: the
// first refused line is said once, in the error log and in the status text, with the file
// and the reason; the lines lost are counted and said when writing passes again. The part
// of a line a short write put in the file is taken off again at once: no byte of a lost
// line stays.
TEST_F(EventLogTest, AFileThatCannotBeWrittenIsSaidOnceAndAgainWhenItResumes) {
  const fs::path file = LogFile("EventLog", Today());
  const std::string t = Stamp();
  TLogData log(false);
  log.AddEvent("Account", "before");
  const std::string start = ReadFile(file);
  const std::string named = "Logs/EventLog" + Today() + ".txt";
  EXPECT_EQ(log.EventWriteProblem(), "");

  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = start.size() + 10;  // the next line is cut after 10 bytes
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  log.AddEvent("Account", "refused one");
  const std::string afterCut = ReadFile(file);
  log.AddEvent("Table", "refused two");
  log.AddEvent("Account", "refused three");
  const std::string problem = log.EventWriteProblem();
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(afterCut, start) << "the cut line was taken off";
  EXPECT_EQ(problem, "Event log: cannot write " + named +
                         ": File too large; Account lines are not being written");
  log.FlushEventLog();
  ASSERT_EQ(pushedErrors_.size(), 1u);
  EXPECT_EQ(pushedErrors_[0], t + "|" + problem);
  EXPECT_EQ(ReadFile(file), start);

  log.AddEvent("Account", "after");
  EXPECT_EQ(ReadFile(file), start + t + "|Account|after\r\n");
  EXPECT_EQ(log.EventWriteProblem(), "");
  log.FlushEventLog();
  ASSERT_EQ(pushedErrors_.size(), 2u);
  EXPECT_EQ(pushedErrors_[1], t + "|Event log: writing " + named + " again; 3 lines were lost");
  EXPECT_EQ(ReadFile(LogFile("ErrorLog", Today())),
            kBOM + pushedErrors_[0] + "\r\n" + pushedErrors_[1] + "\r\n");
}

// A disk with `room` bytes left for the files named `only` (a short write, as a full disk
// gives, then ENOSPC); `rotate`: a rotation that copies and truncates empties the file right
// after its short write. room -1: no limit.
struct TShortDisk final : ILogFileWrites {
  std::string only;
  long room = -1;
  bool rotate = false;
  ssize_t Write(int fd, const std::string& name, const char* data, size_t len) override {
    if (room < 0 || name.find(only) == std::string::npos) return ::write(fd, data, len);
    if (room == 0) {
      errno = ENOSPC;
      return -1;
    }
    const ssize_t n = ::write(fd, data, std::min(len, static_cast<size_t>(room)));
    if (n > 0) room -= n;
    if (rotate && ::ftruncate(fd, 0) != 0) return -1;
    return n;
  }
};

// Whatever a short write leaves, the file ends on the last whole line: only the cut line's
// bytes go, the file is never extended (a rotation may have emptied it), the lines lost are
// exactly those not whole in the file, and the next lines follow the last whole one. The
// same holds for the error log, which cannot report its own loss.
TEST_F(EventLogTest, AShortWriteLeavesOnlyWholeLines) {
  struct Case {
    const char* name;
    const char* file;  // "EventLog" or "ErrorLog"
    long room;         // bytes the disk takes of the batch
    bool rotate;
    size_t kept;  // whole lines of the batch left in the file
  } cases[] = {
      {"cut in the first line", "EventLog", 10, false, 0},
      {"cut right after a line end", "EventLog", -2, false, 1},  // -2: one line and its end
      {"cut in the second line", "EventLog", -3, false, 1},      // -3: one line and 5 bytes
      {"emptied by a rotation", "EventLog", 10, true, 0},
      {"error log cut in a line", "ErrorLog", 10, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool events = std::string(c.file) == "EventLog";
    const fs::path path = LogFile(c.file, Today());
    fs::remove_all(dir_ / "Logs");
    pushedErrors_.clear();
    const std::string t = Stamp();
    const std::string line1 = t + (events ? "|Account|ann -5 balance 95" : "|Disk slow") + "\r\n";
    const std::string line2 = t + (events ? "|Table|ann bets 5" : "|Disk slower") + "\r\n";
    TShortDisk disk;
    disk.only = c.file;
    ScopedLogFileWrites slow(disk);
    {
      TLogData log(false);
      log.AddEvent("System", "up");
      log.FlushEventLog();
      log.AddError("up");
      const std::string before = ReadFile(path);
      disk.room = c.room == -2   ? static_cast<long>(line1.size())
                  : c.room == -3 ? static_cast<long>(line1.size()) + 5
                                 : c.room;
      disk.rotate = c.rotate;
      if (events) {
        log.HoldAccountEvents();  // one step: both lines in one write
        log.AddEvent("Account", "ann -5 balance 95");
        log.AddEvent("Table", "ann bets 5");
        log.ReleaseAccountEvents();
      } else {
        // Each error line is written at once: the second meets a disk with no room.
        log.AddError("Disk slow");
        log.AddError("Disk slower");
      }
      const std::string cut = ReadFile(path);
      const std::string whole = c.rotate ? "" : before + (c.kept ? line1 : "");
      EXPECT_EQ(cut, whole);
      disk.room = -1;
      disk.rotate = false;
      if (events) {
        log.AddEvent("Account", "bob +5 balance 5");
        EXPECT_EQ(ReadFile(path), whole + t + "|Account|bob +5 balance 5\r\n");
        log.FlushEventLog();
        ASSERT_FALSE(pushedErrors_.empty());
        EXPECT_NE(pushedErrors_.back().find(" again; " + std::to_string(2 - c.kept) + " line"),
                  std::string::npos)
            << pushedErrors_.back();
      } else {
        log.AddError("Disk fine");
        EXPECT_EQ(ReadFile(path), whole + t + "|Disk fine\r\n");
      }
    }
  }
}

// Counts each log file's writes (by file name); once armed, the next write of an event file
// waits until the test lets it go, as a disk that stalls.
class TGatedWrites final : public ILogFileWrites {
 public:
  ssize_t Write(int fd, const std::string& name, const char* data, size_t len) override {
    std::unique_lock<std::mutex> g(lock_);
    ++writes_[fs::path(name).filename().string()];
    if (name.find("EventLog") != std::string::npos && held_ && !stalled_) {
      stalled_ = true;
      changed_.notify_all();
      changed_.wait(g, [&] { return !held_; });
    }
    return ::write(fd, data, len);
  }
  void Arm() {
    std::lock_guard<std::mutex> g(lock_);
    held_ = true;
    stalled_ = false;
  }
  void WaitStalled() {
    std::unique_lock<std::mutex> g(lock_);
    changed_.wait(g, [&] { return stalled_; });
  }
  void Release() {
    std::lock_guard<std::mutex> g(lock_);
    held_ = false;
    changed_.notify_all();
  }
  std::map<std::string, int> Writes() {
    std::lock_guard<std::mutex> g(lock_);
    return writes_;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool held_ = false, stalled_ = false;
  std::map<std::string, int> writes_;
};

// Returns once `count` event batches (counted from the log's start) were put in line for
// the files: each waiting step puts its own in line before it waits.
void WaitReserved(const TLogData& log, uint64_t count) {
  while (log.ReservedEventWrites() < count)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Money steps that end while the event file's write is out wait behind it; the next write
// of the file takes all their lines, in the order they were put in line: however many
// wait, a stalled disk costs them one more write, not one each.
TEST_F(EventLogTest, StepsWaitingOnAStalledWriteShareTheNextOne) {
  constexpr int kSteps = 8;
  TGatedWrites disk;
  ScopedLogFileWrites stalled(disk);
  TNullLogBroadcast
      noConsoles;  // the steps' threads push at once; the fixture's list is not theirs
  ScopedLogBroadcast quiet(noConsoles);
  TLogData log(false);
  const std::string t = Stamp(), name = "EventLog" + Today() + ".txt";
  disk.Arm();
  std::thread first([&] { log.AddEvent("Account", "first"); });
  disk.WaitStalled();
  std::vector<std::thread> steps;
  for (int i = 0; i < kSteps; ++i) {
    steps.emplace_back([&log, i] {
      log.HoldAccountEvents();
      log.AddEvent("Account", "step " + std::to_string(i));
      log.AddEvent("Table", "after step " + std::to_string(i));
      log.ReleaseAccountEvents();
    });
    WaitReserved(log, 2 + i);  // one step at a time, so the file's order is known
  }
  disk.Release();
  first.join();
  for (std::thread& s : steps) s.join();
  EXPECT_EQ(disk.Writes()[name], 2);
  std::string expected = kBOM + t + "|Account|first\r\n";
  for (int i = 0; i < kSteps; ++i)
    expected += t + "|Account|step " + std::to_string(i) + "\r\n" + t + "|Table|after step " +
                std::to_string(i) + "\r\n";
  EXPECT_EQ(ReadFile(LogFile("EventLog", Today())), expected);
}

// Money steps that end put their lines in line and go on; the accounts writer's wait before
// a commit appends them all, in the order they ended, in one write: the steps of one cycle
// cost one write, not one each. An Account line outside a step still goes out at once, with
// everything in line before it.
TEST_F(EventLogTest, StepsEndedInLineAreAppendedTogetherByTheWaitBeforeACommit) {
  TGatedWrites disk;
  ScopedLogFileWrites counted(disk);
  TLogData log(false);
  const std::string t = Stamp(), name = "EventLog" + Today() + ".txt";
  log.AddEvent("Account", "first");
  const std::string first = kBOM + t + "|Account|first\r\n";
  ASSERT_EQ(ReadFile(LogFile("EventLog", Today())), first);
  std::string steps;
  for (int i = 0; i < 3; ++i) {
    log.HoldAccountEvents();
    log.AddEvent("Account", "step " + std::to_string(i));
    log.AddEvent("Table", "after step " + std::to_string(i));
    log.ReleaseAccountEventsInLine();
    steps += t + "|Account|step " + std::to_string(i) + "\r\n" + t + "|Table|after step " +
             std::to_string(i) + "\r\n";
  }
  EXPECT_EQ(ReadFile(LogFile("EventLog", Today())), first) << "a step wrote at its end";
  EXPECT_EQ(disk.Writes()[name], 1);
  log.WaitForEventWrites(log.ReservedEventWrites());
  EXPECT_EQ(ReadFile(LogFile("EventLog", Today())), first + steps);
  EXPECT_EQ(disk.Writes()[name], 2);

  log.HoldAccountEvents();
  log.AddEvent("Account", "step 3");
  log.ReleaseAccountEventsInLine();
  log.AddEvent("Account", "outside");
  EXPECT_EQ(ReadFile(LogFile("EventLog", Today())),
            first + steps + t + "|Account|step 3\r\n" + t + "|Account|outside\r\n");
  EXPECT_EQ(disk.Writes()[name], 3);
  EXPECT_EQ(kBOM + log.GetAllEvents(), ReadFile(LogFile("EventLog", Today())))
      << "the console's list and the file in one order";

  // After the stop nothing else would write a step's lines: it writes them itself.
  log.Stop();
  log.HoldAccountEvents();
  log.AddEvent("Account", "after the stop");
  log.ReleaseAccountEventsInLine();
  EXPECT_TRUE(ReadFile(LogFile("EventLog", Today())).ends_with(t + "|Account|after the stop\r\n"));
}

// The stop behind a stalled write with steps waiting: what every open file holds then (the
// steps' lines, four days' event files, chat, a callback) goes out in one write a file, so
// at 2 s a write the stop stays far within the service manager's 120 s.
TEST_F(EventLogTest, AStopBehindAStalledWriteWritesEachFileOnce) {
  constexpr int kSteps = 6;
  constexpr int64_t kDay = 24 * 3600 * 1000LL;
  TGatedWrites disk;
  ScopedLogFileWrites stalled(disk);
  TNullLogBroadcast
      noConsoles;  // the steps' threads push at once; the fixture's list is not theirs
  ScopedLogBroadcast quiet(noConsoles);
  TLogData log(false);
  const int64_t now = clock_.UnixMs();
  const std::string today = Today();
  // Four days' files open (opening each new one writes what the others hold).
  std::vector<std::string> days;
  for (int d = 3; d >= 0; --d) {
    clock_.SetUnix(now - d * kDay);
    days.push_back(Today());
    log.AddEvent("Table", "day " + std::to_string(d) + " opens");
  }
  const std::map<std::string, int> before = disk.Writes();
  const uint64_t taken = log.ReservedEventWrites();
  disk.Arm();
  std::thread first([&] { log.AddEvent("Account", "first"); });
  disk.WaitStalled();
  std::vector<std::thread> steps;
  for (int i = 0; i < kSteps; ++i)
    steps.emplace_back([&log, i] { log.AddEvent("Account", "step " + std::to_string(i)); });
  WaitReserved(log, taken + 1 + kSteps);
  // Lines for the stop to write: every day's, chat and a callback.
  for (int d = 3; d >= 0; --d) {
    clock_.SetUnix(now - d * kDay);
    log.AddEvent("Table", "day " + std::to_string(d) + " goes on");
  }
  log.AddChat("", "ann", "hello");
  log.AddCallback(today, "Event=Tick");
  std::thread stop([&] { log.Stop(); });
  WaitReserved(log, taken + 2 + kSteps);
  disk.Release();
  stop.join();
  first.join();
  for (std::thread& s : steps) s.join();
  // Today's file: the stalled write and one more; the other files one each.
  std::map<std::string, int> made = disk.Writes();
  for (const auto& [name, count] : before) made[name] -= count;
  std::map<std::string, int> expected = {{"LobbyChat" + today + ".txt", 1},
                                         {"Callback" + today + ".txt", 1}};
  for (const std::string& d : days) expected["EventLog" + d + ".txt"] = d == today ? 2 : 1;
  EXPECT_EQ(made, expected);
  for (int d = 3; d >= 0; --d)
    EXPECT_NE(ReadFile(LogFile("EventLog", days[3 - d]))
                  .find("|Table|day " + std::to_string(d) + " goes on\r\n"),
              std::string::npos);
  const std::string events = ReadFile(LogFile("EventLog", today));
  for (int i = 0; i < kSteps; ++i)
    EXPECT_NE(events.find("|Account|step " + std::to_string(i) + "\r\n"), std::string::npos);
}

// A day file that cannot be made (its folder made read-only, as a non-root user meets it)
// is named with the reason, and the lines go on once it can be made again.
TEST_F(EventLogTest, ADayFileThatCannotBeMadeIsNamed) {
  if (::geteuid() == 0) GTEST_SKIP() << "the folder's mode does not stop root";
  TLogData log(false);
  log.AddEvent("System", "first");
  log.FlushEventLog();
  const fs::path logs = dir_ / "Logs";
  fs::remove(LogFile("EventLog", Today()));
  fs::permissions(logs, fs::perms::owner_read | fs::perms::owner_exec);
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  log.AddEvent("Account", "lost");
  const std::string problem = log.EventWriteProblem();
  fs::permissions(logs, fs::perms::owner_all);
  EXPECT_EQ(problem, "Event log: cannot write Logs/EventLog" + Today() +
                         ".txt: Permission denied; Account lines are not being written");
  log.AddEvent("Account", "kept");
  EXPECT_EQ(log.EventWriteProblem(), "");
  EXPECT_EQ(ReadFile(LogFile("EventLog", Today())), kBOM + Stamp() + "|Account|kept\r\n");
}

TEST_F(EventLogTest, NewDayStartsANewFile) {
  TLogData log(false);
  std::string day1 = Today();
  log.AddEvent("System", "before midnight");
  clock_.Advance(24 * 3600 * 1000LL);
  std::string day2 = Today();
  ASSERT_NE(day1, day2);
  log.AddEvent("System", "after midnight");
  // The old file got its buffered line when the new one was started.
  EXPECT_NE(ReadFile(LogFile("EventLog", day1)).find("before midnight\r\n"), std::string::npos);
  log.CloseLogFiles();
  EXPECT_EQ(ReadFile(LogFile("EventLog", day2)), kBOM + Stamp() + "|System|after midnight\r\n");
  // A callback for the earlier date goes to that date's file, numbered within it.
  EXPECT_EQ(log.AddCallback(day2, "Event=New"), 0);
  EXPECT_EQ(log.AddCallback(day1, "Event=Late"), 0);
  EXPECT_EQ(log.AddCallback(day1, "Event=Later"), 1);
  EXPECT_EQ(log.AddCallback(day2, "Event=New2"), 1);
}

// Tables stamp lines with their own clocks, so days come in turn; each file still gets
// exactly its own lines in order, also when more days turn than files stay open.
TEST_F(EventLogTest, LinesOfDaysInTurnGoToTheirOwnFiles) {
  TLogData log(false);
  const int64_t noon = 1767268800000LL;
  const int order[] = {0, 1, 0, 2, 1, 3, 4, 0, 4, 2, 0, 1, 3};
  std::map<std::string, std::string> expected;
  int n = 0;
  for (int day : order) {
    clock_.SetUnix(noon + day * 24 * 3600 * 1000LL);
    const std::string text = "line " + std::to_string(n++);
    log.AddEvent("System", text);
    std::string& file = expected[Today()];
    if (file.empty()) file = kBOM;
    file += Stamp() + "|System|" + text + "\r\n";
  }
  log.CloseLogFiles();
  ASSERT_EQ(expected.size(), 5u);
  for (const auto& [date, text] : expected)
    EXPECT_EQ(ReadFile(LogFile("EventLog", date)), text) << date;
}

TEST_F(EventLogTest, DuplicateErrorWindowOnTheTickCount) {
  SettingOverride window(vtLogErrorDupes, "60");
  TLogData log(false);
  log.AddError("E");
  log.AddError("E");
  log.AddError("e");  // letter case makes it another text
  EXPECT_EQ(log.ErrorCount(), 2);
  clock_.Advance(59999);
  log.AddError("E");  // a duplicate does not refresh its entry...
  EXPECT_EQ(log.ErrorCount(), 2);
  clock_.Advance(1);
  log.AddError("E");  // ...so 60 s after it was written it is written again
  EXPECT_EQ(log.ErrorCount(), 3);
  EXPECT_EQ(pushedErrors_.size(), 3u);

  // The window is measured on the 32-bit tick, across its wrap.
  clock_.SetMonotonic(0xFFFFFFFFLL - 100);
  log.AddError("W");
  clock_.SetMonotonic(0x100000000LL + 100);
  log.AddError("W");
  EXPECT_EQ(log.ErrorCount(), 4);

  SettingOverride off(vtLogErrorDupes, "0");
  log.AddError("Z");
  log.AddError("Z");
  EXPECT_EQ(log.ErrorCount(), 6);
}

TEST_F(EventLogTest, ListLimitsAndTheSaveSwitch) {
  {
    SettingOverride items(vtLogMaxItems, "2");
    SettingOverride save(vtLogSave, "No");
    TLogData log(false);
    for (const char* t : {"1", "2", "3"}) log.AddEvent("System", t);
    EXPECT_EQ(log.EventCount(), 2);
    EXPECT_EQ(log.GetEvent(0), Stamp() + "|System|2");
    EXPECT_EQ(pushedEvents_.size(), 3u);
    log.ClearEventLog();
    EXPECT_EQ(log.GetAllEvents(), "");
  }
  EXPECT_FALSE(fs::exists(LogFile("EventLog", Today())));
  pushedEvents_.clear();
  {
    SettingOverride items(vtLogMaxItems, "0");
    SettingOverride save(vtLogSave, "No");
    TLogData log(false);
    log.AddEvent("System", "nowhere");
    log.AddError("errors are always written");
    EXPECT_EQ(log.EventCount(), 0);
    EXPECT_EQ(log.ErrorCount(), 0);
    EXPECT_TRUE(pushedEvents_.empty());
    EXPECT_EQ(pushedErrors_.size(), 1u);
    log.CloseLogFiles();
    EXPECT_FALSE(fs::exists(LogFile("EventLog", Today())));
    EXPECT_TRUE(fs::exists(LogFile("ErrorLog", Today())));
  }
  {
    SettingOverride items(vtLogMaxItems, "0");
    TLogData log(false);
    log.AddEvent("System", "file and consoles only");
    EXPECT_EQ(log.EventCount(), 0);
    EXPECT_EQ(pushedEvents_.size(), 1u);
    log.CloseLogFiles();
    EXPECT_EQ(ReadFile(LogFile("EventLog", Today())),
              kBOM + Stamp() + "|System|file and consoles only\r\n");
  }
}

TEST_F(EventLogTest, ExpiryOverDatedFiles) {
  fs::create_directories(dir_ / "Logs");
  auto day = [&](int back) { return FormatDateTimeText(10, Date() - back); };
  auto touch = [&](const std::string& name) { std::ofstream(dir_ / "Logs" / name) << "x"; };
  for (int back : {0, 1, 2, 30}) {
    for (const char* prefix : {"EventLog", "ErrorLog", "LobbyChat", "Callback"})
      touch(std::string(prefix) + day(back) + ".txt");
  }
  touch("EventLog-notes.txt");
  touch("EventLog" + day(30) + ".txt.bak");
  touch("eventlog" + day(30) + ".txt");
  auto exists = [&](const std::string& prefix, int back) {
    return fs::exists(LogFile(prefix, day(back)));
  };

  TLogData log(false);
  log.DeleteExpiredLogs();  // LogDays 0: keep all
  EXPECT_TRUE(exists("EventLog", 30));

  SettingOverride logDays(vtLogDays, "1");
  SettingOverride chatDays(vtLobbyChatDays, "2");
  log.AddEvent("System", "today's file is open");
  log.DeleteExpiredLogs();
  log.DeleteExpiredChat();
  log.DeleteExpiredCallbacks();  // CallbackFileDays 0: keep all
  for (const char* prefix : {"EventLog", "ErrorLog"}) {
    EXPECT_TRUE(exists(prefix, 0)) << prefix;
    EXPECT_FALSE(exists(prefix, 1)) << prefix;
    EXPECT_FALSE(exists(prefix, 30)) << prefix;
  }
  EXPECT_TRUE(exists("LobbyChat", 1));
  EXPECT_FALSE(exists("LobbyChat", 2));
  EXPECT_TRUE(exists("Callback", 30));
  EXPECT_TRUE(fs::exists(dir_ / "Logs" / "EventLog-notes.txt"));
  EXPECT_TRUE(fs::exists(dir_ / "Logs" / ("EventLog" + day(30) + ".txt.bak")));
  EXPECT_TRUE(fs::exists(dir_ / "Logs" / ("eventlog" + day(30) + ".txt")));
  log.CloseLogFiles();
  EXPECT_NE(ReadFile(LogFile("EventLog", day(0))).find("today's file is open"), std::string::npos);
}

TEST_F(EventLogTest, FailuresBecomeErrorLinesAndNeverRaise) {
  TLogData log(false);
  EXPECT_EQ(log.AddCallback("../../etc", "Event=X"), 0);
  EXPECT_EQ(log.GetError(0), Stamp() + "|Error saving callback log (invalid date \"../../etc\")");
  // A Logs path that cannot be a folder: chat fails and says so; events and errors still list.
  fs::remove_all(dir_ / "Logs");
  std::ofstream(dir_ / "Logs") << "in the way";
  log.AddChat("", "bob", "hi");
  EXPECT_NE(log.GetError(1).find("Error saving lobby chat ("), std::string::npos);
  log.AddEvent("System", "listed anyway");
  EXPECT_EQ(log.EventCount(), 1);
  EXPECT_EQ(log.AddCallback(Today(), "Event=Y"), 0);
}

TEST(EventLogStartTest, LoggingBeforeSettingsLoadAndWithoutDataFolder) {
  // The settings hold their defaults from program load and no data folder is set yet:
  // lines are listed and pushed, nothing is written, nothing raises.
  std::string old = Globals().DataFolder();
  Globals().SetDataFolder("");
  TLogData& log = LogData();
  int before = log.ErrorCount();
  log.AddError("System.db could not be opened");
  log.AddEvent("System", "starting");
  EXPECT_EQ(log.ErrorCount(), before + 1);
  EXPECT_EQ(&log, &LogData());
  EXPECT_FALSE(fs::exists(fs::current_path() / "Logs"));
  Globals().SetDataFolder(old);
}

// A data folder of its own for a test that runs the log's thread; put back however the
// test ends.
struct ScopedDataFolder {
  explicit ScopedDataFolder(const std::string& tag)
      : dir(fs::temp_directory_path() / (tag + std::to_string(::getpid()))),
        old(Globals().DataFolder()) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    Globals().SetDataFolder(dir.string() + "/");
  }
  ~ScopedDataFolder() {
    Globals().SetDataFolder(old);
    fs::remove_all(dir);
  }
  const fs::path dir;
  const std::string old;
};

TEST(EventLogConcurrencyTest, ManyThreadsLogWhileTheWriterRuns) {
  const ScopedDataFolder folder("zr_logc_");
  const fs::path& dir = folder.dir;
  constexpr int kThreads = 6, kEach = 300;
  std::string date;
  {
    TLogData log(true);
    date = FormatDateTimeText(10, Now());
    struct Counted final : TNullLogBroadcast {
      std::atomic<int> events{0};
      void EventLine(const std::string&) override { ++events; }
    } pushed;
    std::optional<ScopedLogBroadcast> pushing(pushed);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        for (int i = 0; i < kEach; ++i) {
          log.AddEvent("Table", "t" + std::to_string(t) + " #" + std::to_string(i));
          log.AddError("error " + std::to_string(t) + "/" + std::to_string(i));
          if (i % 50 == 0) log.AddCallback(FormatDateTimeText(10, Now()), "Event=Tick");
          if (i % 10 == 0) (void)log.GetAllEvents();
        }
      });
    for (auto& t : threads) t.join();
    pushing.reset();
    EXPECT_EQ(pushed.events.load(), kThreads * kEach);
    log.Stop();
    // After the stop, lines are written at once.
    log.AddEvent("System", "after stop");
  }
  std::string events = ReadFile(dir / "Logs" / ("EventLog" + date + ".txt"));
  ASSERT_TRUE(events.starts_with(kBOM));
  EXPECT_EQ(events.find(kBOM, 1), std::string::npos);
  size_t lines = 0;
  for (size_t p = 0; (p = events.find("\r\n", p)) != std::string::npos; p += 2) ++lines;
  EXPECT_EQ(lines, static_cast<size_t>(kThreads * kEach + 1));
  EXPECT_NE(events.find("|System|after stop\r\n"), std::string::npos);
}

TEST(EventLogConcurrencyTest, RacingAddersLeaveOneOrderInTheListAndTheFile) {
  // Enough lines that the adders move the waiting lines themselves, while the writer and a
  // reader move them too: every line once, each thread's lines in its own order, and the
  // file holding exactly the list's lines in the list's order.
  const ScopedDataFolder folder("zr_logo_");
  const fs::path& dir = folder.dir;
  constexpr int kThreads = 8, kEach = 2500;
  SettingOverride items(vtLogMaxItems, std::to_string(kThreads * kEach));
  std::string date, listed;
  {
    TLogData log(true);
    date = FormatDateTimeText(10, Now());
    std::atomic<bool> done{false};
    std::thread reader([&] {
      while (!done.load()) {
        (void)log.EventCount();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        for (int i = 0; i < kEach; ++i)
          log.AddEvent("Table", std::to_string(t) + " " + std::to_string(i));
      });
    for (auto& t : threads) t.join();
    done = true;
    reader.join();
    listed = log.GetAllEvents();
  }
  std::string events = ReadFile(dir / "Logs" / ("EventLog" + date + ".txt"));
  ASSERT_TRUE(events.starts_with(kBOM));
  EXPECT_EQ(events.substr(kBOM.size()), listed);
  std::vector<int> next(kThreads, 0);
  int lines = 0, outOfOrder = 0;
  std::istringstream in(listed);
  for (std::string l; std::getline(in, l); ++lines) {
    int t = -1, i = -1;
    ASSERT_EQ(std::sscanf(l.c_str() + l.find("|Table|") + 7, "%d %d", &t, &i), 2) << l;
    ASSERT_TRUE(t >= 0 && t < kThreads) << l;
    if (i != next[t]) ++outOfOrder;
    next[t] = i + 1;
  }
  EXPECT_EQ(lines, kThreads * kEach);
  EXPECT_EQ(outOfOrder, 0);
}

// Money steps of many tables end at once: each Account line is in the file when the call
// returns, after the line its thread logged before it; the file keeps the list's single
// order.
TEST(EventLogConcurrencyTest, AccountLinesOfRacingStepsAreOnDiskWhenTheCallReturns) {
  const ScopedDataFolder folder("zr_loga_");
  const fs::path& dir = folder.dir;
  constexpr int kThreads = 6, kEach = 120;
  SettingOverride items(vtLogMaxItems, std::to_string(3 * kThreads * kEach));
  std::string date, listed;
  std::atomic<int> missing{0};
  {
    TLogData log(true);
    date = FormatDateTimeText(10, Now());
    const fs::path file = dir / "Logs" / ("EventLog" + date + ".txt");
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        for (int i = 0; i < kEach; ++i) {
          const std::string id = std::to_string(t) + " " + std::to_string(i);
          log.AddEvent("Table", id + " before");
          if (i % 2 == 0) {
            log.AddEvent("Account", id + " step");
          } else {
            log.HoldAccountEvents();
            log.AddEvent("Account", id + " step");
            log.AddEvent("Table", id + " inside");
            log.ReleaseAccountEvents();
          }
          if (ReadFile(file).find("|Account|" + id + " step\r\n") == std::string::npos) ++missing;
        }
      });
    for (auto& t : threads) t.join();
    listed = log.GetAllEvents();
  }
  EXPECT_EQ(missing.load(), 0);
  for (int t = 0; t < kThreads; ++t)
    for (int i = 0; i < kEach; ++i) {
      const std::string id = std::to_string(t) + " " + std::to_string(i);
      EXPECT_LT(listed.find("|Table|" + id + " before\r\n"),
                listed.find("|Account|" + id + " step\r\n"))
          << id;
    }
  std::string events = ReadFile(dir / "Logs" / ("EventLog" + date + ".txt"));
  ASSERT_TRUE(events.starts_with(kBOM));
  EXPECT_EQ(events.substr(kBOM.size()), listed);
  size_t lines = 0;
  for (size_t p = 0; (p = listed.find("\r\n", p)) != std::string::npos; p += 2) ++lines;
  EXPECT_EQ(lines, static_cast<size_t>(kThreads * kEach * 5 / 2));
}

// A reader that follows the file while money steps of many tables end at once (reading
// from its last offset, never seeking back, as a log shipper does) reads no zero byte and,
// by the end, exactly the file: no line passes it, and each step's lines stay together.
TEST(EventLogConcurrencyTest, AFollowerReadsEveryLineInOrder) {
  const ScopedDataFolder folder("zr_logf_");
  constexpr int kThreads = 8, kEach = 400;
  std::string date, followed;
  size_t zeros = 0;
  {
    TLogData log(true);
    date = FormatDateTimeText(10, Now());
    const fs::path file = folder.dir / "Logs" / ("EventLog" + date + ".txt");
    log.AddEvent("System", "start");
    log.FlushEventLog();
    std::atomic<bool> done{false};
    std::thread follower([&] {
      FILE* in = std::fopen(file.c_str(), "rb");
      ASSERT_NE(in, nullptr);
      char buf[4096];
      for (bool last = false; !last;) {
        last = done.load();
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, in)) > 0;) {
          zeros += static_cast<size_t>(std::count(buf, buf + n, '\0'));
          followed.append(buf, n);
        }
        std::clearerr(in);
        if (!last) std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      std::fclose(in);
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        for (int i = 0; i < kEach; ++i) {
          const std::string id = std::to_string(t) + " " + std::to_string(i);
          log.AddEvent("Table", id + " hand");
          log.HoldAccountEvents();
          log.AddEvent("Account", id + " a");
          log.AddEvent("Account", id + " b");
          log.AddEvent("Account", id + " c");
          log.ReleaseAccountEvents();
        }
      });
    for (auto& t : threads) t.join();
    log.Stop();
    done = true;
    follower.join();
    EXPECT_EQ(zeros, 0u);
    EXPECT_EQ(followed, ReadFile(file));
  }
  std::istringstream in(followed.substr(kBOM.size()));
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l.substr(20));
  EXPECT_EQ(lines.size(), static_cast<size_t>(1 + kThreads * kEach * 4));
  int apart = 0;
  for (size_t k = 0; k + 2 < lines.size(); ++k) {
    if (!lines[k].ends_with(" a\r")) continue;
    const std::string id = lines[k].substr(8, lines[k].size() - 11);
    if (lines[k + 1] != "Account|" + id + " b\r" || lines[k + 2] != "Account|" + id + " c\r")
      ++apart;
  }
  EXPECT_EQ(apart, 0);
}

// Account lines of racing steps while the date turns among more days than files stay open:
// group writes run while the files they write to are evicted and opened again. Every line
// reaches its day's file once, and is there when its call returns.
TEST(EventLogConcurrencyTest, GroupWritesWhileDaysTurn) {
  const ScopedDataFolder folder("zr_logd_");
  const fs::path logs = folder.dir / "Logs";
  constexpr int kThreads = 6, kEach = 150, kDays = 6;
  constexpr int64_t kNoon = 1767268800000LL, kDay = 24 * 3600 * 1000LL;
  VirtualClock clock(kNoon);
  ScopedClock scoped(clock);
  std::atomic<int> missing{0};
  {
    TLogData log(true);
    std::atomic<bool> done{false};
    std::thread turner([&] {
      for (int d = 0; !done.load(); d = (d + 1) % kDays) {
        clock.SetUnix(kNoon + d * kDay);
        std::this_thread::sleep_for(std::chrono::microseconds(300));
      }
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        for (int i = 0; i < kEach; ++i) {
          const std::string id = "|Account|" + std::to_string(t) + " " + std::to_string(i) + "\r\n";
          log.AddEvent("Account", id.substr(9, id.size() - 11));
          bool found = false;
          for (int d = 0; d < kDays && !found; ++d)
            found =
                ReadFile(logs / ("EventLog" +
                                 FormatDateTimeText(10, UnixMsToLocal(kNoon + d * kDay)) + ".txt"))
                    .find(id) != std::string::npos;
          if (!found) ++missing;
        }
      });
    for (auto& t : threads) t.join();
    done = true;
    turner.join();
  }
  EXPECT_EQ(missing.load(), 0);
  std::map<std::string, int> seen;
  for (const auto& entry : fs::directory_iterator(logs)) {
    const std::string text = ReadFile(entry.path());
    EXPECT_TRUE(text.starts_with(kBOM)) << entry.path();
    EXPECT_EQ(text.find(kBOM, 1), std::string::npos) << entry.path();
    std::istringstream in(text.substr(kBOM.size()));
    for (std::string l; std::getline(in, l);) ++seen[l.substr(l.find("|Account|"))];
  }
  EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kEach));
  for (const auto& [line, count] : seen) EXPECT_EQ(count, 1) << line;
}

// The program's standard-error echo sees each error line the log keeps, after the
// duplicate filter, with the same text the file gets.
TEST_F(EventLogTest, ErrorEchoGetsEveryKeptLine) {
  SettingOverride window(vtLogErrorDupes, "60");
  std::vector<std::string> echoed;
  SetErrorLogEcho([&echoed](const std::string& l) { echoed.push_back(l); });
  TLogData log(false);
  log.AddError("Port in use");
  log.AddError("Port in use");
  log.AddError("Two\r\nlines");
  log.Debug("probe");
  SetErrorLogEcho(nullptr);
  log.AddError("after");
  EXPECT_EQ(echoed, (std::vector<std::string>{Stamp() + "|Port in use", Stamp() + "|Two - lines",
                                              Stamp() + "|[debug] probe"}));
  EXPECT_EQ(pushedErrors_.size(), 4u);
}

}  // namespace
}  // namespace zr
