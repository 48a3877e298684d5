#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "accounts/Accounts.h"
#include "accounts/AccountsStore.h"
#include "accounts/HouseAccounts.h"
#include "accounts/MoneyStepHook.h"
#include "foundation/EventLog.h"
#include "foundation/Money.h"
#include "platform/Clock.h"
#include "support/RecordingPlayerServices.h"
#include "support/SettingOverride.h"
#include "support/TourneyTableTestAccess.h"
#include "tournaments/TournamentTestSupport.h"
#include "tournaments/TourneyCrashLists.h"
#include "tournaments/TourneyDirector.h"
#include "tournaments/TourneyTable.h"

namespace zr::test {
namespace {

// "As", "Td", "2c".
CardNumber C(const char* t) {
  const std::string ranks = "23456789TJQKA";
  const std::string suits = "cdhs";
  return MakeCard(static_cast<int>(ranks.find(t[0])) + 2, static_cast<int>(suits.find(t[1])) + 1);
}

struct Knockouts : TTourneyTableNotices {
  std::vector<std::string> ko;  // "player<-credited"
  void PlayerBusted(TTourneyTable&, TTourneyPlayer& p) override {
    ko.push_back(p.Player + "<-" + p.KO);
  }
};

// Pots, splits and bust-outs at the end of a hand, from a hand set up by hand.
class TourneyPotsTest : public TournamentTest {
 protected:
  void SetUp() override {
    TournamentTest::SetUp();
    scopedClock_ = std::make_unique<ScopedClock>(clock_);
    scoped_ = std::make_unique<ScopedPlayerServices>(rec);
    tourney = NewTournament("Cup");
    tourney->SetSeatsPerTable(6);
    tourney->SetGameStatus(tsPlaying);
    table = TTourneyTable::Create(tourney, 1);
    table->SetNotices(&ko);
  }
  void TearDown() override {
    table.reset();
    scoped_.reset();
    scopedClock_.reset();
    TournamentTest::TearDown();
  }
  void Game(const std::string& g) {
    tourney->SetGameType(g);
    HandOf(table).NewGameType(g);
  }
  TTourneyPlayer* Seat(const std::string& name, int seat, std::initializer_list<const char*> cards,
                       int pots, int64_t chips = 100) {
    auto p = std::make_unique<TTourneyPlayer>();
    p->Player = name;
    p->Chips = chips;
    p->LastChips = chips;
    size_t i = 0;
    for (const char* c : cards) p->Cards[i++] = C(c);
    p->Pots = pots;
    TTourneyPlayer* raw = p.get();
    {
      WriteGuard g(tourney->Lock());
      tourney->PlayerList.push_back(std::move(p));
    }
    table->AssignSeat(seat, raw);
    return raw;
  }
  void Board(std::initializer_list<const char*> cards) {
    size_t i = 0;
    for (const char* c : cards) HandOf(table).Board[i++] = C(c);
  }
  std::string Award() {
    std::array<bool, kTrnyMaxSeats + 1> won{};
    std::array<std::array<bool, kTrnyPots + 1>, kTrnyMaxSeats + 1> wonPot{};
    int64_t total = 0;
    EXPECT_TRUE(HandOf(table).AwardPots(won, wonPot, total));
    won_ = won;
    wonPot_ = wonPot;
    total_ = total;
    return HandOf(table).HHCacheText();
  }
  void Finish() { HandOf(table).FinishHand(won_, wonPot_, total_, HandOf(table).GetPlayerCount()); }

  VirtualClock clock_;
  RecordingPlayerServices rec;
  Knockouts ko;
  TTournamentPtr tourney;
  TTourneyTablePtr table;
  std::array<bool, kTrnyMaxSeats + 1> won_{};
  std::array<std::array<bool, kTrnyPots + 1>, kTrnyMaxSeats + 1> wonPot_{};
  int64_t total_ = 0;

 private:
  std::unique_ptr<ScopedClock> scopedClock_;
  std::unique_ptr<ScopedPlayerServices> scoped_;
};

TEST_F(TourneyPotsTest, ThreePotsFromTheLastSidePotDown) {
  Game("No Limit Hold'em");
  Board({"2c", "7d", "9h", "Jc", "Ks"});
  TTourneyPlayer* a = Seat("Ann", 1, {"Ah", "Ad"}, 1, 0);  // all in for the main pot only
  TTourneyPlayer* b = Seat("Bob", 2, {"Qh", "Qd"}, 2, 0);
  TTourneyPlayer* c = Seat("Cy", 3, {"3h", "3d"}, 3, 100);
  TTourneyPlayer* d = Seat("Di", 4, {"4h", "5d"}, 3, 100);
  HandOf(table).NPot = 3;
  HandOf(table).Pot[1] = 40;
  HandOf(table).Pot[2] = 30;
  HandOf(table).Pot[3] = 20;
  const std::string h = Award();
  EXPECT_EQ(a->Chips, 40);
  EXPECT_EQ(b->Chips, 30);
  EXPECT_EQ(c->Chips, 120);
  EXPECT_EQ(d->Chips, 100);
  const size_t side2 = h.find("Cy wins Side Pot 2 (20)");
  const size_t side1 = h.find("Bob wins Side Pot 1 (30)");
  const size_t main = h.find("Ann wins Main Pot (40)");
  ASSERT_NE(side2, std::string::npos) << h;
  ASSERT_NE(side1, std::string::npos) << h;
  ASSERT_NE(main, std::string::npos) << h;
  EXPECT_LT(side2, side1);
  EXPECT_LT(side1, main);
  EXPECT_EQ(total_, 90);
}

TEST_F(TourneyPotsTest, HiLoWithoutALowGoesWholeToHigh) {
  Game("Pot Limit Omaha Hi-Lo");
  Board({"Kc", "Qd", "Jh", "9c", "9s"});
  TTourneyPlayer* a = Seat("Ann", 1, {"Ah", "Td", "2c", "3c"}, 1, 0);
  TTourneyPlayer* b = Seat("Bob", 2, {"4h", "5d", "6c", "7c"}, 1, 0);
  HandOf(table).Pot[1] = 101;
  const std::string h = Award();
  EXPECT_EQ(a->Chips, 101);
  EXPECT_EQ(b->Chips, 0);
  EXPECT_NE(h.find("No low hand qualified"), std::string::npos);
}

TEST_F(TourneyPotsTest, HiLoOddChipGoesHigh) {
  Game("Pot Limit Omaha Hi-Lo");
  Board({"2c", "4d", "7h", "Kc", "Ks"});
  TTourneyPlayer* a = Seat("Ann", 1, {"Ah", "Kd", "Qc", "Jc"}, 1, 0);  // trip kings, no low
  TTourneyPlayer* b = Seat("Bob", 2, {"3h", "5d", "9c", "Tc"}, 1, 0);  // 7-5-4-3-2 low
  HandOf(table).Pot[1] = 101;
  Award();
  EXPECT_EQ(a->Chips, 51);
  EXPECT_EQ(b->Chips, 50);
}

TEST_F(TourneyPotsTest, SplitOddChipsStartAfterTheButtonOrAtTheBringIn) {
  struct Case {
    const char* game;
    int dealer, bringIn;
    int64_t seat2, seat4;
  } cases[] = {
      {"No Limit Hold'em", 3, 1, 20, 21},  // seat 4 is first after the button
      {"No Limit Hold'em", 4, 1, 21, 20},  // from seat 5 round: seat 2 comes first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dealer));
    TearDown();
    SetUp();
    Game(c.game);
    Board({"2c", "7d", "9h", "Jc", "Ks"});
    TTourneyPlayer* b = Seat("Bob", 2, {"Ah", "3d"}, 1, 0);
    TTourneyPlayer* d = Seat("Di", 4, {"As", "3c"}, 1, 0);
    Seat("Fox", 5, {"4h", "5d"}, 1, 0);
    HandOf(table).Dealer = c.dealer;
    HandOf(table).BringInPos = c.bringIn;
    HandOf(table).Pot[1] = 41;
    const std::string h = Award();
    EXPECT_EQ(b->Chips, c.seat2);
    EXPECT_EQ(d->Chips, c.seat4);
    EXPECT_NE(h.find("splits Pot"), std::string::npos) << h;
  }
}

TEST_F(TourneyPotsTest, StudOddChipStartsAtTheBringInSeat) {
  Game("Limit Stud");
  TTourneyPlayer* b = Seat("Bob", 2, {"Ah", "3d", "9c", "Tc", "2h", "5s", "7d"}, 1, 0);
  TTourneyPlayer* d = Seat("Di", 4, {"As", "3c", "9d", "Th", "2s", "5h", "7c"}, 1, 0);
  HandOf(table).BringInPos = 4;
  HandOf(table).Pot[1] = 41;
  Award();
  EXPECT_EQ(d->Chips, 21);
  EXPECT_EQ(b->Chips, 20);
}

TEST_F(TourneyPotsTest, RazzIsWonOnLowValuesWithPlainPotNames) {
  Game("Limit Razz");
  TTourneyPlayer* b = Seat("Bob", 2, {"Ah", "2d", "3c", "4c", "6h", "Ks", "Kd"}, 1, 0);
  TTourneyPlayer* d = Seat("Di", 4, {"Qs", "Jc", "9d", "8h", "7s", "6c", "5c"}, 1, 0);
  HandOf(table).Pot[1] = 60;
  const std::string h = Award();
  EXPECT_EQ(b->Chips, 60);
  EXPECT_EQ(d->Chips, 0);
  EXPECT_NE(h.find("Bob wins Pot (60)"), std::string::npos) << h;
}

TEST_F(TourneyPotsTest, KnockoutCreditAndResignation) {
  Game("No Limit Hold'em");
  Board({"2c", "7d", "9h", "Jc", "Ks"});
  // Ann busts in pot 1, split between Bob and Cy: the credit goes to the later position.
  TTourneyPlayer* a = Seat("Ann", 1, {"4h", "5d"}, 1, 0);
  TTourneyPlayer* b = Seat("Bob", 2, {"Ah", "3d"}, 1, 100);
  TTourneyPlayer* c = Seat("Cy", 3, {"As", "3c"}, 1, 100);
  TTourneyPlayer* r = Seat("Res", 4, {}, 0, 500);
  r->Resigned = true;
  // Resigned while all in and lost his last chips in pot 1: knocked out like Ann.
  TTourneyPlayer* z = Seat("Zed", 5, {"4c", "5c"}, 1, 0);
  z->Resigned = true;
  a->LastPosition = 6;
  b->LastPosition = 2;
  c->LastPosition = 5;
  HandOf(table).Pot[1] = 60;
  Award();
  Finish();
  ASSERT_EQ(ko.ko.size(), 3u);
  EXPECT_EQ(ko.ko[0], "Ann<-Cy");
  EXPECT_EQ(ko.ko[1], "Res<-[resigned]");
  EXPECT_EQ(ko.ko[2], "Zed<-Cy");
  EXPECT_EQ(r->Chips, 0);
  EXPECT_TRUE(table->SeatEmpty(1));
  EXPECT_TRUE(table->SeatEmpty(4));
  EXPECT_NE(HandOf(table).HHCacheText().find("Res resigned from tournament"), std::string::npos);
  EXPECT_EQ(HandOf(table).HHCacheText().find("Zed resigned from tournament"), std::string::npos);
  EXPECT_EQ(b->Chips + c->Chips, 260);
}

TEST_F(TourneyPotsTest, SummaryShowsTheNetWithItsSign) {
  Game("No Limit Hold'em");
  Board({"2c", "7d", "9h", "Jc", "Ks"});
  TTourneyPlayer* a = Seat("Ann", 1, {"Ah", "Ad"}, 1, 0);
  TTourneyPlayer* b = Seat("Bob", 2, {"4h", "5d"}, 1, 0);
  a->LastChips = 100;
  b->LastChips = 100;
  a->Summary.Cards = "[Ah Ad";
  a->Summary.ShowCards = "[?? ??";
  b->Summary.Cards = "[4h 5d";
  b->Summary.ShowCards = "[?? ??";
  HandOf(table).Pot[1] = 200;
  Award();
  Finish();
  const std::string h = HandOf(table).HHCacheText();
  EXPECT_NE(h.find("Seat 1: Ann (+100) [Ah Ad] Showdown with"), std::string::npos) << h;
  EXPECT_NE(h.find("Seat 2: Bob (-100) [4h 5d]"), std::string::npos) << h;
}

// The replay names the button in flop games and the bring-in seat in stud games, never both.
TEST_F(TourneyPotsTest, ReplayNamesTheButtonOrTheBringIn) {
  struct Case {
    const char* game;
    const char* dealer;
    const char* bringIn;
  } cases[] = {
      {"No Limit Hold'em", "\"Dealer\":2", "\"BringIn\":0"},
      {"Limit Stud", "\"Dealer\":0", "\"BringIn\":3"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.game);
    const std::string tag = std::to_string(++n);
    Game(c.game);
    Board({"2c", "7d", "9h", "Jc", "Ks"});
    TTourneyPlayer* a = Seat("Ann" + tag, 1, {"Ah", "Ad", "Ac", "2d", "3d", "4d", "5h"}, 1, 0);
    TTourneyPlayer* b = Seat("Bob" + tag, 2, {"4h", "5d", "6c", "7c", "8d", "Jd", "Qh"}, 1, 0);
    a->LastChips = b->LastChips = 100;
    HandOf(table).Dealer = 2;
    HandOf(table).BringInPos = 3;
    HandOf(table).Pot[1] = 200;
    rec.Clear();
    Award();
    Finish();
    const std::vector<std::string> replay = rec.Lines("Replay");
    ASSERT_EQ(replay.size(), 1u);
    EXPECT_NE(replay[0].find(c.dealer), std::string::npos) << replay[0];
    EXPECT_NE(replay[0].find(c.bringIn), std::string::npos) << replay[0];
    for (int s : {1, 2})
      if (!table->SeatEmpty(s)) table->ClearSeat(s);
  }
}

// A side pot whose fillers all folded: each gets back exactly what he put into it, with a
// refund line; nobody else gains from it.
TEST_F(TourneyPotsTest, APotNobodyStillInCanWinGoesBackToItsContributors) {
  Game("No Limit Hold'em");
  Board({"2c", "7d", "9h", "Jc", "Ks"});
  TTourneyPlayer* a = Seat("Ann", 1, {"Ah", "Ad"}, 1, 0);  // all in for the main pot
  TTourneyPlayer* b = Seat("Bob", 2, {}, 2, 50);           // folded after filling pot 2
  TTourneyPlayer* c = Seat("Cy", 3, {}, 2, 50);
  HandOf(table).NPot = 2;
  HandOf(table).Pot[1] = 30;
  HandOf(table).Pot[2] = 40;
  HandOf(table).PotIn[1][1] = HandOf(table).PotIn[2][1] = HandOf(table).PotIn[3][1] = 10;
  HandOf(table).PotIn[2][2] = 30;
  HandOf(table).PotIn[3][2] = 10;
  HandOf(table).BBPos = 3;
  const std::string h = Award();
  EXPECT_EQ(a->Chips, 30);
  EXPECT_EQ(b->Chips, 80);
  EXPECT_EQ(c->Chips, 60);
  EXPECT_EQ(HandOf(table).Pot[2], 0);
  EXPECT_NE(h.find("Bob refunded 30"), std::string::npos) << h;
  EXPECT_NE(h.find("Cy refunded 10"), std::string::npos) << h;
}

TEST_F(TourneyPotsTest, BountyMatrix) {
  struct Case {
    const char* name;
    bool pko, fractions;
    Currency bounty, own;  // the tournament's Bounty and the busted player's own bounty
    bool ownKnockout;
    Currency cash, winnerOwnAfter, winnerBounties;
  } cases[] = {
      {"progressive 10.00", true, false, 10 * kCurrencyUnit, 10 * kCurrencyUnit, false,
       5 * kCurrencyUnit, 15 * kCurrencyUnit, 5 * kCurrencyUnit},
      {"progressive 7.00", true, false, 10 * kCurrencyUnit, 7 * kCurrencyUnit, false,
       3 * kCurrencyUnit, 14 * kCurrencyUnit, 3 * kCurrencyUnit},
      {"progressive 0.15 with fractions", true, true, 10 * kCurrencyUnit, 1500, false, 700,
       10 * kCurrencyUnit + 800, 700},
      {"plain bounty", false, false, 10 * kCurrencyUnit, 10 * kCurrencyUnit, false,
       10 * kCurrencyUnit, 10 * kCurrencyUnit, 10 * kCurrencyUnit},
      {"own knockout", true, false, 10 * kCurrencyUnit, 10 * kCurrencyUnit, true,
       10 * kCurrencyUnit, 10 * kCurrencyUnit, 0},
      {"no bounties: KOs counted, nothing paid", false, false, 0, 0, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    Game("No Limit Hold'em");
    tourney->SetPKOBounty(c.pko);
    tourney->SetPayoutFractions(c.fractions);
    tourney->SetBounty(c.bounty);
    auto winAcct = AddAccount("Win");
    auto outAcct = AddAccount("Out");
    TTourneyPlayer* w = Seat("Win", 1, {}, 0, 500);
    w->OwnBounty = c.bounty;
    TTourneyPlayer* out = Seat("Out", 2, {}, 0, 0);
    out->OwnBounty = c.own;
    out->KO = c.ownKnockout ? "Out" : "Win";
    const Currency house = HouseAccounts().TourneyBalance();
    HandOf(table).AwardBounties({out});
    const TTourneyPlayer* credited = c.ownKnockout ? out : w;
    EXPECT_EQ(credited->KOCount, 1);
    if (!c.ownKnockout) {
      EXPECT_EQ(w->OwnBounty, c.winnerOwnAfter);
      EXPECT_EQ(w->Bounties, c.winnerBounties);
    } else {
      EXPECT_EQ(out->Bounties, c.own);
    }
    const Currency paidTo = c.ownKnockout ? outAcct->Balance() : winAcct->Balance();
    EXPECT_EQ(paidTo, c.bounty == 0 ? 0 : c.cash);
    EXPECT_EQ(HouseAccounts().TourneyBalance() - house, c.bounty == 0 ? 0 : -c.cash);
    const bool line = HandOf(table).HHCacheText().find("bounty") != std::string::npos;
    EXPECT_EQ(line, c.bounty != 0);
  }
}

// The director's answers, as the real tournament binds them.
struct Director : TTourneyTableNotices {
  TTournament* t = nullptr;
  void UnseatPlayers(TTourneyTable&, std::vector<TTourneyPlayer*>& players,
                     const std::function<void()>& bounties) override {
    zr::UnseatPlayers(*t, players, bounties);
  }
  void LastPlayer(TTourneyTable&, TTourneyPlayer& p,
                  const std::function<void()>& bounties) override {
    zr::UnseatPlayers(*t, {&p}, bounties);
  }
  void PlayersChopped(TTourneyTable&, const std::vector<TTourneyPlayer*>& players,
                      const std::function<void()>& bounties) override {
    zr::UnseatPlayers(*t, players, bounties);
  }
};

// A kill may fall after any money step. After each one, what the run's crash list last
// stored must be exactly what the house Tourney balance still holds for the players left
// (less the part of a unit per player the equal share drops): a bounty paid outside the
// step that rewrote the list is paid twice at recovery, or never.
TEST_F(TourneyPotsTest, EveryMoneyStepLeavesTheCrashListPayable) {
#ifndef ZR_TEST_HOOKS
  GTEST_SKIP() << "needs a build with -DZR_TEST_HOOKS=ON";
#else
  struct Case {
    const char* name;
    bool pko;
    bool third;  // a third player stays in: a bust-out; else the winner is the last player
    bool chop;   // the two players chop instead of playing the hand
  };
  const Case cases[] = {
      {"bust-out", false, true, false},
      {"bust-out, progressive", true, true, false},
      {"the last player", false, false, false},
      {"the last player, progressive", true, false, false},
      {"a chop", false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    Director director;
    director.t = tourney.get();
    table->SetNotices(&director);
    Game("No Limit Hold'em");
    tourney->SetBounty(5 * kCurrencyUnit);
    tourney->SetPKOBounty(c.pko);
    tourney->SetPayoutFractions(false);
    for (const char* name : {"Win", "Out", "Third"}) AddAccount(name);
    Board({"2c", "7d", "9h", "Jc", "Ks"});
    TTourneyPlayer* w = Seat("Win", 1, {"Ah", "Ad"}, 1, 0);
    TTourneyPlayer* out = Seat("Out", 2, {"4h", "5d"}, 1, 0);
    std::vector<TTourneyPlayer*> field{w, out};
    if (c.third) field.push_back(Seat("Third", 3, {}, 0, 100));
    Currency held = 30 * kCurrencyUnit;
    {
      WriteGuard g(tourney->Lock());
      tourney->MinPrize = kCurrencyUnit;
      tourney->PrizePool = held;
      tourney->Prizes[1] = 20 * kCurrencyUnit;
      tourney->Prizes[2] = 10 * kCurrencyUnit;
      for (TTourneyPlayer* p : field) {
        p->OwnBounty = 5 * kCurrencyUnit;
        p->LastChips = 100;
        held += p->OwnBounty;
      }
    }
    HouseAccounts().SetTourneyBalance(held, "test");
    TStringList saved = CrashRunLines(*tourney);
    struct TSaveRun : TTourneyRun {
      TStringList& saved;
      explicit TSaveRun(TStringList& s) : saved(s) {}
      void SaveCrashRunList(TTournament& t) override { saved = CrashRunLines(t); }
    } run(saved);
    std::optional<ScopedTourneyRun> bound(std::in_place, run);
    int steps = 0;
    SetMoneyStepEndHook([&] {
      ++steps;
      Currency promised = 0;
      for (int i = 0; i < saved.Count(); ++i) {
        const std::string v = saved.ValueFromIndex(i);
        promised += ParseAmount(v.substr(0, v.find('+')), 0);
      }
      const Currency kept = HouseAccounts().TourneyBalance() - promised;
      EXPECT_GE(kept, 0) << "step " << steps << ": the list promises more than is held";
      EXPECT_LT(kept, std::max(1, saved.Count()) * kCurrencyUnit)
          << "step " << steps << ": money held that the list does not promise";
    });
    if (c.chop) {
      table->ClearSeat(1);
      table->ClearSeat(2);
      HandOf(table).FinishChopped({w, out});
    } else {
      HandOf(table).Pot[1] = 200;
      Award();
      Finish();
    }
    SetMoneyStepEndHook(nullptr);
    bound.reset();
    EXPECT_GT(steps, 0);
    if (!c.third) {
      EXPECT_EQ(HouseAccounts().TourneyBalance(), 0) << "the run is paid in full";
    }
  }
#endif
}

// A resigned player's bounty names nobody: none of it may stay in the house Tourney balance
// for good (in a progressive field the half that would grow a winner's bounty included).
TEST_F(TourneyPotsTest, ResignedBountyNamesNobody) {
  for (const bool pko : {false, true}) {
    SCOPED_TRACE(pko ? "progressive" : "plain");
    Game("No Limit Hold'em");
    tourney->SetBounty(5 * kCurrencyUnit);
    tourney->SetPKOBounty(pko);
    TTourneyPlayer* out = Seat(pko ? "OutP" : "Out", 2, {}, 0, 0);
    out->OwnBounty = 5 * kCurrencyUnit;
    out->KO = "[resigned]";
    HouseAccounts().SetTourneyBalance(out->OwnBounty, "test");
    const Currency master = HouseAccounts().MasterBalance();
    LogData().ClearEventLog();
    LogData().ClearErrorLog();
    HandOf(table).AwardBounties({out});
    // The routine case of a resignation: an event line, no error.
    EXPECT_NE(LogData().GetAllEvents().find("Tournament Cup: bounty 5 of " + out->Player +
                                            " (resigned) to the house Master"),
              std::string::npos)
        << LogData().GetAllEvents();
    EXPECT_EQ(LogData().GetAllErrors(), "");
    EXPECT_NE(HandOf(table).HHCacheText().find("[resigned] wins"), std::string::npos)
        << HandOf(table).HHCacheText();
    EXPECT_EQ(HouseAccounts().TourneyBalance(), 0);
    EXPECT_EQ(HouseAccounts().MasterBalance(), master + out->OwnBounty);
    table->ClearSeat(2);
  }
}

TEST_F(TourneyPotsTest, LevelMinimumsPerFamily) {
  {
    WriteGuard g(tourney->Lock());
    tourney->SmallBlinds = {0};
    tourney->BigBlinds = {0};
    tourney->Antes = {0};
  }
  tourney->SetLevel(1);
  struct Case {
    const char* game;
    int64_t sb, bb, ante, bringIn;
  } cases[] = {
      {"No Limit Hold'em", 1, 2, 0, 0},
      {"Limit Stud", 0, 0, 1, 1},
      {"No Limit 6+Hold'em", 0, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.game);
    Game(c.game);
    HandOf(table).LoadLevel();
    EXPECT_EQ(HandOf(table).SmallBlind, c.sb);
    EXPECT_EQ(HandOf(table).BigBlind, c.bb);
    EXPECT_EQ(HandOf(table).Ante, c.ante);
    EXPECT_EQ(HandOf(table).BringIn, c.bringIn);
  }
}

}  // namespace
}  // namespace zr::test
