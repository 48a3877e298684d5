#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/DateText.h"
#include "foundation/Money.h"
#include "platform/Clock.h"
#include "support/RecordingPlayerServices.h"
#include "support/SettingOverride.h"
#include "support/TourneyTableTestAccess.h"
#include "tournaments/TournamentTestSupport.h"
#include "tournaments/TourneyTable.h"

namespace zr::test {
namespace {

// Scripted players: each "Buttons" prompt to a player takes his next click from the script
// and queues it on the table, as a client would.
class TourneyBettingTest : public TournamentTest {
 protected:
  void SetUp() override {
    TournamentTest::SetUp();
    scopedClock_ = std::make_unique<ScopedClock>(clock_);
    scoped_ = std::make_unique<ScopedPlayerServices>(rec);
    tourney = NewTournament("Cup");
    tourney->SetGameType("No Limit Hold'em");
    tourney->SetSeatsPerTable(6);
    tourney->SetTurnClock(20);
    tourney->SetTurnWarning(10);
    tourney->SetGameStatus(tsPlaying);
    table = TTourneyTable::Create(tourney, 1);
    rec.OnButtons = [this](const std::string& player, const std::string&, const TButtonsPacket& b) {
      prompts.push_back(player + ":" + b.Button1 + "/" + b.Button2 + "/" + b.Button3 + "/" +
                        b.Button4);
      auto& q = script[player];
      if (q.empty() || b.Button2 == "Ready") return;
      EngineCommand c;
      c.Command = "ButtonClick";
      c.Player = player;
      c.Button = q.front().first;
      c.Amount = q.front().second;
      q.pop_front();
      table->QueueAdd(c);
    };
  }
  void TearDown() override {
    rec.OnButtons = nullptr;
    table.reset();
    scoped_.reset();
    scopedClock_.reset();
    TournamentTest::TearDown();
  }

  TTourneyPlayer* Seat(const std::string& name, int seat, int64_t chips) {
    auto p = std::make_unique<TTourneyPlayer>();
    p->Player = name;
    p->Chips = chips;
    p->NoShow = false;
    p->Cards = {static_cast<CardNumber>(2 * seat + 1),
                static_cast<CardNumber>(2 * seat + 20),
                0,
                0,
                0,
                0,
                0};
    TTourneyPlayer* raw = p.get();
    {
      WriteGuard g(tourney->Lock());
      tourney->PlayerList.push_back(std::move(p));
    }
    table->AssignSeat(seat, raw);
    return raw;
  }

  int64_t AllChips() {
    int64_t n = HandOf(table).PotTotal();
    for (int s = 1; s <= HandOf(table).Seats; ++s)
      if (HandOf(table).Seat[static_cast<size_t>(s)])
        n += HandOf(table).Seat[static_cast<size_t>(s)]->Chips;
    return n;
  }

  // Pre-flop of a blinds game: blinds already in front of SB and BB seats.
  void Blinds(int sbSeat, int bbSeat, int64_t sb, int64_t bb) {
    HandOf(table).SmallBlind = sb;
    HandOf(table).BigBlind = bb;
    HandOf(table).Seat[static_cast<size_t>(sbSeat)]->Bet = sb;
    HandOf(table).Seat[static_cast<size_t>(sbSeat)]->Chips -= sb;
    HandOf(table).Seat[static_cast<size_t>(bbSeat)]->Bet = bb;
    HandOf(table).Seat[static_cast<size_t>(bbSeat)]->Chips -= bb;
    HandOf(table).BBPos = bbSeat;
    HandOf(table).PreFlop = HandOf(table).PreTurn = true;
  }

  // Limit Hold'em, Ann, Bob and Cy with 1000 each, Ann and Bob the blinds: Cy acts first.
  void ThreeWayLimitPreflop() {
    tourney->SetGameType("Limit Hold'em");
    HandOf(table).NewGameType("Limit Hold'em");
    Seat("Ann", 1, 1000);
    Seat("Bob", 2, 1000);
    Seat("Cy", 3, 1000);
    HandOf(table).Dealer = 3;
    Blinds(1, 2, 10, 20);
  }

  // The three-way limit round where Cy raises, Ann re-raises and Bob caps it (the third
  // raise), then Cy's second turn takes these clicks and Ann calls: everyone puts in 80.
  void CappedRound(std::deque<std::pair<std::string, std::string>> cySecondTurn) {
    ThreeWayLimitPreflop();
    script["Cy"] = {{"Raise", "40"}};
    script["Cy"].insert(script["Cy"].end(), cySecondTurn.begin(), cySecondTurn.end());
    script["Ann"] = {{"Raise", "60"}, {"Call", ""}};
    script["Bob"] = {{"Raise", "80"}};
    const int64_t before = AllChips();
    EXPECT_EQ(HandOf(table).BettingRound(), 3);
    EXPECT_EQ(HandOf(table).Pot[1], 240);
    EXPECT_EQ(AllChips(), before);
  }

  std::string History() { return HandOf(table).HHCacheText(); }

  VirtualClock clock_;
  RecordingPlayerServices rec;
  TTournamentPtr tourney;
  TTourneyTablePtr table;
  std::map<std::string, std::deque<std::pair<std::string, std::string>>> script;
  std::vector<std::string> prompts;

 private:
  std::unique_ptr<ScopedClock> scopedClock_;
  std::unique_ptr<ScopedPlayerServices> scoped_;
};

TEST_F(TourneyBettingTest, HeadsUpLimpAndCheck) {
  Seat("Ann", 1, 1000);
  Seat("Bob", 2, 1000);
  HandOf(table).Dealer = 1;
  Blinds(1, 2, 10, 20);
  script["Ann"] = {{"Call", ""}};
  script["Bob"] = {{"Check", ""}};
  const int64_t before = AllChips();
  EXPECT_EQ(HandOf(table).BettingRound(), 2);
  EXPECT_EQ(HandOf(table).Pot[1], 40);
  EXPECT_EQ(AllChips(), before);
  EXPECT_NE(History().find("Ann calls " + FormatAmount(10 * kCurrencyUnit)), std::string::npos);
  EXPECT_NE(History().find("Bob checks"), std::string::npos);
  ASSERT_EQ(prompts.size(), 2u);
  EXPECT_EQ(prompts[0], "Ann:Fold/Call/Raise/");
  EXPECT_EQ(prompts[1], "Bob:Fold/Check/Raise/");
}

TEST_F(TourneyBettingTest, FixedLimitCapsThreeWayButNotHeadsUp) {
  CappedRound({{"Call", ""}});
  ASSERT_GE(prompts.size(), 5u);
  EXPECT_EQ(prompts[3], "Cy:Fold/Call//") << "three raises cap a three-way round";
}

// A click the turn does not offer (a raise past the cap, a check while a call is owed)
// puts nothing in and folds nothing: the buttons come again and the next click counts.
TEST_F(TourneyBettingTest, ClicksTheTurnDoesNotOfferAreOfferedAgain) {
  CappedRound({{"Raise", "100"}, {"Check", ""}, {"Call", ""}});
  ASSERT_EQ(prompts.size(), 7u);
  for (size_t i = 3; i < 6; ++i) EXPECT_EQ(prompts[i], "Cy:Fold/Call//") << i;
  EXPECT_EQ(prompts[6], "Ann:Fold/Call//");
  EXPECT_EQ(History().find("Cy folds"), std::string::npos) << History();
  EXPECT_NE(History().find("Cy calls " + FormatAmount(40 * kCurrencyUnit)), std::string::npos)
      << History();
}

TEST_F(TourneyBettingTest, ShortAllInMakesASidePot) {
  Seat("Ann", 1, 1000);
  Seat("Bob", 2, 1000);
  Seat("Cy", 3, 50);
  HandOf(table).Dealer = 3;
  Blinds(1, 2, 10, 20);
  script["Cy"] = {{"Call", ""}};  // Cy acts first (after the big blind): he only calls
  script["Ann"] = {{"Raise", "200"}};
  script["Bob"] = {{"Call", ""}};
  script["Cy"].push_back({"Call", ""});  // all in for less
  const int64_t before = AllChips();
  HandOf(table).BettingRound();
  EXPECT_EQ(AllChips(), before);
  EXPECT_EQ(HandOf(table).Pot[1], 150) << "three times Cy's 50";
  EXPECT_EQ(HandOf(table).Pot[2], 300);
  EXPECT_EQ(HandOf(table).Seat[3]->Chips, 0);
  EXPECT_EQ(HandOf(table).Seat[3]->Pots, 1);
  EXPECT_EQ(HandOf(table).Seat[1]->Pots, 2);
  EXPECT_NE(History().find("Cy calls " + FormatAmount(30 * kCurrencyUnit) + " (All-in)"),
            std::string::npos);
}

TEST_F(TourneyBettingTest, TimeOutFoldsAndSitsOutOrChecksUnderAutoCheck) {
  Seat("Ann", 1, 1000);
  Seat("Bob", 2, 1000);
  HandOf(table).Dealer = 1;
  Blinds(1, 2, 10, 20);
  const TDateTime start = Now();
  HandOf(table).BettingRound();  // nobody clicks: Ann faces a call and times out
  EXPECT_NE(History().find("Ann has timed out"), std::string::npos);
  EXPECT_NE(History().find("Ann folds"), std::string::npos);
  EXPECT_NE(HandOf(table).Seat[1]->SitoutStart, 0);
  EXPECT_GE((Now() - start) * 86400.0, 20.0) << "the turn clock ran in virtual time";
  EXPECT_EQ(HandOf(table).Seat[2]->Chips + HandOf(table).Pot[1] + HandOf(table).Seat[1]->Chips,
            2000);
  bool ready = false;
  for (const std::string& p : prompts) ready |= p == "Ann:/Ready//";
  EXPECT_TRUE(ready);
}

// The turn sleeps between the clock's seconds: a pause set from another thread must wake
// it (the status change signals the table), stop it until play resumes, and the click
// queued before the pause then counts.
TEST_F(TourneyBettingTest, ConcurrentPauseHoldsTheTurnUntilResumed) {
  Seat("Ann", 1, 1000);
  Seat("Bob", 2, 1000);
  HandOf(table).Dealer = 1;
  Blinds(1, 2, 10, 20);
  script["Ann"] = {{"Call", ""}};
  script["Bob"] = {{"Check", ""}};
  tourney->SetGameStatus(tsPaused);
  auto pauseSent = [this](const char* yesNo) {
    for (const std::string& l : rec.Lines("LevelTimer"))
      if (l.find(std::string("\"Pause\":\"") + yesNo + "\"") != std::string::npos) return true;
    return false;
  };
  auto round = std::async(std::launch::async, [this] { HandOf(table).BettingRound(); });
  for (int i = 0; i < 500 && !pauseSent("Yes"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(pauseSent("Yes"));
  EXPECT_EQ(round.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout)
      << "the turn went on while paused";
  tourney->SetGameStatus(tsPlaying);
  const bool resumed = round.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  if (!resumed) table->StopThread();  // frees the turn so the test can end
  round.wait();
  ASSERT_TRUE(resumed) << "the status change did not wake the paused turn";
  EXPECT_TRUE(pauseSent("No"));
  EXPECT_NE(History().find("Ann calls"), std::string::npos);
  EXPECT_NE(History().find("Bob checks"), std::string::npos);
  EXPECT_EQ(AllChips(), 2000);
}

TEST_F(TourneyBettingTest, AutoCheckChecksInsteadOfFolding) {
  SettingOverride autoCheck(vtAutoCheck, "Yes");
  Seat("Ann", 1, 1000);
  Seat("Bob", 2, 1000);
  HandOf(table).Dealer = 2;
  HandOf(table).BigBlind = 20;
  HandOf(table).PreFlop = false;
  HandOf(table).BettingRound();
  EXPECT_NE(History().find("Ann checks"), std::string::npos);
  EXPECT_EQ(HandOf(table).Seat[1]->SitoutStart, 0);
}

TEST_F(TourneyBettingTest, SittingOutAllInPlayerKeepsHisCards) {
  Seat("Ann", 1, 1000);
  Seat("Bob", 2, 1000);
  TTourneyPlayer* cy = Seat("Cy", 3, 0);
  cy->Bet = 20;  // all in with his big blind
  cy->SitoutStart = Now();
  HandOf(table).Seat[1]->Bet = 10;
  HandOf(table).Seat[1]->Chips -= 10;
  HandOf(table).Dealer = 3;
  HandOf(table).BigBlind = 20;
  HandOf(table).BBPos = 3;
  HandOf(table).PreFlop = HandOf(table).PreTurn = true;
  script["Ann"] = {{"Call", ""}};
  script["Bob"] = {{"Call", ""}};
  HandOf(table).BettingRound();
  EXPECT_TRUE(cy->HoldsCards()) << "an all-in player is never folded";
  EXPECT_EQ(HandOf(table).Pot[1], 60);
}

TEST_F(TourneyBettingTest, SittingOutPlayerWithChipsIsFolded) {
  Seat("Ann", 1, 1000);
  Seat("Bob", 2, 1000);
  TTourneyPlayer* cy = Seat("Cy", 3, 1000);
  cy->SitoutStart = Now();
  HandOf(table).Dealer = 3;
  Blinds(1, 2, 10, 20);
  script["Ann"] = {{"Call", ""}};
  script["Bob"] = {{"Check", ""}};
  EXPECT_EQ(HandOf(table).BettingRound(), 2);
  EXPECT_FALSE(cy->HoldsCards());
  EXPECT_NE(History().find("Cy folds"), std::string::npos);
}

TEST_F(TourneyBettingTest, FoldAndShowWhenTheHandIsDecided) {
  Seat("Ann", 1, 1000);
  Seat("Bob", 2, 1000);
  HandOf(table).Dealer = 1;
  Blinds(1, 2, 10, 20);
  script["Ann"] = {{"Fold", "ud"}};
  // Heads-up facing the big blind: folding decides the hand, so showing is allowed.
  HandOf(table).BettingRound();
  EXPECT_NE(History().find("Ann folds and shows"), std::string::npos) << History();
}

TEST_F(TourneyBettingTest, AntesWithAShortStack) {
  Seat("Ann", 1, 4);
  Seat("Bob", 2, 100);
  Seat("Cy", 3, 100);
  HandOf(table).Ante = 10;
  const int64_t before = AllChips();
  HandOf(table).PostAntes();
  EXPECT_EQ(AllChips(), before);
  EXPECT_EQ(HandOf(table).Pot[1], 12) << "Ann's ante size from everyone";
  EXPECT_EQ(HandOf(table).Pot[2], 12);
  EXPECT_NE(History().find("Ann posts ante 4 (All-in)"), std::string::npos);
  EXPECT_EQ(rec.Lines("ActionChips")[0].find("\"Sound\":\"Bet\"") != std::string::npos, true);
  EXPECT_NE(rec.Lines("ActionChips")[1].find("\"Sound\":\"\""), std::string::npos);

  // A lone remainder nobody matched goes back.
  TTourneyTablePtr t2 = TTourneyTable::Create(tourney, 2);
  TTourneyPlayer a, b;
  a.Player = "A";
  a.Chips = 4;
  b.Player = "B";
  b.Chips = 100;
  t2->AssignSeat(1, &a);
  t2->AssignSeat(2, &b);
  HandOf(t2).Ante = 10;
  HandOf(t2).PostAntes();
  EXPECT_EQ(HandOf(t2).Pot[1], 8);
  EXPECT_EQ(b.Chips, 96);
  EXPECT_NE(HandOf(t2).HHCacheText().find("B refunded"), std::string::npos);
}

}  // namespace
}  // namespace zr::test

namespace zr::test {
namespace {

// Whole hands with simulated players in virtual time: the chips of the field never change
// and the last player standing ends the run.
struct Field : TTourneyTableNotices {
  TTournament* t = nullptr;
  std::vector<std::string> busted;
  std::string winner;
  void PlayerBusted(TTourneyTable&, TTourneyPlayer& p) override {
    busted.push_back(p.Player);
    WriteGuard g(t->Lock());
    for (auto it = t->PlayerList.begin(); it != t->PlayerList.end(); ++it)
      if (it->get() == &p) {
        t->FinishedList.push_back(std::move(*it));
        t->PlayerList.erase(it);
        break;
      }
  }
  void LastPlayer(TTourneyTable&, TTourneyPlayer& p,
                  const std::function<void()>& bounties) override {
    bounties();
    winner = p.Player;
  }
  std::vector<std::string> chopped;
  void PlayersChopped(TTourneyTable&, const std::vector<TTourneyPlayer*>& players,
                      const std::function<void()>& bounties) override {
    bounties();
    WriteGuard g(t->Lock());
    for (TTourneyPlayer* p : players) {
      chopped.push_back(p->Player);
      for (auto it = t->PlayerList.begin(); it != t->PlayerList.end(); ++it)
        if (it->get() == p) {
          t->FinishedList.push_back(std::move(*it));
          t->PlayerList.erase(it);
          break;
        }
    }
  }
};

class TourneyHandTest : public TourneyBettingTest {
 protected:
  // Plays hands of game until one player is left (or the hand limit); answers hands played.
  int PlayOut(const std::string& game, int players, int64_t chips, int maxHands, uint32_t seed) {
    tourney->SetGameType(game);
    HandOf(table).NewGameType(game);
    {
      WriteGuard g(tourney->Lock());
      tourney->SmallBlinds = {10, 20, 40, 80, 150, 300, 600};
      tourney->BigBlinds = {20, 40, 80, 160, 300, 600, 1200};
      tourney->Antes = {0, 5, 10, 20, 40, 80, 150};
    }
    tourney->SetLevel(1);
    tourney->SetBringInPercent(25);
    field.t = tourney.get();
    table->SetNotices(&field);
    for (int s = 1; s <= players; ++s) Seat("P" + std::to_string(s), s, chips);
    rng = seed;
    rec.OnButtons = [this](const std::string& player, const std::string&, const TButtonsPacket& b) {
      if (b.Button2 == "Ready") return;
      EngineCommand c;
      c.Command = "ButtonClick";
      c.Player = player;
      if (b.Button1 == "Muck") {
        c.Button = Next() % 2 ? "Muck" : "Show";
      } else if (b.Button1 == "Bring") {
        c.Button = "Bring";
      } else {
        const uint32_t r = Next() % 10;
        if (r == 0 && b.Button2 == "Call") {
          c.Button = "Fold";
        } else if (r >= 8 && !b.Button3.empty()) {
          c.Button = b.Button3;
          c.Amount = r == 9 ? "100000000" : FormatAmount(b.MinRaise);
        } else {
          c.Button = b.Button2;
        }
      }
      table->QueueAdd(c);
    };
    int64_t total = 0;
    {
      ReadGuard g(tourney->Lock());
      for (const auto& p : tourney->PlayerList) total += p->Chips;
    }
    int hands = 0;
    while (hands < maxHands && tourney->GameStatus() != tsResetting) {
      if (hands % 25 == 24) tourney->SetLevel(std::min(7, tourney->Level() + 1));
      table->PlayHand();
      ++hands;
      int64_t sum = 0;
      {
        ReadGuard g(tourney->Lock());
        for (const auto& p : tourney->PlayerList) sum += p->Chips;
        for (const auto& p : tourney->FinishedList) sum += p->Chips;
      }
      EXPECT_EQ(sum, total) << game << " hand " << hands;
      if (sum != total) break;
      if (tourney->PlayersRemaining() <= 1 && HandOf(table).GetPlayerCount() == 0) break;
    }
    return hands;
  }
  uint32_t Next() {
    rng = rng * 1103515245u + 12345u;
    return rng >> 16;
  }
  Field field;
  uint32_t rng = 1;
};

TEST_F(TourneyHandTest, EveryFamilyPlaysToOneWinnerWithChipsConserved) {
  const char* games[] = {
      "No Limit Hold'em",      "Limit Hold'em",        "No Limit 6+Hold'em",
      "Pot Limit Omaha Hi-Lo", "Pot Limit Courchevel", "Limit Omaha-5",
      "Limit Stud Hi-Lo",      "Limit Razz",           "Cap Limit Omaha-6 Hi-Lo"};
  for (const char* g : games) {
    SCOPED_TRACE(g);
    TearDown();
    SetUp();
    field = Field();
    const int hands = PlayOut(g, 6, 1500, 400, 7);
    EXPECT_GT(hands, 1);
    if (tourney->GameStatus() == tsResetting) {
      EXPECT_FALSE(field.winner.empty());
      EXPECT_EQ(field.busted.size(), 5u);
    }
    EXPECT_FALSE(HandOf(table).HHCacheText().empty());
  }
}

TEST_F(TourneyHandTest, HandNumberAndFirstHandLine) {
  PlayOut("No Limit Hold'em", 3, 1500, 1, 3);
  const std::string hand = table->GetHandNumber();
  EXPECT_EQ(hand.substr(hand.find('-')), "-1");
  const std::string cache = HandOf(table).HHCacheText();
  const size_t starting = cache.find("Starting tournament");
  const size_t header = cache.find("Hand #" + hand);
  ASSERT_NE(starting, std::string::npos);
  ASSERT_NE(header, std::string::npos);
  EXPECT_LT(starting, header);
}

TEST_F(TourneyHandTest, HeadsUpButtonPostsTheSmallBlind) {
  PlayOut("No Limit Hold'em", 2, 1500, 1, 5);
  const std::string cache = HandOf(table).HHCacheText();
  const std::string button =
      HandOf(table).Seat[static_cast<size_t>(HandOf(table).Dealer)]
          ? HandOf(table).Seat[static_cast<size_t>(HandOf(table).Dealer)]->Player
          : "";
  ASSERT_FALSE(button.empty());
  EXPECT_NE(cache.find(button + " has the dealer button"), std::string::npos);
  EXPECT_NE(cache.find(button + " posts small blind"), std::string::npos) << cache;
}

TEST_F(TourneyHandTest, MovedPlayerPlaysAfterTheButton) {
  // The button falls on seat 1; seat 2 just arrived, so the small blind passes to seat 3,
  // the big blind would land on the button and the roles swap.
  Seat("A", 1, 1500);
  TTourneyPlayer* c = Seat("C", 2, 1500);
  Seat("B", 3, 1500);
  c->Moved = true;
  PlayOut("No Limit Hold'em", 0, 1500, 1, 9);
  const std::string cache = HandOf(table).HHCacheText();
  EXPECT_EQ(HandOf(table).Dealer, 1);
  EXPECT_NE(cache.find("C plays after the button"), std::string::npos) << cache;
  EXPECT_EQ(cache.find("C posts"), std::string::npos);
  EXPECT_NE(cache.find("A posts small blind"), std::string::npos);
  EXPECT_NE(cache.find("B posts big blind"), std::string::npos);
  EXPECT_NE(cache.find("** Hole Cards ** [2 players]"), std::string::npos);
}

// Heads-up, the away big blind is walked: he keeps his cards, his uncalled blind comes back
// with the refund line and he wins the rest uncontested, with no show offer.
TEST_F(TourneyHandTest, AWalkToAnAwayBigBlind) {
  Seat("A", 1, 1500);
  TTourneyPlayer* b = Seat("B", 2, 1500);
  b->SitoutStart = Now();
  PlayOut("No Limit Hold'em", 0, 1500, 0, 1);
  rec.OnButtons = [this](const std::string& player, const std::string&, const TButtonsPacket& bt) {
    prompts.push_back(player + ":" + bt.Button1);
    if (bt.Button2 == "Ready" || bt.Button1 != "Fold") return;
    EngineCommand c;
    c.Command = "ButtonClick";
    c.Player = player;
    c.Button = "Fold";
    table->QueueAdd(c);
  };
  table->PlayHand();
  const std::string cache = HandOf(table).HHCacheText();
  ASSERT_EQ(HandOf(table).Dealer, 1) << cache;
  EXPECT_NE(cache.find("A posts small blind 10"), std::string::npos) << cache;
  EXPECT_NE(cache.find("A folds"), std::string::npos) << cache;
  EXPECT_EQ(cache.find("B folds"), std::string::npos) << cache;
  EXPECT_NE(cache.find("B refunded 10"), std::string::npos) << cache;
  EXPECT_NE(cache.find("B wins Pot (20)"), std::string::npos) << cache;
  EXPECT_EQ(cache.find("A refunded"), std::string::npos) << cache;
  EXPECT_EQ(HandOf(table).Seat[1]->Chips, 1490);
  EXPECT_EQ(b->Chips, 1510);
  for (const std::string& p : prompts) EXPECT_NE(p, "B:Muck") << "no show offer to an away player";
}

// The hand that left one player in the run was played at another table: his own table
// places him first before it resets, rather than ending the run with him still in it.
TEST_F(TourneyHandTest, TheLastPlayerAloneAtHisTableIsPlacedThere) {
  PlayOut("No Limit Hold'em", 1, 1500, 0, 1);
  table->PlayHand();
  EXPECT_EQ(field.winner, "P1");
  EXPECT_EQ(tourney->GameStatus(), tsResetting);
  EXPECT_EQ(HandOf(table).GetPlayerCount(), 0);
}

TEST_F(TourneyHandTest, ButtonSkipsAMovedPlayer) {
  Seat("A", 1, 1500);
  Seat("B", 2, 1500);
  TTourneyPlayer* c = Seat("C", 3, 1500);
  c->Moved = true;
  HandOf(table).Dealer = 2;  // the next seat's player has just arrived
  PlayOut("No Limit Hold'em", 0, 1500, 1, 9);
  EXPECT_EQ(HandOf(table).Dealer, 1);
}

}  // namespace
// The automatic chop stops the run at the table after the hand that leaves no more players
// than share the top prizes: every player there leaves at once with his stack.
TEST_F(TourneyHandTest, AutoChopEndsTheRunAfterTheHand) {
  // The first seed whose first hand knocks nobody out.
  for (uint32_t seed = 1; seed < 40; ++seed) {
    TearDown();
    SetUp();
    field = Field();
    tourney->SetAutoChop("Equal");
    {
      WriteGuard g(tourney->Lock());
      tourney->ChopCount = 3;
    }
    PlayOut("No Limit Hold'em", 3, 1500, 1, seed);
    if (!field.busted.empty()) continue;
    EXPECT_EQ(field.chopped.size(), 3u);
    EXPECT_EQ(HandOf(table).GetPlayerCount(), 0);
    EXPECT_NE(HandOf(table).HHCacheText().find("Auto chop activated"), std::string::npos);
    for (const auto& p : tourney->FinishedList) {
      EXPECT_EQ(p->KO, p->Player);
      EXPECT_EQ(p->LastChips, p->Chips);
    }
    return;
  }
  FAIL() << "every seed knocked a player out";
}

// Before a hand: every player ticked the box and accepts the proposal, so the run ends
// before a card is dealt and every seat is cleared.
TEST_F(TourneyHandTest, AcceptedVoteEndsTheRunBeforeTheHand) {
  {
    WriteGuard g(tourney->Lock());
    tourney->PrizePool = 100 * kCurrencyUnit;
    tourney->PrizePlaces = 3;
    tourney->Prizes[1] = 50 * kCurrencyUnit;
    tourney->Prizes[2] = 30 * kCurrencyUnit;
    tourney->Prizes[3] = 20 * kCurrencyUnit;
    tourney->MinPrize = kCurrencyUnit;
  }
  tourney->SetICMChopOK(true);
  rec.Listener = [this](const RecordingPlayerServices::Record& r) {
    if (r.Command != "ICMChopCalc" || r.Json.find("\"Show\":\"Yes\"") == std::string::npos) return;
    EngineCommand c;
    c.Command = "ICMChopSelect";
    c.Player = r.To.substr(1);
    c.Choice = "Accept";
    table->QueueAdd(c);
  };
  field.t = tourney.get();
  table->SetNotices(&field);
  for (int s = 1; s <= 3; ++s) Seat("P" + std::to_string(s), s, 1000 * s)->ICMChop = true;
  table->PlayHand();
  rec.Listener = nullptr;
  EXPECT_TRUE(tourney->ICMChopAccepted());
  EXPECT_EQ(field.chopped.size(), 3u);
  EXPECT_EQ(HandOf(table).GetPlayerCount(), 0);
  EXPECT_EQ(HandOf(table).HandCount, 0);  // no hand was dealt
  EXPECT_EQ(tourney->GameStatus(), tsPlaying);
  Currency shares = 0;
  for (const auto& p : tourney->FinishedList) shares += p->ICMShare;
  EXPECT_EQ(shares, 100 * kCurrencyUnit);
}

// A shootout table down to one player names him the round winner once, as a line and an
// empty line; the director's round call comes only from the next pass. A table of another
// tournament goes to balancing as usual.
TEST_F(TourneyHandTest, ShootoutTableAnnouncesItsRoundWinnerOnce) {
  struct Balancing : TTourneyTableNotices {
    int calls = 0;
    void BalanceTables(TTourneyTable&, std::vector<TTourneyPlayer*>&) override { ++calls; }
  };
  const std::string line =
      "P3 wins shootout table and advances to next round when remaining tables finish";
  for (const bool shootout : {true, false}) {
    SCOPED_TRACE(shootout);
    TearDown();
    SetUp();
    Balancing notices;
    tourney->SetShootout(shootout);
    table->SetNotices(&notices);
    Seat("P3", 3, 1500);
    {  // a player still playing at another table keeps the run going
      auto other = std::make_unique<TTourneyPlayer>();
      other->Player = "Elsewhere";
      other->Chips = 3000;
      WriteGuard g(tourney->Lock());
      tourney->PlayerList.push_back(std::move(other));
    }
    table->PlayHand();
    table->PlayHand();
    EXPECT_EQ(HandOf(table).HandCount, 0);
    if (shootout) {
      EXPECT_EQ(HandOf(table).RoundWinner, 3);
      EXPECT_EQ(HandOf(table).HHCacheText(), line + "\r\n\r\n") << "once, then a blank line";
      EXPECT_EQ(rec.Lines("History").size(), 2u);
      ASSERT_EQ(rec.Lines("Chat").size(), 1u);
      EXPECT_NE(rec.Lines("Chat")[0].find(line), std::string::npos);
      EXPECT_EQ(notices.calls, 1) << "the round call waits for the next pass";
    } else {
      EXPECT_EQ(HandOf(table).RoundWinner, 0);
      EXPECT_EQ(HandOf(table).HHCacheText(), "");
      EXPECT_EQ(notices.calls, 2);
    }
  }
}

// Two players still at a shootout table play on: nobody is named yet.
TEST_F(TourneyHandTest, ShootoutTableWithTwoPlayersNamesNoWinner) {
  tourney->SetShootout(true);
  {
    auto other = std::make_unique<TTourneyPlayer>();
    other->Player = "Elsewhere";
    other->Chips = 3000;
    WriteGuard g(tourney->Lock());
    tourney->PlayerList.push_back(std::move(other));
  }
  PlayOut("No Limit Hold'em", 2, 1500, 1, 5);
  EXPECT_EQ(HandOf(table).HandCount, 1);
  EXPECT_EQ(HandOf(table).RoundWinner, 0);
  EXPECT_EQ(HandOf(table).HHCacheText().find("wins shootout table"), std::string::npos);
}

}  // namespace zr::test
