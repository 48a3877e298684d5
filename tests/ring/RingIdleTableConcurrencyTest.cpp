// An open table nobody sits at or waits for sleeps until something arrives, and whatever
// gives it work (a seat request, a waiting-list join, a pause, a settings edit, a stop)
// still reaches it at once. Real threads on the system clock, watched through the clock.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include "platform/Clock.h"
#include "ring/RingGamesTestSupport.h"

namespace zr::test {
namespace {

// The system clock, counting the calls of ring-table threads: every pass of a table thread
// reads the tick counter or sleeps, a thread asleep in a wait makes no call.
class TableThreadClock final : public IClock {
 public:
  int64_t MonotonicMs() override {
    Count();
    return system_.MonotonicMs();
  }
  int64_t UnixMs() override {
    Count();
    return system_.UnixMs();
  }
  void SleepMs(int64_t ms) override {
    Count();
    system_.SleepMs(ms);
  }
  int Calls() const { return calls_.load(); }

 private:
  void Count() {
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    if (std::strncmp(name, "ZR_Ring", 7) == 0) ++calls_;
  }

  SystemClock system_;
  std::atomic<int> calls_{0};
};

class RingIdleTableConcurrencyTest : public RingTest {
 protected:
  void SetUp() override {
    RingTest::SetUp();
    scopedClock_ = std::make_unique<ScopedClock>(clock_);
  }
  void TearDown() override {
    RingTest::TearDown();  // stops the tables before the clock goes
    scopedClock_.reset();
  }

  // No table-thread pass for ms milliseconds.
  bool Quiet(int ms) {
    const int before = clock_.Calls();
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return clock_.Calls() == before;
  }

  TableThreadClock clock_;
  std::unique_ptr<ScopedClock> scopedClock_;
};

EngineCommand Command(const std::string& name, const std::string& player, int seat = 0) {
  EngineCommand c;
  c.Command = name;
  c.Player = player;
  c.IP = "10.0.0.7";
  c.Seat = seat;
  return c;
}

TEST_F(RingIdleTableConcurrencyTest, SleepsUntilWorkArrivesAndServesItPromptly) {
  struct Case {
    const char* name;
    std::function<void(TRingGame&)> act;
    std::function<bool(TRingGame&)> reached;
    bool idleAfter;  // nothing left to do: the table sleeps again
  };
  const std::string stakes = "StakesHi=" + FormatAmount(C(40)) + "\r\n";
  const Case cases[] = {
      {"seat request", [](TRingGame& t) { t.QueueAdd(Command("SeatRequest", "Ann", 3)); },
       [](TRingGame& t) { return t.HoldsSeat("Ann"); }, false},
      {"waiting-list join", [](TRingGame& t) { t.QueueAdd(Command("Register", "Bob")); },
       // The join is offered the empty seat at once.
       [](TRingGame& t) { return t.HoldsSeat("Bob"); }, false},
      {"pause after the hand", [](TRingGame& t) { t.SetPauseAfter(true); },
       [](TRingGame& t) { return t.GameStatus() == rsPaused; }, false},
      {"settings edit",
       [](TRingGame& t) {
         t.SetBigBlind(C(40));
         t.UpdatePackets();
       },
       [&](TRingGame& t) { return t.GetLobbyPacket(0).find(stakes) != std::string::npos; }, true},
      {"stop", [](TRingGame& t) { t.StopGameNow("Admin"); },
       [](TRingGame& t) { return t.GameStatus() == rsClosed; }, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TRingGamePtr t = NewTable("Idle " + std::to_string(++n));
    ASSERT_TRUE(t->StartGame("Admin"));
    ASSERT_TRUE(WaitUntil([&] { return t->GameStatus() == rsWaiting; }, 10));
    // Settled after its first hand attempt, the empty table stops making passes.
    ASSERT_TRUE(WaitUntil([&] { return Quiet(200); }, 10));
    EXPECT_TRUE(Quiet(500));
    // The next timed wake-up is a minute away: reaching the table within seconds means the
    // change woke it.
    c.act(*t);
    EXPECT_TRUE(WaitUntil([&] { return c.reached(*t); }, 10));
    if (c.idleAfter) {
      EXPECT_TRUE(WaitUntil([&] { return Quiet(200); }, 10));
    }
    t->StopGameNow("Admin");
    t->WaitForThread();
  }
}

// A paused table plays nothing: it sleeps between requests instead of polling, and a
// request, a resume or a stop still reaches it at once.
TEST_F(RingIdleTableConcurrencyTest, PausedTableSleepsUntilWorkArrives) {
  struct Case {
    const char* name;
    std::function<void(TRingGame&)> act;
    std::function<bool(TRingGame&)> reached;
    bool pausedAfter;  // still paused: the table sleeps again
  };
  const Case cases[] = {
      {"seat request", [](TRingGame& t) { t.QueueAdd(Command("SeatRequest", "Ann", 3)); },
       [](TRingGame& t) { return t.HoldsSeat("Ann"); }, true},
      {"waiting-list join", [](TRingGame& t) { t.QueueAdd(Command("Register", "Bob")); },
       [](TRingGame& t) { return t.HoldsSeat("Bob"); }, true},
      {"resume", [](TRingGame& t) { t.Resume(); },
       [](TRingGame& t) { return t.GameStatus() == rsWaiting; }, false},
      {"stop after the hand", [](TRingGame& t) { t.StopGameAfterHand("Admin"); },
       [](TRingGame& t) { return t.GameStatus() == rsClosed; }, false},
      {"stop", [](TRingGame& t) { t.StopGameNow("Admin"); },
       [](TRingGame& t) { return t.GameStatus() == rsClosed; }, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TRingGamePtr t = NewTable("Paused " + std::to_string(++n));
    ASSERT_TRUE(t->StartGame("Admin"));
    ASSERT_TRUE(t->PauseNow());
    ASSERT_TRUE(WaitUntil([&] { return Quiet(200); }, 10));
    EXPECT_TRUE(Quiet(500));
    EXPECT_EQ(t->GameStatus(), rsPaused);
    c.act(*t);
    EXPECT_TRUE(WaitUntil([&] { return c.reached(*t); }, 10));
    if (c.pausedAfter) {
      EXPECT_TRUE(WaitUntil([&] { return Quiet(200); }, 10));
      EXPECT_EQ(t->GameStatus(), rsPaused);
    }
    t->StopGameNow("Admin");
    t->WaitForThread();
  }
}

}  // namespace
}  // namespace zr::test
