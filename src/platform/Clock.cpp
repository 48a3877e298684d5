#include "platform/Clock.h"

#include <errno.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <utility>

#include "platform/GatheredWakes.h"

namespace zr {

namespace {
// Never destroyed: threads that run on past main's return (the event log's writer) still ask
// the time while static objects are torn down, and a destroyed clock answers through its
// base's vtable ("pure virtual method called").
union LastingSystemClock {
  SystemClock clock;
  constexpr LastingSystemClock() : clock() {}
  ~LastingSystemClock() {}
};
constinit LastingSystemClock gSystemClock;
std::atomic<IClock*> gClock{&gSystemClock.clock};
}  // namespace

IClock& Clock() { return *gClock.load(std::memory_order_acquire); }

void SetClock(IClock* clock) {
  gClock.store(clock ? clock : &gSystemClock.clock, std::memory_order_release);
}

int64_t SystemClock::MonotonicMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

int64_t SystemClock::UnixMs() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void SystemClock::SleepMs(int64_t ms) {
  if (ms <= 0) return;
  timespec req{static_cast<time_t>(ms / 1000), static_cast<long>((ms % 1000) * 1000000)};
  // Signals (stack sampling by crash capture) interrupt sleeps: sleep the rest.
  while (nanosleep(&req, &req) == -1 && errno == EINTR) {
  }
}

namespace {
std::atomic<uint64_t> gClockSerial{0};
}  // namespace

ThreadVirtualClock::ThreadVirtualClock(std::function<bool()> selects, int64_t unixMs,
                                       int64_t monotonicMs)
    : selects_(std::move(selects)), serial_(++gClockSerial), unix_(unixMs), mono_(monotonicMs) {}

ThreadVirtualClock::Local& ThreadVirtualClock::Mine() const {
  thread_local Local local;
  if (local.owner != serial_) {
    local.owner = serial_;
    local.selected = selects_ && selects_();
    local.advanced = 0;
  }
  return local;
}

int64_t ThreadVirtualClock::MonotonicMs() {
  const Local& l = Mine();
  return l.selected ? mono_ + l.advanced : system_.MonotonicMs();
}

int64_t ThreadVirtualClock::UnixMs() {
  const Local& l = Mine();
  return l.selected ? unix_ + l.advanced : system_.UnixMs();
}

void ThreadVirtualClock::SleepMs(int64_t ms) {
  Local& l = Mine();
  if (!l.selected)
    system_.SleepMs(ms);
  else if (ms > 0)
    l.advanced += ms;
}

bool ThreadVirtualClock::IsVirtual() const { return Mine().selected; }

ScopedClock::ScopedClock(IClock& c) : prev_(&Clock()) { SetClock(&c); }
ScopedClock::~ScopedClock() { SetClock(prev_); }

void TEvent::SetEvent() {
  {
    std::lock_guard<std::mutex> g(m_);
    signaled_ = true;
  }
  cv_.notify_all();
}

void TEvent::ResetEvent() {
  std::lock_guard<std::mutex> g(m_);
  signaled_ = false;
}

bool TEvent::WaitFor(int64_t ms) {
  IClock& clock = Clock();
  auto take = [&] {
    if (!signaled_) return false;
    if (!manual_) signaled_ = false;
    return true;
  };
  auto wait = [&](std::unique_lock<std::mutex>& g, int64_t forMs) {
    if (take()) return true;
    if (clock.IsVirtual()) {
      if (forMs < 0) {
        cv_.wait(g, [&] { return signaled_; });
        return take();
      }
      g.unlock();
      clock.SleepMs(forMs);
      g.lock();
      return take();
    }
    if (forMs < 0) {
      cv_.wait(g, [&] { return signaled_; });
    } else {
      cv_.wait_for(g, std::chrono::milliseconds(forMs), [&] { return signaled_; });
    }
    return take();
  };
  const int64_t start = clock.MonotonicMs();
  const int64_t due = WakeAtWait();
  std::unique_lock<std::mutex> g(m_);
  if (due >= 0 && (ms < 0 || due < start + ms)) {
    // Gathered wake-ups fall due first: wait until then, wake them, and wait on.
    if (wait(g, due - start)) return true;
    g.unlock();
    WakeDeferred();
    g.lock();
    if (ms >= 0) ms = std::max<int64_t>(0, start + ms - clock.MonotonicMs());
  }
  return wait(g, ms);
}

}  // namespace zr
