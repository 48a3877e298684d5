// The tournament clock on a virtual clock: blinds, levels, breaks, rebuys, add-ons,
// late registration's end and the no-show ejection.
#include <gtest/gtest.h>

#include "TourneyTestSupport.h"
#include "platform/Clock.h"
#include "support/Amounts.h"

namespace zr::test {
namespace {

class LevelsTest : public TourneyTest {
 protected:
  void SetUp() override {
    TourneyTest::SetUp();
    use_ = std::make_unique<ScopedClock>(clock_);
    oldHour_ = TourneySecondsPastHour();
  }
  void TearDown() override {
    TourneySecondsPastHour() = oldHour_;
    FreeTournaments();
    use_.reset();
    TourneyTest::TearDown();
  }
  // Twelve players with rebuys for three levels, five-minute breaks every `interval` levels
  // and an add-on to offer when the rebuys end (at the break after level 3 when interval is
  // 3, by synchronisation otherwise); earlier tournaments freed.
  TTournamentPtr RebuysForThreeLevels(int interval) {
    FreeTournaments();
    TTournamentPtr t = Running(12);
    t->SetBreakTime(5);
    t->SetBreakInterval(interval);
    t->SetRebuyLevels(3);
    t->SetAddOnChips(1000);
    t->SetRebuyPeriod(true);
    return t;
  }
  // A running tournament of n players on the fake tables, play just begun.
  TTournamentPtr Running(int n, int levelMinutes = 10) {
    TTournamentPtr t = NewTournament("Clock");
    t->SetBuyIn(C(10));
    t->SetEntryFee(C(1));
    t->SetSeatsPerTable(9);
    t->SetMaxEntrants(100);
    t->SetBounty(0);
    t->SetLevelDuration(static_cast<uint32_t>(levelMinutes));
    t->SetBreakTime(0);
    t->SetRebuyLevels(0);
    t->SetAddOnChips(0);
    t->SetStartReason(srAdmin);
    t->SetGameStatus(tsRegistering);
    ParseBlinds(*t);
    RegisterAll(*t, Names(n), C(100));
    EXPECT_TRUE(CheckStart(*t));
    t->SetGameStatus(tsPlaying);
    t->SetLevel(1);
    t->SetTrnyStart(GetTickCount());
    t->SetLevelStart(GetTickCount());
    t->Director->LastBreakEnd = GetTickCount();
    return t;
  }
  void AllTables(TTournament& t, std::atomic<bool> FakeTable::*flag, bool on) {
    for (int k = 1; k <= t.Tables; ++k) (Table(k).*flag) = on;
  }

  VirtualClock clock_;
  std::unique_ptr<ScopedClock> use_;
  std::function<int()> oldHour_;
};

TEST_F(LevelsTest, ParseBlinds) {
  struct Case {
    const char* text;
    int levels;
    std::vector<int32_t> sb, bb, ante;
  };
  const Case cases[] = {
      {"10/20/0, 20/40/5", 2, {10, 20}, {20, 40}, {0, 5}},
      {"", 1, {1}, {2}, {0}},
      {"x/20/0,5/y/1/2", 2, {0, 5}, {20, 0}, {0, 0}},
      {"10/20", 1, {10}, {20}, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TTournamentPtr t = TTournament::Create("B", "");
    t->SetBlinds(c.text);
    ParseBlinds(*t);
    EXPECT_EQ(t->MaxLevel, c.levels);
    EXPECT_EQ(t->SmallBlinds, c.sb);
    EXPECT_EQ(t->BigBlinds, c.bb);
    EXPECT_EQ(t->Antes, c.ante);
  }
}

TEST_F(LevelsTest, TwoLevelsNeverPassTheLast) {
  TTournamentPtr t = Running(2);
  t->SetBlinds("10/20/0, 20/40/5");
  ParseBlinds(*t);
  clock_.Advance(10 * 60000);
  LevelStep(*t);
  EXPECT_EQ(t->Level(), 2);
  const TTourneyBlinds next = GetNextBlinds(*t);
  EXPECT_EQ(next.SmallBlind, 20);
  EXPECT_EQ(next.BigBlind, 40);
  EXPECT_EQ(next.Ante, 5);
  clock_.Advance(60 * 60000);
  LevelStep(*t);
  EXPECT_EQ(t->Level(), 2);
  EXPECT_EQ(TourneyLevelTimer(*t), 0) << "an over-run level shows 0, never a negative";
}

TEST_F(LevelsTest, PauseStopsTheLevelTimer) {
  TTournamentPtr t = Running(2);
  clock_.Advance(4 * 60000);
  EXPECT_EQ(TourneyLevelTimer(*t), 6 * 60);
  t->SetPauseTime(2 * 60000);
  clock_.Advance(2 * 60000);
  EXPECT_EQ(TourneyLevelTimer(*t), 6 * 60);
}

TEST_F(LevelsTest, BreakEveryFourLevels) {
  TTournamentPtr t = Running(2);
  t->SetBreakTime(5);
  t->SetBreakInterval(4);
  AllTables(*t, &FakeTable::Break, true);
  for (int level = 1; level <= 4; ++level) {
    clock_.Advance(10 * 60000);
    const uint32_t before = GetTickCount();
    LevelStep(*t);
    if (level < 4) {
      EXPECT_EQ(t->GameStatus(), tsPlaying);
      EXPECT_EQ(GetTickCount() - before, 0u);
    } else {
      EXPECT_GE(GetTickCount() - before, 5u * 60000) << "the break lasted its minutes";
      EXPECT_EQ(t->NextBreak(), 2700);
    }
  }
  EXPECT_EQ(t->Level(), 5);
  EXPECT_EQ(t->GameStatus(), tsPlaying);
  const auto a = Announced();
  EXPECT_NE(std::find(a.begin(), a.end(), "Minutes remaining in break: 5"), a.end());
  EXPECT_NE(std::find(a.begin(), a.end(), "Resuming tournament play"), a.end());
}

TEST_F(LevelsTest, SynchronisedBreakAtTheMinuteAndTheThirtySecondRule) {
  TTournamentPtr t = Running(2);
  t->SetBreakTime(5);
  t->SetBreakSync(true);
  t->SetBreakInterval(55);
  AllTables(*t, &FakeTable::Break, true);
  int secs = 54 * 60;
  TourneySecondsPastHour() = [&] { return secs; };
  clock_.Advance(2 * 60000);
  LevelStep(*t);
  EXPECT_EQ(t->NextBreak(), 60);
  EXPECT_EQ(t->GameStatus(), tsPlaying);
  // hh:55 with 20 s of the level left: no break yet.
  secs = 55 * 60;
  clock_.Advance(7 * 60000 + 40000);
  const uint32_t before = GetTickCount();
  LevelStep(*t);
  EXPECT_EQ(GetTickCount(), before);
  // The level ends inside the minute: the break begins.
  clock_.Advance(20000);
  LevelStep(*t);
  EXPECT_GE(GetTickCount() - before, 5u * 60000);
  EXPECT_EQ(t->Level(), 2);
  // Still hh:55 on the local clock right after: no second break in that minute.
  const uint32_t after = GetTickCount();
  LevelStep(*t);
  EXPECT_EQ(GetTickCount(), after);
}

TEST_F(LevelsTest, RebuysEndAtTheBreakOrBySynchronisation) {
  struct Case {
    int interval;
    bool viaBreak;
  };
  for (const Case c : {Case{3, true}, Case{4, false}}) {
    SCOPED_TRACE(c.interval);
    TTournamentPtr t = RebuysForThreeLevels(c.interval);
    AllTables(*t, &FakeTable::Break, true);
    AllTables(*t, &FakeTable::Sync, true);
    EXPECT_TRUE(AddRebuy(*t));
    for (int level = 1; level <= 3; ++level) {
      clock_.Advance(10 * 60000);
      LevelStep(*t);
    }
    EXPECT_FALSE(t->RebuyPeriod());
    EXPECT_FALSE(AddRebuy(*t));
    EXPECT_FALSE(t->AddOnPeriod());
    EXPECT_EQ(t->GameStatus(), tsPlaying);
    EXPECT_EQ(Table(1).AddOnOffers, 1);
    const auto a = Announced();
    const char* begin = c.viaBreak ? "Add-on period now active until end of break"
                                   : "Add-on period now active until end of 1-minute break";
    EXPECT_NE(std::find(a.begin(), a.end(), begin), a.end());
    EXPECT_EQ(t->RebuyCount(), 1);
    EXPECT_EQ(t->PrizePool, 12 * C(10) + t->RebuyCost());
    ClearMessages();
  }
}

// A prize paid while the tables finish their hands before the rebuys end (a player busting
// into the money) closes the rebuy period and fixes the prizes: the break or the
// synchronisation that follows opens no add-on period, or an add-on sold then would grow the
// pool past what the paid places were given.
TEST_F(LevelsTest, APrizePaidBeforeTheRebuysEndOpensNoAddOnPeriod) {
  struct Case {
    int interval;
    TTrnyStatus waitingIn;
  };
  for (const Case c : {Case{3, tsBreak}, Case{4, tsSync}}) {
    SCOPED_TRACE(c.interval);
    TTournamentPtr t = RebuysForThreeLevels(c.interval);
    for (int level = 1; level <= 2; ++level) {
      clock_.Advance(10 * 60000);
      LevelStep(*t);
    }
    // The last hands before the rebuys end pay the first prize; then the tables stop.
    std::thread lastHands([&] {
      while (t->GameStatus() != c.waitingIn) std::this_thread::yield();
      AwardPrize(*t, "P1", "", C(30));
      AllTables(*t, &FakeTable::Break, true);
      AllTables(*t, &FakeTable::Sync, true);
    });
    clock_.Advance(10 * 60000);
    LevelStep(*t);
    lastHands.join();
    EXPECT_TRUE(t->MoneyPaid());
    EXPECT_FALSE(t->RebuyPeriod());
    EXPECT_FALSE(t->AddOnPeriod());
    EXPECT_FALSE(AddAddOn(*t));
    EXPECT_EQ(Table(1).AddOnOffers, 0);
    EXPECT_EQ(t->GameStatus(), tsPlaying);
    const auto a = Announced();
    for (const std::string& line : a) EXPECT_EQ(line.find("Add-on period"), std::string::npos);
    ClearMessages();
  }
}

TEST_F(LevelsTest, StopDuringSynchronisationIsNotOverwritten) {
  TTournamentPtr t = Running(12);
  t->SetRebuyLevels(1);
  t->SetAddOnChips(1000);
  t->SetRebuyPeriod(true);
  // The tables never report the synchronisation; an operator stops meanwhile.
  std::thread stopper([&] {
    while (t->GameStatus() != tsSync) std::this_thread::yield();
    t->SetGameStatus(tsClosing);
  });
  clock_.Advance(10 * 60000);
  LevelStep(*t);
  stopper.join();
  EXPECT_EQ(t->GameStatus(), tsClosing);
  EXPECT_FALSE(t->AddOnPeriod());
}

TEST_F(LevelsTest, MixedRotationAdvancesPerLevel) {
  TTournamentPtr t = Running(2);
  t->SetGameType("Mixed");
  t->SetMixedList("No Limit Hold'em, Pot Limit Omaha");
  EXPECT_EQ(ShortMix(*t), "ho");
  EXPECT_EQ(CurrentGame(*t), "No Limit Hold'em");
  clock_.Advance(10 * 60000);
  LevelStep(*t);
  EXPECT_EQ(GetCurrentBlinds(*t).Game, "Pot Limit Omaha");
  clock_.Advance(10 * 60000);
  LevelStep(*t);
  EXPECT_EQ(CurrentGame(*t), "No Limit Hold'em");
}

TEST_F(LevelsTest, LateRegistrationEndsByTime) {
  TTournamentPtr t = Running(2);
  t->SetLateRegMinutes(20);
  t->SetLateRegPeriod(true);
  clock_.Advance(20 * 60000 - 1);
  LateRegStep(*t);
  EXPECT_TRUE(t->LateRegPeriod());
  clock_.Advance(1);
  LateRegStep(*t);
  EXPECT_FALSE(t->LateRegPeriod());
  EXPECT_EQ(Announced().back(), "Late registration period has ended");
}

TEST_F(LevelsTest, NoShowsAreRemovedAndRefunded) {
  const Currency before = Books();
  TTournamentPtr t = Running(4);
  t->SetNoShowMinutes(10);
  t->Director->NoShowPending = true;
  // P1 and P2 showed up.
  for (const auto& p : t->PlayerList)
    if (p->Player == "P1" || p->Player == "P2") p->NoShow = false;
  clock_.Advance(10 * 60000);
  NoShowStep(*t);
  ASSERT_TRUE(t->EjectNoShows());
  ScopedSetting cb(vtCallbackEnable, "Yes"), cbt(vtCallbackTourneyTimer, "Yes");
  ClearRecorders();
  const auto removed = ProcessNoShows(*t, Table(1));
  ASSERT_EQ(removed.size(), 2u);
  EXPECT_EQ(removed[0]->Place, 4);
  EXPECT_EQ(removed[1]->Place, 3);
  EXPECT_EQ(removed[0]->KO, "[removed]");
  EXPECT_EQ(t->NoShowCount(), 2);
  EXPECT_EQ(t->PlayersRemaining(), 2);
  EXPECT_EQ(GetAccount(removed[0]->Player)->Balance(), C(100));
  EXPECT_EQ(HouseAccounts().TourneyBalance(), C(20));
  EXPECT_EQ(HouseAccounts().FeeBalance(), C(2));
  EXPECT_EQ(t->PrizePool, C(20));
  EXPECT_FALSE(t->EjectNoShows());
  ASSERT_EQ(Callbacks().size(), 1u);
  EXPECT_EQ(Callbacks()[0][3].second, "NoShowsRemoved");
  EXPECT_EQ(Books() - before, C(400)) << "only the four new accounts' money";
}

// A removed no-show takes the place just above the players left and wins nothing there: the
// removal stops before it would hand him a paid place (money or ticket), and every prize
// still goes out when the rest are placed.
TEST_F(LevelsTest, NoShowsNeverTakeAPaidPlace) {
  struct Case {
    int players, noShows;
    const char* payout;
    const char* tickets;
    size_t removed;
  };
  const Case cases[] = {
      {4, 2, "1-100, 100", "", 2},
      {6, 4, "1-100, 50, 30, 20", "", 3},
      {4, 3, "1-100, 60, 40", "", 2},
      {3, 2, "1-100, 60, 40", "", 1},
      {4, 3, "1-100, 100", "Seat, Seat, Seat", 1},
      {3, 2, "1-100, 50, 30, 20", "", 0},
      // One entry left counts below the first row: the whole pool is one prize.
      {4, 3, "2-100, 60, 40", "", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.payout) + " / " + c.tickets + " players " +
                 std::to_string(c.players) + " no-shows " + std::to_string(c.noShows));
    TTournamentPtr t = Running(c.players);
    t->SetPayout(c.payout);
    t->SetPayoutTickets(c.tickets);
    t->CalcPrizes(true);
    for (const auto& p : t->PlayerList) p->NoShow = false;
    for (int i = 0; i < c.noShows; ++i) t->PlayerList[static_cast<size_t>(i)]->NoShow = true;
    t->SetEjectNoShows(true);
    const auto removed = ProcessNoShows(*t, Table(1));
    ASSERT_EQ(removed.size(), c.removed);
    for (const TTourneyPlayer* p : removed) {
      EXPECT_GT(p->Place, t->PrizePlaces) << p->Player;
      EXPECT_GT(p->Place, t->TicketPrizes.Count()) << p->Player;
    }
    EXPECT_EQ(t->EjectNoShows(), static_cast<int>(c.removed) < c.noShows)
        << "the no-shows kept in stay due for removal until the money is reached";
    while (!t->PlayerList.empty()) UnseatPlayers(*t, {t->PlayerList.back().get()});
    EXPECT_EQ(HouseAccounts().TourneyBalance(), 0) << "every prize paid";
    int tickets = 0;
    for (const auto& p : t->FinishedList) tickets += p->TicketWon.empty() ? 0 : 1;
    EXPECT_EQ(tickets, t->TicketPrizes.Count());
    FreeTournaments();
  }
}

TEST_F(LevelsTest, NoShowsStayOnceTheMoneyIsReached) {
  TTournamentPtr t = Running(4);
  t->SetEjectNoShows(true);
  t->SetMoneyPaid(true);
  EXPECT_TRUE(ProcessNoShows(*t, Table(1)).empty());
  EXPECT_FALSE(t->EjectNoShows());
  EXPECT_EQ(t->PlayersRemaining(), 4);
}

}  // namespace
}  // namespace zr::test
