#include <dlfcn.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <zlib.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "CrashTestSupport.h"
#include "crash/BugReport.h"
#include "crash/BugReportFile.h"
#include "crash/MapFile.h"
#include "crash/Modules.h"
#include "crash/StackTrace.h"
#include "crash/Threads.h"

// Threads parked in functions of their own, so that each report section can be told apart
// (noipa: an optimised build would otherwise fold the three identical bodies into one;
// clang has no noipa and does not merge identical functions).
#if defined(__clang__)
#define ZR_PARKED_FN extern "C" __attribute__((noinline, used))
#else
#define ZR_PARKED_FN extern "C" __attribute__((noipa))
#endif
std::atomic<bool> gParkRelease{false};
std::atomic<int> gParkedIn{0};  // threads inside their function
ZR_PARKED_FN void ZrParkedInAlpha() {
  ++gParkedIn;
  while (!gParkRelease.load()) poll(nullptr, 0, 5);
  asm volatile("");
}
ZR_PARKED_FN void ZrParkedInBeta() {
  ++gParkedIn;
  while (!gParkRelease.load()) poll(nullptr, 0, 5);
  asm volatile("");
}
ZR_PARKED_FN void ZrParkedInGamma() {
  ++gParkedIn;
  while (!gParkRelease.load()) poll(nullptr, 0, 5);
  asm volatile("");
}
// A started thread may still be naming itself: its section is looked for once it is parked.
void WaitUntilParked(int threads) {
  while (gParkedIn.load() < threads) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

namespace zr {
namespace {

using crashtest::ReadFile;
using crashtest::TempDir;

// A report as the file holds it: header lines with the colons lined up, then a section.
std::string MakeReport(const std::string& crc, const std::string& version = "7.0",
                       const std::string& message = "boom.", size_t padding = 0) {
  std::string r =
      "date/time          : 2026-12-12, 10:00:00, 1ms\r\n"
      "executable         : pokercorvane7\r\n";
  if (!version.empty()) r += "version            : " + version + "\r\n";
  r += "callstack crc      : " + crc +
       "\r\n"
       "exception number   : 1\r\n"
       "exception class    : std::runtime_error\r\n"
       "exception message  : " +
       message + "\r\n\r\nmain thread ($1):\r\n" + std::string(padding, 'x');
  return r;
}

const std::string kCrcA = "$00000001, $00000002, $00000003";
const std::string kCrcB = "$0000000a, $0000000b, $0000000c";

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

TEST(BugReportFileTest, RepeatsAreCountedOnce) {
  TempDir dir;
  TIVXSettings s;
  const std::string path = dir.File("reports/bugreport.txt");
  for (int k = 0; k < 3; ++k) ASSERT_TRUE(SaveBugReportFile(path, MakeReport(kCrcA), s));
  std::string file = ReadFile(path);
  EXPECT_EQ(Count(file, "date/time"), 1u) << file;
  EXPECT_EQ(ReportHeaderValue(file, "count"), "3");
  EXPECT_NE(file.find("callstack crc      : " + kCrcA + "\r\ncount              : 3\r\n"),
            std::string::npos)
      << file;
  EXPECT_EQ(file.substr(file.size() - 4), "\r\n\r\n");
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(BugReportFileTest, DifferentCrashesAndVersionsAppend) {
  struct Case {
    const char* name;
    std::string second;
    size_t reports;
  } cases[] = {
      {"other version", MakeReport(kCrcA, "7.1"), 2},
      {"no version vs version", MakeReport(kCrcA, ""), 2},
      {"other stack", MakeReport(kCrcB), 2},
      {"same failing stack, other threads", MakeReport("$00000001, $00000002, $0000ffff"), 1},
      {"checksum not yet known", MakeReport("will be calculated soon"), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    TIVXSettings s;
    const std::string path = dir.File("bugreport.txt");
    ASSERT_TRUE(SaveBugReportFile(path, MakeReport(kCrcA), s));
    ASSERT_TRUE(SaveBugReportFile(path, c.second, s));
    EXPECT_EQ(Count(ReadFile(path), "date/time"), c.reports);
  }
}

TEST(BugReportFileTest, KeyOnlyInAnOlderMessageDoesNotMerge) {
  TempDir dir;
  TIVXSettings s;
  const std::string path = dir.File("bugreport.txt");
  ASSERT_TRUE(SaveBugReportFile(path, MakeReport(kCrcA), s));
  // The older report names the new one's key in its message only.
  ASSERT_TRUE(SaveBugReportFile(path, MakeReport(kCrcB, "7.0", "see " + kCrcA), s));
  ASSERT_TRUE(SaveBugReportFile(path, MakeReport("$00000001, $00000002, $00000009"), s));
  const std::string file = ReadFile(path);
  EXPECT_EQ(Count(file, "date/time"), 2u) << file;
  EXPECT_NE(file.find("see " + kCrcA), std::string::npos) << "the other crash's report stays";
  EXPECT_EQ(ReportHeaderValue(file, "count"), "2");
}

TEST(BugReportFileTest, CountThatIsNotANumberReadsAsOne) {
  TempDir dir;
  TIVXSettings s;
  const std::string path = dir.File("bugreport.txt");
  const std::string old =
      InsertReportHeaderLine(MakeReport(kCrcA), "count", "callstack crc", "many");
  ASSERT_TRUE(SaveBugReportFile(path, old, s));
  ASSERT_TRUE(SaveBugReportFile(path, MakeReport(kCrcA), s));
  EXPECT_EQ(ReportHeaderValue(ReadFile(path), "count"), "2");
}

TEST(BugReportFileTest, TrimmingKeepsTheNewestReports) {
  TempDir dir;
  TIVXSettings s;
  const std::string path = dir.File("bugreport.txt");
  // 12 different reports of about 10000 bytes: 120000 bytes.
  for (int k = 0; k < 12; ++k) {
    char crc[40];
    std::snprintf(crc, sizeof crc, "$%08x, $%08x, $%08x", k + 100, k, k);
    ASSERT_TRUE(SaveBugReportFile(path, MakeReport(crc, "7.0", "n" + std::to_string(k), 9700), s));
  }
  std::string file = ReadFile(path);
  EXPECT_LE(file.size(), 100000u + 10000u);
  EXPECT_EQ(file.rfind("date/time", 0), 0u) << "the file starts with a whole report";
  EXPECT_NE(file.find("exception message  : n11"), std::string::npos);
  EXPECT_EQ(file.find("exception message  : n0\r\n"), std::string::npos);
  // Each cut keeps fewer than 75000 bytes of the old reports.
  const size_t last = file.rfind("\r\ndate/time");
  EXPECT_LT(last, 75000u + 10000u);
}

TEST(BugReportFileTest, OneHugeReportIsKeptWhole) {
  TempDir dir;
  TIVXSettings s;
  const std::string path = dir.File("bugreport.txt");
  ASSERT_TRUE(SaveBugReportFile(path, MakeReport(kCrcA, "7.0", "huge", 150000), s));
  ASSERT_TRUE(SaveBugReportFile(path, MakeReport(kCrcB), s));
  const std::string file = ReadFile(path);
  EXPECT_EQ(Count(file, "date/time"), 2u);
  EXPECT_GT(file.size(), 150000u);
}

// A save that stops half-way (here: the file size limit; as well a kill) leaves the old
// file whole, and every save leaves the file owner-only whatever mode it had.
TEST(BugReportFileTest, TheFileIsReplacedWholeAndOwnerOnly) {
  TempDir dir;
  TIVXSettings s;
  const std::string path = dir.File("bugreport.txt");
  ASSERT_TRUE(SaveBugReportFile(path, MakeReport(kCrcB), s));
  ASSERT_TRUE(SaveBugReportFile(path, MakeReport(kCrcA), s));
  const std::string before = ReadFile(path);
  ASSERT_EQ(chmod(path.c_str(), 0644), 0);

  // The repeat merges into the last report, which makes the file grow by its count line.
  const pid_t pid = fork();
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{before.size(), before.size()};
    setrlimit(RLIMIT_FSIZE, &limit);
    _exit(SaveBugReportFile(path, MakeReport(kCrcA), s) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "the failed save is reported";
  EXPECT_EQ(ReadFile(path), before) << "the old file is left whole";
  EXPECT_FALSE(std::filesystem::exists(path + ".new"));

  ASSERT_TRUE(SaveBugReportFile(path, MakeReport(kCrcA), s));
  EXPECT_EQ(ReportHeaderValue(ReadFile(path), "count"), "2");
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat((path + ".lock").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(BugReportFileTest, RelativeNamesResolveAgainstTheReportFolder) {
  TempDir dir;
  SetBugReportFolder(dir.Path());
  TIVXSettings s;
  EXPECT_EQ(BugReportFilePath("bugreport.txt"), dir.Path() + "/bugreport.txt");
  EXPECT_EQ(BugReportFilePath("/x/y.txt"), "/x/y.txt");
  ASSERT_TRUE(SaveBugReportFile("", MakeReport(kCrcA), s));
  EXPECT_FALSE(ReadFile(dir.File("bugreport.txt")).empty());
  EXPECT_FALSE(SaveBugReportFile("", "", s));
  SetBugReportFolder("");
}

TEST(BugReportFileTest, HeaderAndSectionReaders) {
  const std::string r = MakeReport(kCrcA) + "line 1\r\nline 2\r\n\r\nnext:\r\nx";
  EXPECT_EQ(ReportHeaderValue(r, "date/time"), "") << "the first line is never found";
  EXPECT_EQ(ReportHeaderValue(r, "executable"), "pokercorvane7");
  EXPECT_EQ(ReportSectionText(r, "main thread ($1)"), "\r\nline 1\r\nline 2");
  EXPECT_EQ(InsertReportHeaderLine(r, "count", "nothing", "2"), r);
}

TEST(BugReportTest, RenderingRules) {
  TIVXException e(etNormal, nullptr, 0, esManual, 0);
  e.SetSampleTimeoutMs(100);
  const std::string first = e.GetBugReport(true);
  EXPECT_EQ(first, e.GetBugReport(true)) << "cached";
  EXPECT_EQ(first.rfind("date/time         : ", 0), 0u) << first;
  EXPECT_NE(first.find("\r\nexception class   : Unknown"), std::string::npos);
  EXPECT_EQ(ReportHeaderValue(first, "callstack crc").size(), 31u);
  e.GetBugReportSections().SetContent("a: b", "x \t\r\n   \r\n\ty");
  e.GetBugReportHeader().SetContent("note", "one\r\ntwo   three");
  const std::string second = e.GetBugReport(true);
  EXPECT_NE(second.find("\r\n\r\na: b\r\nx\r\n.\r\n\ty"), std::string::npos) << second;
  EXPECT_NE(second.find("one two three"), std::string::npos);
  EXPECT_NE(second.substr(second.size() - 2), "\r\n");
  EXPECT_EQ(e.GetCallstackCrc(3), 0u);
  e.SetCanContinue(false);
  EXPECT_FALSE(e.GetCanContinue());
  e.SetCanContinue(true);
  EXPECT_TRUE(e.GetCanContinue());
}

struct ETableBroken : std::runtime_error {
  using std::runtime_error::runtime_error;
};
struct EPotBroken : ETableBroken {
  using ETableBroken::ETableBroken;
};
struct ESeatTaken : std::logic_error {
  using std::logic_error::logic_error;
};

// Each value of each filter row acts on the reports of that row's classes (a class derived
// from a listed one included) and on no other.
TEST(BugReportTest, EveryValueOfTheClassFilterRowsActs) {
  struct Value {
    const char* key;  // after the row's prefix
    int kind;         // 0 bool, 1 int, 2 text
    std::function<bool(TIVXException&)> acted;
  } values[] = {
      {"NoBugRep", 0, [](TIVXException& e) { return e.GetBugReport(false).empty(); }},
      {"NoScrShot", 0, [](TIVXException& e) { return !e.GetCreateScreenShot(); }},
      {"NoSuspend", 0, [](TIVXException& e) { return !e.SuspendThreads(); }},
      {"NoHandlers", 0, [](TIVXException& e) { return !e.GetCallHandlers(); }},
      {"ShowCfg", 1, [](TIVXException& e) { return e.GetShowSetting() == ssNothing; }},
      {"Assis", 2, [](TIVXException& e) { return e.GetShowAssistant() == "Assistant2"; }},
  };
  // The process-wide values: each row's to "no effect", put back at the end.
  TIVXSettings global;
  std::vector<std::function<void()>> restore;
  auto set = [&](const std::string& key, int kind, bool acting) {
    if (kind == 0) {
      const bool old = global.GetBool(key);
      restore.push_back([&global, key, old] { global.SetBool(key, old); });
      global.SetBool(key, acting);
    } else if (kind == 1) {
      const int old = global.GetInt(key);
      restore.push_back([&global, key, old] { global.SetInt(key, old); });
      global.SetInt(key, acting ? ssNothing : ssFullBox);
    } else {
      const std::string old = global.GetText(key);
      restore.push_back([&global, key, old] { global.SetText(key, old); });
      global.SetText(key, acting ? "Assistant2" : "");
    }
  };
  for (const char* row : {"F1", "F2", "Gn"})
    for (const Value& v : values) set(std::string(row) + v.key, v.kind, false);
  set("PauseThreads", 0, true);
  set("ScrShotDepth", 1, true);
  const std::string f1 = global.GetText("F1Classes"), f2 = global.GetText("F2Classes");
  global.SetText("F1Classes", " ETableBroken , ENothing ");
  global.SetText("F2Classes", "std::logic_error");

  struct Object {
    const char* row;
    std::exception_ptr object;
  } objects[] = {
      {"F1", std::make_exception_ptr(ETableBroken("t"))},
      {"F1", std::make_exception_ptr(EPotBroken("p"))},
      {"F2", std::make_exception_ptr(ESeatTaken("s"))},
      {"Gn", std::make_exception_ptr(std::runtime_error("r"))},
      {"Gn", nullptr},
  };
  for (const char* row : {"F1", "F2", "Gn"}) {
    for (const Value& v : values) {
      const std::string key = std::string(row) + v.key;
      SCOPED_TRACE(key);
      set(key, v.kind, true);
      for (const Object& o : objects) {
        TIVXException e(etNormal, o.object, 0, esManual, 0);
        e.SetSampleTimeoutMs(100);
        EXPECT_EQ(v.acted(e), std::string(o.row) == row)
            << (o.object ? e.GetExceptClass() : "no object");
      }
      restore.back()();
      restore.pop_back();
    }
  }
  global.SetText("F1Classes", f1);
  global.SetText("F2Classes", f2);
  for (auto it = restore.rbegin(); it != restore.rend(); ++it) (*it)();
}

TEST(BugReportTest, RegistersAndStackDump) {
  TCpuContext c;
  c.rip = 0x401000;
  c.rsp = reinterpret_cast<uintptr_t>(&c);
  const std::string regs = CpuRegistersText(c);
  EXPECT_NE(regs.find("rip = 0000000000401000"), std::string::npos) << regs;
  EXPECT_EQ(Count(regs, "\r\n"), 16u);
  const std::string dump = StackDumpText(c.rsp);
  EXPECT_GE(Count(dump, "\r\n"), 1u);
  EXPECT_NE(dump.find("- "), std::string::npos);
  EXPECT_EQ(StackDumpText(0), "");
}

TEST(BugReportConcurrencyTest, EveryThreadGetsItsSectionInOrder) {
  gParkRelease = false;
  gParkedIn = 0;
  TZRThread a("ZR_ParkA", [](TZRThread&) { ZrParkedInAlpha(); });
  TZRThread b("ZR_ParkB", [](TZRThread&) { ZrParkedInBeta(); });
  TZRThread c("ZR_ParkC", [](TZRThread&) { ZrParkedInGamma(); });
  a.Start();
  b.Start();
  c.Start();
  WaitUntilParked(3);
  // A thread that never answers the probe.
  std::atomic<bool> blocked{false}, stop{false};
  std::thread deaf([&] {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, StackSampleSignal());
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    NameCurrentThread("ZR_Deaf");
    blocked = true;
    while (!stop) poll(nullptr, 0, 5);
    NameCurrentThread("");
  });
  while (!blocked) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const std::string report = BuildBugReportText();
  gParkRelease = true;
  stop = true;
  deaf.join();
  a.WaitFor();
  b.WaitFor();
  c.WaitFor();
  const size_t pa = report.find("\r\n\r\nZR_ParkA ("), pb = report.find("\r\n\r\nZR_ParkB ("),
               pc = report.find("\r\n\r\nZR_ParkC (");
  ASSERT_NE(pa, std::string::npos) << report;
  ASSERT_NE(pb, std::string::npos) << report;
  ASSERT_NE(pc, std::string::npos) << report;
  EXPECT_LT(pa, pb);
  EXPECT_LT(pb, pc);
  auto section = [&](size_t at) { return report.substr(at, report.find("\r\n\r\n", at + 4) - at); };
  EXPECT_NE(section(pa).find("ZrParkedInAlpha"), std::string::npos) << section(pa);
  EXPECT_NE(section(pb).find("ZrParkedInBeta"), std::string::npos) << section(pb);
  EXPECT_NE(section(pc).find("ZrParkedInGamma"), std::string::npos) << section(pc);
  const size_t pd = report.find("\r\n\r\nZR_Deaf (");
  ASSERT_NE(pd, std::string::npos) << report;
  EXPECT_NE(section(pd).find(">> stack not accessible"), std::string::npos) << section(pd);
  // The calling thread's section comes first.
  EXPECT_LT(report.find("\r\n\r\n"), pa);
  EXPECT_EQ(ReportHeaderValue(report, "callstack crc").size(), 31u) << "the report completed";
}

// Each thread's section name says whether crash capture holds it and its priority (when not
// 0), and until completion the section holds the place of its stack behind the exception's
// location (an empty address for the other threads).
TEST(BugReportConcurrencyTest, SectionNamesSayStateAndPlaceholdersNameTheLocation) {
  gParkRelease = false;
  gParkedIn = 0;
  TZRThread plain("ZR_ParkA", [](TZRThread&) { ZrParkedInAlpha(); });
  TZRThread held("ZR_ParkB", [](TZRThread&) { ZrParkedInBeta(); });
  TZRThread niced("ZR_ParkC", [](TZRThread&) {
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 7);
    ZrParkedInGamma();
  });
  for (TZRThread* t : {&plain, &held, &niced}) t->Start();
  // Held once inside its function, the thread's section shows it there.
  WaitUntilParked(3);
  SetHeldThreads({held.Id()});

  const uintptr_t where = reinterpret_cast<uintptr_t>(&ZrParkedInAlpha) + 1;
  std::exception_ptr nested;
  try {
    try {
      throw std::runtime_error("inner");
    } catch (...) {
      std::throw_with_nested(std::logic_error("outer"));
    }
  } catch (...) {
    nested = std::current_exception();
  }
  TIVXException e(etNormal, nested, where, esManual, 0);
  e.SetInner(InnerExceptionChain(nested));
  e.SetSampleTimeoutMs(500);
  e.SetHoldBackCompletion(true);
  const auto placeholders = e.GetBugReportSections().Items();
  e.CompleteBugReport();
  const auto completed = e.GetBugReportSections().Items();
  SetHeldThreads({});
  gParkRelease = true;
  for (TZRThread* t : {&plain, &held, &niced}) t->WaitFor();

  const std::string selfSuffix = [] {
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(CurrentThreadId()));
    return nice == 0 ? std::string() : " <priority:" + std::to_string(nice) + ">";
  }();
  auto find = [](const auto& items, const std::string& prefix) {
    for (const auto& [name, content] : items)
      if (name.rfind(prefix, 0) == 0) return std::pair{name, content};
    return std::pair{std::string("(none)"), std::string()};
  };
  const std::string later = "\r\n>> stack will be calculated soon";
  const std::string noWhere = StackAddrText(0, true, true) + later;
  ASSERT_GE(placeholders.size(), 5u);
  struct Case {
    std::string prefix, nameEnd, placeholder;
  } cases[] = {
      {placeholders[0].first.substr(0, placeholders[0].first.find(':')), ":" + selfSuffix,
       StackAddrText(where, true, true) + later},
      {placeholders[1].first.substr(0, placeholders[1].first.find(':')), ":" + selfSuffix,
       ">> std::runtime_error, inner.\r\n" + noWhere},
      {"ZR_ParkA (", ":", noWhere},
      {"ZR_ParkB (", ": <suspended>", noWhere},
      {"ZR_ParkC (", ": <priority:7>", noWhere},
  };
  EXPECT_NE(cases[1].prefix.find(", inner exception level 1"), std::string::npos);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix);
    const auto [name, content] = find(placeholders, c.prefix);
    ASSERT_GE(name.size(), c.nameEnd.size()) << name;
    EXPECT_EQ(name.substr(name.size() - c.nameEnd.size()), c.nameEnd) << name;
    EXPECT_EQ(content, c.placeholder);
    // Completion keeps the name and puts the stack in the placeholder's place.
    const auto [doneName, doneContent] = find(completed, c.prefix);
    EXPECT_EQ(doneName, name);
    EXPECT_EQ(doneContent.find("will be calculated soon"), std::string::npos) << doneContent;
  }
  EXPECT_NE(find(completed, "ZR_ParkB (").second.find("ZrParkedInBeta"), std::string::npos)
      << "a held thread still answers the probe";
  EXPECT_NE(StackAddrText(where, true, true).find("ZrParkedInAlpha"), std::string::npos);
}

// A module whose symbol table carries only minimal debug information gives the complete
// report a header field "<module>.vex" with that information, once.
TEST(BugReportTest, MinimalDebugInformationBecomesModuleHeaderFields) {
  // A private copy of zlib with a reduced symbol table beside it.
  TModuleImage zlib;
  ASSERT_TRUE(ModuleOfAddress(reinterpret_cast<uintptr_t>(&zlibVersion), zlib));
  TempDir dir;
  const std::string copy = dir.File("libzcopy.so");
  std::filesystem::copy_file(zlib.path, copy);
  void* handle = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  const auto address = reinterpret_cast<uintptr_t>(dlsym(handle, "zlibVersion"));
  TModuleImage image;
  ASSERT_TRUE(ModuleOfAddress(address, image));
  const std::string packed = TMapFile(image, true, false, true).Export(true, true, false);
  std::ofstream(dir.File("libzcopy.vex"), std::ios::binary) << packed;
  const std::string info = TMapFile(packed).MinDebugInfo();
  ASSERT_FALSE(info.empty());

  TIVXException e(etNormal, nullptr, address, esManual, 0);
  e.SetSampleTimeoutMs(100);
  e.SetPreparedStack({address, address + 2}, true);
  const std::string report = e.GetBugReport(true);
  EXPECT_EQ(ReportHeaderValue(report, "libzcopy.so.vex"), info) << report.substr(0, 2000);
  EXPECT_EQ(Count(report, "libzcopy.so.vex"), 1u);
  EXPECT_EQ(ReportHeaderValue(report, "crash_tests.vex"), "") << "a full table has none";

  // Without a reduced table, no such field.
  TIVXException plain(etNormal, nullptr, 0, esManual, 0);
  plain.SetSampleTimeoutMs(100);
  EXPECT_EQ(plain.GetBugReport(true).find(".vex "), std::string::npos);
  ClearMapFileCache();
  dlclose(handle);
}

TEST(BugReportConcurrencyTest, APollingThreadKeepsWorkingWhileReportsAreBuilt) {
  std::atomic<bool> stop{false};
  std::atomic<int> rounds{0}, failures{0};
  TZRThread poller("ZR_Poller", [&](TZRThread&) {
    int fds[2];
    if (pipe(fds) != 0) return;
    while (!stop) {
      pollfd p{fds[0], POLLIN, 0};
      if (poll(&p, 1, 1) < 0 && errno != EINTR) ++failures;
      ++rounds;
    }
    close(fds[0]);
    close(fds[1]);
  });
  poller.Start();
  // The thread names itself when it starts running: a report before that cannot list it.
  while (rounds.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  uint64_t before = LastExceptionNumber();
  for (int k = 0; k < 10; ++k) {
    const int at = rounds.load();
    const std::string report = BuildBugReportText();
    EXPECT_NE(report.find("ZR_Poller ("), std::string::npos);
    while (rounds.load() == at) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  stop = true;
  poller.WaitFor();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(LastExceptionNumber(), before + 10);
}

}  // namespace
}  // namespace zr
