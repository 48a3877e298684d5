// The connection's wait between WebSocket steps: a wake given before the wait is not
// lost, a wake during the spacing window waits for its end, input ends the wait at once
// (and only a wait that saw no input lets the step skip its read),
// and many wakes from other threads end the waits they race with.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/Clock.h"
#include "platform/net/Connection.h"
#include "support/ConnectionPair.h"

namespace zr {
namespace {

using Pair = ConnectionPair;

TEST(ConnectionWakeConcurrencyTest, WaitEndsOnWakeInputOrDueTime) {
  Pair p;
  // A wake given while nobody waits ends the next wait at once.
  p.conn->Wake();
  auto t = Steady::now();
  EXPECT_FALSE(p.conn->WaitForWork(GetTickCount64() + 5000));
  EXPECT_LT(MsSince(t), 1000);
  EXPECT_TRUE(p.conn->NoInputSinceWait());  // the step need not read

  // The due time.
  t = Steady::now();
  EXPECT_FALSE(p.conn->WaitForWork(GetTickCount64() + 30));
  EXPECT_GE(MsSince(t), 25);

  // A wake from another thread during the wait.
  std::thread waker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    p.conn->Wake();
  });
  t = Steady::now();
  EXPECT_FALSE(p.conn->WaitForWork(GetTickCount64() + 10000));
  EXPECT_LT(MsSince(t), 5000);
  waker.join();

  // A wake within the spacing window is taken when the window ends, not before.
  p.conn->Wake();
  t = Steady::now();
  EXPECT_FALSE(p.conn->WaitForWork(GetTickCount64() + 10000, GetTickCount64() + 60));
  EXPECT_GE(MsSince(t), 55);
  EXPECT_LT(MsSince(t), 5000);

  // Input ends the window at once and is reported.
  ASSERT_EQ(::write(p.peer, "x", 1), 1);
  t = Steady::now();
  EXPECT_TRUE(p.conn->WaitForWork(GetTickCount64() + 10000, GetTickCount64() + 5000));
  EXPECT_LT(MsSince(t), 1000);
  EXPECT_FALSE(p.conn->NoInputSinceWait());
  EXPECT_TRUE(p.conn->CheckForDataOnSource(0));
  // Buffered input: the wait answers at once (after the window).
  t = Steady::now();
  EXPECT_FALSE(p.conn->WaitForWork(GetTickCount64() + 10000));
  EXPECT_LT(MsSince(t), 1000);
  EXPECT_FALSE(p.conn->NoInputSinceWait());
  p.conn->DiscardInput();

  // A wake after the window ends the wait at once; input that came with it is still seen
  // as input, not skipped.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  p.conn->Wake();
  t = Steady::now();
  EXPECT_FALSE(p.conn->WaitForWork(GetTickCount64() + 10000, GetTickCount64() - 1));
  EXPECT_LT(MsSince(t), 1000);
  EXPECT_TRUE(p.conn->NoInputSinceWait());
  ASSERT_EQ(::write(p.peer, "y", 1), 1);
  EXPECT_TRUE(p.conn->WaitForWork(GetTickCount64() + 10000));
  EXPECT_TRUE(p.conn->CheckForDataOnSource(0));
  EXPECT_FALSE(p.conn->NoInputSinceWait());
  p.conn->DiscardInput();

  // A close from another thread ends the wait.
  std::thread closer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    p.conn->Disconnect();
  });
  t = Steady::now();
  p.conn->WaitForWork(-1);
  EXPECT_LT(MsSince(t), 5000);
  closer.join();
}

TEST(ConnectionWakeConcurrencyTest, NoWakeIsLostUnderRacingWakers) {
  Pair p;
  // Each round: another thread queues (the counter) and wakes; the waiter must see every
  // queued item within a wait or two, never sleeping to the far due time with work left.
  std::atomic<int> queued{0};
  std::atomic<bool> stop{false};
  std::thread waker([&] {
    for (int i = 0; i < 2000 && !stop; ++i) {
      queued.fetch_add(1);
      p.conn->Wake();
      if (i % 50 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  int seen = 0;
  const auto start = Steady::now();
  while (seen < 2000 && MsSince(start) < 20000) {
    seen = queued.load();
    if (seen >= 2000) break;
    const auto t = Steady::now();
    p.conn->WaitForWork(GetTickCount64() + 3000);
    // A wait that lasted the whole due time while work was queued is a lost wake.
    if (MsSince(t) >= 2900) {
      EXPECT_EQ(queued.load(), seen) << "slept with a wake pending";
    }
  }
  stop = true;
  waker.join();
  EXPECT_EQ(queued.load(), 2000);
}

}  // namespace
}  // namespace zr
