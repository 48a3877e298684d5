#include "crash/CrashHandlers.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "crash/HoldSafeMutex.h"
#include "crash/StackTrace.h"
#include "crash/ThreadHelpers.h"

namespace zr {

namespace {

struct THandlerEntry {
  int id = 0;
  THandlerKind kind = hkException;
  bool objectList = false;
  TSyncType sync = stDontSync;
  TExceptPhase phase = epNotHandledYet;
  TExceptHandler except;
  TActionHandler action;
};

std::recursive_mutex gHandlerLock;  // the lists (and nothing that calls out)
std::vector<THandlerEntry> gHandlers;
int gNextHandlerId = 0;
// Hidden-exception handlers in the lists: read on every catch's end, so without the lock.
std::atomic<int> gHiddenHandlers{0};

void CountHidden() {
  gHiddenHandlers =
      static_cast<int>(std::count_if(gHandlers.begin(), gHandlers.end(),
                                     [](const THandlerEntry& e) { return e.kind == hkHidden; }));
}
thread_local bool tInsideMainPass = false;

int Add(THandlerEntry e) {
  std::lock_guard<std::recursive_mutex> g(gHandlerLock);
  e.id = ++gNextHandlerId;
  gHandlers.push_back(std::move(e));
  CountHidden();
  return gNextHandlerId;
}

std::vector<THandlerEntry> Snapshot(THandlerKind kind, bool objectList) {
  std::lock_guard<std::recursive_mutex> g(gHandlerLock);
  std::vector<THandlerEntry> out;
  for (const THandlerEntry& e : gHandlers)
    if (e.kind == kind && e.objectList == objectList) out.push_back(e);
  return out;
}

bool EarlyPhase(TExceptPhase p) {
  return p == epNotHandledYet || p == epQuickFiltering || p == epMainPhase;
}

// The main thread's loop.
THoldSafeMutex gPosterLock;
TMainThreadPoster gPoster;
std::atomic<ThreadId> gMainThread{0};

// Runs fn on the main loop and waits for it, at most limitMs (negative: without limit).
// False when the loop did not take or did not run it in time.
bool CallOnMainThread(const std::function<void()>& fn, int limitMs) {
  TMainThreadPoster poster;
  {
    std::lock_guard<THoldSafeMutex> g(gPosterLock);
    poster = gPoster;
  }
  if (!poster) return false;
  struct TState {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
  };
  auto state = std::make_shared<TState>();
  if (!poster([state, fn] {
        fn();
        std::lock_guard<std::mutex> g(state->m);
        state->done = true;
        state->cv.notify_all();
      }))
    return false;
  std::unique_lock<std::mutex> g(state->m);
  if (limitMs < 0) {
    state->cv.wait(g, [&] { return state->done; });
    return true;
  }
  return state->cv.wait_for(g, std::chrono::milliseconds(limitMs), [&] { return state->done; });
}

}  // namespace

int RegisterExceptionHandler(TExceptHandler handler, TSyncType sync, TExceptPhase phase,
                             bool objectList) {
  THandlerEntry e;
  e.kind = hkException;
  e.objectList = objectList;
  e.sync = sync;
  e.phase = phase;
  e.except = std::move(handler);
  return Add(std::move(e));
}

int RegisterActionHandler(TActionHandler handler, TSyncType sync, bool objectList) {
  THandlerEntry e;
  e.kind = hkAction;
  e.objectList = objectList;
  e.sync = sync;
  e.action = std::move(handler);
  return Add(std::move(e));
}

int RegisterHiddenExceptionHandler(TExceptHandler handler, TSyncType sync, bool objectList) {
  THandlerEntry e;
  e.kind = hkHidden;
  e.objectList = objectList;
  e.sync = sync;
  e.except = std::move(handler);
  return Add(std::move(e));
}

void UnregisterHandler(int id) {
  std::lock_guard<std::recursive_mutex> g(gHandlerLock);
  gHandlers.erase(std::remove_if(gHandlers.begin(), gHandlers.end(),
                                 [id](const THandlerEntry& e) { return e.id == id; }),
                  gHandlers.end());
  CountHidden();
}

void ClearHandlerLists() {
  std::lock_guard<std::recursive_mutex> g(gHandlerLock);
  gHandlers.clear();
  CountHidden();
}

bool HiddenHandlerRegistered() { return gHiddenHandlers.load(std::memory_order_relaxed) > 0; }

bool InvokeHandlerLists(TFireHandlersParams& pass) {
  if (!pass.report) return false;
  TIVXException& report = *pass.report;
  const bool onMain = CurrentThreadId() == gMainThread.load();
  const bool wasInside = tInsideMainPass;
  if (onMain) tInsideMainPass = true;
  bool called = false;
  auto runs = [&](const THandlerEntry& e) {
    if ((e.sync != stDontSync) != pass.syncPass) return false;
    if (pass.syncFailed && e.sync != stTrySyncCallAlways) return false;
    return true;
  };
  auto call = [&](const THandlerEntry& e) {
    called = true;
    try {
      if (e.kind == hkAction)
        e.action(pass.action, report, pass.handled);
      else
        e.except(report, pass.handled);
    } catch (...) {
      // A failing handler does not stop the pass.
    }
  };
  const TExceptPhase phase = report.GetPhase();
  for (bool objectList : {true, false}) {
    if (!objectList && pass.handled && pass.kind != hkHidden)
      break;  // plain list only when not handled
    for (const THandlerEntry& e : Snapshot(pass.kind, objectList)) {
      if (!runs(e)) continue;
      if (pass.kind == hkException && e.phase != phase) continue;
      call(e);
      if (pass.handled &&
          (pass.kind == hkAction || (pass.kind == hkException && EarlyPhase(phase))))
        break;
    }
  }
  if (pass.kind != hkAction && !EarlyPhase(phase)) pass.handled = false;
  tInsideMainPass = wasInside;
  return called;
}

bool SyncHandlerRegistered(THandlerKind kind, TIVXException& report) {
  std::lock_guard<std::recursive_mutex> g(gHandlerLock);
  for (const THandlerEntry& e : gHandlers) {
    if (e.kind != kind || e.sync == stDontSync) continue;
    if (kind == hkException && e.phase != report.GetPhase()) continue;
    return true;
  }
  return false;
}

bool CompleteHandlerRegistered() {
  std::lock_guard<std::recursive_mutex> g(gHandlerLock);
  for (const THandlerEntry& e : gHandlers)
    if (e.kind == hkException && e.phase == epCompleteReport) return true;
  return false;
}

namespace {

// One event's passes: the handlers on the calling thread, then those that asked for the main
// thread on its loop (or here, only the "always" ones, when it cannot be reached).
void RunHandlerPasses(THandlerKind kind, TExceptAction action, bool& handled,
                      TIVXException& report) {
  TFireHandlersParams pass;
  pass.kind = kind;
  pass.action = action;
  pass.report = &report;
  pass.handled = handled;
  bool called = false;
  if (report.GetCallHandlers()) called = InvokeHandlerLists(pass);
  if ((!pass.handled || !called) && report.GetCallHandlers() &&
      (SyncHandlerRegistered(hkException, report) || SyncHandlerRegistered(hkAction, report) ||
       SyncHandlerRegistered(hkHidden, report))) {
    pass.syncPass = true;
    bool ok = false;
    if (report.GetExceptType() != etFrozen) {
      const bool released = report.SuspendThreads() && ReleaseMainThread();
      // A main loop that does not answer a probe within 1.5 s is taken as frozen.
      if (CallOnMainThread([] {}, 1500)) {
        ok = CallOnMainThread([&pass] { InvokeHandlerLists(pass); }, -1);
      }
      if (released) HoldMainThread();
    }
    if (!ok) {
      pass.syncFailed = true;
      InvokeHandlerLists(pass);
    }
  }
  handled = pass.handled;
}

}  // namespace

void RunExceptionHandlers(THandlerKind kind, TExceptAction action, bool& handled,
                          TIVXException& report) {
  try {
    if (kind == hkAction && (action == eaRestartApplication || action == eaCloseApplication) &&
        (report.CriticalBugReportCallbackExists() ||
         (CompleteHandlerRegistered() && report.GetCallHandlers())))
      report.GetBugReport(true);  // before the program ends
    RunHandlerPasses(kind, action, handled, report);
    // The assistants that follow an unhandled send, save or print need a window: this
    // server has none, so the follow-up action's passes run straight after.
    if (kind == hkAction && !handled &&
        (action == eaSendBugReport || action == eaSaveBugReport || action == eaPrintBugReport))
      RunHandlerPasses(hkAction, static_cast<TExceptAction>(action + 3), handled, report);
  } catch (...) {
  }
}

void TIVXException::FireHandlers(TExceptPhase phase, bool& handled) {
  SetPhase(phase);
  RunExceptionHandlers(hkException, eaContinueApplication, handled, *this);
}

void SetMainThreadPoster(TMainThreadPoster poster, ThreadId mainThread) {
  std::lock_guard<THoldSafeMutex> g(gPosterLock);
  gPoster = std::move(poster);
  gMainThread = gPoster ? mainThread : 0;
}

ThreadId BoundMainThread() { return gMainThread.load(); }

bool MainThreadInsideHandlers() { return tInsideMainPass; }

// ---- thread hold

namespace {
THoldSafeMutex gHoldLock;
bool gHoldEverUsed = false;
std::atomic<bool> gMainHeld{false};
}  // namespace

bool IsInstrumentedThread(ThreadId id) {
  uintptr_t creator = 0;
  ThreadNameText(id, true, &creator);
  return creator != 0;
}

void HoldOtherThreads(bool hold, ThreadId notToHold) {
  std::lock_guard<THoldSafeMutex> g(gHoldLock);
  gHoldEverUsed = true;
  if (!hold) {
    SetHeldThreads({});
    SetHeldMainThread(0);
    gMainHeld = false;
    return;
  }
  const ThreadId self = CurrentThreadId(), main = gMainThread.load();
  std::vector<ThreadId> ids;
  for (ThreadId id : ThreadIdList())
    if (id != self && id != main && id != notToHold && IsInstrumentedThread(id)) ids.push_back(id);
  SetHeldThreads(ids);
  if (main && main != self && main != notToHold) {
    SetHeldMainThread(main);
    gMainHeld = true;
  }
}

void WaitIfHeld() {
  {
    std::lock_guard<THoldSafeMutex> g(gHoldLock);
    if (!gHoldEverUsed) return;
  }
  ParkCallingThreadIfHeld();
}

bool ReleaseMainThread() {
  if (!gMainHeld.exchange(false)) return false;
  SetHeldMainThread(0);
  return true;
}

void HoldMainThread() {
  const ThreadId main = gMainThread.load();
  if (!main || main == CurrentThreadId()) return;
  gMainHeld = true;
  SetHeldMainThread(main);
}

int HeldThreadCount() { return ParkedThreadCount(); }

// ---- freeze watch

namespace {

struct TFreezeWatch {
  std::mutex lock;
  std::condition_variable wake;
  bool stop = false;
  int pauses = -1;  // -1: not paused
  int unanswered = 0;
  int intervalMs = 0;
  int timeoutMs = 0;
  int reports = 0;
  std::function<void()> onFrozen;
  std::thread thread;
  std::atomic<ThreadId> tid{0};
  std::atomic<bool> running{false};
};
TFreezeWatch gWatch;
std::mutex gWatchStartLock;

void FreezeWatchLoop() {
  gWatch.tid = CurrentThreadId();
  RegisterThreadName(CurrentThreadId(), "vexExcept - AntiFreezeThread");
  std::unique_lock<std::mutex> g(gWatch.lock);
  while (!gWatch.stop) {
    gWatch.wake.wait(g, [] { return gWatch.stop || gWatch.pauses < 0; });
    if (gWatch.stop) break;
    auto answered = std::make_shared<std::atomic<bool>>(false);
    g.unlock();
    TMainThreadPoster poster;
    {
      std::lock_guard<THoldSafeMutex> pg(gPosterLock);
      poster = gPoster;
    }
    // No loop bound (yet): nothing to probe, and nothing counts as a freeze.
    const bool probed = poster && poster([answered] { answered->store(true); });
    g.lock();
    if (!probed) {
      gWatch.unanswered = 0;
      gWatch.wake.wait_for(g, std::chrono::milliseconds(gWatch.intervalMs),
                           [] { return gWatch.stop; });
      continue;
    }
    gWatch.wake.wait_for(g, std::chrono::milliseconds(gWatch.intervalMs),
                         [] { return gWatch.stop; });
    if (gWatch.stop) break;
    if (gWatch.pauses >= 0) continue;  // paused meanwhile: this probe does not count
    if (answered->load()) {
      gWatch.unanswered = 0;
      gWatch.intervalMs = std::max(1, gWatch.timeoutMs / 10);
      continue;
    }
    if (++gWatch.unanswered < 10) continue;
    gWatch.unanswered = 0;
    gWatch.intervalMs += gWatch.intervalMs / 2;
    ++gWatch.reports;
    auto report = gWatch.onFrozen;
    g.unlock();
    if (report) {
      try {
        report();
      } catch (...) {
      }
    }
    g.lock();
  }
  RegisterThreadName(CurrentThreadId(), "");
}

}  // namespace

bool StartFreezeWatch(int timeoutMs, std::function<void()> onFrozen) {
  std::lock_guard<std::mutex> s(gWatchStartLock);
  if (gWatch.running || timeoutMs <= 0) return false;
  {
    std::lock_guard<std::mutex> g(gWatch.lock);
    gWatch.stop = false;
    gWatch.pauses = -1;
    gWatch.unanswered = 0;
    gWatch.reports = 0;
    gWatch.timeoutMs = timeoutMs;
    gWatch.intervalMs = std::max(1, timeoutMs / 10);
    gWatch.onFrozen = std::move(onFrozen);
  }
  gWatch.thread = std::thread(FreezeWatchLoop);
  gWatch.running = true;
  return true;
}

void StopFreezeWatch() {
  std::lock_guard<std::mutex> s(gWatchStartLock);
  if (!gWatch.running) return;
  {
    std::lock_guard<std::mutex> g(gWatch.lock);
    gWatch.stop = true;
    gWatch.pauses = -1;
  }
  gWatch.wake.notify_all();
  if (gWatch.thread.joinable()) gWatch.thread.join();
  gWatch.running = false;
  gWatch.tid = 0;
}

void PauseFreezeWatch(bool pause) {
  if (!gWatch.running || CurrentThreadId() == gWatch.tid.load()) return;
  {
    std::lock_guard<std::mutex> g(gWatch.lock);
    gWatch.unanswered = 0;
    gWatch.pauses += pause ? 1 : -1;
    if (gWatch.pauses < -1) gWatch.pauses = -1;
  }
  gWatch.wake.notify_all();
}

TFreezeWatchState FreezeWatchState() {
  std::lock_guard<std::mutex> g(gWatch.lock);
  TFreezeWatchState s;
  s.running = gWatch.running;
  s.paused = gWatch.pauses >= 0;
  s.unanswered = gWatch.unanswered;
  s.intervalMs = gWatch.intervalMs;
  s.reports = gWatch.reports;
  return s;
}

}  // namespace zr
