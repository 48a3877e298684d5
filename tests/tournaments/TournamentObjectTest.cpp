#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "foundation/DateText.h"
#include "foundation/GameTypes.h"
#include "foundation/Money.h"
#include "support/Amounts.h"
#include "tournaments/TournamentTestSupport.h"

namespace zr::test {
namespace {

using TournamentObjectTest = TournamentTest;
using TournamentObjectConcurrencyTest = TournamentTest;

TEST_F(TournamentObjectTest, CreateStartsOfflineWithAResetRun) {
  TTournamentPtr t = TTournament::Create("Quiet", "");
  EXPECT_TRUE(Events().empty()) << "no source, no event";
  EXPECT_EQ(t->GameID(), "Quiet");
  EXPECT_EQ(t->GameStatus(), tsClosed);
  EXPECT_EQ(t->StartReason(), srNone);
  ASSERT_EQ(t->GameList.Count(), 1);
  EXPECT_EQ(t->GameList[0], "");
  EXPECT_EQ(t->GameListIndex, 0);
  EXPECT_EQ(t->NextBreak(), -1);
  EXPECT_FALSE(t->PreRegPeriod());
  for (Currency p : t->Prizes) ASSERT_EQ(p, 0);
  TTournamentPtr u = TTournament::Create("Loud", "Admin");
  EXPECT_EQ(Events(), std::vector<std::string>{"Table|Loud created (Admin)"});
}

TEST_F(TournamentObjectTest, MixedListRebuildsTheRotation) {
  TTournamentPtr t = TTournament::Create("T", "");
  t->SetGameType("Mixed");
  t->GameListIndex = 3;
  t->SetMixedList("Limit Razz, Limit Stud");
  EXPECT_EQ(t->GameList.Text(), "Limit Razz\r\nLimit Stud\r\n");
  EXPECT_EQ(t->GameListIndex, 0);
  t->SetMixedList("Limit Razz,Limit Stud");
  EXPECT_EQ(t->GameList.Count(), 1) << "a bare comma does not separate";
  t->SetMixedList("");
  EXPECT_EQ(t->GameList.Text(), "Mixed\r\n") << "the game type alone";
}

TEST_F(TournamentObjectTest, PayoutTicketsAreTrimmedAndJoined) {
  TTournamentPtr t = TTournament::Create("T", "");
  const std::pair<std::string, std::string> cases[] = {
      {" T1 ,T2 , T3,", "T1, T2, T3"},
      {", ,A,,B, ,", "A, , B"},
      {"", ""},
      {" , ", ""},
  };
  for (const auto& [in, out] : cases) {
    t->SetPayoutTickets(in);
    EXPECT_EQ(t->PayoutTickets(), out) << in;
  }
}

TEST_F(TournamentObjectTest, RegistrationWindow) {
  TTournamentPtr t = NewTournament("T");
  EXPECT_FALSE(t->PreRegistration()) << "no start time";
  t->SetStartTime(FormatDateTimeText(16, Now() + 2.0 / 24));  // in two hours
  EXPECT_FALSE(t->PreRegistration()) << "RegMinutes 0: always open";
  t->SetRegMinutes(60);
  EXPECT_TRUE(t->PreRegistration()) << "opens an hour before the start";
  t->SetRegMinutes(180);
  EXPECT_FALSE(t->PreRegistration());
  t->SetRegMinutes(-1);
  EXPECT_TRUE(t->PreRegistration()) << "only between runs";
  t->SetGameStatus(tsRegistering);
  EXPECT_FALSE(t->PreRegistration());
}

TEST_F(TournamentObjectTest, ResetRunClearsTheRunAndKeepsRegisteredTicketPlayers) {
  TTournamentPtr t = NewTournament("T");
  t->Waiting.Add("Ann=No|0");
  t->TicketPlayers.Add("Bob");
  t->TicketPlayers.Add("ann");
  t->TicketPlayers.Add("Ann");  // duplicates ignored
  t->SetEntrants(12);
  t->SetMoneyPaid(true);
  t->SetLevel(4);  // not a run field the reset touches
  t->PrizePool = C(5);
  t->Prizes[7] = C(1);
  t->ChopCount = 3;
  t->SetTourneyNumber(99);
  t->PlayerList.push_back(std::make_unique<TTourneyPlayer>());
  t->ResetRun();
  EXPECT_EQ(t->TicketPlayers.Text(), "ann\r\n");
  EXPECT_EQ(t->Entrants(), 0);
  EXPECT_FALSE(t->MoneyPaid());
  EXPECT_EQ(t->PrizePool, 0);
  EXPECT_EQ(t->Prizes[7], 0);
  EXPECT_EQ(t->ChopCount, 0);
  EXPECT_EQ(t->TourneyNumber(), 0);
  EXPECT_EQ(t->PlayersRemaining(), 0);
  EXPECT_EQ(t->NextBreak(), -1);
}

TEST_F(TournamentObjectTest, CalcPrizesFromTheRunsEntries) {
  TTournamentPtr t = NewTournament("T");
  t->SetBuyIn(C(10));
  t->SetPayoutFractions(false);  // MinPrize not set yet: whole units
  t->SetEntrants(20);
  t->SetPrizeBonus(C(1));
  t->CalcPrizes(true);
  EXPECT_EQ(t->PrizePool, C(201));
  EXPECT_EQ(t->NetBonus(), C(1));
  EXPECT_EQ(t->PrizePlaces, 4);
  EXPECT_EQ(t->Prizes[1], C(91));  // 90.45 -> 90, plus the unit left over
  // Two ticket entrants put nothing in unless the ticket is required or funded.
  t->SetPrizeBonus(0);
  t->TicketPlayers.Add("Ann");
  t->TicketPlayers.Add("Bob");
  t->Waiting.Add("Ann=No|0");
  t->CalcPrizes(true);
  EXPECT_EQ(t->PrizePool, C(180));
  t->SetTicketFunded(true);
  {
    WriteGuard g(t->Lock());
    t->CalcPrizes(false);
  }
  EXPECT_EQ(t->PrizePool, C(200));
  t->SetAutoChop("Equal");
  t->SetPayout("2-20, 30, 30, 30, 10");
  t->SetPayoutTickets("T1, T2");
  t->CalcPrizes(true);
  EXPECT_EQ(t->ChopCount, 3);
  EXPECT_EQ(t->TicketPrizes.Text(), "T1\r\nT2\r\n");
  EXPECT_TRUE(Errors().empty());
  t->SetPayout("2-20, 0.01x2000");
  t->MinPrize = kCurrencyUnit / 100;
  t->CalcPrizes(true);
  EXPECT_EQ(t->PrizePlaces, 1000);
  EXPECT_EQ(Errors(), std::vector<std::string>{
                          "Payout structure of tournament T pays more than 1000 places; only the "
                          "first 1000 are paid"});
}

// Three players share prizes of 30 each; the table stops once no more remain than share.
TEST_F(TournamentObjectTest, FiftyFiftyChopSetup) {
  TTournamentPtr t = NewTournament("T");
  t->SetBuyIn(C(10));
  t->SetPayoutFractions(false);
  t->SetEntrants(10);
  t->SetAutoChop("50/50");
  t->SetPayout("2-10, 30, 30, 30, 10");
  t->CalcPrizes(true);
  ASSERT_EQ(t->ChopCount, 3);
  for (int64_t chips : {5000, 3000, 2000, 0}) {
    t->PlayerList.push_back(std::make_unique<TTourneyPlayer>());
    t->PlayerList.back()->Chips = chips;
  }
  EXPECT_FALSE(t->StopByChop());
  t->PlayerList.pop_back();
  EXPECT_TRUE(t->StopByChop());
  t->SetupChop();
  EXPECT_EQ(t->ChopChips, 10000);
  EXPECT_EQ(t->ChopPool, C(90));
  EXPECT_EQ(t->ChopRemaining, C(90));
  t->SetAutoChop("No");
  EXPECT_FALSE(t->StopByChop());
}

TEST_F(TournamentObjectTest, RunningTournamentsAreCountedByPassword) {
  BindTournamentServices();
  TTournamentPtr a = NewTournament("A");
  TTournamentPtr b = NewTournament("B");
  TTournamentPtr c = NewTournament("C");
  a->SetGameStatus(tsRegistering);
  b->SetGameStatus(tsPlaying);
  b->SetPassword("pw");
  c->SetPassword("pw");  // offline
  int open = 0, locked = 0;
  CountTournaments(open, locked);
  EXPECT_EQ(open, 1);
  EXPECT_EQ(locked, 1);
  FreeTournaments();
  open = locked = 0;
  CountTournaments(open, locked);
  EXPECT_EQ(open + locked, 0);
  EXPECT_EQ(a->GameID(), "A") << "a holder keeps its record after the registry is cleared";
}

// A text read while another thread writes it is the old or the new text, never a mixture.
TEST_F(TournamentObjectConcurrencyTest, TextPropertiesReadWhole) {
  TTournamentPtr t = TTournament::Create("T", "");
  const std::string a(200, 'a'), b(300, 'b');
  t->SetDescription(a);
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int i = 0; i < 2000; ++i) t->SetDescription(i % 2 ? a : b);
    stop = true;
  });
  // At least one read even when the writer is done first (a busy machine).
  int reads = 0;
  do {
    const std::string d = t->Description();
    ASSERT_TRUE(d == a || d == b);
    ++reads;
  } while (!stop);
  writer.join();
  EXPECT_GT(reads, 0);
}

}  // namespace
}  // namespace zr::test
