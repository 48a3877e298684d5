#pragma once
// Wake-ups a thread holds back until it next pauses. A table step queues packets for every
// viewer, several each; waking a viewer's session at its first packet would send that one
// alone and the rest in other writes. A thread that defers (a table thread, for its whole
// life) wakes each target once, when it next sleeps or waits on an event (SleepMs,
// TEvent::WaitFor), so a step's packets leave together, one write per connection, as soon
// as the step is over.
//
// Every function acts on the calling thread's own list: no locks.
#include <memory>

namespace zr {

// What a deferred wake-up reaches (a session that sends what is queued, a connection's
// thread).
class IWakeable {
 public:
  virtual ~IWakeable() = default;
  // Any thread, any time; never waits.
  virtual void Wake() noexcept = 0;
};

// While one is alive on a thread, that thread's WakeSoon calls wait for its next pause.
// Scopes nest; the outermost wakes what is still held when it ends.
class TDeferWakes {
 public:
  TDeferWakes();
  ~TDeferWakes();
  TDeferWakes(const TDeferWakes&) = delete;
  TDeferWakes& operator=(const TDeferWakes&) = delete;
};

// Wakes the target now, or at this thread's next pause while the thread defers. The target
// is held (not freed) until then.
void WakeSoon(const std::shared_ptr<IWakeable>& target) noexcept;
// The thread pauses: every target it holds is woken, each once.
void WakeDeferred() noexcept;

}  // namespace zr
