#pragma once
// Wake-ups a deferring thread (DeferredWakes.h) may hold past its pauses. When players answer
// at once, a table takes several steps within a few milliseconds, and each would otherwise
// cost every viewer a write of its own. A gathered wake waits until kGatherMs after the
// first one held, and no pause outlasts it: an event wait (TEvent::WaitFor) is cut short to
// wake it when it falls due, and a sleep (SleepMs) wakes everything held as it starts.
//
// The held list is the calling thread's own (DeferredWakes.cpp): no locks.
#include <cstdint>
#include <memory>

#include "platform/DeferredWakes.h"

namespace zr {

// How long a gathered wake may wait for the steps that follow (program clock).
inline constexpr int64_t kGatherMs = 5;

// Wakes the target now, or, while the thread defers, at its first pause that begins
// kGatherMs or more after the first gathered wake still held, at a sleep, or when the
// outermost TDeferWakes ends.
void WakeGathered(const std::shared_ptr<IWakeable>& target) noexcept;
// The thread starts a wait that something else may end (an event). Wakes what waits for a
// pause, and the gathered targets once due. Answers when the gathered targets still held
// fall due (program clock; -1: none): the wait must not go past that time without waking
// them (WakeDeferred).
int64_t WakeAtWait() noexcept;

}  // namespace zr
