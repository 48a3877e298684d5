// The broadcast registers' thread: a round that raises is logged and the loop goes on, the
// thread sleeps on its event without limit when nothing is due, and Stop ends such a sleep.
#include "players/LoopThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>

#include "foundation/EventLog.h"
#include "platform/Clock.h"

namespace zr {
namespace {

// A hang, never a timing: the stack-trace line of a raising round reads the test program's
// symbols, seconds under the sanitizers.
constexpr int64_t kPatienceMs = 120000;

struct Register {
  TEvent wake;
  TEvent roundDone{true};
  std::atomic<int> resets{0}, rounds{0};
  std::atomic<bool> raiseNext{false};
  TLoopThread loop{{"ZR_LoopTest", "LoopTestThread", "LoopTesthread"},
                   wake,
                   [this] { ++resets; },
                   [this](uint32_t) -> int64_t {
                     ++rounds;
                     if (raiseNext.exchange(false)) throw std::runtime_error("boom");
                     roundDone.SetEvent();
                     return -1;  // nothing due until the next change
                   }};
};

TEST(LoopThreadTest, ARaisingRoundIsLoggedAndTheLoopGoesOn) {
  LogData().ClearErrorLog();
  Register r;
  r.raiseNext = true;
  r.loop.Start();
  ASSERT_TRUE(r.roundDone.WaitFor(kPatienceMs)) << "no round after the one that raised";
  r.loop.Stop();
  EXPECT_EQ(r.rounds.load(), 2);
  ASSERT_EQ(LogData().ErrorCount(), 2);
  EXPECT_NE(LogData().GetError(0).find("|LoopTestThread error: boom"), std::string::npos)
      << LogData().GetError(0);
  EXPECT_NE(LogData().GetError(1).find("|LoopTesthread stack trace 7.29: "), std::string::npos)
      << LogData().GetError(1);
  LogData().ClearErrorLog();
}

TEST(LoopThreadTest, OneThreadPerStartAndAChangeWakesIt) {
  Register r;
  r.loop.Start();
  r.loop.Start();  // already running: nothing
  ASSERT_TRUE(r.roundDone.WaitFor(kPatienceMs));
  EXPECT_TRUE(r.loop.Running());
  // Asleep without limit: only the event brings the next round.
  r.roundDone.ResetEvent();
  r.wake.SetEvent();
  ASSERT_TRUE(r.roundDone.WaitFor(kPatienceMs));
  r.loop.Stop();  // returns although the thread sleeps without limit
  EXPECT_FALSE(r.loop.Running());
  EXPECT_EQ(r.resets.load(), 1);
  const int rounds = r.rounds.load();
  EXPECT_EQ(rounds, 2);
  r.loop.Stop();  // not running: nothing
  // The game server's restart starts a fresh thread, stamps forgotten again.
  r.roundDone.ResetEvent();
  r.loop.Start();
  ASSERT_TRUE(r.roundDone.WaitFor(kPatienceMs));
  r.loop.Stop();
  EXPECT_EQ(r.resets.load(), 2);
  EXPECT_GE(r.rounds.load(), rounds + 1);
}

}  // namespace
}  // namespace zr
