#include "crash/CrashCapture.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <cxxabi.h>
#include <unwind.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "crash/BugReport.h"
#include "crash/BugReportFile.h"
#include "crash/CrashHandlers.h"
#include "crash/CrashPresent.h"
#include "crash/CrashSettings.h"
#include "crash/CrashText.h"
#include "crash/Disasm.h"
#include "crash/HoldSafeMutex.h"
#include "crash/ReportDelivery.h"
#include "crash/StackTrace.h"
#include "crash/SystemFacts.h"
#include "crash/ThreadHelpers.h"
#include "crash/Threads.h"

namespace zr {

using namespace crash;  // the text helpers

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t kMaxFrames = 256;

// What the faulting thread hands to the worker; written only by the one thread that won
// gFaultActive, read by the worker after the pipe says so.
struct THandOver {
  int signal = 0;
  int code = 0;
  uintptr_t faultAddr = 0;
  bool write = false;
  bool terminate = false;
  TCpuContext context;
  bool hasContext = false;
  ThreadId tid = 0;
  uintptr_t frames[kMaxFrames];
  size_t frameCount = 0;
  bool topIsInstruction = false;
  std::exception_ptr object;  // std::terminate with an active exception
};

THandOver gHandOver;
std::atomic<bool> gRunning{false};
std::atomic<bool> gFaultActive{false};
std::atomic<ThreadId> gWorkerTid{0};
std::atomic<int> gHandOverTimeoutMs{20000};
int gWakePipe[2] = {-1, -1};  // faulting thread -> worker ("F") or stop ("S")
int gDonePipe[2] = {-1, -1};  // worker -> faulting thread
// Never destroyed: a process that ends without StopCrashCapture must not terminate on it.
std::thread* gWorker = nullptr;
struct sigaction gOldActions[sizeof kSignals / sizeof kSignals[0]];
std::terminate_handler gOldTerminate = nullptr;
THoldSafeMutex gStartLock;

ThreadId RawTid() { return static_cast<ThreadId>(syscall(SYS_gettid)); }

void WriteStderr(const char* text) {
  ssize_t r = write(2, text, strlen(text));
  (void)r;
}

// Memory held from start-up and given back just before a report is made, so that a report
// after an out-of-memory failure finds room: four blocks of 4 MB and four of 512 KB, mapped
// with their pages populated by the kernel in the one call (real memory, without a fault per
// page), unmapped before each hand-over and mapped again once the process goes on. Each slot
// is taken by exchange, so a signal handler and a thread never unmap the same block.
constexpr size_t kReserveSizes[] = {4 << 20,   4 << 20,   4 << 20,   4 << 20,
                                    512 << 10, 512 << 10, 512 << 10, 512 << 10};
std::atomic<void*> gReserve[sizeof kReserveSizes / sizeof kReserveSizes[0]];

void ReserveEmergencyMemory() {
  for (size_t k = 0; k < sizeof kReserveSizes / sizeof kReserveSizes[0]; ++k) {
    if (gReserve[k].load()) continue;
    void* p = mmap(nullptr, kReserveSizes[k], PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (p == MAP_FAILED) continue;
    void* none = nullptr;
    if (!gReserve[k].compare_exchange_strong(none, p)) munmap(p, kReserveSizes[k]);
  }
}

// Async-signal-safe.
void ReleaseEmergencyMemory() {
  for (size_t k = 0; k < sizeof kReserveSizes / sizeof kReserveSizes[0]; ++k)
    if (void* p = gReserve[k].exchange(nullptr)) munmap(p, kReserveSizes[k]);
}

// The minimal report, for a fault on the worker (while a report is being made, or idle):
// header and the faulting thread's section with its raw addresses, written with plain system
// calls into a fixed buffer, appended to the report file. Its path is noted whenever the
// report folder or the file's setting changes; a signal handler reads the slot last written
// whole, so a change under way never gives it half a path.
char gEmergencyPaths[2][4096];
std::atomic<int> gEmergencyPathSlot{-1};
THoldSafeMutex gEmergencyPathLock;
char gEmergencyExe[256];
long gUtcOffsetSeconds = 0;

struct TFixedText {
  char data[16384];
  size_t size = 0;
  void Add(const char* t) {
    while (*t && size < sizeof data) data[size++] = *t++;
  }
  void Number(uint64_t v, int digits, int base = 10) {
    char buf[24];
    int n = 0;
    do {
      buf[n++] = "0123456789abcdef"[v % base];
      v /= base;
    } while ((v || n < digits) && n < 24);
    while (n > 0 && size < sizeof data) data[size++] = buf[--n];
  }
};

const char* MinimalMessage(int sig, int code) {
  switch (sig) {
    case SIGSEGV:
    case SIGBUS:
      return code > 0 ? "Access violation" : "External exception";
    case SIGFPE:
      return code == FPE_INTDIV ? "Division by zero" : "Invalid floating point operation";
    case SIGILL:
      return "Illegal instruction";
    default:
      return "External exception";
  }
}

// Runs once in a process (its callers see to that), on an alternate signal stack that may be
// small (a sanitizer's 32 KB): the texts are static.
void WriteMinimalReport(const char* why) {
  const THandOver& h = gHandOver;
  static TFixedText t;
  t.size = 0;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // Days to a civil date (proleptic Gregorian), local time by the offset noted at start.
  const int64_t local = static_cast<int64_t>(now.tv_sec) + gUtcOffsetSeconds;
  int64_t days = local / 86400, secs = local % 86400;
  if (secs < 0) {
    secs += 86400;
    --days;
  }
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t doe = days - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t day = doy - (153 * mp + 2) / 5 + 1, month = mp < 10 ? mp + 3 : mp - 9;
  const int64_t year = yoe + era * 400 + (month <= 2);
  t.Add("date/time          : ");
  t.Number(static_cast<uint64_t>(year), 4);
  t.Add("-");
  t.Number(static_cast<uint64_t>(month), 2);
  t.Add("-");
  t.Number(static_cast<uint64_t>(day), 2);
  t.Add(", ");
  t.Number(static_cast<uint64_t>(secs / 3600), 2);
  t.Add(":");
  t.Number(static_cast<uint64_t>(secs / 60 % 60), 2);
  t.Add(":");
  t.Number(static_cast<uint64_t>(secs % 60), 2);
  t.Add(", ");
  t.Number(static_cast<uint64_t>(now.tv_nsec / 1000000), 1);
  t.Add("ms\r\nexecutable         : ");
  t.Add(gEmergencyExe);
  t.Add("\r\nexception class    : ");
  t.Add(h.terminate ? "std::terminate" : "VexException");
  t.Add("\r\nexception message  : ");
  t.Add(h.terminate ? "Terminate called." : MinimalMessage(h.signal, h.code));
  t.Add("\r\nreport             : ");
  t.Add(why);
  t.Add("\r\n\r\n");
  char comm[64] = "thread";
  char path[64] = "/proc/self/task/";
  {
    static TFixedText p;
    p.size = 0;
    p.Add(path);
    p.Number(static_cast<uint64_t>(h.tid), 1);
    p.Add("/comm");
    p.data[p.size < sizeof p.data ? p.size : sizeof p.data - 1] = 0;
    const int fd = open(p.data, O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      const ssize_t n = read(fd, comm, sizeof comm - 1);
      comm[n > 0 ? n : 0] = 0;
      for (char& c : comm)
        if (c == '\n') c = 0;
      close(fd);
    }
  }
  t.Add(comm);
  t.Add(" ($");
  t.Number(static_cast<uint64_t>(h.tid), 1, 16);
  t.Add("):");
  for (size_t k = 0; k < h.frameCount; ++k) {
    t.Add("\r\n");
    t.Number(h.frames[k], 16, 16);
  }
  t.Add("\r\n\r\n");
  const int slot = gEmergencyPathSlot.load();
  if (slot < 0 || !gEmergencyPaths[slot][0]) return;
  const int fd =
      open(gEmergencyPaths[slot], O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  fchmod(fd, 0600);
  ssize_t r = write(fd, t.data, t.size);
  (void)r;
  fsync(fd);
  close(fd);
}

constexpr int kHandOverStretch = 6;  // the hard limit, in hand-over times

// The exception-time ring. Pushes take the lock; the exit path reads the slots without it
// (it may run in a signal handler), at worst seeing a push half done.
THoldSafeMutex gTimesLock;
std::atomic<int64_t> gExceptionTimes[10] = {};
// The ring's file and its temporary twin, fixed when the data folder is known.
char gRingPath[4096];
char gRingTemp[4108];
// What the worker decided for a fault; the faulting thread exits with it.
std::atomic<int> gExitStatus{kExitAfterReport};

// Async-signal-safe: hands the ring to the successor (status 1) or leaves none (status 3),
// then ends the process without exit handlers (they could wait on locks a failing thread
// holds).
[[noreturn]] void EndAfterReport(int status) {
  if (gRingPath[0] && status == kExitStoppedForGood) {
    unlink(gRingPath);
  } else if (gRingPath[0]) {
    TFixedText t;
    for (const std::atomic<int64_t>& slot : gExceptionTimes) {
      const int64_t v = slot.load(std::memory_order_relaxed);
      t.Number(static_cast<uint64_t>(v > 0 ? v : 0), 1);
      t.Add("\n");
    }
    const int fd = open(gRingTemp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
      const bool written =
          write(fd, t.data, t.size) == static_cast<ssize_t>(t.size) && fsync(fd) == 0;
      close(fd);
      if (!written || rename(gRingTemp, gRingPath) != 0) unlink(gRingTemp);
    }
  }
  _exit(status);
}

// Hands the fault to the worker and waits for its report (see WaitWhileReportMoves), then
// ends the process without running exit handlers (they could wait on locks the failing
// thread holds).
[[noreturn]] void WaitForReportAndExit() {
  ReleaseEmergencyMemory();
  char c = 'F';
  ssize_t r = write(gWakePipe[1], &c, 1);
  (void)r;
  WaitWhileReportMoves(gDonePipe[0]);
  EndAfterReport(gExitStatus.load());
}

// A second fault while one is handled: give the first its time, then end.
[[noreturn]] void WaitForOtherFault() {
  WaitWhileReportMoves(-1);
  EndAfterReport(gExitStatus.load());
}

// The thread that is filling the hand-over record (its handler may fault itself).
std::atomic<ThreadId> gFillingTid{0};

// Fills the hand-over record from a fault on the calling thread.
void FillHandOver(int sig, siginfo_t* info, void* ucontext) {
  THandOver& h = gHandOver;
  h.frameCount = 0;
  h.signal = sig;
  h.code = info ? info->si_code : 0;
  h.faultAddr = info ? reinterpret_cast<uintptr_t>(info->si_addr) : 0;
  h.tid = RawTid();
  if (ucontext) {
    h.context = ContextFromSignal(ucontext);
    h.hasContext = true;
    h.write = (static_cast<const ucontext_t*>(ucontext)->uc_mcontext.gregs[REG_ERR] & 2) != 0;
  }
  // The unwinder walks through the signal frame; the faulting instruction follows it.
  uintptr_t raw[kMaxFrames];
  const size_t n = CaptureReturnAddresses(raw, kMaxFrames, 0);
  size_t first = n;
  for (size_t k = 0; k < n && h.hasContext; ++k) {
    if (raw[k] == h.context.rip || raw[k] == h.context.rip + 1) {
      first = k;
      break;
    }
  }
  h.frameCount = 0;
  if (h.hasContext) h.frames[h.frameCount++] = h.context.rip;
  for (size_t k = first + 1; k < n && h.frameCount < kMaxFrames; ++k)
    h.frames[h.frameCount++] = raw[k];
  h.topIsInstruction = h.hasContext;
}

void FaultHandler(int sig, siginfo_t* info, void* ucontext) {
  const ThreadId self = RawTid();
  if (self == gWorkerTid.load()) {
    static std::atomic<bool> tried{false};  // a fault in the minimal report itself ends here
    if (!tried.exchange(true)) {
      if (!gFaultActive.exchange(true)) {
        // The idle worker failed: its own fault is the report.
        FillHandOver(sig, info, ucontext);
        WriteStderr("fault in the crash worker; a minimal report is written\n");
        WriteMinimalReport("the crash worker failed");
      } else {
        // The report itself failed: what the hand-over holds goes out the minimal way.
        WriteStderr("fault while writing a crash report; a minimal report is written\n");
        WriteMinimalReport("the full report failed");
      }
    }
    EndAfterReport(gExitStatus.load());
  }
  if (self == gFillingTid.load()) {
    // A fault inside this handler (SA_NODEFER lets it in), such as the unwinder reading a
    // smashed stack: hand over the faulting instruction alone.
    THandOver& h = gHandOver;
    h.frameCount = 0;
    if (h.hasContext) h.frames[h.frameCount++] = h.context.rip;
    h.topIsInstruction = h.hasContext;
    gFillingTid = 0;
    WaitForReportAndExit();
  }
  if (gFaultActive.exchange(true)) WaitForOtherFault();
  gFillingTid = self;
  FillHandOver(sig, info, ucontext);
  gFillingTid = 0;  // filled: a later fault here waits like any other
  WaitForReportAndExit();
}

[[noreturn]] void TerminateHandler() {
  if (RawTid() == gWorkerTid.load()) EndAfterReport(gExitStatus.load());
  if (gFaultActive.exchange(true)) WaitForOtherFault();
  gFillingTid = RawTid();
  // Out of memory is a common way here (an escaping std::bad_alloc): give the reserve back
  // before anything below allocates.
  ReleaseEmergencyMemory();
  THandOver& h = gHandOver;
  h.terminate = true;
  h.tid = RawTid();
  h.frameCount = 0;
  h.object = std::current_exception();
  TCurrentException info;
  if (h.object && CurrentExceptionInfo(info) && !info.preparedStack.empty()) {
    h.frameCount = std::min(info.preparedStack.size(), kMaxFrames);
    std::copy(info.preparedStack.begin(),
              info.preparedStack.begin() + static_cast<long>(h.frameCount), h.frames);
  } else {
    h.frameCount = CaptureReturnAddresses(h.frames, kMaxFrames, 0);
  }
  gFillingTid = 0;
  WaitForReportAndExit();
}

bool NearStack(uintptr_t addr, const TCpuContext& c) {
  const uintptr_t sp = c.rsp;
  return addr != 0 && addr + 65536 >= sp && addr <= sp + 65536;
}

std::string ModuleOf(uintptr_t pc) {
  Dl_info info;
  if (pc && dladdr(reinterpret_cast<void*>(pc), &info) && info.dli_fname)
    return FileNameOnly(info.dli_fname);
  return {};
}

THoldSafeMutex gDelivererLock;
TReportDeliverer gDeliverer;

int64_t NowSince1601() { return static_cast<int64_t>(time(nullptr)) + 11644473600LL; }

// Saves the complete report once per exception (AutoSave), unless a handler takes it.
void AutoSaveReport(TIVXException& report, bool afterSending) {
  if (!report.AutoSave()) return;
  if (report.GetBool("AutoSaveIfNotSent") && (!afterSending || report.GetMailWasSent())) return;
  if (!report.FirstAutoSave()) return;
  const std::string text = report.GetBugReport(true);
  if (text.empty()) return;
  bool handled = false;
  RunExceptionHandlers(hkAction, eaSaveBugReport, handled, report);
  if (handled) return;
  if (!SaveBugReportFile("", text, report, &report))
    WriteStderr("crash report could not be saved\n");
  handled = false;
  RunExceptionHandlers(hkAction, eaSaveBugReport3, handled, report);
}

// Hands the complete report to delivery once (AutoSend), unless a handler takes it.
void SendReport(TIVXException& report) {
  if (!report.TakeSendDue()) return;
  bool handled = false;
  RunExceptionHandlers(hkAction, eaSendBugReport, handled, report);
  if (handled) return;
  TReportDeliverer deliver;
  {
    std::lock_guard<THoldSafeMutex> g(gDelivererLock);
    deliver = gDeliverer;
  }
  if (deliver) deliver(report, report.GetBugReport(true));
  handled = false;
  RunExceptionHandlers(hkAction, eaSendBugReport3, handled, report);
}

// The report is saved before it is sent, so that a delivery that runs out of time loses
// nothing; only "save if not sent" waits for the delivery's outcome.
void FinishAutoActions(TIVXException& report) {
  if (report.CriticalBugReportCallbackExists() ||
      (CompleteHandlerRegistered() && report.GetCallHandlers()))
    report.GetBugReport(true);
  const bool saveAfter = report.GetBool("AutoSaveIfNotSent");
  if (!saveAfter) AutoSaveReport(report, true);
  SendReport(report);
  if (saveAfter) AutoSaveReport(report, true);
}

// The critical report callback: once the report is complete, marks it to be sent
// (AutoSend). A server has no clipboard, so AutoClipboard has nothing to do and the
// callback leaves.
void ReportCompleteAutoActions(bool complete, const std::string& text, TIVXException& report,
                               int* self) {
  if (!complete || !report.FirstCompleteCallback()) return;
  if (report.GetBool("AutoSend") && !text.empty()) report.SetSendDue();
  if (*self > 0) report.UnregisterBugReportCallback(*self);
}

}  // namespace

bool AutoActionDue(int n) {
  if (n <= 0) return false;
  if (n == 1) return true;
  std::lock_guard<THoldSafeMutex> g(gTimesLock);
  const int64_t now = NowSince1601();
  for (const std::atomic<int64_t>& slot : gExceptionTimes) {
    const int64_t t = slot.load();
    if (t == 0 || now - t > n) return false;
  }
  return true;
}

void PushExceptionTime(int64_t t) {
  std::lock_guard<THoldSafeMutex> g(gTimesLock);
  for (int k = 9; k > 0; --k) gExceptionTimes[k] = gExceptionTimes[k - 1].load();
  gExceptionTimes[0] = t;
}

void ClearExceptionTimes() {
  std::lock_guard<THoldSafeMutex> g(gTimesLock);
  for (std::atomic<int64_t>& t : gExceptionTimes) t = 0;
}

int ExitStatusOf(TReportOutcome outcome) {
  return outcome == roStopForGood ? kExitStoppedForGood : kExitAfterReport;
}

int StopForGoodSeconds(TIVXException& report) {
  const int seconds = report.GetInt("AutoClose");
  return seconds > 1 && AutoActionDue(seconds) ? seconds : 0;
}

std::string StopForGoodText(int seconds) {
  return "Stopped for good: ten exceptions within " + std::to_string(seconds) +
         " seconds (CrashAutoClose)";
}

std::string TakeOverExceptionTimes(const std::string& dataFolder) {
  std::string folder = dataFolder;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  const std::string path = folder + "ExceptionTimes.dat";
  if (path.size() + 5 > sizeof gRingPath)
    return "Exception times not kept: the data folder's path is too long";
  std::string problem;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd >= 0) {
    std::string text;
    char buf[512];
    ssize_t n = 0;
    while (text.size() < 4096 && (n = read(fd, buf, sizeof buf)) > 0)
      text.append(buf, static_cast<size_t>(n));
    close(fd);
    // Ten lines of digits, newest first; anything else is not this program's file.
    std::vector<int64_t> times;
    bool ok = n >= 0 && !text.empty() && text.back() == '\n';
    size_t at = 0;
    while (ok && at < text.size()) {
      const size_t eol = text.find('\n', at);
      const std::string line = text.substr(at, eol - at);
      ok = !line.empty() && line.size() <= 18 &&
           line.find_first_not_of("0123456789") == std::string::npos && times.size() < 10;
      if (ok) times.push_back(std::stoll(line));
      at = eol + 1;
    }
    if (ok) {
      std::lock_guard<THoldSafeMutex> g(gTimesLock);
      for (size_t k = 0; k < 10; ++k) gExceptionTimes[k] = k < times.size() ? times[k] : 0;
    } else {
      problem = "Exception times file " + path + " cannot be read; ignored";
    }
    unlink(path.c_str());
  } else if (errno != ENOENT) {
    problem =
        "Exception times file " + path + " cannot be read (" + std::strerror(errno) + "); ignored";
    unlink(path.c_str());
  }
  const std::string temp = path + ".tmp";
  std::memcpy(gRingTemp, temp.c_str(), temp.size() + 1);
  std::memcpy(gRingPath, path.c_str(), path.size() + 1);
  return problem;
}

void SetReportDeliverer(TReportDeliverer deliverer) {
  std::lock_guard<THoldSafeMutex> g(gDelivererLock);
  gDeliverer = std::move(deliverer);
}

TReportOutcome ProcessReport(TIVXException& report) {
  TReportOutcome outcome = roContinue;
  try {
    // What earlier deliveries left is a whole report the operator may have had deleted.
    ClearCrashTempFolder();
    bool handled = false;
    report.SetPhase(epQuickFiltering);
    if (report.GetExceptType() == etHidden) {
      handled = true;
      RunExceptionHandlers(hkHidden, eaContinueApplication, handled, report);
    } else {
      PushExceptionTime(NowSince1601());
    }
    if (!handled) report.FireHandlers(epQuickFiltering, handled);
    report.SetPhase(epMainPhase);
    if (handled) return roContinue;
    const bool hold = report.GetExceptType() != etFrozen && report.SuspendThreads();
    if (hold) HoldOtherThreads(true, 0);
    struct TRelease {
      bool on;
      ~TRelease() {
        if (on) HoldOtherThreads(false, 0);
      }
    } release{hold};
    report.FireHandlers(epMainPhase, handled);
    if (!handled)
      report.FireHandlers(epPostProcessing, handled);
    else
      report.SetPhase(epPostProcessing);
    if (handled && report.GetCanContinue()) return roContinue;
    if (!handled) {
      if (report.AutoSave() || report.GetBool("AutoSend") || report.GetBool("AutoClip")) {
        auto id = std::make_shared<int>(0);
        *id = report.RegisterBugReportCallback(
            [id](bool complete, const std::string& text, TIVXException& e) {
              ReportCompleteAutoActions(complete, text, e, id.get());
            },
            true);
      }
      PresentException(report);
    }
    if (!report.GetCanContinue() || ExceptionShowSetting(report) == ssNothing) {
      bool actionHandled = false;
      if (AutoActionDue(report.GetInt("AutoClose")) ||
          (!report.GetCanContinue() && !AutoActionDue(report.GetInt("AutoRestart")))) {
        outcome = StopForGoodSeconds(report) > 0 ? roStopForGood : roClose;
        RunExceptionHandlers(hkAction, eaCloseApplication, actionHandled, report);
      } else if (AutoActionDue(report.GetInt("AutoRestart"))) {
        RunExceptionHandlers(hkAction, eaRestartApplication, actionHandled, report);
        outcome = roRestart;
      } else {
        RunExceptionHandlers(hkAction, eaContinueApplication, actionHandled, report);
      }
    }
    if (!handled || outcome != roContinue) FinishAutoActions(report);
  } catch (...) {
  }
  return outcome;
}

namespace {

void ReportHandOver() {
  const THandOver& h = gHandOver;
  // Noted while memory is fine, for the minimal report should this one fail.
  NoteCrashReportPath();
  uintptr_t at = h.hasContext ? h.context.rip : (h.frameCount ? h.frames[0] : 0);
  TIVXException report(etNormal, h.object, at, h.terminate ? esTerminate : esSignal, h.tid);
  report.SetCanContinue(false);
  if (h.terminate) {
    if (!h.object)
      report.SetExceptClassAndMessage("std::terminate",
                                      "Terminate called without an active exception.");
  } else {
    report.SetExceptClassAndMessage(
        "VexException", SignalExceptionText(h.signal, h.code, h.faultAddr, at, h.write,
                                            h.hasContext && NearStack(h.faultAddr, h.context)));
  }
  if (h.hasContext) report.SetContext(h.context);
  std::vector<uintptr_t> frames(h.frames, h.frames + h.frameCount);
  // A smashed stack or code without unwind tables cut the unwinder's walk short: the stack's
  // words give the chain instead, from the faulting instruction and its registers.
  uintptr_t low = 0, high = 0;
  if (h.hasContext && h.topIsInstruction && h.frameCount > 0 &&
      UnwinderStoppedEarly(h.frames + 1, h.frameCount - 1, kMaxFrames - 1) &&
      StackMappingOf(h.context.rsp, low, high)) {
    TScanTop top;
    top.pc = h.context.rip;
    top.isInstruction = true;
    top.sp = h.context.rsp;
    top.fp = h.context.rbp;
    const std::vector<uintptr_t> chain = ScanStackForCallChain(h.context.rsp, high, top);
    if (!chain.empty()) {
      frames.resize(1);
      frames.insert(frames.end(), chain.begin(), chain.end());
    }
  }
  report.SetPreparedStack(frames, h.topIsInstruction);
  if (h.object) report.SetInner(InnerExceptionChain(h.object));
  // The faulting thread ends the process whatever the outcome; the outcome picks its status.
  gExitStatus = ExitStatusOf(ProcessReport(report));
}

void WorkerBody() {
  gWorkerTid = RawTid();
  NameCurrentThread("vexExcept - HandleExceptionThread");
  for (;;) {
    char c = 0;
    const ssize_t n = read(gWakePipe[0], &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || c == 'S') break;
    if (c == 'R') {
      // A fault under way has given the reserve back for its report; the process ends.
      if (!gFaultActive.load()) ReserveEmergencyMemory();
      continue;
    }
    // No freeze is reported while a report is made (the faulting thread, in its signal
    // handler, cannot take the watch's lock itself).
    PauseFreezeWatch(true);
    ReportHandOver();
    PauseFreezeWatch(false);
    char done = 'D';
    ssize_t r = write(gDonePipe[1], &done, 1);
    (void)r;
  }
  NameCurrentThread("");
}

// An exception that escaped a thread's body; runs inside the wrapper's catch.
void ThreadExceptionReport(const std::string& threadName, const std::string& what) {
  ReleaseEmergencyMemory();  // the exception may be std::bad_alloc
  const bool critical = IsCriticalThreadName(threadName);
  TCurrentException info;
  const bool known = CurrentExceptionInfo(info);
  TIVXException report(etNormal, known ? info.object : std::current_exception(),
                       known ? info.address : 0, esThreadWrapper, CurrentThreadId());
  if (known && !info.preparedStack.empty()) report.SetPreparedStack(info.preparedStack, false);
  report.SetCanContinue(!critical);
  report.SetInner(InnerExceptionChain(report.GetExceptObject()));
  PauseFreezeWatch(true);
  const TReportOutcome outcome = ProcessReport(report);
  PauseFreezeWatch(false);
  std::string line = threadName + " error: " + what + "\n";
  WriteStderr(line.c_str());
  if (critical || outcome != roContinue) {
    WriteStderr(critical ? "a thread the server cannot run without failed; ending the process\n"
                         : "the crash settings end the process after this report\n");
    EndAfterReport(ExitStatusOf(outcome));
  }
  ReserveEmergencyMemory();
}

// ---- exceptions the program catches (reported only while a hidden-exception handler is
// registered): the runtime's end of a catch passes here before it releases the object.

thread_local bool tInHiddenReport = false;     // the report's own catches are not reported
thread_local const void* tRethrown = nullptr;  // the object a "throw;" is carrying on

// The catches begun on this thread while catches are watched, innermost last: where each
// began (the return from its call of __cxa_begin_catch) and the catching function's frame. An
// optimised catch may end in a tail call ("jmp __cxa_end_catch"): its frame is gone then and
// the end returns into its caller, so the begin is the catch's own place left to name.
struct TCatchBegin {
  const void* object;
  uintptr_t site;
  uintptr_t frame;  // the catching function's canonical frame address
};
constexpr int kMaxCatchDepth = 8;
thread_local TCatchBegin tCatches[kMaxCatchDepth];
thread_local int tCatchDepth = 0;

// Objects reported once that may be caught again: an exception_ptr keeps an object beyond its
// catch, and its rethrows are not reported. An object leaves the list when the runtime frees
// it, so a new one at the same address is reported.
THoldSafeMutex gReportedLock;
std::vector<const void*> gReported;
std::atomic<bool> gAnyReported{false};

bool WasReported(const void* object) {
  if (!gAnyReported.load()) return false;
  std::lock_guard<THoldSafeMutex> g(gReportedLock);
  return std::find(gReported.begin(), gReported.end(), object) != gReported.end();
}

void NoteReported(const void* object) {
  std::lock_guard<THoldSafeMutex> g(gReportedLock);
  gReported.push_back(object);
  gAnyReported = true;
}

void ForgetReported(const void* object) {
  if (!gAnyReported.load()) return;
  std::lock_guard<THoldSafeMutex> g(gReportedLock);
  auto it = std::find(gReported.begin(), gReported.end(), object);
  if (it == gReported.end()) return;
  *it = gReported.back();
  gReported.pop_back();
  gAnyReported = !gReported.empty();
}

struct TFrameSearch {
  uintptr_t returnAddress;
  uintptr_t frame = 0;
  int left = 4;
};

_Unwind_Reason_Code FindCatchingFrame(_Unwind_Context* context, void* arg) {
  auto* search = static_cast<TFrameSearch*>(arg);
  if (_Unwind_GetIP(context) == search->returnAddress) {
    search->frame = _Unwind_GetCFA(context);
    return _URC_END_OF_STACK;
  }
  return --search->left > 0 ? _URC_NO_REASON : _URC_END_OF_STACK;
}

void NoteCatchBegin(uintptr_t returnAddress) {
  if (tCatchDepth >= kMaxCatchDepth) return;
  TFrameSearch search{returnAddress};
  _Unwind_Backtrace(FindCatchingFrame, &search);
  if (!search.frame) return;
  tCatches[tCatchDepth++] = {CurrentExceptionObject(), returnAddress, search.frame};
}

// The begin of the catch now ending, taken off the list; false when it was not noted. A catch
// left without its end (a longjmp) leaves its entry behind, which the next match drops. The
// report's own catches note nothing and take nothing (it rethrows the object it reports).
bool TakeCatchBegin(TCatchBegin& begin) {
  if (tCatchDepth == 0 || tInHiddenReport) return false;
  const void* object = CurrentExceptionObject();
  for (int k = tCatchDepth - 1; k >= 0; --k) {
    if (tCatches[k].object != object) continue;
    begin = tCatches[k];
    tCatchDepth = k;
    return true;
  }
  return false;
}

bool HasMessage(const std::exception_ptr& object) {
  try {
    std::rethrow_exception(object);
  } catch (const std::exception& e) {
    return !TrimText(e.what()).empty();
  } catch (...) {
  }
  return false;
}

// site: the catch's call of __cxa_end_catch, or of __cxa_begin_catch when the end is a tail
// call.
void HiddenExceptionReport(uintptr_t site) {
  const void* object = CurrentExceptionObject();
  if (!object) return;
  if (object == tRethrown) {
    tRethrown = nullptr;  // the catch a rethrow leaves: the object lives on
    return;
  }
  if (RawTid() == gWorkerTid.load() || WasReported(object)) return;
  tInHiddenReport = true;
  try {
    const std::exception_ptr current = std::current_exception();
    if (HasMessage(current)) {
      NoteReported(object);
      TCurrentException info;
      const bool known = CurrentExceptionInfo(info);
      TIVXException report(etHidden, current, site, esHidden, CurrentThreadId());
      if (known && !info.preparedStack.empty()) report.SetPreparedStack(info.preparedStack, false);
      report.SetCanContinue(true);
      PauseFreezeWatch(true);
      const TReportOutcome outcome = ProcessReport(report);
      PauseFreezeWatch(false);
      if (outcome != roContinue) {
        WriteStderr("the crash settings end the process after this report\n");
        EndAfterReport(ExitStatusOf(outcome));
      }
    }
  } catch (...) {
  }
  tInHiddenReport = false;
}

bool WatchCatches() { return gRunning.load() && HiddenHandlerRegistered() && !tInHiddenReport; }

}  // namespace

bool IsCriticalThreadName(const std::string& name) {
  static const char* const prefixes[] = {
      "ZR_Log",  "ZR_Timer", "ZR_GUI",     "ZR_Callback",   "ZR_Service",  "ZR_Pipe",
      "ZR_Ring", "ZR_Trny",  "ZR_Tourney", "ZR_PlayerData", "ZR_Accounts", "main thread"};
  for (const char* p : prefixes)
    if (name.rfind(p, 0) == 0) return true;
  return false;
}

void SetCrashHandOverTimeoutMs(int ms) { gHandOverTimeoutMs = ms; }

bool WaitWhileReportMoves(int doneFd) {
  // Real time (clock_gettime is async-signal-safe): a loaded machine stretches each poll.
  auto nowMs = [] {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
  };
  pollfd p{doneFd, POLLIN, 0};
  const int64_t limit = gHandOverTimeoutMs.load();
  const int64_t start = nowMs();
  int64_t moved = start;
  uint32_t seen = ReportProgress();
  for (;;) {
    const int64_t now = nowMs();
    if (now - moved >= limit || now - start >= limit * kHandOverStretch) return false;
    if (poll(doneFd >= 0 ? &p : nullptr, doneFd >= 0 ? 1 : 0, 100) > 0) return true;
    const uint32_t progress = ReportProgress();
    if (progress != seen) {
      seen = progress;
      moved = nowMs();
    }
  }
}

std::string SignalExceptionText(int sig, int code, uintptr_t faultAddr, uintptr_t pc, bool write,
                                bool nearStack) {
  auto hex = [](uintptr_t v) { return "$" + IntToHexText(v); };
  switch (sig) {
    case SIGSEGV:
    case SIGBUS: {
      // Sent by kill or tgkill: there is no faulting access to name.
      if (code <= 0) return "External exception " + IntToHexText(static_cast<uint64_t>(sig));
      if (sig == SIGSEGV && nearStack) return "Stack overflow";
      const std::string module = ModuleOf(pc);
      if (module.empty()) return "Access Violation";
      return "Access violation at address " + hex(pc) + " in module '" + module + "'. " +
             (write ? "Write" : "Read") + " of address " + hex(faultAddr);
    }
    case SIGFPE:
      switch (code) {
        case FPE_INTDIV:
          return "Division by zero";
        case FPE_INTOVF:
          return "Integer overflow";
        case FPE_FLTDIV:
          return "Floating point division by zero";
        case FPE_FLTOVF:
          return "Floating point overflow";
        case FPE_FLTUND:
          return "Floating point underflow";
        default:
          return "Invalid floating point operation";
      }
    case SIGILL:
      if (code == ILL_PRVOPC || code == ILL_PRVREG) return "Privileged instruction";
      return "External exception " + IntToHexText(static_cast<uint64_t>(sig));
    default:
      return "External exception " + IntToHexText(static_cast<uint64_t>(sig));
  }
}

bool CrashCaptureRunning() { return gRunning.load(); }

void NoteCrashReportPath() {
  const std::string path = BugReportFilePath(TIVXSettings().BugReportFile());
  std::lock_guard<THoldSafeMutex> g(gEmergencyPathLock);
  const int current = gEmergencyPathSlot.load();
  const int next = current == 0 ? 1 : 0;
  if (current >= 0 && path == gEmergencyPaths[current]) return;
  if (path.size() >= sizeof gEmergencyPaths[next]) return;  // keeps the path it had
  std::memcpy(gEmergencyPaths[next], path.c_str(), path.size() + 1);
  gEmergencyPathSlot = next;
}

void RefreshCrashCaptureSettings() {
  NoteCrashReportPath();  // "BugRepFile" may have changed
  if (!gRunning.load() || !TIVXSettings().CheckForFreeze() || FreezeWatchState().running) return;
  // A frozen main loop is reported from the watcher's thread; with the system's values the
  // program goes on, and a close or restart that the settings choose ends it as a fault's.
  StartFreezeWatch(TIVXSettings().FreezeTimeout(), [] {
    const ThreadId main = BoundMainThread();
    TIVXException report(etFrozen, nullptr, 0, esAntiFreezeCheck,
                         main ? main : static_cast<ThreadId>(getpid()));
    const TReportOutcome outcome = ProcessReport(report);
    if (outcome == roContinue) return;
    WriteStderr("the crash settings end the process after this report\n");
    EndAfterReport(ExitStatusOf(outcome));
  });
}

bool StartCrashCapture(TReserveAt reserve) {
  std::lock_guard<THoldSafeMutex> g(gStartLock);
  if (gRunning.load()) return true;
  NameCurrentThread("main thread");
  if (!TIVXSettings().Enabled()) return false;
  RecordProgramStart();
  NoteCrashReportPath();
  if (reserve == TReserveAt::Start) ReserveEmergencyMemory();
  {
    const std::string exe = FileNameOnly(ProgramPath());
    std::memcpy(gEmergencyExe, exe.c_str(), std::min(exe.size() + 1, sizeof gEmergencyExe - 1));
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    gUtcOffsetSeconds = local.tm_gmtoff;
  }
  if (pipe2(gWakePipe, O_CLOEXEC) != 0) return false;
  if (pipe2(gDonePipe, O_CLOEXEC) != 0) {
    close(gWakePipe[0]);
    close(gWakePipe[1]);
    return false;
  }
  // Warm the unwinder so a signal handler allocates nothing.
  uintptr_t warm[4];
  CaptureReturnAddresses(warm, 4, 0);
  // The calling thread needs an alternate stack too; the thread wrapper gives one to the rest.
  static char* mainAltStack = new char[256 * 1024];
  stack_t st{};
  st.ss_sp = mainAltStack;
  st.ss_size = 256 * 1024;
  stack_t old{};
  if (sigaltstack(nullptr, &old) == 0 && (old.ss_flags & SS_DISABLE)) sigaltstack(&st, nullptr);
  gFaultActive = false;
  gFillingTid = 0;
  gWorkerTid = 0;
  // The worker takes none of the process's asynchronous signals (a stop signal meant for the
  // service loop would otherwise end the process through it); it inherits this mask.
  sigset_t all, previous;
  sigfillset(&all);
  for (int sig : kSignals) sigdelset(&all, sig);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  gWorker = new std::thread(WorkerBody);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  while (gWorkerTid.load() == 0) std::this_thread::yield();
  struct sigaction sa {};
  sa.sa_sigaction = FaultHandler;
  // SA_NODEFER: a fault inside the handler itself enters it again instead of ending the
  // process unreported.
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
  sigemptyset(&sa.sa_mask);
  for (size_t k = 0; k < sizeof kSignals / sizeof kSignals[0]; ++k)
    sigaction(kSignals[k], &sa, &gOldActions[k]);
  gOldTerminate = std::set_terminate(TerminateHandler);
  SetThreadExceptionSink(ThreadExceptionReport);
  StartReportDelivery();
  gRunning = true;
  RefreshCrashCaptureSettings();
  return true;
}

void ReserveEmergencyMemoryInBackground() {
  std::lock_guard<THoldSafeMutex> g(gStartLock);
  if (!gRunning.load()) return;
  char c = 'R';
  ssize_t r = write(gWakePipe[1], &c, 1);
  (void)r;
}

void StopCrashCapture() {
  std::lock_guard<THoldSafeMutex> g(gStartLock);
  if (!gRunning.exchange(false)) return;
  StopFreezeWatch();
  StopReportDelivery();
  HoldOtherThreads(false, 0);
  ClearHandlerLists();
  SetThreadExceptionSink(nullptr);
  std::set_terminate(gOldTerminate);
  for (size_t k = 0; k < sizeof kSignals / sizeof kSignals[0]; ++k)
    sigaction(kSignals[k], &gOldActions[k], nullptr);
  char c = 'S';
  ssize_t r = write(gWakePipe[1], &c, 1);
  (void)r;
  if (gWorker && gWorker->joinable()) gWorker->join();
  ReleaseEmergencyMemory();
  // A clean stop: the next start counts exceptions afresh.
  if (gRingPath[0]) unlink(gRingPath);
  delete gWorker;
  gWorker = nullptr;
  for (int* p : {gWakePipe, gDonePipe}) {
    close(p[0]);
    close(p[1]);
    p[0] = p[1] = -1;
  }
  NameCurrentThread("");
}

}  // namespace zr

extern "C" void __cxa_rethrow() {
  static std::atomic<void*> next{nullptr};
  const auto real = reinterpret_cast<void (*)()>(zr::NextDefinition(next, "__cxa_rethrow"));
  if (zr::WatchCatches()) zr::tRethrown = zr::CurrentExceptionObject();
  if (!real) std::abort();
  real();
  __builtin_unreachable();
}

extern "C" void* __cxa_begin_catch(void* unwindHeader) noexcept {
  static std::atomic<void*> next{nullptr};
  const auto real =
      reinterpret_cast<void* (*)(void*)>(zr::NextDefinition(next, "__cxa_begin_catch"));
  if (!real) std::abort();
  void* caught = real(unwindHeader);
  if (zr::WatchCatches())
    zr::NoteCatchBegin(reinterpret_cast<uintptr_t>(__builtin_return_address(0)));
  return caught;
}

extern "C" void __cxa_end_catch() {
  static std::atomic<void*> next{nullptr};
  const auto real = reinterpret_cast<void (*)()>(zr::NextDefinition(next, "__cxa_end_catch"));
  zr::TCatchBegin begin{};
  const bool begun = zr::TakeCatchBegin(begin);
  if (zr::WatchCatches()) {
    // This call's frame at or above the catching one: the catch ended in a tail call.
    const auto frame = reinterpret_cast<uintptr_t>(__builtin_dwarf_cfa());
    const uintptr_t from = begun && frame >= begin.frame
                               ? begin.site
                               : reinterpret_cast<uintptr_t>(__builtin_return_address(0));
    const uintptr_t site = zr::CallSiteOf(from);
    zr::HiddenExceptionReport(site ? site : from);
  }
  if (!real) std::abort();
  real();
}

extern "C" void __cxa_free_exception(void* thrown) noexcept {
  static std::atomic<void*> next{nullptr};
  const auto real =
      reinterpret_cast<void (*)(void*)>(zr::NextDefinition(next, "__cxa_free_exception"));
  zr::ForgetReported(thrown);
  if (!real) std::abort();
  real(thrown);
}
