#pragma once
// Crash services for the rest of the server: the process-wide thread-name list, the
// calling thread's stack as text, and a full report of the process on demand.
#include <cstdint>
#include <string>

namespace zr {

using ThreadId = uint32_t;  // kernel thread id

ThreadId CurrentThreadId();
// "$" + lower-case hex without leading zeros (6700 -> "$1a2c").
std::string ThreadIdText(ThreadId id);

// Records the display name of a thread; an empty name removes its entry.
void RegisterThreadName(ThreadId id, const std::string& name);
// The single writer of the list. Hooks record creator and class; a call with nothing but
// the id removes the entry.
void UpdateThreadEntry(ThreadId id, const std::string& name, ThreadId creatorId,
                       uintptr_t creatorAddr, const std::string& className);
// Display text of a thread: "name ($id)", else "thread $id" (+ " (class)").
// With showAll off, threads named "-" and crash capture's own threads give "", except its
// worker and freeze watch with showCaptureThreads (a trace of the process lists them).
std::string ThreadNameText(ThreadId id, bool showAll, uintptr_t* creatorAddr = nullptr,
                           ThreadId* creatorId = nullptr, bool showCaptureThreads = false);
// Thread id 0 means the calling thread.
std::string ThreadDescriptionText(ThreadId id);
// The stack memory of a listed thread, recorded by the thread wrapper when the thread starts,
// so that a report can read other threads' stacks; false when unknown.
void RecordThreadStack(ThreadId id, uintptr_t low, uintptr_t high);
bool ThreadStackBounds(ThreadId id, uintptr_t& low, uintptr_t& high);

// The calling thread's call stack, one frame a line, lines joined by CR LF (none at the end).
std::string CurrentThreadStackText(bool hideUglyItems = false, bool showRelativeAddrs = false,
                                   bool showRelativeLines = false);

// A trace of the process: a frozen report of every thread with no exception involved (the
// main loop first, the caller's section from where it called), crash capture's own worker
// and freeze watch included.
std::string BuildBugReportText();

}  // namespace zr
