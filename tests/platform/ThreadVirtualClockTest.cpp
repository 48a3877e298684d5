// Per-thread virtual time: a selected thread's sleeps move only its own clock, and the
// threads left out keep real time (a writer waiting on an event really waits).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/Clock.h"

namespace zr {
namespace {

thread_local bool tSimulated = false;

TEST(ThreadVirtualClockConcurrencyTest, SelectedThreadsKeepTheirOwnTime) {
  ThreadVirtualClock clock([] { return tSimulated; }, 5000000, 1000);
  ScopedClock scoped(clock);

  auto simulated = [](int64_t sleep, int64_t& mono, int64_t& unix, bool& virt) {
    tSimulated = true;
    SleepMs(sleep);
    TEvent never;
    never.WaitFor(250);  // an unsignalled wait passes virtual time at once
    mono = GetTickCount64();
    unix = Clock().UnixMs();
    virt = Clock().IsVirtual();
  };
  int64_t m1 = 0, u1 = 0, m2 = 0, u2 = 0;
  bool v1 = false, v2 = false;
  std::thread a(simulated, 60000, std::ref(m1), std::ref(u1), std::ref(v1));
  std::thread b(simulated, 1000, std::ref(m2), std::ref(u2), std::ref(v2));
  a.join();
  b.join();
  EXPECT_EQ(m1, 1000 + 60000 + 250);
  EXPECT_EQ(u1, 5000000 + 60000 + 250);
  EXPECT_EQ(m2, 1000 + 1000 + 250) << "another thread's sleep never moves this clock";
  EXPECT_TRUE(v1 && v2);

  // The test thread is not selected: real time, real waits.
  EXPECT_FALSE(Clock().IsVirtual());
  const auto start = std::chrono::steady_clock::now();
  TEvent event;
  EXPECT_FALSE(event.WaitFor(20));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
  EXPECT_GT(Clock().UnixMs(), 1700000000000LL);
}

}  // namespace
}  // namespace zr
