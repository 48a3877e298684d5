// Registration, votes, the start check and its seating, late entries and unregistration.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "TourneyTestSupport.h"
#include "accounts/AccountsStore.h"
#include "accounts/BalanceBound.h"
#include "foundation/Money.h"
#include "support/Amounts.h"

namespace zr::test {
namespace {

class RegistrationTest : public TourneyTest {
 protected:
  TTournamentPtr Make(Currency buyIn = C(10), Currency fee = C(1)) {
    TTournamentPtr t = NewTournament("Daily");
    t->SetBuyIn(buyIn);
    t->SetEntryFee(fee);
    t->SetPrimaryCurrency(true);
    t->SetMaxEntrants(100);
    t->SetSeatsPerTable(9);
    t->SetStartFull(false);
    t->SetStartOnDemand(false);
    t->SetStartMin(0);
    t->SetTicket("");
    t->SetGameStatus(tsRegistering);
    return t;
  }
  static std::string Amount(const CallbackFields& f) {
    for (const auto& [k, v] : f)
      if (k == "Amount") return v;
    return "?";
  }
};

TEST_F(RegistrationTest, EntryRuleMatrix) {
  struct Case {
    const char* name;
    bool holds, required, funded;
    Currency balance;
    bool registered;
    Currency paid;  // taken from the balance
    int ticketsLeft;
    const char* crashLine;
    const char* amount;
  };
  const Case cases[] = {
      {"ticket, not required", true, false, false, C(50), true, 0, 0, "0+0|T1", "0+T1"},
      {"ticket, not required, funded", true, false, true, C(50), true, 0, 0, "0+0|T1", "0+T1"},
      {"ticket required and funded", true, true, true, C(50), true, 0, 0, "0+0|T1", "0+T1"},
      {"ticket required, not funded", true, true, false, C(50), true, C(11), 0, "10+1|T1", "11+T1"},
      {"no ticket, required", false, true, false, C(50), false, 0, 0, "", ""},
      {"no ticket, money", false, false, false, C(50), true, C(11), 0, "10+1", "11"},
      {"no ticket, too poor", false, false, false, C(10), false, 0, 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreeTournaments();
    AccountList().Clear(true);
    ClearRecorders();
    HouseAccounts().SetTourneyBalance(0, "test");
    HouseAccounts().SetFeeBalance(0, "test");
    TTournamentPtr t = Make();
    t->SetTicket("T1");
    t->SetTicketRequired(c.required);
    t->SetTicketFunded(c.funded);
    auto a = AddAccount("Ann", c.balance);
    if (c.holds) a->AddTicket("T1", "test");
    const Currency before = Books();
    ScopedSetting cb(vtCallbackEnable, "Yes"), cbr(vtCallbackTourneyRegister, "Yes");
    RegisterPlayer(*t, "Ann", true, 0, false, false);
    EXPECT_EQ(t->WaitCount(), c.registered ? 1 : 0);
    EXPECT_EQ(a->Balance(), c.balance - c.paid);
    EXPECT_EQ(HouseAccounts().TourneyBalance(), c.paid ? C(10) : 0);
    EXPECT_EQ(HouseAccounts().FeeBalance(), c.paid ? C(1) : 0);
    EXPECT_EQ(a->TFees(), c.paid ? C(1) : 0);
    EXPECT_EQ(a->HasTicket("T1"), c.holds && !c.registered ? 1 : c.ticketsLeft);
    EXPECT_EQ(Books(), before) << "money created or lost";
    EXPECT_EQ(t->CrashRegList.Values("Ann"), c.crashLine);
    const auto cbs = Callbacks();
    if (c.registered) {
      ASSERT_EQ(cbs.size(), 1u);
      EXPECT_EQ(Amount(cbs[0]), c.amount);
      EXPECT_EQ(PlayerPaid(*t, "Ann"), c.paid > 0);
    } else {
      EXPECT_TRUE(cbs.empty());
      ASSERT_EQ(Messages().size(), 1u);
    }
    ClearMessages();
  }
}

TEST_F(RegistrationTest, RefusalsLeaveEverythingAsItWas) {
  TTournamentPtr t = Make();
  AddAccount("Ann", C(50));
  RegisterPlayer(*t, "Ann", true, 0, false, false);
  RegisterPlayer(*t, "ann", true, 0, false, false);
  RegisterPlayer(*t, "Ghost", true, 0, false, false);  // no account: ignored silently
  t->SetLastGame(true);
  AddAccount("Bob", C(50));
  RegisterPlayer(*t, "Bob", true, 0, false, false);
  EXPECT_EQ(t->WaitCount(), 1);
  EXPECT_EQ(GetAccount("Bob")->Balance(), C(50));
  const auto m = Messages();
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0], "Ann: You are registered for Daily in position 1 of 100.");
  EXPECT_EQ(m[1], "ann: You are already in the waiting list for Daily");
  EXPECT_EQ(m[2], "Bob: Daily will be taken offline when current game finishes.");
}

TEST_F(RegistrationTest, NegativeBalanceAllowedOnlyWhenAsked) {
  TTournamentPtr t = Make();
  auto a = AddAccount("Ann", C(5));
  RegisterPlayer(*t, "Ann", false, 0, false, false);
  EXPECT_EQ(t->WaitCount(), 0);
  EXPECT_EQ(a->Balance(), C(5));
  RegisterPlayer(*t, "Ann", false, 0, false, true);
  EXPECT_EQ(t->WaitCount(), 1);
  EXPECT_EQ(a->Balance(), -C(6));
}

TEST_F(RegistrationTest, OverflowMessage) {
  TTournamentPtr t = Make();
  t->SetMaxEntrants(2);
  RegisterAll(*t, Names(3), C(50));
  EXPECT_EQ(Messages().back(),
            "P3: Warning: Daily is full with 2 players. You are registered in the overflow at #3.");
}

TEST_F(RegistrationTest, UnregisterRefundsAndRenumbers) {
  TTournamentPtr t = Make();
  t->Tables = 1;
  RegisterAll(*t, Names(5), C(50));
  const Currency before = Books();
  ClearMessages();
  ClearRecorders();
  ScopedSetting cb(vtCallbackEnable, "Yes"), cbu(vtCallbackTourneyUnregister, "Yes");
  UnregisterPlayer(*t, "P3 *", 0);
  EXPECT_EQ(GetAccount("P3")->Balance(), C(50));
  EXPECT_EQ(GetAccount("P3")->TFees(), 0);
  EXPECT_EQ(HouseAccounts().TourneyBalance(), C(40));
  EXPECT_EQ(HouseAccounts().FeeBalance(), C(4));
  EXPECT_FALSE(t->CrashRegList.HasName("P3"));
  ASSERT_EQ(Callbacks().size(), 1u);
  EXPECT_EQ(Amount(Callbacks()[0]), "11");
  const auto tm = TableMessages();
  ASSERT_EQ(tm.size(), 3u);
  EXPECT_EQ(tm[0], "P3@Daily - Table 1: Register for tournament in lobby window");
  EXPECT_EQ(tm[1], "P4@Daily - Table 1: Your waiting list position is #3");
  EXPECT_EQ(tm[2], "P5@Daily - Table 1: Your waiting list position is #4");
  UnregisterPlayer(*t, "P3", 0);
  EXPECT_EQ(Messages().back(), "P3: You are not in the waiting list for Daily");
  StopGame(*t, "test");
  EXPECT_EQ(t->WaitCount(), 0);
  EXPECT_EQ(HouseAccounts().TourneyBalance(), 0);
  EXPECT_EQ(HouseAccounts().FeeBalance(), 0);
  EXPECT_EQ(Books(), before);
  EXPECT_TRUE(t->CrashRegList.Empty());
  const auto cbs = Callbacks();
  ASSERT_EQ(cbs.size(), 2u);
  EXPECT_EQ(Amount(cbs[1]), "11,11,11,11");
  EXPECT_EQ(cbs[1][2].second, "P1,P2,P4,P5");
}

TEST_F(RegistrationTest, TicketEntrantGetsTicketBack) {
  TTournamentPtr t = Make();
  t->SetTicket("T1");
  auto a = AddAccount("Ann", C(50));
  a->AddTicket("T1", "test");
  RegisterPlayer(*t, "Ann", false, 0, false, false);
  EXPECT_EQ(a->HasTicket("T1"), 0);
  ScopedSetting cb(vtCallbackEnable, "Yes"), cbu(vtCallbackTourneyUnregister, "Yes");
  ClearRecorders();
  UnregisterPlayer(*t, "Ann", 0);
  EXPECT_EQ(a->HasTicket("T1"), 1);
  EXPECT_EQ(a->Balance(), C(50));
  EXPECT_EQ(t->TicketPlayers.Count(), 0);
  EXPECT_EQ(Amount(Callbacks().at(0)), "0+T1");
}

// Once Accounts.db has stopped saving, an entry that pays and an unregistration that
// refunds are refused with the tables' text and move nothing; a free entry still goes in.
TEST_F(RegistrationTest, PaidEntriesAndRefundsRefusedWhileTheStoreCannotSave) {
  TTournamentPtr t = Make();
  AddAccount("Ann", C(50));
  RegisterPlayer(*t, "Ann", true, 0, false, false);
  ASSERT_EQ(t->WaitCount(), 1);
  StopSaving();
  auto ann = AddAccount("Ann", C(39));
  auto bob = AddAccount("Bob", C(50));
  bob->AddTicket("T1", "test");
  ClearMessages();
  const std::string refused = kMoneyNotSavedText;
  RegisterPlayer(*t, "Bob", true, 0, false, false);
  UnregisterPlayer(*t, "Ann", 0);
  t->SetTicket("T1");
  t->SetTicketRequired(true);
  t->SetTicketFunded(true);
  RegisterPlayer(*t, "Bob", true, 0, false, false);  // a ticket pays too
  EXPECT_EQ(Messages(),
            (std::vector<std::string>{"Bob: " + refused, "Ann: " + refused, "Bob: " + refused}));
  EXPECT_EQ(t->WaitCount(), 1);
  EXPECT_TRUE(t->Waiting.HasName("Ann"));
  EXPECT_EQ(ann->Balance(), C(39));
  EXPECT_EQ(bob->Balance(), C(50));
  EXPECT_EQ(bob->HasTicket("T1"), 1);
  t->SetTicket("");
  t->SetTicketRequired(false);
  t->SetBuyIn(0);
  t->SetEntryFee(0);
  RegisterPlayer(*t, "Bob", true, 0, false, false);
  EXPECT_EQ(t->WaitCount(), 2);
  EXPECT_EQ(bob->Balance(), C(50));
}

TEST_F(RegistrationTest, StartCheckReasonsInOrder) {
  struct Case {
    const char* name;
    int registrants, startMin, votes;
    bool full, demand;
    int maxEntrants, minPlayers;
    TStartReason preset, expected;
  };
  const Case cases[] = {
      {"one registrant never starts", 1, 0, 0, true, true, 1, 1, srAdmin, srNone},
      {"preset reason", 2, 0, 0, false, false, 10, 2, srCode, srCode},
      {"votes first", 3, 3, 3, true, true, 3, 2, srNone, srNow},
      {"too few votes, full", 3, 3, 2, true, true, 3, 2, srNone, srFull},
      {"on demand", 2, 0, 0, false, true, 10, 2, srNone, srDemand},
      {"on demand below minimum", 2, 0, 0, false, true, 10, 3, srNone, srNone},
      {"votes ignored without StartMin", 3, 0, 3, false, false, 10, 2, srNone, srNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreeTournaments();
    TTournamentPtr t = Make();
    t->SetStartMin(c.startMin);
    t->SetStartFull(c.full);
    t->SetStartOnDemand(c.demand);
    t->SetMaxEntrants(c.maxEntrants);
    t->SetMinPlayers(c.minPlayers);
    t->SetStartReason(c.preset);
    const auto names = Names(c.registrants);
    RegisterAll(*t, names, C(50));
    for (int v = 0; v < c.votes; ++v) SetStartVote(*t, names[static_cast<size_t>(v)], "Yes", 0);
    const bool started = CheckStart(*t);
    EXPECT_EQ(started, c.expected != srNone);
    EXPECT_EQ(t->StartReason(), c.expected == srNone ? c.preset : c.expected);
    EXPECT_EQ(t->GameStatus(), started ? tsStarting : tsRegistering);
  }
}

TEST_F(RegistrationTest, TwentyFivePlayersSitNineEightEight) {
  TTournamentPtr t = Make();
  t->SetStartReason(srAdmin);
  RegisterAll(*t, Names(25), C(50));
  ASSERT_TRUE(CheckStart(*t));
  EXPECT_EQ(t->Tables, 3);
  EXPECT_EQ(Table(1).Players(true), 9);
  EXPECT_EQ(Table(2).Players(true), 8);
  EXPECT_EQ(Table(3).Players(true), 8);
  EXPECT_EQ(t->Entrants(), 25);
  EXPECT_EQ(t->WaitCount(), 0);
  EXPECT_TRUE(t->CrashRegList.Empty());
  EXPECT_EQ(t->PrizePool, C(250));
  for (const auto& p : t->PlayerList) {
    EXPECT_TRUE(p->NoShow);
    EXPECT_EQ(p->Chips, t->StartingChips());
    EXPECT_EQ(Table(p->TableNum).Seat[static_cast<size_t>(p->SeatNum)], p.get());
  }
  EXPECT_EQ(TablesRemaining(*t), 3);
  EXPECT_EQ(PlayerCounts(*t), "[9,8,8]");
}

TEST_F(RegistrationTest, OverflowStaysForTheNextRun) {
  TTournamentPtr t = Make();
  t->SetMaxEntrants(10);
  t->SetStartReason(srAdmin);
  RegisterAll(*t, Names(12), C(50));
  ASSERT_TRUE(CheckStart(*t));
  EXPECT_EQ(t->PlayerList.size(), 10u);
  EXPECT_EQ(t->Waiting.Names(0), "P11");
  EXPECT_EQ(t->Waiting.Names(1), "P12");
  EXPECT_TRUE(t->CrashRegList.HasName("P11"));
  EXPECT_FALSE(t->CrashRegList.HasName("P1"));
}

TEST_F(RegistrationTest, SeededSeatingIsReproducible) {
  auto seating = [&](uint32_t seed) {
    FreeTournaments();
    TTournamentPtr t = Make();
    t->SetStartReason(srAdmin);
    uint32_t state = seed;
    t->Director->RandomBelow = [&state](int n) {
      state = state * 1103515245u + 12345u;
      return static_cast<int>((state >> 8) % static_cast<uint32_t>(n));
    };
    RegisterAll(*t, Names(20), C(50));
    EXPECT_TRUE(CheckStart(*t));
    std::vector<std::string> out;
    for (const auto& p : t->PlayerList)
      out.push_back(p->Player + "@" + IntToStr(p->TableNum) + "." + IntToStr(p->SeatNum));
    std::sort(out.begin(), out.end());
    return out;
  };
  const auto a = seating(7), b = seating(7), c = seating(8);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  std::set<std::string> seats;
  for (const auto& s : a) seats.insert(s.substr(s.find('@')));
  EXPECT_EQ(seats.size(), 20u) << "two players in one seat";
}

TEST_F(RegistrationTest, VanishedAccountIsSkippedAtTheStart) {
  TTournamentPtr t = Make();
  t->SetStartReason(srAdmin);
  RegisterAll(*t, Names(3), C(50));
  AccountList().RemoveKey("P2");
  ASSERT_TRUE(CheckStart(*t));
  EXPECT_EQ(t->Entrants(), 2);
  EXPECT_EQ(t->PlayerList.size(), 2u);
  ASSERT_FALSE(Errors().empty());
  EXPECT_NE(Errors().back().find("P2"), std::string::npos);
}

// Whatever a refund or prize finds no account for, or would take a balance past the bound,
// leaves the house Tourney and Fee balances for Master, with an error line; nothing stays
// in the tournament's books.
TEST_F(RegistrationTest, MoneyWithNoAccountGoesToMaster) {
  struct Case {
    const char* name;
    bool started;  // the run has begun (P2 seated) before his account goes
    std::function<void(TTournament&)> door;
    Currency toMaster;
  };
  const Case cases[] = {
      {"the start", false, [](TTournament& t) { EXPECT_TRUE(CheckStart(t)); }, C(11)},
      {"unregistration", false, [](TTournament& t) { UnregisterPlayer(t, "P2", 0); }, C(11)},
      {"whole-list unregistration", false, [](TTournament& t) { UnregisterPlayers(t); }, C(11)},
      {"no-show removal", true,
       [](TTournament& t) {
         for (const auto& p : t.PlayerList) p->NoShow = p->Player == "P2";
         t.SetEjectNoShows(true);
         EXPECT_EQ(ProcessNoShows(t, *t.Director->ActiveTables.front()).size(), 1u);
       },
       C(11)},
      {"a prize", true, [](TTournament& t) { AwardPrize(t, "P2", "", C(30)); }, C(30)},
      {"an aborted run", true, [](TTournament& t) { AbortPayout(t); }, C(11)},
  };
  for (const bool atBound : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (atBound ? ", at the bound" : ", no account"));
      // A start goes on without a player whose account is gone, but plays one at the bound.
      if (atBound && c.name == std::string("the start")) continue;
      TTournamentPtr t = Make();
      t->SetStartReason(srAdmin);
      RegisterAll(*t, Names(3), C(50));
      if (c.started) {
        ASSERT_TRUE(CheckStart(*t));
      }
      if (atBound) {
        const Currency change = GetAccount("P2")->SetBalance(kBalanceBound, "test");
        HouseAccounts().IncMasterBalance(-change, "test");
      } else {
        AccountList().RemoveKey("P2");
      }
      const Currency master = HouseAccounts().MasterBalance();
      const Currency before = Books() + master;
      c.door(*t);
      EXPECT_EQ(HouseAccounts().MasterBalance() - master, c.toMaster);
      EXPECT_EQ(Books() + HouseAccounts().MasterBalance(), before);
      ASSERT_FALSE(Errors().empty());
      EXPECT_NE(Errors().back().find(atBound ? "Account P2 cannot take" : "no account P2"),
                std::string::npos)
          << Errors().back();
      if (atBound) {
        EXPECT_EQ(GetAccount("P2")->Balance(), kBalanceBound);
      }
      FreeTournaments();
      for (const std::string& n : Names(3)) AccountList().RemoveKey(n);
      HouseAccounts().SetTourneyBalance(0, "test");
      HouseAccounts().SetFeeBalance(0, "test");
    }
}

// The first prize closes the rebuy and late-registration periods: their announcements and
// the lobby and Waiting rebuilds are sent once the tournament's lock is let go.
TEST_F(RegistrationTest, TheFirstPrizeAnnouncesAfterTheLock) {
  TTournamentPtr t = Make();
  t->SetStartReason(srAdmin);
  RegisterAll(*t, Names(3), C(50));
  ASSERT_TRUE(CheckStart(*t));
  t->SetRebuyPeriod(true);
  t->SetLateRegPeriod(true);
  std::vector<std::string> sent;
  auto record = [&](const std::string& what) {
    sent.push_back(what + (t->Lock().IsWriter() ? " under the lock" : ""));
  };
  watch_ = record;
  while (t->PlayersRemaining() > 0) {
    TTourneyPlayer* last = nullptr;
    {
      ReadGuard g(t->Lock());
      last = t->PlayerList.back().get();
    }
    UnseatPlayers(*t, {last});
  }
  const auto has = [&](const std::string& what) {
    return std::find(sent.begin(), sent.end(), what) != sent.end();
  };
  EXPECT_TRUE(has("Rebuy period is terminated"));
  EXPECT_TRUE(has("Late registration terminated (payouts started)"));
  EXPECT_TRUE(has("waiting"));
  for (const std::string& s : sent) EXPECT_EQ(s.find("under the lock"), std::string::npos) << s;
  watch_ = nullptr;
}

TEST_F(RegistrationTest, LateEntryPenaltyReentryAndBonusCap) {
  VirtualClock clock;
  ScopedClock use(clock);
  TTournamentPtr t = Make();
  t->SetStartReason(srAdmin);
  t->SetStartingChips(10000);
  t->SetLatePenalty(-50);
  t->SetMaxReentries(1);
  t->SetBonusTicket("Bonus");
  RegisterAll(*t, Names(2), C(50));
  ASSERT_TRUE(CheckStart(*t));
  t->SetGameStatus(tsPlaying);
  t->SetLateRegPeriod(true);
  t->SetTrnyStart(GetTickCount());
  clock.Advance(30 * 60000);
  AddAccount("L1", C(50));
  AddAccount("L2", C(50));
  auto l3 = AddAccount("L3", C(50));
  l3->AddTicket("Bonus95000", "test");
  ASSERT_TRUE(LateRegister(*t, "L1", true, 0, false, false, false));
  clock.Advance(1000);
  ASSERT_TRUE(LateRegister(*t, "L2", true, 0, false, false, false));
  t->SetLatePenalty(200);
  ASSERT_TRUE(LateRegister(*t, "L3", true, 0, false, false, false));
  auto chips = [&](const std::string& name) -> int64_t {
    for (const auto& p : t->PlayerList)
      if (p->Player == name) return p->Chips;
    return -1;
  };
  EXPECT_EQ(chips("L1"), 8500);
  EXPECT_EQ(chips("L2"), 8450);
  EXPECT_EQ(chips("L3"), 100000);
  EXPECT_EQ(l3->HasTicket("Bonus95000"), 0);
  EXPECT_EQ(t->Entrants(), 5);
  EXPECT_EQ(t->LateEntrants(), 3);
  EXPECT_EQ(t->PrizePool, C(50));
  EXPECT_FALSE(LateRegister(*t, "L1", true, 0, false, false, false));
  EXPECT_EQ(Messages().back(), "L1: You are already seated at Daily");

  // L1 busts, re-enters without penalty, busts again and is refused.
  TTourneyPlayer* l1 = nullptr;
  for (const auto& p : t->PlayerList)
    if (p->Player == "L1") l1 = p.get();
  UnseatPlayers(*t, {l1});
  ASSERT_TRUE(LateRegister(*t, "L1", true, 0, false, false, false));
  EXPECT_EQ(chips("L1"), 10000);
  EXPECT_EQ(t->Uniques(), 5);
  for (const auto& p : t->PlayerList)
    if (p->Player == "L1") l1 = p.get();
  UnseatPlayers(*t, {l1});
  EXPECT_FALSE(LateRegister(*t, "L1", true, 0, false, false, false));
  EXPECT_EQ(Messages().back(), "L1: You have already played in Daily (max re-entries = 1)");
}

TEST_F(RegistrationTest, LateEntryOpensTheLowestFreeTableWhenAllAreFull) {
  TTournamentPtr t = Make();
  t->SetSeatsPerTable(2);
  t->SetStartReason(srAdmin);
  RegisterAll(*t, Names(4), C(50));
  ASSERT_TRUE(CheckStart(*t));
  t->SetGameStatus(tsPlaying);
  t->SetLateRegPeriod(true);
  AddAccount("Late", C(50));
  ASSERT_TRUE(LateRegister(*t, "Late", true, 0, false, false, false));
  EXPECT_EQ(t->Tables, 3);
  EXPECT_TRUE(Table(3).Started);
  EXPECT_EQ(Table(3).Queue.size(), 1u);
  EXPECT_EQ(TablesRemaining(*t), 3);
}

TEST_F(RegistrationTest, LateRegistrationClosesWhenTheFieldIsFull) {
  TTournamentPtr t = Make();
  t->SetMaxEntrants(3);
  t->SetStartReason(srAdmin);
  RegisterAll(*t, Names(2), C(50));
  ASSERT_TRUE(CheckStart(*t));
  t->SetLateRegPeriod(true);
  AddAccount("Late", C(50));
  ASSERT_TRUE(LateRegister(*t, "Late", true, 0, false, false, false));
  EXPECT_FALSE(t->LateRegPeriod());
  EXPECT_EQ(Announced().back(), "Late registration terminated (full tournament) [H]");
}

}  // namespace
}  // namespace zr::test
