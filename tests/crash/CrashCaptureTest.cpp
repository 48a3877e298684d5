#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "CrashTestSupport.h"
#include "crash/BugReport.h"
#include "crash/BugReportFile.h"
#include "crash/CrashCapture.h"
#include "crash/CrashHandlers.h"
#include "crash/CrashSettings.h"
#include "crash/ReportDelivery.h"
#include "crash/StackTrace.h"
#include "crash/ThreadHelpers.h"
#include "crash/Threads.h"
#include "support/ReadToEnd.h"

// Faults of their own, so that the report can be checked to start in them. Written in
// assembly where the undefined-behaviour sanitizer would otherwise catch them first.
extern "C" __attribute__((noinline)) void ZrFaultNullWrite() {
  asm volatile("movl $1, (%0)" : : "r"(static_cast<int*>(nullptr)) : "memory");
}
extern "C" __attribute__((noinline)) int ZrFaultDivide(int z) {
  int quotient = 10;
  asm volatile("cltd\n\tidivl %1" : "+a"(quotient) : "r"(z) : "edx");
  return quotient;
}
// Faults with the stack and frame pointers on an unmapped page: the unwinder in the fault
// handler then faults too, reading the return address there.
extern "C" void ZrFaultSmashedStack();
asm(".text\n"
    ".globl ZrFaultSmashedStack\n"
    ".type ZrFaultSmashedStack, @function\n"
    "ZrFaultSmashedStack:\n"
    ".cfi_startproc\n"
    "  movq $0x1000, %rsp\n"
    "  movq $0x1000, %rbp\n"
    "  movl $1, 0\n"
    ".cfi_endproc\n"
    ".size ZrFaultSmashedStack, . - ZrFaultSmashedStack\n");
// A frame without unwind tables that overwrites the frame-pointer chain (its own frame
// pointer and the one its caller saved), leaves a decoy return-address word off the real
// chain (the return from a call of this very function elsewhere), and faults: only the
// stack's words can tell who called it.
extern "C" void ZrChainInner();
asm(".text\n"
    ".globl ZrChainInner\n"
    ".type ZrChainInner, @function\n"
    "ZrChainInner:\n"
    "  pushq %rbp\n"
    "  movq %rsp, %rbp\n"
    "  subq $64, %rsp\n"
    "  leaq ZrDecoyReturn(%rip), %rax\n"
    "  movq %rax, 16(%rsp)\n"
    "  movq $0x1000, (%rbp)\n"
    "  movq $0x1000, %rbp\n"
    "  movl $1, 0\n"
    ".size ZrChainInner, . - ZrChainInner\n"
    ".globl ZrDecoyCaller\n"
    ".type ZrDecoyCaller, @function\n"
    "ZrDecoyCaller:\n"
    "  subq $8, %rsp\n"
    "  call ZrChainInner\n"
    "ZrDecoyReturn:\n"
    "  addq $8, %rsp\n"
    "  ret\n"
    ".size ZrDecoyCaller, . - ZrDecoyCaller\n");
extern "C" __attribute__((noinline)) void ZrChainMiddle(volatile int* sink) {
  ZrChainInner();
  *sink = *sink + 1;
}
extern "C" __attribute__((noinline)) void ZrChainOuter(volatile int* sink) {
  ZrChainMiddle(sink);
  *sink = *sink + 2;
}
volatile bool gRecurseForever = true;
extern "C" __attribute__((noinline)) int ZrFaultRecurse(int depth) {
  volatile char pad[512];
  pad[0] = static_cast<char>(depth);
  return (gRecurseForever ? ZrFaultRecurse(depth + 1) : 0) + pad[0];
}

// Catches what it throws; the catch's end is the place a hidden exception is reported at.
extern "C" __attribute__((noinline)) void ZrCatchSite(const char* message) {
  try {
    throw std::runtime_error(message);
  } catch (const std::exception&) {
  }
}
extern "C" __attribute__((noinline)) void ZrRethrowSite(const char* message) {
  try {
    try {
      throw std::runtime_error(message);
    } catch (...) {
      throw;
    }
  } catch (const std::exception&) {
  }
}

// Catches what it throws and keeps it.
__attribute__((noinline)) std::exception_ptr ZrKeepSite(const char* message) {
  try {
    throw std::runtime_error(message);
  } catch (const std::exception&) {
    return std::current_exception();
  }
}

namespace zr {
namespace {

using crashtest::ReadFile;
using crashtest::TempDir;

struct ChildResult {
  int exitCode = -1;  // -1: killed by a signal or hung
  std::string output;
};

// Runs fn in a forked child with crash capture on and the report folder set; the child's
// standard output comes back.
// fn runs in a child with capture started (beforeStart, when given, just before it); the
// child's standard output and exit code come back.
ChildResult RunChild(const std::string& folder, const std::function<void()>& fn,
                     TReserveAt reserve = TReserveAt::Start,
                     const std::function<void()>& beforeStart = {}) {
  int out[2];
  if (pipe(out) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    SetBugReportFolder(folder);
    if (beforeStart) beforeStart();
    if (!StartCrashCapture(reserve)) _exit(4);
    fn();
    _exit(0);
  }
  close(out[1]);
  ChildResult r;
  char buf[512];
  ssize_t n;
  while ((n = read(out[0], buf, sizeof buf)) > 0) r.output.append(buf, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

void InThread(const std::string& name, std::function<void()> body) {
  TZRThread t(name, [body](TZRThread&) { body(); });
  t.Start();
  t.WaitFor();
}

size_t CountMarkedLines(const std::string& report) {
  static const std::regex marked("(^|\r\n)[0-9a-f]{16} >");
  return static_cast<size_t>(std::distance(
      std::sregex_iterator(report.begin(), report.end(), marked), std::sregex_iterator()));
}

std::string FirstSectionTitle(const std::string& report) {
  const size_t p = report.find("\r\n\r\n");
  if (p == std::string::npos) return {};
  return report.substr(p + 4, report.find("\r\n", p + 4) - p - 4);
}

// The faulting thread waits for a report while it moves on, past the hand-over time in
// all, and gives up once it stops moving or after six hand-over times.
TEST(CrashCaptureTest, TheHandOverWaitsWhileTheReportMovesOn) {
  constexpr int kLimitMs = 500;
  struct Case {
    const char* name;
    int bumpForMs;  // the report moves on this long (-1: past the hard limit)
    bool done;      // then it is done
    bool waited;    // the wait's answer
    int minMs, maxMs;
  } cases[] = {
      {"moves on, then done", 3 * kLimitMs, true, true, 3 * kLimitMs, 6 * kLimitMs},
      {"stuck", 0, false, false, kLimitMs, 4 * kLimitMs},
      {"moves on without end", -1, false, false, 6 * kLimitMs, 10 * kLimitMs},
  };
  SetCrashHandOverTimeoutMs(kLimitMs);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int done[2];
    ASSERT_EQ(pipe(done), 0);
    std::atomic<bool> stop{false};
    // One clock for both sides: the report's time counts from before the wait begins.
    const auto start = std::chrono::steady_clock::now();
    std::thread report([&] {
      while (!stop && (c.bumpForMs < 0 || std::chrono::steady_clock::now() - start <
                                              std::chrono::milliseconds(c.bumpForMs))) {
        NoteReportProgress();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      if (c.done) {
        ssize_t r = write(done[1], "D", 1);
        (void)r;
      }
    });
    EXPECT_EQ(WaitWhileReportMoves(done[0]), c.waited);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    stop = true;
    report.join();
    close(done[0]);
    close(done[1]);
    EXPECT_GE(ms, c.minMs);
    EXPECT_LT(ms, c.maxMs);
  }
  SetCrashHandOverTimeoutMs(20000);
}

TEST(CrashCaptureTest, NullDereferenceInAWorkerThread) {
  TempDir dir;
  auto crash = [] { InThread("ZR_Crasher", [] { ZrFaultNullWrite(); }); };
  ChildResult r = RunChild(dir.Path(), crash);
  EXPECT_EQ(r.exitCode, 1);
  std::string file = ReadFile(dir.File("bugreport.txt"));
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(file.find("\r\ndate/time"), std::string::npos) << "one report";
  EXPECT_EQ(FirstSectionTitle(file).rfind("ZR_Crasher (", 0), 0u) << file;
  const std::string msg = ReportHeaderValue(file, "exception message");
  EXPECT_EQ(msg.rfind("Access violation at address $", 0), 0u) << msg;
  EXPECT_NE(msg.find("'. Write of address $0"), std::string::npos) << msg;
  const std::string title = FirstSectionTitle(file);
  const std::string first = ReportSectionText(file, title.substr(0, title.size() - 1));
  EXPECT_LT(first.find("ZrFaultNullWrite"), first.find("\r\n", 2))
      << "the innermost frame is the fault";
  EXPECT_NE(file.find("\r\n\r\ncpu registers:\r\nrax = "), std::string::npos);
  EXPECT_NE(file.find("\r\n\r\nstack dump:\r\n"), std::string::npos);
  EXPECT_EQ(CountMarkedLines(file), 1u) << file;
  EXPECT_NE(file.find("\r\n\r\nmain thread ("), std::string::npos) << "every thread is listed";
  // The section ends in the place that created the thread.
  const size_t created = first.find(">> created by main thread (");
  ASSERT_NE(created, std::string::npos) << first;
  const std::string creatorLine = first.substr(first.find("\r\n", created) + 2);
  EXPECT_NE(creatorLine.find("InThread"), std::string::npos) << first;
  EXPECT_EQ(creatorLine.find("\r\n"), std::string::npos)
      << "the creator is the last line: " << first;

  r = RunChild(dir.Path(), crash);
  EXPECT_EQ(r.exitCode, 1);
  file = ReadFile(dir.File("bugreport.txt"));
  EXPECT_EQ(file.find("\r\ndate/time"), std::string::npos) << file;
  EXPECT_EQ(ReportHeaderValue(file, "count"), "2");
}

TEST(CrashCaptureTest, AnExceptionEndsOnlyItsThread) {
  TempDir dir;
  ChildResult r = RunChild(dir.Path(), [] {
    InThread("ZR_Worker", [] { throw std::runtime_error("boom"); });
    std::printf("alive\n");
    std::fflush(stdout);
  });
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.output, "alive\n");
  const std::string file = ReadFile(dir.File("bugreport.txt"));
  EXPECT_EQ(ReportHeaderValue(file, "exception class"), "std::runtime_error") << file;
  EXPECT_EQ(ReportHeaderValue(file, "exception message"), "boom.");
  EXPECT_EQ(FirstSectionTitle(file).rfind("ZR_Worker (", 0), 0u) << file;
}

TEST(CrashCaptureTest, AnExceptionInACriticalThreadEndsTheProcess) {
  TempDir dir;
  ChildResult r = RunChild(dir.Path(), [] {
    InThread("ZR_Ring (7)", [] { throw std::runtime_error("table broke"); });
    std::printf("alive\n");
  });
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.output, "");
  EXPECT_EQ(ReportHeaderValue(ReadFile(dir.File("bugreport.txt")), "exception message"),
            "table broke.");
}

TEST(CrashCaptureTest, FaultMessages) {
  struct Case {
    const char* name;
    std::function<void()> fault;
    const char* message;
  } cases[] = {
      {"division", [] { std::printf("%d", ZrFaultDivide(0)); }, "Division by zero"},
      {"overflow", [] { std::printf("%d", ZrFaultRecurse(0)); }, "Stack overflow"},
      {"abort", [] { std::abort(); }, "External exception 6"},
      {"terminate", [] { std::terminate(); }, "Terminate called without an active exception."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    auto fault = c.fault;
    ChildResult r = RunChild(dir.Path(), [fault] { InThread("ZR_Faulty", fault); });
    EXPECT_EQ(r.exitCode, 1);
    const std::string file = ReadFile(dir.File("bugreport.txt"));
    EXPECT_EQ(ReportHeaderValue(file, "exception message"), c.message) << file.substr(0, 3000);
    EXPECT_EQ(FirstSectionTitle(file).rfind("ZR_Faulty (", 0), 0u);
  }
}

// The main thread, which no thread created, has no creator line.
TEST(CrashCaptureTest, AFaultOnTheMainThreadHasNoCreatorLine) {
  TempDir dir;
  ChildResult r = RunChild(dir.Path(), [] { ZrFaultNullWrite(); });
  EXPECT_EQ(r.exitCode, 1);
  const std::string file = ReadFile(dir.File("bugreport.txt"));
  const std::string title = FirstSectionTitle(file);
  ASSERT_EQ(title.rfind("main thread (", 0), 0u) << file.substr(0, 3000);
  const std::string first = ReportSectionText(file, title.substr(0, title.size() - 1));
  EXPECT_NE(first.find("ZrFaultNullWrite"), std::string::npos) << first;
  EXPECT_EQ(first.find(">> created by"), std::string::npos) << first;
}

// A fault while the fault is being handled still leaves the header and the faulting
// thread's section: in the fault handler itself (the unwinder reads a smashed stack), and
// in the report's making on the worker (an exception handler that faults).
TEST(CrashCaptureTest, AFaultInsideTheHandlingStillLeavesAReport) {
  struct Case {
    const char* name;
    std::function<void()> body;
    const char* frame;  // expected in the section
  } cases[] = {
      {"smashed stack", [] { InThread("ZR_Smashed", [] { ZrFaultSmashedStack(); }); },
       "ZrFaultSmashedStack"},
      {"handler faults",
       [] {
         RegisterExceptionHandler([](TIVXException&, bool&) { ZrFaultNullWrite(); }, stDontSync,
                                  epQuickFiltering);
         InThread("ZR_Crasher", [] { ZrFaultDivide(0); });
       },
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ChildResult r = RunChild(dir.Path(), c.body);
    EXPECT_EQ(r.exitCode, 1);
    const std::string file = ReadFile(dir.File("bugreport.txt"));
    ASSERT_EQ(file.rfind("date/time", 0), 0u) << file.substr(0, 3000);
    EXPECT_FALSE(ReportHeaderValue(file, "exception message").empty()) << file.substr(0, 3000);
    const std::string title = FirstSectionTitle(file);
    EXPECT_EQ(title.rfind(c.frame ? "ZR_Smashed (" : "ZR_Crasher (", 0), 0u)
        << file.substr(0, 3000);
    const std::string section = ReportSectionText(file, title.substr(0, title.size() - 1));
    if (c.frame) {
      EXPECT_NE(section.find(c.frame), std::string::npos) << section;
    } else {
      EXPECT_TRUE(std::regex_search(section, std::regex("^\r\n[0-9a-f]{16}"))) << section;
    }
  }
}

// The unwinder stops at the frame without tables; the stack's words give the real callers
// in order, and the decoy, which fits the faulting function as well as the real caller
// does, loses because nothing goes on from it.
TEST(CrashCaptureTest, ASmashedFrameChainIsFoundInTheStackWordsAndTheDecoyLeftOut) {
  TempDir dir;
  ChildResult r = RunChild(dir.Path(), [] {
    InThread("ZR_Smashing", [] {
      volatile int sink = 0;
      ZrChainOuter(&sink);
    });
  });
  EXPECT_EQ(r.exitCode, 1);
  const std::string file = ReadFile(dir.File("bugreport.txt"));
  const std::string title = FirstSectionTitle(file);
  ASSERT_EQ(title.rfind("ZR_Smashing (", 0), 0u) << file.substr(0, 3000);
  const std::string section = ReportSectionText(file, title.substr(0, title.size() - 1));
  const size_t inner = section.find("ZrChainInner"), middle = section.find("ZrChainMiddle"),
               outer = section.find("ZrChainOuter");
  ASSERT_NE(inner, std::string::npos) << section;
  EXPECT_NE(middle, std::string::npos) << section;
  EXPECT_NE(outer, std::string::npos) << section;
  EXPECT_LT(inner, middle) << section;
  EXPECT_LT(middle, outer) << section;
  EXPECT_EQ(section.find("ZrDecoyCaller"), std::string::npos) << section;
}

// Takes every block the address-space limit leaves, largest first, and keeps them.
[[noreturn]] void ExhaustMemoryAndThrow() {
  static void* held[1 << 16];
  size_t n = 0;
  for (size_t size = 1 << 20; size >= 16 && n < sizeof held / sizeof held[0]; size /= 4) {
    while (n < sizeof held / sizeof held[0]) {
      void* p = std::malloc(size);
      if (!p) break;
      held[n++] = p;
    }
  }
  throw std::bad_alloc();
}

// The address space of the child is capped just above what it uses, then a thread takes the
// rest: the memory held back since start-up is what the report is made with. The suite runs
// only in the uninstrumented build: AddressSanitizer ends the process itself when memory
// runs out.
TEST(CrashCaptureOutOfMemoryLongTest, AReportIsMadeWhenMemoryRunsOut) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer handles running out of memory itself";
#endif
  TempDir dir;
  ChildResult r = RunChild(dir.Path(), [] {
    std::ifstream status("/proc/self/status");
    std::string line;
    uint64_t vmKb = 0;
    while (std::getline(status, line))
      if (line.rfind("VmSize:", 0) == 0) vmKb = std::strtoull(line.c_str() + 7, nullptr, 10);
    const rlimit limit{(vmKb + 16 * 1024) * 1024, (vmKb + 16 * 1024) * 1024};
    if (vmKb == 0 || setrlimit(RLIMIT_AS, &limit) != 0) _exit(4);
    InThread("ZR_Hungry", [] { ExhaustMemoryAndThrow(); });
    ssize_t w = write(1, "alive\n", 6);  // stdio may find no memory for its buffer
    (void)w;
  });
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.output, "alive\n") << "only the thread ended";
  const std::string file = ReadFile(dir.File("bugreport.txt"));
  EXPECT_EQ(ReportHeaderValue(file, "exception class"), "std::bad_alloc") << file.substr(0, 3000);
  EXPECT_EQ(FirstSectionTitle(file).rfind("ZR_Hungry (", 0), 0u) << file.substr(0, 3000);
}

// Ten times newest first, one a line, as the ring's file holds them: `recent` of them one
// second apart ending `ago` seconds before now, the rest empty.
std::string RingFileText(int recent, int ago) {
  const int64_t now = static_cast<int64_t>(time(nullptr)) + 11644473600LL;
  std::string text;
  for (int k = 0; k < 10; ++k) text += std::to_string(k < recent ? now - ago - k : 0) + "\n";
  return text;
}

int RingTimesIn(const std::string& text) {
  std::istringstream in(text);
  int n = 0;
  std::string line;
  while (std::getline(in, line)) n += line != "0";
  return n;
}

// The ring of exception times goes from a process to the next through the data folder: a
// fault that is the tenth within AutoClose seconds stops for good (status 3, no file for a
// next start); any other exit after a report hands over the ring with its own time added;
// a clean stop leaves no file; a file that is not a ring is named and ignored.
TEST(CrashCaptureTest, TheExceptionRingGoesToTheNextProcess) {
  struct Case {
    const char* name;
    // The file left by the process before: `recent` times ending `ago` seconds before the
    // case runs (a slow case before must not age them), else `text`; neither: no file.
    int recent, ago;
    const char* text;
    const char* autoClose;
    int fails;  // 0: stops cleanly, 1: faults, 2: a critical thread's exception
    int exitCode;
    int ringAfter;  // times in the file afterwards; -1 for no file
    bool named;     // the file was named as unreadable
  } cases[] = {
      {"ninth and tenth within the window", 9, 2, nullptr, "60", 1, 3, -1, false},
      {"critical thread, tenth within the window", 9, 2, nullptr, "60", 2, 3, -1, false},
      {"eight before", 8, 2, nullptr, "60", 1, 1, 9, false},
      {"nine, but the oldest outside the window", 9, 55, nullptr, "60", 1, 1, 10, false},
      {"nine, closing disabled", 9, 2, nullptr, "0", 1, 1, 10, false},
      {"no predecessor", 0, 0, nullptr, "60", 1, 1, 1, false},
      {"not a ring", 0, 0, "ten\nwords\n", "60", 1, 1, 1, true},
      {"clean stop", 9, 2, nullptr, "60", 0, 0, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string file = dir.File("ExceptionTimes.dat");
    if (c.text) dir.Write("ExceptionTimes.dat", c.text);
    if (c.recent > 0) dir.Write("ExceptionTimes.dat", RingFileText(c.recent, c.ago));
    const std::string folder = dir.Path();
    ChildResult r = RunChild(folder, [&] {
      ApplyCrashRegistryValues([&](const std::string& name) {
        return name == "CrashAutoClose" ? std::string(c.autoClose) : std::string();
      });
      const std::string problem = TakeOverExceptionTimes(folder);
      std::printf("%s|%d\n", problem.c_str(), static_cast<int>(access(file.c_str(), F_OK) == 0));
      std::fflush(stdout);
      if (c.fails == 1) ZrFaultNullWrite();
      if (c.fails == 2) InThread("ZR_Timer", [] { throw std::runtime_error("tick broke"); });
      StopCrashCapture();
    });
    EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
    const std::string expectedOut =
        (c.named ? "Exception times file " + file + " cannot be read; ignored" : "") + "|0\n";
    EXPECT_EQ(r.output, expectedOut) << "read once and removed at once";
    struct stat st {};
    if (c.ringAfter < 0) {
      EXPECT_NE(stat(file.c_str(), &st), 0) << ReadFile(file);
      continue;
    }
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string ring = ReadFile(file);
    EXPECT_EQ(RingTimesIn(ring), c.ringAfter) << ring;
    EXPECT_EQ(std::count(ring.begin(), ring.end(), '\n'), 10) << ring;
    EXPECT_FALSE(std::filesystem::exists(file + ".tmp"));
    EXPECT_EQ(ReportHeaderValue(ReadFile(dir.File("bugreport.txt")), "exception class").empty(),
              false);
  }
}

// The memory held back for a report is resident once made: pages merely mapped would have to
// be found when memory has already run out. The program has the worker make it once it runs.
TEST(CrashCaptureTest, TheReserveIsResidentMemory) {
  auto rssAnonKb = [] {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind("RssAnon:", 0) == 0) return std::strtoll(line.c_str() + 8, nullptr, 10);
    return -1LL;
  };
  constexpr long long kReserveKb = 18 * 1024;
  for (TReserveAt at : {TReserveAt::Start, TReserveAt::Later}) {
    SCOPED_TRACE(at == TReserveAt::Start ? "at start" : "later");
    TempDir dir;
    long long before = 0;
    const ChildResult r = RunChild(
        dir.Path(),
        [&] {
          std::string grown = std::to_string(rssAnonKb() - before);
          if (at == TReserveAt::Later) {
            ReserveEmergencyMemoryInBackground();
            for (int k = 0; k < 1000 && rssAnonKb() - before < kReserveKb; ++k) usleep(10000);
            grown += " " + std::to_string(rssAnonKb() - before);
          }
          ssize_t w = write(1, grown.data(), grown.size());
          (void)w;
        },
        at, [&] { before = rssAnonKb(); });
    ASSERT_EQ(r.exitCode, 0);
    char* rest = nullptr;
    const long long atStart = std::strtoll(r.output.c_str(), &rest, 10);
    if (at == TReserveAt::Start) {
      EXPECT_GE(atStart, kReserveKb) << "kB of anonymous memory made resident";
    } else {
      EXPECT_LT(atStart, kReserveKb) << "the start filled the reserve itself";
      EXPECT_GE(std::strtoll(rest, nullptr, 10), kReserveKb) << "the worker never filled it";
    }
  }
}

// A caught exception reaches the hidden-exception handlers when its catch ends, at the catch
// site, once: not at the end of a catch that rethrew it, not without a message, not while no
// such handler is registered. A handler that clears "handled" gets the whole report made.
TEST(CrashCaptureTest, CaughtExceptionsReachTheHiddenExceptionHandlers) {
  TempDir dir;
  ChildResult r = RunChild(dir.Path(), [] {
    ZrCatchSite("before any handler");
    const int id = RegisterHiddenExceptionHandler(
        [](TIVXException& e, bool& handled) {
          const std::string at = StackAddrText(e.GetExceptAddr(), false, false);
          std::string line = e.GetExceptMessage() + "|" +
                             (at.find("ZrCatchSite") != std::string::npos ||
                                      at.find("ZrRethrowSite") != std::string::npos
                                  ? "at the catch"
                                  : at) +
                             "|" + (e.GetSource() == esHidden ? "esHidden" : "?") + "|" +
                             (e.GetExceptType() == etHidden ? "etHidden" : "?") + "|" +
                             (handled ? "handled" : "not handled") + "\n";
          ssize_t w = write(1, line.data(), line.size());
          (void)w;
          if (e.GetExceptMessage() == "report this one.") handled = false;
        },
        stDontSync);
    ZrCatchSite("caught once");
    ZrRethrowSite("rethrown");
    ZrCatchSite("");
    ZrCatchSite("  ");
    try {
      throw 42;
    } catch (int) {
    }
    ZrCatchSite("report this one");
    UnregisterHandler(id);
    ZrCatchSite("after the handler");
  });
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.output,
            "caught once.|at the catch|esHidden|etHidden|handled\n"
            "rethrown.|at the catch|esHidden|etHidden|handled\n"
            "report this one.|at the catch|esHidden|etHidden|handled\n");
  const std::string file = ReadFile(dir.File("bugreport.txt"));
  EXPECT_EQ(ReportHeaderValue(file, "exception message"), "report this one.") << file;
  EXPECT_EQ(file.find("\r\ndate/time"), std::string::npos) << "that report alone";
}

// An exception kept in an exception_ptr stays one object however often it is rethrown: it is
// reported at the end of its first catch and not again, on this thread or another; a new
// object (perhaps at the freed one's address) is reported afresh.
TEST(CrashCaptureTest, AKeptExceptionIsReportedOnceAtItsFirstCatch) {
  TempDir dir;
  ChildResult r = RunChild(dir.Path(), [] {
    RegisterHiddenExceptionHandler(
        [](TIVXException& e, bool&) {
          const std::string at = StackAddrText(e.GetExceptAddr(), false, false);
          const std::string line =
              e.GetExceptMessage() + "|" +
              (at.find("ZrKeepSite") != std::string::npos ? "at the catch" : at) + "\n";
          ssize_t w = write(1, line.data(), line.size());
          (void)w;
        },
        stDontSync);
    std::exception_ptr kept = ZrKeepSite("kept");
    for (int k = 0; k < 2; ++k) {
      try {
        std::rethrow_exception(kept);
      } catch (const std::exception&) {
      }
    }
    std::thread([kept] {
      try {
        std::rethrow_exception(kept);
      } catch (...) {
      }
    }).join();
    kept = nullptr;
    kept = ZrKeepSite("a new one");
    // Never caught before its first rethrow.
    const std::exception_ptr made = std::make_exception_ptr(std::runtime_error("made"));
    for (int k = 0; k < 2; ++k) {
      try {
        std::rethrow_exception(made);
      } catch (...) {
      }
    }
  });
  EXPECT_EQ(r.exitCode, 0);
  const std::string made = r.output.substr(std::min(r.output.find("made."), r.output.size()));
  EXPECT_EQ(r.output.substr(0, r.output.size() - made.size()),
            "kept.|at the catch\na new one.|at the catch\n");
  EXPECT_EQ(made.substr(0, made.find('|')), "made.") << r.output;
  EXPECT_EQ(std::count(made.begin(), made.end(), '\n'), 1) << r.output;
}

// The trace of the process (the control socket's "Debug") is a frozen report that also
// lists crash capture's worker and freeze watch; other reports leave both out.
TEST(CrashCaptureTest, TheTraceIsAFrozenReportWithCaptureThreads) {
  TempDir dir;
  ChildResult r = RunChild(dir.Path(), [] {
    if (!StartFreezeWatch(60000, [] {})) _exit(5);
    // The watch names itself once it runs.
    auto watchNamed = [] {
      for (ThreadId id : ThreadIdList())
        if (ThreadNameText(id, true).rfind("vexExcept - AntiFreezeThread (", 0) == 0) return true;
      return false;
    };
    for (int k = 0; k < 500 && !watchNamed(); ++k)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    TIVXException other(etNormal, nullptr, 0, esManual, 0);
    other.SetShowPleaseWaitBox(false);
    other.SetBool("ListThreads", true);
    const std::string reports[] = {BuildBugReportText(), other.GetBugReport(true)};
    StopFreezeWatch();
    std::string out;
    for (const std::string& report : reports) {
      for (const char* name :
           {"vexExcept - HandleExceptionThread (", "vexExcept - AntiFreezeThread ("})
        out += report.find(std::string("\r\n\r\n") + name) != std::string::npos ? "listed|" : "-|";
      out += ReportHeaderValue(report, "exception class") + "|" +
             ReportHeaderValue(report, "exception message") + "|" +
             (FirstSectionTitle(report).rfind("main thread (", 0) == 0 ? "main first" : "?") + "\n";
    }
    ssize_t w = write(1, out.data(), out.size());
    (void)w;
  });
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.output,
            "listed|listed||The application seems to be frozen.|main first\n"
            "-|-|Unknown||main first\n");
}

// An exception the crash worker catches while it makes a fault's report is its own affair:
// no hidden report of it, and the fault's report is made.
TEST(CrashCaptureTest, TheWorkersOwnCatchesAreNotHiddenExceptions) {
  TempDir dir;
  ChildResult r = RunChild(dir.Path(), [] {
    RegisterHiddenExceptionHandler(
        [](TIVXException& e, bool&) {
          const std::string line = e.GetExceptMessage() + "\n";
          ssize_t w = write(1, line.data(), line.size());
          (void)w;
        },
        stDontSync);
    RegisterExceptionHandler([](TIVXException&, bool&) { ZrCatchSite("inside the worker"); },
                             stDontSync, epQuickFiltering);
    InThread("ZR_Crasher", [] { ZrFaultNullWrite(); });
  });
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.output, "");
  EXPECT_EQ(FirstSectionTitle(ReadFile(dir.File("bugreport.txt"))).rfind("ZR_Crasher (", 0), 0u);
}

// A fault on the idle crash worker leaves the minimal report in the report folder set
// after the start, and ends the process.
TEST(CrashCaptureTest, AFaultOnTheIdleWorkerLeavesTheMinimalReport) {
  TempDir start, data;
  const std::string folder = data.Path();
  ChildResult r = RunChild(start.Path(), [folder] {
    SetBugReportFolder(folder);
    pid_t worker = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task"))
      if (ReadFile(e.path().string() + "/comm").rfind("vexExcept - Han", 0) == 0)
        worker = static_cast<pid_t>(std::stol(e.path().filename().string()));
    if (!worker) _exit(5);
    syscall(SYS_tgkill, getpid(), worker, SIGSEGV);
    pause();
  });
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_FALSE(std::filesystem::exists(start.File("bugreport.txt")));
  const std::string file = ReadFile(data.File("bugreport.txt"));
  ASSERT_EQ(file.rfind("date/time          : ", 0), 0u) << file;
  EXPECT_EQ(ReportHeaderValue(file, "report"), "the crash worker failed") << file;
  EXPECT_EQ(ReportHeaderValue(file, "exception message"), "External exception") << file;
  EXPECT_EQ(FirstSectionTitle(file).rfind("vexExcept - Han (", 0), 0u) << file;
}

// Capture switched off in the settings installs nothing, and the calling thread is still
// named the main thread.
TEST(CrashCaptureTest, DisabledCaptureInstallsNothing) {
  TempDir dir;
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    SetBugReportFolder(dir.Path());
    TPropValue off;
    off.kind = ptBoolean;
    ModuleSettingsRecord().Set("Enabled", off);
    const bool started = StartCrashCapture();
    std::printf("%d %s", started ? 1 : 0, ReadFile("/proc/thread-self/comm").c_str());
    std::fflush(stdout);
    signal(SIGSEGV, SIG_DFL);  // a sanitizer's handler is not ours either
    ZrFaultNullWrite();
    _exit(0);
  }
  close(out[1]);
  std::string said;
  char buf[256];
  ssize_t n;
  while ((n = read(out[0], buf, sizeof buf)) > 0) said.append(buf, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(said, "0 main thread\n");
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) << status;
  EXPECT_FALSE(std::filesystem::exists(dir.File("bugreport.txt")));
}

TEST(CrashCaptureTest, CriticalThreadNames) {
  for (const char* n : {"ZR_Log", "ZR_Timer", "ZR_GUI", "ZR_Callback", "ZR_Ring (3)", "ZR_Service"})
    EXPECT_TRUE(IsCriticalThreadName(n)) << n;
  for (const char* n : {"ZR_Listing", "Player connection", "ZR_Housekeeping"})
    EXPECT_FALSE(IsCriticalThreadName(n)) << n;
}

}  // namespace
}  // namespace zr
