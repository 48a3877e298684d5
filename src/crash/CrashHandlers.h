#pragma once
// The parts of a report's handling that the rest of the program may join or that surround
// the report: the handler lists (exception handlers per phase, action handlers, hidden-
// exception handlers), the hold of other threads while a report is built, and the freeze
// watch of the main thread's event loop. The server registers one action handler (the
// error log's note of a crash loop's stop), holds no thread and runs no freeze watch with its
// settings; the rest is there for an operator who turns it on.
//
// Linux forms: the "main thread" is whatever event loop binds itself with
// SetMainThreadPoster (the service thread); handlers that ask to run synchronized with it
// and the freeze probes are posted onto that loop. Held threads are parked inside the
// stack-probe signal's handler, the one point every thread of the process answers, and
// still answer stack probes while parked.
#include <atomic>
#include <cstdint>
#include <functional>

#include "crash/BugReport.h"

namespace zr {

enum TSyncType { stDontSync, stTrySyncCallOnSuccess, stTrySyncCallAlways };
enum TExceptAction {
  eaSendBugReport,
  eaSaveBugReport,
  eaPrintBugReport,
  eaSendBugReport2,
  eaSaveBugReport2,
  eaPrintBugReport2,
  eaSendBugReport3,
  eaSaveBugReport3,
  eaPrintBugReport3,
  eaShowBugReport,
  eaHelp,
  eaContinueApplication,
  eaRestartApplication,
  eaCloseApplication
};
enum THandlerKind { hkException = 0, hkAction = 1, hkHidden = 2 };

using TExceptHandler = std::function<void(TIVXException& report, bool& handled)>;
using TActionHandler =
    std::function<void(TExceptAction action, TIVXException& report, bool& handled)>;

// Registration answers an id for UnregisterHandler. The "object" lists are called before the
// plain lists (the two kinds of routines callers may register).
int RegisterExceptionHandler(TExceptHandler handler, TSyncType sync, TExceptPhase phase,
                             bool objectList = false);
int RegisterActionHandler(TActionHandler handler, TSyncType sync, bool objectList = false);
int RegisterHiddenExceptionHandler(TExceptHandler handler, TSyncType sync, bool objectList = false);
void UnregisterHandler(int id);
// Whether a hidden-exception handler is registered (caught exceptions are reported only then).
bool HiddenHandlerRegistered();
void ClearHandlerLists();  // shut-down

struct TFireHandlersParams {
  THandlerKind kind = hkException;
  TExceptAction action = eaContinueApplication;
  TIVXException* report = nullptr;
  bool handled = false;
  bool syncPass = false;    // this pass runs the handlers that asked for the main thread
  bool syncFailed = false;  // the main thread could not be reached: only "always" ones run
};
// One pass over the lists of the kind (on snapshots); true when a handler was called.
bool InvokeHandlerLists(TFireHandlersParams& pass);
bool SyncHandlerRegistered(THandlerKind kind, TIVXException& report);
// True when an exception handler is registered for epCompleteReport.
bool CompleteHandlerRegistered();
// The one entry for running handlers: a pass on the calling thread, then one for the
// synchronized handlers on the main thread's loop (or here, when it cannot be reached).
void RunExceptionHandlers(THandlerKind kind, TExceptAction action, bool& handled,
                          TIVXException& report);

// Binds the main thread's event loop: post runs the function on that loop and answers false
// when it cannot take it. An empty poster unbinds it.
using TMainThreadPoster = std::function<bool(std::function<void()>)>;
void SetMainThreadPoster(TMainThreadPoster poster, ThreadId mainThread);
ThreadId BoundMainThread();
// True on the main thread while it runs a synchronized handler pass (a hand-over from there
// returns at once instead of waiting for the worker that waits for it).
bool MainThreadInsideHandlers();

// Thread hold. A hold parks every thread the thread wrapper started (not the caller, not
// the main thread, not notToHold) until the release; the main thread has a hold of its own.
void HoldOtherThreads(bool hold, ThreadId notToHold);
// For wait points of the program: parks the calling thread while it is held.
void WaitIfHeld();
bool ReleaseMainThread();  // true when the main thread was held and is now let go
void HoldMainThread();
// A thread counts when the wrapper recorded its creator (it runs the program's code).
bool IsInstrumentedThread(ThreadId id);
// Threads parked right now (for tests and the console).
int HeldThreadCount();

// Freeze watch: probes the main thread's loop every timeout / 10 ms; ten unanswered probes
// in a row call onFrozen (crash capture hands over a frozen report), after which the
// interval grows by half while the freeze lasts; one answered probe resets both.
bool StartFreezeWatch(int timeoutMs, std::function<void()> onFrozen);
void StopFreezeWatch();
// Nested: each pause needs its resume. The counter of unanswered probes restarts at 0.
void PauseFreezeWatch(bool pause);
struct TFreezeWatchState {
  bool running = false;
  bool paused = false;
  int unanswered = 0;
  int intervalMs = 0;
  int reports = 0;
};
TFreezeWatchState FreezeWatchState();

}  // namespace zr
