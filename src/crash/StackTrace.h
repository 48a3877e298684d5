#pragma once
// Stack walker and call-stack text. Frames come from libgcc's unwinder (CFI, so code built
// without frame pointers walks too); when it stops early (a smashed stack or code without
// unwind tables), for the calling thread, a fault's thread or a sampled thread, the stack's
// words are scanned for return addresses instead and the best-rated call chain is kept. Each frame
// is attributed through the module's symbol table (MapFile.h) and shown at its call instruction;
// the text is a pure function of the attributed frames (ComposeStackText), so its columns and
// checksums are testable on synthetic frames. Nothing here raises.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "crash/CrashServices.h"

namespace zr {

// One frame as given to callers.
struct TStackItem {
  uintptr_t Addr = 0;      // the call instruction, or for the innermost frame the current one
  uint32_t relAddr = 0;    // Addr - function start; 0 when unknown
  std::string ModuleName;  // file name without path; "???" outside every module
  std::string UnitName;    // source file without path
  int32_t Line = 0;        // absolute line when relative lines were computed, else 0
  int32_t relLine = 0;     // the number of the last number column
  std::string FunctionName;
};
using TStackTrace = std::vector<TStackItem>;

// One attributed frame, as the text layer reads it.
struct TFrameRecord {
  uintptr_t Addr = 0;
  std::string ModuleName;    // "???" when the address lies in no module
  uintptr_t ModuleBase = 0;  // 0 when unknown
  std::string UnitName;
  int32_t Line = 0;          // absolute, or relative to PublicLine when that is above 0
  std::string PublicName;    // function
  uintptr_t PublicAddr = 0;  // function start, 0 when unknown
  int32_t PublicLine = 0;    // absolute line when relative lines were computed
  bool TopItem = false;
  bool Valid = true;
};

struct TStackTraceOptions {
  bool hideUglyItems = false;      // leave out frames without a line number
  bool showRelativeAddrs = false;  // column of offsets from the function start
  bool showRelativeLines = false;  // column of lines relative to the function's first line
  bool rawTrace = false;           // keep repeated sequences (no recursion removal)
  bool hasCreatorFrame = false;    // the outermost frame is the thread's creator address
  uintptr_t creatorAddr = 0;       // TraceStack appends it as the creator frame
  // The exception's address when the walk is for the exception's own thread: an internal
  // error of the walk then names it.
  uintptr_t exceptAddr = 0;
};

struct TStackTraceResult {
  std::string text;  // lines joined by CR LF, none at the end
  TStackTrace trace;
  uint32_t crc1 = 0;  // innermost shown frame
  uint32_t crc2 = 0;  // all shown frames
  bool anyLineNumbers = false;
  uintptr_t innermostAddr = 0;
  uintptr_t functionStart = 0, functionAddr = 0;
  bool scanned = false;  // the frames came from the fallback scan
  // Per module that contributed a frame and whose symbol table names its minimal debug
  // information: the module's file name, "|" and that text; no entry twice.
  std::vector<std::string> minDebugInfos;
};

// The text layer: columns, hidden items, relative lines and checksums.
TStackTraceResult ComposeStackText(const std::vector<TFrameRecord>& frames,
                                   const TStackTraceOptions& options);

// Attributes raw code addresses (innermost first): every address is a return address except
// the first when topIsInstruction (a faulting or current instruction).
std::vector<TFrameRecord> AttributeFrames(const std::vector<uintptr_t>& addresses,
                                          bool topIsInstruction, const TStackTraceOptions& options,
                                          std::vector<std::string>* minDebugInfos = nullptr);
// Drops repetitions of a sequence of frames so that one repetition stays.
void RemoveRecursion(std::vector<uintptr_t>& addresses);

// The whole walk over raw addresses: recursion removal, attribution, text.
TStackTraceResult TraceStack(std::vector<uintptr_t> addresses, bool topIsInstruction,
                             const TStackTraceOptions& options);

// Return addresses of the calling thread from the unwinder, innermost first, skipping the
// given number of frames besides this function's own. Allocates nothing after the first
// call of the process (the unwinder is warmed at load), so a signal handler may use it.
size_t CaptureReturnAddresses(uintptr_t* buffer, size_t capacity, size_t skip);

// Whether the unwinder's walk (return addresses, innermost first; capacity: the room it had)
// was cut short: none at all, or the last has no unwind tables (a smashed stack, or code
// without them). A complete walk ends in a frame that has them (_start, the thread start).
bool UnwinderStoppedEarly(const uintptr_t* returnAddresses, size_t count, size_t capacity);

// The fallback: return addresses found in the stack's 8-byte words, reduced to the
// best-rated chain of calls that fit each other (CallChain.cpp). The top is where the chain
// starts: a return address found on the stack (0: the first word that looks like one), or
// an instruction (a fault, an interrupted thread) with the stack and frame pointers there.
struct TScanTop {
  uintptr_t pc = 0;
  bool isInstruction = false;
  uintptr_t sp = 0, fp = 0;
};
// words: the stack read from low upward. The chain's return addresses, outward; for a
// return-address top it begins with that one.
std::vector<uintptr_t> ChooseCallChain(const std::vector<uintptr_t>& words, uintptr_t low,
                                       const TScanTop& top);
// Reads the stack between low and high, then chooses.
std::vector<uintptr_t> ScanStackForCallChain(uintptr_t low, uintptr_t high, const TScanTop& top);
std::vector<uintptr_t> ScanStackForCallChain(uintptr_t low, uintptr_t high, uintptr_t current);
// The writable mapping holding the address (a stack's, for a stack pointer); false when none.
bool StackMappingOf(uintptr_t address, uintptr_t& low, uintptr_t& high);

// The stack of another thread of the process, sampled without stopping it: the thread is
// interrupted with StackSampleSignal() (installed with SA_RESTART, on the alternate signal
// stack), whose handler only records raw return addresses with the unwinder into a
// preallocated buffer; symbols and text are made here, afterwards. Waits up to timeoutMs
// (real time); false when the thread did not answer. The first frame is the interrupted
// instruction. One sample at a time.
bool SampleThreadStack(ThreadId id, std::vector<uintptr_t>& frames, int timeoutMs = 500);
int StackSampleSignal();
// Thread hold through the same signal: listed threads park in its handler (answering stack
// probes meanwhile) until a new list leaves them out. An empty list releases every thread.
void SetHeldThreads(const std::vector<ThreadId>& ids);
void SetHeldMainThread(ThreadId id);  // 0 releases it
void ParkCallingThreadIfHeld();
int ParkedThreadCount();
// Whether the thread is on the present hold list (parked, or about to park).
bool ThreadIsHeld(ThreadId id);

// The calling thread's stack memory; false when unknown.
bool CurrentThreadStackBounds(uintptr_t& low, uintptr_t& high);

// The calling thread's stack, starting at the throw site when called inside a catch of an
// exception recorded when it was thrown.
TStackTraceResult CurrentThreadStack(const TStackTraceOptions& options, size_t skip = 0);

// One line describing one code address: address, module, unit, line, function.
std::string StackAddrText(uintptr_t address, bool showRelativeAddr, bool showRelativeLine);
// ">> internal error in " + name; with the address of the exception being handled, when
// known, ":" and its StackAddrText on the next line. With an original address (the walk was
// for an exception), then ">> original exception location: " and its StackAddrText, each on
// a line of its own.
std::string InternalErrorText(const std::string& name, bool showRelativeAddr, bool showRelativeLine,
                              uintptr_t originalAddr = 0);

// Test seam: how many throws the interposer has recorded on this thread.
uint64_t RecordedThrowCount();
// The return addresses recorded when the object was thrown on this thread (innermost first,
// the first being the return from the call into the runtime); false when none are.
bool RecordedThrowFrames(const void* thrownObject, std::vector<uintptr_t>& frames);
void ForgetRecordedThrows();
// The object of the exception being handled on the calling thread, nullptr outside a handler.
const void* CurrentExceptionObject();

}  // namespace zr
