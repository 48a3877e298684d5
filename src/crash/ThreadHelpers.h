#pragma once
// Thread, class and last-exception helpers of crash capture: the threads of the process, the
// state of the calling thread, the exception being handled and the names of exception
// classes (C++ run-time type information, including base classes). Nothing raises.
#include <cstdint>
#include <exception>
#include <string>
#include <typeinfo>
#include <vector>

#include "crash/CrashServices.h"

namespace zr {

// Ids of all threads of the process, in the order the kernel lists them.
std::vector<ThreadId> ThreadIdList();

struct TThreadState {
  uintptr_t stackPointer = 0;
  uintptr_t stackTop = 0;  // end of the stack's memory
  uintptr_t framePointer = 0;
  uintptr_t instructionPointer = 0;
  int priority = 0;  // the nice value; 0 when unknown
  bool suspended = false;
};
// The state of a thread. Only the calling thread can be read without stopping it; for other
// threads false.
bool ReadThreadState(ThreadId id, TThreadState& state);
// Whether a thread is suspended: held by crash capture (SuspendThreads, parked in the stack
// probe's handler) or stopped (job control, a debugger); false for the calling thread.
bool ThreadIsSuspended(ThreadId id);
// What a report says of any listed thread: whether it is suspended (ThreadIsSuspended) and
// its priority, the nice value getpriority gives for its id. False when the thread is gone.
bool ReadThreadFacts(ThreadId id, bool& suspended, int& priority);

// The exception being handled on the calling thread: the thrown object, the address of the
// throw (the call into the runtime) and the return addresses recorded when it was thrown
// (innermost first). False outside a handler.
struct TCurrentException {
  std::exception_ptr object;
  uintptr_t address = 0;
  std::vector<uintptr_t> preparedStack;
};
bool CurrentExceptionInfo(TCurrentException& info);
// Forgets the throws recorded on the calling thread.
void ForgetLastException();

// The (demangled) class name of the exception, "Unknown" when there is none.
std::string ExceptionClassName(const std::exception_ptr& e);
// The exception's message (what() of a std::exception, else its class name) without control
// characters other than CR and LF, trimmed; "Unknown" when empty.
std::string ExceptionMessageText(const std::exception_ptr& e);
// Whether the class of the exception, or one of its base classes, has that name (exact case;
// with or without namespaces). std::exception counts as "Exception".
bool ObjectIsClass(const std::exception_ptr& e, const std::string& className);
// Removes trailing "!" and "." and appends one ".".
std::string PunctuateMessage(const std::string& text);
// Whether a UTF-8 text holds a character beyond Latin-1.
bool NeedsUnicode(const std::string& text);
// The 8-bit (Latin-1) bytes of a UTF-8 text that needs nothing beyond U+00FF; "?" for any
// other character.
std::string Latin1(const std::string& utf8);

}  // namespace zr
