#pragma once
// Interception of everything that would end a thread or the process: hardware faults and
// abort (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) on alternate signal stacks,
// std::terminate, and exceptions escaping a thread's body through the thread wrapper. A
// fault is handed over to the worker thread "vexExcept - HandleExceptionThread", which
// writes the report of every thread into the report file; the faulting thread waits a
// bounded time for it and ends the process with the status the report chose (1, or 3 for a
// crash loop). An exception that escapes a worker thread is reported and only that thread
// ends, unless the room cannot run without the thread (or it holds money): then the process
// ends too, so the service manager restarts it and crash recovery refunds.
#include <cstdint>
#include <functional>
#include <string>

namespace zr {

// When the emergency reserve (the memory a report after an out-of-memory failure is made
// with) is first filled: before StartCrashCapture returns, or by the worker thread once the
// program asks, so that a start does not pay for it.
enum class TReserveAt { Start, Later };

// First thing in the program, after the operator's crash settings are applied; false when
// capture is not enabled in the settings (nothing is installed then). Names the calling
// thread "main thread" either way.
bool StartCrashCapture(TReserveAt reserve = TReserveAt::Start);
// With TReserveAt::Later, once the program runs: the worker fills the reserve and this
// returns at once.
void ReserveEmergencyMemoryInBackground();
// Last thing in the program: restores the previous handlers and ends the worker.
void StopCrashCapture();
bool CrashCaptureRunning();
// Notes the report file's path for the minimal report of a fault on the worker; called
// whenever the report folder or "BugRepFile" changes (and by start and refresh).
void NoteCrashReportPath();
// After the operator's values are applied: starts the freeze watch when "CheckFreeze" is
// now on.
void RefreshCrashCaptureSettings();

// Threads whose loss ends the process (log, timer, GUI, callback, service, control socket,
// account writer, and the ring and tournament tables' threads).
bool IsCriticalThreadName(const std::string& threadName);

// The automatic actions after a report. AutoActionDue applies the rule of AutoClose and
// AutoRestart: 0 never, 1 always, n > 1 when the last ten reports all fell within n seconds.
bool AutoActionDue(int setting);
// The ten most recent report times (seconds since 1601-01-01 UTC), newest first.
void PushExceptionTime(int64_t secondsSince1601);
void ClearExceptionTimes();

// What the handling decided for the process. roStopForGood: the close that AutoClose above 1
// chose (a crash loop).
enum TReportOutcome { roContinue, roClose, roRestart, roStopForGood };
// Exit statuses of a process that crash capture ends after a report. The service manager
// restarts after 1 (the process itself cannot start its successor) and not after 3.
constexpr int kExitAfterReport = 1;
constexpr int kExitStoppedForGood = 3;
int ExitStatusOf(TReportOutcome outcome);
// For a report whose close stops the program for good: AutoClose (the window in seconds);
// else 0. StopForGoodText says why, for the terminal and the error log.
int StopForGoodSeconds(class TIVXException& report);
std::string StopForGoodText(int seconds);

// The exception-time ring handed from a process to its successor, which the service
// manager starts (no process id can name a shared mapping): the file ExceptionTimes.dat in
// the data folder, ten times newest first, written owner-only and atomically at every exit
// after a report (status 1), removed at a clean stop and after a stop for good (the next
// start then counts afresh). Reads the file into the ring, removes it and from now on
// writes there; answers the text for the error log when the file could not be read
// (ignored then), else empty.
std::string TakeOverExceptionTimes(const std::string& dataFolder);

// Runs a report through its phases, the handlers and the automatic actions (save, send);
// on the worker thread for faults and on the failing thread for escaped exceptions.
TReportOutcome ProcessReport(class TIVXException& report);

// Delivery of a report (mail, upload): bound by the delivery layer. It must return within
// its own bounded time and never raise.
using TReportDeliverer = std::function<void(class TIVXException& report, const std::string& text)>;
void SetReportDeliverer(TReportDeliverer deliverer);

// How long a faulting thread waits for the worker's report to move on (milliseconds).
void SetCrashHandOverTimeoutMs(int ms);
// Waits while a report is being made (async-signal-safe): true once doneFd (when not -1)
// turns readable; false when the report has not moved on (NoteReportProgress) for the
// hand-over time, or after six hand-over times in all. A report of many threads on a loaded
// machine may take longer than the hand-over time all told, and giving up on it mid-way
// would leave no report at all.
bool WaitWhileReportMoves(int doneFd);

// The message of a signal as the report shows it ("Division by zero", "Access violation at
// address $... in module '...'. Read of address $...", "Stack overflow", ...).
std::string SignalExceptionText(int signal, int code, uintptr_t faultAddr, uintptr_t pc, bool write,
                                bool nearStack);

}  // namespace zr
