// The game server's tournament steps: the minute tick's scheduled starts, opening the
// auto-start tournaments and closing them all.
#include <gtest/gtest.h>

#include "TourneyTestSupport.h"
#include "tournaments/TourneyServer.h"

namespace zr::test {
namespace {

constexpr Currency kUnit = 10000;

class ServerStepsTest : public TourneyTest {
 protected:
  TTournamentPtr Scheduled(int hold, int recur = 0) {
    TTournamentPtr t = NewTournament("Sched");
    t->SetBuyIn(1 * kUnit);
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
  RegisterAll(*t, Names(3), 10 * kUnit);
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
  EXPECT_NE(std::find(ev.begin(), ev.end(), "Table|Sched did not meet min player requirement (3/4)"),
            ev.end());
  ASSERT_EQ(Callbacks().size(), 1u);
  EXPECT_EQ(Callbacks()[0][2].second, "3/4");
}

TEST_F(ServerStepsTest, ARegistrationDuringTheHoldStartsIt) {
  TTournamentPtr t = Scheduled(2);
  RegisterAll(*t, Names(3), 10 * kUnit);
  TourneyMinuteTick("2026-03-01 20:00");
  RegisterAll(*t, {"Late"}, 10 * kUnit);
  TourneyMinuteTick("2026-03-01 20:01");
  EXPECT_EQ(t->StartReason(), srTimer);
  EXPECT_TRUE(CheckStart(*t));
}

TEST_F(ServerStepsTest, RecurringStartCancelledRefundsEverybody) {
  TTournamentPtr t = Scheduled(0, 60);
  RegisterAll(*t, Names(2), 10 * kUnit);
  TourneyMinuteTick("2026-03-01 20:00");
  EXPECT_EQ(t->WaitCount(), 0);
  EXPECT_EQ(GetAccount("P1")->Balance(), 10 * kUnit);
  EXPECT_EQ(t->StartTime(), "2026-03-01 21:00");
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
