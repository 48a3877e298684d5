#pragma once
// Interception of everything that would end a thread or the process: hardware faults and
// abort (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) on alternate signal stacks,
// std::terminate, and exceptions escaping a thread's body through the thread wrapper. A
// fault is handed over to the worker thread "vexExcept - HandleExceptionThread", which
// writes the report of every thread into the report file; the faulting thread waits a
// bounded time for it and ends the process with _exit(1). An exception that escapes a
// worker thread is reported and only that thread ends, unless the room cannot run without
// the thread (or it holds money): then the process ends with status 1 too, so the service
// manager restarts it and crash recovery refunds.
#include <string>

namespace zr {

// First thing in the program; false when capture is not enabled in the settings.
bool StartCrashCapture();
// Last thing in the program: restores the previous handlers and ends the worker.
void StopCrashCapture();
bool CrashCaptureRunning();

// Threads whose loss ends the process (log, timer, GUI, callback, service, control socket,
// account writer, and the ring and tournament tables' threads).
bool IsCriticalThreadName(const std::string& threadName);

// How long a faulting thread waits for the worker's report (milliseconds).
void SetCrashHandOverTimeoutMs(int ms);

// The message of a signal as the report shows it ("Division by zero", "Access violation at
// address $... in module '...'. Read of address $...", "Stack overflow", ...).
std::string SignalExceptionText(int signal, int code, uintptr_t faultAddr, uintptr_t pc,
                                bool write, bool nearStack);

}  // namespace zr
