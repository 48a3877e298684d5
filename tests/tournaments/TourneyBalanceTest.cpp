// Table balancing, shootout rounds, the chip ranking, eliminations and payouts.
#include <gtest/gtest.h>

#include "TourneyTestSupport.h"
#include "support/Amounts.h"

namespace zr::test {
namespace {

class BalanceTest : public TourneyTest {
 protected:
  // n players started on their tables, then the tables' seats rearranged to counts.
  TTournamentPtr Started(int n, int seats = 9) {
    TTournamentPtr t = NewTournament("Bal");
    t->SetBuyIn(C(10));
    t->SetEntryFee(0);
    t->SetBounty(0);
    t->SetSeatsPerTable(seats);
    t->SetMaxEntrants(1000);
    t->SetStartReason(srAdmin);
    t->SetGameStatus(tsRegistering);
    t->SetGraphicID("g");
    t->SetGraphicFinalID("final");
    RegisterAll(*t, Names(n), C(100));
    EXPECT_TRUE(CheckStart(*t));
    t->SetGameStatus(tsPlaying);
    return t;
  }
  // Busts players (no payout) until the tables hold the counts given.
  void Shape(TTournament& t, const std::vector<int>& counts) {
    for (size_t k = 0; k < counts.size(); ++k) {
      FakeTable& table = Table(static_cast<int>(k) + 1);
      for (int s = 10; s >= 1 && table.Players(true) > counts[k]; --s) {
        TTourneyPlayer* p = table.Seat[static_cast<size_t>(s)];
        if (!p) continue;
        table.ClearSeat(p);
        auto it = std::find_if(t.PlayerList.begin(), t.PlayerList.end(),
                               [p](const auto& q) { return q.get() == p; });
        t.FinishedList.push_back(std::move(*it));
        t.PlayerList.erase(it);
      }
    }
    WriteGuard g(t.Lock());
    SortActiveTables(t);
  }
  std::string Counts(TTournament& t) {
    std::string out;
    for (int k = 1; k <= t.Tables; ++k)
      out += (k > 1 ? "," : "") + IntToStr(Table(k).Players(false));
    return out;
  }
};

TEST_F(BalanceTest, MovesFromTheFullTablesToTheEmptiest) {
  TTournamentPtr t = Started(27);
  Shape(*t, {9, 9, 4});
  BalanceTables(*t, Table(1));
  EXPECT_EQ(Counts(*t), "7,9,6");
  EXPECT_EQ(Table(3).Queue.size(), 2u);
  EXPECT_EQ(Table(3).Queue[0]->TableLast, 1);
  EXPECT_EQ(Table(3).Queue[0]->TableNum, 3);
  EXPECT_EQ(Table(3).Queue[0]->SeatNum, 0);
  BalanceTables(*t, Table(2));
  EXPECT_EQ(Counts(*t), "7,8,7");
  EXPECT_EQ(Table(1).StateSends, 2) << "one at the start, one after its moves";
  EXPECT_EQ(Table(1).WaitTextSends, 1) << "the viewers' waiting texts at the start only";
}

TEST_F(BalanceTest, TheEmptiestTableBreaksWhenOneTableIsTooMany) {
  TTournamentPtr t = Started(18);
  Shape(*t, {5, 4});
  BalanceTables(*t, Table(1));
  EXPECT_EQ(Counts(*t), "5,4") << "only the emptiest table acts";
  BalanceTables(*t, Table(2));
  EXPECT_EQ(Counts(*t), "9,0");
  EXPECT_EQ(TablesRemaining(*t), 1);
  EXPECT_EQ(Table(1).Graphic, "final");
}

TEST_F(BalanceTest, FinalTableImageWaitsForLateRegistration) {
  TTournamentPtr t = Started(18);
  Shape(*t, {5, 4});
  t->SetLateRegPeriod(true);
  BalanceTables(*t, Table(2));
  EXPECT_EQ(Table(1).Graphic, "g");
  EXPECT_TRUE(t->FinalAfterLate());
}

TEST_F(BalanceTest, NothingMovesWhenTablesAreEven) {
  TTournamentPtr t = Started(18);
  Shape(*t, {5, 5});
  BalanceTables(*t, Table(1));
  BalanceTables(*t, Table(2));
  EXPECT_EQ(Counts(*t), "5,5");
}

TEST_F(BalanceTest, EqualTablesBreakTheHigherNumber) {
  TTournamentPtr t = Started(18);
  Shape(*t, {4, 4});
  BalanceTables(*t, Table(1));
  EXPECT_EQ(Counts(*t), "4,4");
  BalanceTables(*t, Table(2));
  EXPECT_EQ(Counts(*t), "8,0");
}

// The rule every balance keeps: once every table has balanced before its next hand, there
// are as many tables as the players need and no two differ by more than one. Checked over a
// whole bust-out from 100 players, one random bust per round.
TEST_F(BalanceTest, BustOutKeepsTheRule) {
  TTournamentPtr t = Started(100);
  uint32_t seed = 1;
  auto next = [&](int n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
  };
  while (t->PlayersRemaining() > 1) {
    std::vector<ITourneyTable*> round = t->Director->ActiveTables;
    std::sort(round.begin(), round.end(),
              [](ITourneyTable* a, ITourneyTable* b) { return a->TableNum() < b->TableNum(); });
    for (ITourneyTable* x : round) BalanceTables(*t, *x);
    for (ITourneyTable* x : t->Director->ActiveTables) static_cast<FakeTable*>(x)->SeatQueued();
    int max = 0, min = 100;
    for (ITourneyTable* x : t->Director->ActiveTables) {
      max = std::max(max, x->Players(false));
      min = std::min(min, x->Players(false));
    }
    const int needed = (t->PlayersRemaining() + 8) / 9;
    ASSERT_EQ(static_cast<int>(t->Director->ActiveTables.size()), needed)
        << t->PlayersRemaining() << " players";
    ASSERT_LE(max - min, 1) << t->PlayersRemaining() << " players";
    const std::vector<ITourneyTable*>& act = t->Director->ActiveTables;
    FakeTable* table =
        static_cast<FakeTable*>(act[static_cast<size_t>(next(static_cast<int>(act.size())))]);
    std::vector<TTourneyPlayer*> list = table->GetPlayerList();
    TTourneyPlayer* out = list[static_cast<size_t>(next(static_cast<int>(list.size())))];
    table->ClearSeat(out);
    out->Chips = 0;
    UnseatPlayers(*t, {out});
  }
  EXPECT_EQ(t->PlayersRemaining(), 1);
  EXPECT_EQ(TablesRemaining(*t), 1);
  EXPECT_EQ(t->FinishedList.back()->Place, 2);
}

TEST_F(BalanceTest, ShootoutRoundDrawsTheWinnersToOneTable) {
  TTournamentPtr t = Started(27);
  t->SetShootout(true);
  t->SetStartingChips(1500);
  // Each table plays down to one winner holding every chip.
  for (int k = 1; k <= 3; ++k) {
    std::vector<TTourneyPlayer*> list = Table(k).GetPlayerList();
    for (size_t i = 1; i < list.size(); ++i) {
      Table(k).ClearSeat(list[i]);
      list[i]->Chips = 0;
      UnseatPlayers(*t, {list[i]});
    }
    list[0]->Chips = 9 * 1500;
    Table(k).SetRoundWinner(list[0]->SeatNum);
  }
  ASSERT_EQ(t->PlayersRemaining(), 3);
  t->SetLevel(4);
  for (int k = 1; k <= 3; ++k) ASSERT_EQ(Table(k).WaitTextSends, 1) << "sent at the start";
  NextRound(*t, Table(1), Table(1).RoundWinner());
  NextRound(*t, Table(2), Table(2).RoundWinner());
  EXPECT_EQ(TablesRemaining(*t), 1) << "table 3 still waits";
  EXPECT_EQ(Table(1).WaitTextSends, 1) << "a round's end alone sends no waiting texts";
  NextRound(*t, Table(3), Table(3).RoundWinner());
  ASSERT_EQ(TablesRemaining(*t), 1);
  EXPECT_EQ(t->Director->ActiveTables.front(), &Table(1));
  EXPECT_EQ(Table(1).Players(true), 3);
  for (const auto& p : t->PlayerList) {
    EXPECT_EQ(p->Chips, 1500);
    EXPECT_EQ(p->TableNum, 1);
  }
  EXPECT_EQ(t->Level(), 1);
  EXPECT_EQ(t->GameStatus(), tsPlaying);
  EXPECT_EQ(Table(1).Graphic, "final");
  // The new round's table tells its viewers where they wait; the emptied ones do not.
  EXPECT_EQ(Table(1).WaitTextSends, 2);
  EXPECT_EQ(Table(3).WaitTextSends, 1);
  EXPECT_EQ(Announced().back(), "Chips and blinds reset for new shootout round");
}

TEST_F(BalanceTest, RankingByChipsThenName) {
  TTournamentPtr t = Started(3);
  std::vector<TTourneyPlayer*> list;
  for (const auto& p : t->PlayerList) list.push_back(p.get());
  for (TTourneyPlayer* p : list) p->Chips = p->Player == "P2" ? 500 : 900;
  UpdateChips(*t, list);
  EXPECT_EQ(t->PlayerList[0]->Player, "P1");
  EXPECT_EQ(t->PlayerList[1]->Player, "P3");
  EXPECT_EQ(t->PlayerList[2]->Player, "P2");
  EXPECT_EQ(GetPlayerRank(*t, "p3"), 2);
}

TEST_F(BalanceTest, EqualBustsArePlacedByChipsAtTheStartOfTheHand) {
  TTournamentPtr t = Started(5);
  t->SetPayout("2-10, 40.00, 30.00, 20.00, 6.00, 4.00");
  t->CalcPrizes(true);
  TTourneyPlayer *a = t->PlayerList[0].get(), *b = t->PlayerList[1].get();
  a->LastChips = 1000;
  b->LastChips = 500;
  const Currency before = Books();
  UnseatPlayers(*t, {a, b});
  EXPECT_EQ(b->Place, 5);
  EXPECT_EQ(a->Place, 4);
  EXPECT_EQ(GetAccount(b->Player)->Balance(), C(90) + C(2));
  EXPECT_EQ(GetAccount(a->Player)->Balance(), C(90) + C(3));
  EXPECT_EQ(Books(), before);
  EXPECT_TRUE(t->MoneyPaid());
}

TEST_F(BalanceTest, AbortedRunSharesTheUnpaidPrizes) {
  TTournamentPtr t = Started(3);
  t->SetEntryFee(C(1));
  t->SetPayoutFractions(false);
  t->MinPrize = C(1);
  t->Prizes[1] = C(50);
  t->Prizes[2] = C(30);
  t->Prizes[3] = C(20);
  HouseAccounts().IncTourneyBalance(C(70), "test");  // the pool beyond the buy-ins
  HouseAccounts().IncFeeBalance(C(3), "test");
  for (const auto& p : t->PlayerList) GetAccount(p->Player)->IncFees(C(1));
  const Currency tourney = HouseAccounts().TourneyBalance();
  AbortPayout(*t);
  EXPECT_EQ(t->PlayersRemaining(), 0);
  for (const auto& p : t->FinishedList) {
    EXPECT_EQ(p->Place, 1);
    EXPECT_EQ(p->Winnings, C(34));
    EXPECT_EQ(GetAccount(p->Player)->Balance(), C(90) + C(34));
    EXPECT_EQ(GetAccount(p->Player)->TFees(), 0);
  }
  EXPECT_EQ(HouseAccounts().TourneyBalance(), tourney - C(99));
  EXPECT_EQ(HouseAccounts().FeeBalance(), 0);
}

TEST_F(BalanceTest, AbortedRunRefundsOnlyFeesThatWerePaid) {
  TTournamentPtr t = NewTournament("Tix");
  t->SetBuyIn(C(10));
  t->SetEntryFee(C(1));
  t->SetTicket("T1");
  t->SetStartReason(srAdmin);
  t->SetGameStatus(tsRegistering);
  auto a = AddAccount("Ann", C(100));
  a->AddTicket("T1", "test");
  AddAccount("Bob", C(100));
  RegisterPlayer(*t, "Ann", false, 0, false, false);
  RegisterPlayer(*t, "Bob", false, 0, false, false);
  ASSERT_TRUE(CheckStart(*t));
  const Currency before = Books();
  AbortPayout(*t);
  // One paying entry: a pool of 10 shared by two; the fee goes back to Bob only.
  EXPECT_EQ(a->Balance(), C(100) + C(5));
  EXPECT_EQ(GetAccount("Bob")->Balance(), C(89) + C(5) + C(1));
  EXPECT_EQ(HouseAccounts().FeeBalance(), 0);
  EXPECT_EQ(HouseAccounts().TourneyBalance(), 0);
  EXPECT_EQ(Books(), before);
}

}  // namespace
}  // namespace zr::test
