// Sampling the stacks of other threads. Nothing in the signal handler allocates, locks or
// logs: it checks that the pending request is its thread's, takes the buffer of static
// storage for that request, runs the unwinder (warmed at load, so it allocates nothing) into
// it and publishes the count. The buffer has one writer at a time: a thread that answers
// after its request was given up still owns the buffer until it is done, and the next
// request waits for that (or gives up) instead of reading a mix of two stacks.
#include <dlfcn.h>
#include <linux/futex.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <unwind.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <mutex>

#include "crash/BugReport.h"
#include "crash/CrashServices.h"
#include "crash/HoldSafeMutex.h"
#include "crash/StackTrace.h"

namespace zr {

namespace {

constexpr size_t kMaxFrames = 128;
constexpr size_t kStackWords = 8192;  // 64 KiB of stack

struct TSampleSlot {
  std::atomic<uint64_t> request{0};  // serial of the pending request, 0 when none
  std::atomic<long> target{0};       // kernel thread id asked for
  std::atomic<uint64_t> writer{0};   // serial whose answer is being written, 0 when none
  std::atomic<uint64_t> done{0};     // serial of the request answered last
  std::atomic<size_t> count{0};
  uintptr_t frames[kMaxFrames];
  // For the fallback scan when the unwinder stops early: the interrupted thread's stack
  // pointer, frame pointer and the words from its stack pointer up (to stackHigh, which the
  // asker gives when it knows the thread's stack).
  std::atomic<uintptr_t> stackHigh{0};
  uintptr_t sp = 0, fp = 0;
  size_t wordCount = 0;
  uintptr_t words[kStackWords];
};
TSampleSlot gSlot;
THoldSafeMutex gSampleMutex;
uint64_t gSerial = 0;

struct TSignalWalk {
  uintptr_t* buffer;
  size_t count;
  bool interrupted;  // the interrupted frame has been reached
};

// Frames of the handler and the signal trampoline are passed over up to the interrupted
// instruction (reported "before the instruction"). Where a sanitizer delivers the signal
// later from its own code there is no such frame; then everything after the handler counts.
_Unwind_Reason_Code CollectSignalFrame(_Unwind_Context* context, void* arg) {
  auto* w = static_cast<TSignalWalk*>(arg);
  int beforeInsn = 0;
  uintptr_t ip = _Unwind_GetIPInfo(context, &beforeInsn);
  if (ip == 0) return _URC_END_OF_STACK;
  if (beforeInsn && !w->interrupted) {
    w->interrupted = true;
    w->count = 0;
  }
  if (w->count >= kMaxFrames) return _URC_END_OF_STACK;
  w->buffer[w->count++] = ip;
  return _URC_NO_REASON;
}

// Threads on hold: parked inside this signal's handler until released. The futex word
// changes on every release and every probe request, so a parked thread wakes for both.
constexpr size_t kMaxHeld = 1024;
std::atomic<long> gHeld[kMaxHeld];
std::atomic<size_t> gHeldCount{0};
std::atomic<long> gHeldMain{0};
std::atomic<uint32_t> gHoldSeq{0};
std::atomic<int> gParked{0};
// The hold-safe locks this thread has or waits for, and a hold that came meanwhile.
thread_local std::atomic<int> tHoldDeferred{0};
thread_local std::atomic<bool> tHoldPending{false};
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));

bool HeldNow(long tid) {
  if (gHeldMain.load(std::memory_order_acquire) == tid) return true;
  const size_t n = gHeldCount.load(std::memory_order_acquire);
  for (size_t i = 0; i < n && i < kMaxHeld; ++i)
    if (gHeld[i].load(std::memory_order_relaxed) == tid) return true;
  return false;
}

void BumpHoldSeq() {
  gHoldSeq.fetch_add(1, std::memory_order_acq_rel);
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&gHoldSeq), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr,
          nullptr, 0);
}

// Raw stack words, the sanitizer's redzones included: read one word at a time, since a
// memcpy would be checked against them.
__attribute__((no_sanitize_address)) void CopyStackWords(uintptr_t* to, uintptr_t from, size_t n) {
  const volatile uintptr_t* words = reinterpret_cast<const volatile uintptr_t*>(from);
  for (size_t i = 0; i < n; ++i) to[i] = words[i];
}

void AnswerProbe(long tid, const void* ucontext) {
  const uint64_t request = gSlot.request.load(std::memory_order_acquire);
  if (request == 0 || gSlot.done.load(std::memory_order_acquire) == request ||
      gSlot.target.load(std::memory_order_acquire) != tid)
    return;
  uint64_t none = 0;
  if (!gSlot.writer.compare_exchange_strong(none, request, std::memory_order_acq_rel)) return;
  // The request may have been given up (and a new one made) since it was read.
  if (gSlot.request.load(std::memory_order_acquire) == request) {
    TSignalWalk walk{gSlot.frames, 0, false};
    _Unwind_Backtrace(CollectSignalFrame, &walk);
    size_t n = walk.count;
    if (!walk.interrupted && n > 1) {
      // Drop this handler's own frames: the first two (this function, its caller).
      for (size_t i = 2; i < n; ++i) gSlot.frames[i - 2] = gSlot.frames[i];
      n -= 2;
    }
    gSlot.count.store(n, std::memory_order_relaxed);
    gSlot.wordCount = 0;
    const uintptr_t high = gSlot.stackHigh.load(std::memory_order_acquire);
    if (ucontext) {
      const TCpuContext c = ContextFromSignal(ucontext);
      gSlot.sp = c.rsp;
      gSlot.fp = c.rbp;
      // The thread's own stack from its stack pointer up is mapped: a plain copy is safe.
      if (high > c.rsp && c.rsp % 8 == 0) {
        gSlot.wordCount = std::min<size_t>((high - c.rsp) / 8, kStackWords);
        CopyStackWords(gSlot.words, c.rsp, gSlot.wordCount);
      }
    }
    gSlot.done.store(request, std::memory_order_release);
  }
  gSlot.writer.store(0, std::memory_order_release);
}

void ParkWhileHeld(long tid, const void* ucontext) {
  if (!HeldNow(tid)) return;
  gParked.fetch_add(1);
  for (;;) {
    const uint32_t seq = gHoldSeq.load(std::memory_order_acquire);
    AnswerProbe(tid, ucontext);
    if (!HeldNow(tid)) break;
    timespec limit{0, 100 * 1000 * 1000};
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&gHoldSeq), FUTEX_WAIT_PRIVATE, seq, &limit,
            nullptr, 0);
  }
  gParked.fetch_sub(1);
}

void OnSampleSignal(int, siginfo_t*, void* ucontext) {
  const int savedErrno = errno;
  const long tid = syscall(SYS_gettid);
  AnswerProbe(tid, ucontext);
  if (tHoldDeferred.load(std::memory_order_relaxed) == 0)
    ParkWhileHeld(tid, ucontext);
  else if (HeldNow(tid))
    tHoldPending.store(true, std::memory_order_relaxed);
  errno = savedErrno;
}

void InstallHandler() {
  struct sigaction sa {};
  sa.sa_sigaction = OnSampleSignal;
  sa.sa_flags = SA_SIGINFO | SA_RESTART | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  sigaction(StackSampleSignal(), &sa, nullptr);
}

}  // namespace

int StackSampleSignal() { return SIGRTMIN + 4; }

bool SampleThreadStack(ThreadId id, std::vector<uintptr_t>& frames, int timeoutMs) {
  frames.clear();
  if (id == 0 || id == CurrentThreadId()) return false;
  static std::once_flag installed;
  std::call_once(installed, InstallHandler);
  std::lock_guard<THoldSafeMutex> g(gSampleMutex);
  // Real time: the waits must not run on a test's virtual clock.
  auto waitFor = [timeoutMs](auto&& ready) {
    for (int waited = 0; waited <= timeoutMs * 10; ++waited) {
      if (ready()) return true;
      timespec pause{0, 100000};
      nanosleep(&pause, nullptr);
    }
    return ready();
  };
  // A thread that answered an earlier request too late may still be writing.
  if (!waitFor([] { return gSlot.writer.load(std::memory_order_acquire) == 0; })) return false;
  const uint64_t serial = ++gSerial;
  gSlot.count.store(0);
  uintptr_t low = 0, high = 0;
  gSlot.stackHigh.store(ThreadStackBounds(id, low, high) ? high : 0, std::memory_order_release);
  gSlot.target.store(static_cast<long>(id), std::memory_order_release);
  gSlot.request.store(serial, std::memory_order_release);
  BumpHoldSeq();  // a parked target answers from where it waits
  bool answered = false;
  if (syscall(SYS_tgkill, getpid(), static_cast<pid_t>(id), StackSampleSignal()) == 0)
    answered = waitFor([serial] { return gSlot.done.load(std::memory_order_acquire) == serial; });
  gSlot.request.store(0, std::memory_order_release);
  // Answered: its writer is done with the buffer, and no other can take it for this serial.
  if (answered) {
    size_t n = gSlot.count.load();
    frames.assign(gSlot.frames, gSlot.frames + n);
    if (n > 0 && gSlot.wordCount > 0 &&
        UnwinderStoppedEarly(gSlot.frames + 1, n - 1, kMaxFrames - 1)) {
      TScanTop top;
      top.pc = gSlot.frames[0];
      top.isInstruction = true;
      top.sp = gSlot.sp;
      top.fp = gSlot.fp;
      const std::vector<uintptr_t> chain = ChooseCallChain(
          std::vector<uintptr_t>(gSlot.words, gSlot.words + gSlot.wordCount), gSlot.sp, top);
      if (!chain.empty()) {
        frames.resize(1);
        frames.insert(frames.end(), chain.begin(), chain.end());
      }
    }
  }
  return answered;
}

void SetHeldThreads(const std::vector<ThreadId>& ids) {
  static std::once_flag installed;
  std::call_once(installed, InstallHandler);
  gHeldCount.store(0, std::memory_order_release);
  size_t n = 0;
  for (ThreadId id : ids)
    if (n < kMaxHeld) gHeld[n++].store(static_cast<long>(id), std::memory_order_relaxed);
  gHeldCount.store(n, std::memory_order_release);
  BumpHoldSeq();
  for (size_t i = 0; i < n; ++i)
    syscall(SYS_tgkill, getpid(), static_cast<pid_t>(ids[i]), StackSampleSignal());
}

void SetHeldMainThread(ThreadId id) {
  static std::once_flag installed;
  std::call_once(installed, InstallHandler);
  gHeldMain.store(static_cast<long>(id), std::memory_order_release);
  BumpHoldSeq();
  if (id != 0 && id != CurrentThreadId())
    syscall(SYS_tgkill, getpid(), static_cast<pid_t>(id), StackSampleSignal());
}

void DeferThreadHold(bool enter) {
  if (enter) {
    tHoldDeferred.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  // A hold that comes after the count is back at 0 parks in the handler itself.
  if (tHoldDeferred.fetch_sub(1, std::memory_order_relaxed) == 1 &&
      tHoldPending.exchange(false, std::memory_order_relaxed))
    ParkCallingThreadIfHeld();
}

void* NextDefinition(std::atomic<void*>& slot, const char* name) {
  void* next = slot.load(std::memory_order_acquire);
  if (next) return next;
  THoldDeferred deferred;  // the loader's lock
  next = dlsym(RTLD_NEXT, name);
  slot.store(next, std::memory_order_release);
  return next;
}

void ParkCallingThreadIfHeld() { ParkWhileHeld(syscall(SYS_gettid), nullptr); }

int ParkedThreadCount() { return gParked.load(); }

bool ThreadIsHeld(ThreadId id) { return id != 0 && HeldNow(static_cast<long>(id)); }

}  // namespace zr
