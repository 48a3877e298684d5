// The game server's tournament steps: the minute tick's scheduled starts, opening the
// auto-start tournaments and closing them all.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>

#include "TourneyTestSupport.h"
#include "platform/Clock.h"
#include "support/Amounts.h"
#include "tournaments/TourneyServer.h"

namespace zr::test {
namespace {

class ServerStepsTest : public TourneyTest {
 protected:
  TTournamentPtr Scheduled(int hold, int recur = 0) {
    TTournamentPtr t = NewTournament("Sched");
    t->SetBuyIn(C(1));
    t->SetEntryFee(0);
    t->SetMinPlayers(4);
    t->SetMaxEntrants(100);
    t->SetStartTime("2026-03-01 20:00");
    t->SetStartTimeHold(hold);
    t->SetRecurMinutes(recur);
    t->SetRegMinutes(0);
    t->SetGameStatus(tsRegistering);
    return t;
  }
};

TEST_F(ServerStepsTest, StartTimeHoldWaitsForTheMinimumThenCancels) {
  TTournamentPtr t = Scheduled(2);
  RegisterAll(*t, Names(3), C(10));
  ScopedSetting cb(vtCallbackEnable, "Yes"), cbc(vtCallbackTourneyCancel, "Yes");
  ClearRecorders();
  TourneyMinuteTick("2026-03-01 20:00");
  EXPECT_EQ(t->StartReason(), srNone);
  TourneyMinuteTick("2026-03-01 20:01");
  EXPECT_EQ(t->StartReason(), srNone);
  TourneyMinuteTick("2026-03-01 20:02");
  EXPECT_EQ(t->StartReason(), srNone);
  EXPECT_EQ(t->StartMinutes(), 0);
  EXPECT_EQ(t->WaitCount(), 3) << "without a recurrence the registrants stay";
  const auto ev = Events();
  EXPECT_NE(
      std::find(ev.begin(), ev.end(), "Table|Sched did not meet min player requirement (3/4)"),
      ev.end());
  ASSERT_EQ(Callbacks().size(), 1u);
  EXPECT_EQ(Callbacks()[0][2].second, "3/4");
}

TEST_F(ServerStepsTest, ARegistrationDuringTheHoldStartsIt) {
  TTournamentPtr t = Scheduled(2);
  RegisterAll(*t, Names(3), C(10));
  TourneyMinuteTick("2026-03-01 20:00");
  RegisterAll(*t, {"Late"}, C(10));
  TourneyMinuteTick("2026-03-01 20:01");
  EXPECT_EQ(t->StartReason(), srTimer);
  EXPECT_TRUE(CheckStart(*t));
}

TEST_F(ServerStepsTest, RecurringStartCancelledRefundsEverybody) {
  TTournamentPtr t = Scheduled(0, 60);
  RegisterAll(*t, Names(2), C(10));
  TourneyMinuteTick("2026-03-01 20:00");
  EXPECT_EQ(t->WaitCount(), 0);
  EXPECT_EQ(GetAccount("P1")->Balance(), C(10));
  EXPECT_EQ(t->StartTime(), "2026-03-01 21:00");
}

// Virtual time that moves in 10 ms steps, so a wait can be cut short; the director's
// leaving the reset pause happens at a chosen time.
class SteppingClock final : public IClock {
 public:
  int64_t MonotonicMs() override { return mono_; }
  int64_t UnixMs() override { return 1767225600000LL + mono_; }
  void SleepMs(int64_t ms) override {
    mono_ += std::min<int64_t>(ms, 10);
    if (leave_ && mono_ >= leaveAt_) std::exchange(leave_, nullptr)();
  }
  bool IsVirtual() const override { return true; }
  void LeaveAt(int64_t ms, std::function<void()> leave) {
    leaveAt_ = mono_ + ms;
    leave_ = std::move(leave);
  }
  int64_t mono_ = 1000000;

 private:
  int64_t leaveAt_ = 0;
  std::function<void()> leave_;
};

TEST_F(ServerStepsTest, TheStartMinuteWaitsForTheResetPauseToEndAtMostASecond) {
  struct Case {
    const char* name;
    TTrnyStatus status;
    int64_t leavesAfterMs;  // < 0: the director stays in the pause
    int64_t waitedMs;
    bool stopAsked;
  };
  const Case cases[] = {
      {"registering: no wait", tsRegistering, -1, 0, false},
      {"the director leaves the pause", tsResetting, 300, 300, true},
      {"the director stays in the pause", tsResetting, -1, 1000, true},
  };
  for (const Case& c : cases) {
    TTournamentPtr t = Scheduled(0);
    t->SetGameStatus(c.status);
    t->SetStopReset(false);
    SteppingClock clock;
    ScopedClock use(clock);
    TTournament* raw = t.get();
    if (c.leavesAfterMs >= 0)
      clock.LeaveAt(c.leavesAfterMs, [raw] { raw->SetGameStatus(tsRegistering); });
    const int64_t start = clock.mono_;
    TourneyMinuteTick("2026-03-01 20:00");
    EXPECT_EQ(clock.mono_ - start, c.waitedMs) << c.name;
    EXPECT_EQ(t->StopReset(), c.stopAsked) << c.name;
    FreeTournaments();
  }
}

TEST_F(ServerStepsTest, OpenAndCloseAll) {
  TTournamentPtr a = Scheduled(0), b = NewTournament("Other");
  a->SetGameStatus(tsClosed);
  a->SetAutoStart(true);
  b->SetAutoStart(false);
  EXPECT_EQ(AutoStartTournaments(), 1);
  EXPECT_EQ(a->GameStatus(), tsRegistering);
  EXPECT_EQ(b->GameStatus(), tsClosed);
  EXPECT_EQ(StopTournaments(false), "");
  ShutDownTournaments();
  EXPECT_EQ(a->GameStatus(), tsClosed);
}

}  // namespace
}  // namespace zr::test
