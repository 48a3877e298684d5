#pragma once
// Stand-in for the platform's millisecond tick counter, wall clock and sleep. Every wait,
// tick count and "now" in the server goes through Clock(), so tests can swap in a
// VirtualClock and run timed behaviour (turn clocks, expiries, windows) without sleeping.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "platform/DeferredWakes.h"

namespace zr {

class IClock {
 public:
  virtual ~IClock() = default;
  virtual int64_t MonotonicMs() = 0;  // milliseconds since an arbitrary start
  virtual int64_t UnixMs() = 0;       // UTC milliseconds since 1970-01-01
  virtual void SleepMs(int64_t ms) = 0;
  virtual bool IsVirtual() const { return false; }
};

IClock& Clock();
// Installs a clock for the whole process (tests); nullptr restores the system clock.
void SetClock(IClock* clock);

inline int64_t GetTickCount64() { return Clock().MonotonicMs(); }
// The 32-bit tick counter that wraps after 49.7 days, as the counters that store it expect.
inline uint32_t GetTickCount() { return static_cast<uint32_t>(Clock().MonotonicMs()); }
// A pause: wake-ups the thread deferred go out first.
inline void SleepMs(int64_t ms) {
  WakeDeferred();
  Clock().SleepMs(ms);
}

class SystemClock final : public IClock {
 public:
  int64_t MonotonicMs() override;
  int64_t UnixMs() override;
  void SleepMs(int64_t ms) override;
};

// Time moves only when told to, or when a thread sleeps or waits on it (each sleep of n ms
// advances the clock by n ms), so a simulated table plays in virtual time.
class VirtualClock final : public IClock {
 public:
  explicit VirtualClock(int64_t unixMs = 1767225600000LL /* 2026-01-01 UTC */,
                        int64_t monotonicMs = 1000000)
      : unix_(unixMs), mono_(monotonicMs) {}
  int64_t MonotonicMs() override { return mono_.load(); }
  int64_t UnixMs() override { return unix_.load(); }
  void SleepMs(int64_t ms) override { Advance(ms); }
  bool IsVirtual() const override { return true; }
  void Advance(int64_t ms) {
    if (ms <= 0) return;
    mono_ += ms;
    unix_ += ms;
  }
  void SetMonotonic(int64_t ms) { mono_ = ms; }
  void SetUnix(int64_t ms) { unix_ = ms; }

 private:
  std::atomic<int64_t> unix_;
  std::atomic<int64_t> mono_;
};

// Virtual time for chosen threads only, for simulations that keep real background writers:
// each thread the selector picks has its own virtual time, advanced only by its own sleeps
// and waits, so one busy thread never hurries another's clock; every other thread sees the
// system clock. The selector runs once per thread, at the thread's first clock call.
class ThreadVirtualClock final : public IClock {
 public:
  explicit ThreadVirtualClock(std::function<bool()> selects,
                              int64_t unixMs = 1767225600000LL /* 2026-01-01 UTC */,
                              int64_t monotonicMs = 1000000);
  int64_t MonotonicMs() override;
  int64_t UnixMs() override;
  void SleepMs(int64_t ms) override;
  bool IsVirtual() const override;

 private:
  struct Local {
    uint64_t owner = 0;  // the clock's serial number: a thread's state belongs to one clock
    bool selected = false;
    int64_t advanced = 0;
  };
  Local& Mine() const;

  std::function<bool()> selects_;
  uint64_t serial_;
  int64_t unix_, mono_;
  SystemClock system_;
};

// Installs a clock for one scope and restores the previous one after.
class ScopedClock {
 public:
  explicit ScopedClock(IClock& c);
  ~ScopedClock();
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

 private:
  IClock* prev_;
};

// A waitable event (stand-in for a platform event object). WaitFor sleeps on the process
// clock: with a virtual clock an unsignalled wait advances virtual time instead of blocking.
// A wait is a pause: wake-ups the thread deferred go out first.
class TEvent {
 public:
  explicit TEvent(bool manualReset = false, bool initial = false)
      : manual_(manualReset), signaled_(initial) {}
  void SetEvent();
  void ResetEvent();
  // True when signalled within ms milliseconds (ms < 0: wait without limit).
  bool WaitFor(int64_t ms);

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool manual_;
  bool signaled_;
};

}  // namespace zr
