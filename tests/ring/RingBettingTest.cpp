// Betting rounds played from the test thread in virtual time: simulated players answer the
// "Buttons" packets addressed to them with real "ButtonClick" commands.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "foundation/Money.h"
#include "foundation/Text.h"
#include "platform/Clock.h"
#include "ring/RingGamesTestSupport.h"

namespace zr::test {
namespace {

class ScopedSetting {
 public:
  ScopedSetting(TVarType v, const std::string& value) : v_(v), old_(SysVar(v).sValue()) {
    SysVar(v).BindValue(value);
  }
  ~ScopedSetting() { SysVar(v_).BindValue(old_); }

 private:
  TVarType v_;
  std::string old_;
};

struct Answer {
  Answer(std::string button, Currency amount = 0, std::string text = "", int64_t afterMs = 0)
      : Button(std::move(button)), Amount(amount), Text(std::move(text)), AfterMs(afterMs) {}
  std::string Button;
  Currency Amount;
  std::string Text;
  int64_t AfterMs;  // the player thinks this long first
};

class RingBettingTest : public RingTest {
 protected:
  void SetUp() override {
    RingTest::SetUp();
    clock_ = std::make_unique<ScopedClock>(vc_);
    rec_.Listener = [this](const RecordingPlayerServices::Record& r) {
      if (r.To.empty() || r.To[0] != '@') return;
      const std::string player = r.To.substr(1);
      // A turn opens with "Clear" then "Buttons"; later "Buttons" of the same turn (the
      // time-bank offer, a click offered again) are answered only with answerAgain_.
      const std::string before = last_[player];
      last_[player] = r.Command;
      if (r.Command != "Buttons" || (before != "Clear" && !answerAgain_)) return;
      buttons_[player].push_back(r.Json);
      auto& q = script_[player];
      if (q.empty()) return;  // no answer: the clock decides
      const Answer a = q.front();
      q.pop_front();
      vc_.Advance(a.AfterMs);
      EngineCommand c;
      c.Command = "ButtonClick";
      c.Player = player;
      c.Button = a.Button;
      c.Amount = a.Text.empty() ? FormatAmount(a.Amount) : a.Text;
      t_->QueueAdd(c);
    };
  }
  void TearDown() override {
    rec_.Listener = nullptr;
    t_.reset();
    RingTest::TearDown();
    clock_.reset();
  }

  void Table(const std::string& game, int seats = 6) {
    t_ = NewTable("T1", game, seats);
    t_->SetSmallBlind(C(10));
    t_->SetBigBlind(C(20));
    t_->SetSmallBet(C(20));
    t_->SetBigBet(C(40));
    t_->SetBringIn(C(5));
    t_->SetAnte(0);
    t_->SetSmallestChip(C(1));
    t_->SetTurnClock(20);
    t_->SetTurnWarning(5);
    t_->SetBankClock(0);
    t_->SetDisconBank(0);
    Engine(t_).MinChip = C(1);
    t_->SetGameStatus(rsRunning);
  }
  void Player(int seat, const std::string& name, Currency chips = C(1000)) {
    Fund(name, C(10000));
    Sit(*t_, seat, name, chips);
    S(seat).Hands = 5;
    S(seat).Cards[0] = MakeCard(2, 1) + seat;  // holds cards
    S(seat).Cards[1] = MakeCard(3, 1) + seat;
  }
  // Three players, button 1, blinds 2 and 3, posted; the first round of the hand.
  void Preflop(const std::string& game) {
    Table(game);
    ASSERT_NO_FATAL_FAILURE(ThreePosted("Ann", "Bob", "Cat"));
    rec_.Clear();
  }
  // Three players in seats 1 to 3 of the table, button 1, blinds (or antes) posted; the first
  // round of the hand.
  void ThreePosted(const std::string& a, const std::string& b, const std::string& c) {
    Player(1, a);
    Player(2, b);
    Player(3, c);
    Engine(t_).Dealer = 3;
    int playing = 3, sb = 0;
    ASSERT_TRUE(Engine(t_).AssignButtonAndBlinds(playing, sb));
    ASSERT_TRUE(Engine(t_).PostAntesAndBlinds(sb));
    Engine(t_).PreFlop = Engine(t_).PreTurn = true;
  }
  void Script(const std::string& player, std::vector<Answer> answers) {
    for (auto& a : answers) script_[player].push_back(a);
  }
  TRingGameSeat& S(int seat) { return Engine(t_).Seat[static_cast<size_t>(seat)]; }
  std::string Field(const std::string& json, const std::string& name) {
    const std::string key = "\"" + name + "\":";
    size_t p = json.find(key);
    if (p == std::string::npos) return "?";
    p += key.size();
    size_t e = json.find_first_of(",}", json[p] == '"' ? json.find('"', p + 1) : p);
    std::string v = json.substr(p, e - p);
    if (!v.empty() && v.front() == '"') v = v.substr(1, v.size() - 2);
    return v;
  }
  std::string HH() { return Engine(t_).HHCacheText(); }

  VirtualClock vc_;
  std::unique_ptr<ScopedClock> clock_;
  TRingGamePtr t_;
  std::map<std::string, std::deque<Answer>> script_;
  std::map<std::string, std::vector<std::string>> buttons_;
  std::map<std::string, std::string> last_;
  bool answerAgain_ = false;
};

TEST_F(RingBettingTest, NoLimitRoundWithARaiseAndCalls) {
  Preflop("No Limit Hold'em");
  Script("Ann", {{"Raise", C(60)}});
  Script("Bob", {{"Call"}});
  Script("Cat", {{"Raise", C(200)}});
  Script("Ann", {{"Fold"}});
  Script("Bob", {{"Call"}});
  EXPECT_EQ(Engine(t_).BettingTurns(), 2);
  EXPECT_EQ(S(1).Bet, C(60));
  EXPECT_FALSE(S(1).HoldsCards());
  EXPECT_EQ(S(2).Bet, C(200));
  EXPECT_EQ(S(3).Bet, C(200));
  EXPECT_EQ(S(2).Chips, C(800));
  EXPECT_EQ(Engine(t_).CurrentBet, C(200));
  EXPECT_EQ(Engine(t_).LastRaise, C(140));
  EXPECT_EQ(Engine(t_).Turn, 0);
  const std::string hh = HH();
  for (const char* line :
       {"Ann raises to 60", "Bob calls 50", "Cat raises to 200", "Ann folds", "Bob calls 140"})
    EXPECT_NE(hh.find(line), std::string::npos) << line << "\n" << hh;
  // Ann's first turn: call 20, raise from 40 to her stack.
  const std::string& b = buttons_["Ann"][0];
  EXPECT_EQ(Field(b, "Button1") + "/" + Field(b, "Button2") + "/" + Field(b, "Button3"),
            "Fold/Call/Raise");
  EXPECT_EQ(Field(b, "Call"), "20");
  EXPECT_EQ(Field(b, "MinRaise"), "40");
  EXPECT_EQ(Field(b, "MaxRaise"), "1000");
  EXPECT_EQ(Field(b, "Pot"), "30");
}

struct LegalCase {
  const char* game;
  const char* buttons;  // Button1/2/3 of the first actor
  const char* call;
  const char* minRaise;
  const char* maxRaise;
};

TEST_F(RingBettingTest, FirstTurnButtonsByLimit) {
  const LegalCase cases[] = {
      {"Limit Hold'em", "Fold/Call/Raise", "20", "40", "40"},
      {"No Limit Hold'em", "Fold/Call/Raise", "20", "40", "1000"},
      {"Pot Limit Hold'em", "Fold/Call/Raise", "20", "40", "70"},
  };
  int n = 0;
  for (const LegalCase& c : cases) {
    SCOPED_TRACE(c.game);
    ++n;
    t_.reset();
    FreeRingGames();
    Table(c.game);
    const std::string a = "A" + IntToStr(n), b = "B" + IntToStr(n), d = "C" + IntToStr(n);
    ASSERT_NO_FATAL_FAILURE(ThreePosted(a, b, d));
    Script(a, {{"Fold"}});
    Script(b, {{"Fold"}});
    Engine(t_).BettingTurns();
    ASSERT_FALSE(buttons_[a].empty());
    const std::string& j = buttons_[a][0];
    EXPECT_EQ(Field(j, "Button1") + "/" + Field(j, "Button2") + "/" + Field(j, "Button3"),
              c.buttons);
    EXPECT_EQ(Field(j, "Call"), c.call);
    EXPECT_EQ(Field(j, "MinRaise"), c.minRaise);
    EXPECT_EQ(Field(j, "MaxRaise"), c.maxRaise);
  }
}

TEST_F(RingBettingTest, FixedLimitCapsAtThreeRaisesWithThreeBettors) {
  Preflop("Limit Hold'em");
  // Ann raises to 40, Bob to 60, Cat to 80 (three raises); Ann may only call.
  Script("Ann", {{"Raise", C(40)}, {"Call"}});
  Script("Bob", {{"Raise", C(60)}, {"Call"}});
  Script("Cat", {{"Raise", C(80)}});
  EXPECT_EQ(Engine(t_).BettingTurns(), 3);
  EXPECT_EQ(Engine(t_).NRaises, 3);
  ASSERT_EQ(buttons_["Ann"].size(), 2u);
  EXPECT_EQ(Field(buttons_["Ann"][1], "Button3"), "");
  EXPECT_EQ(Field(buttons_["Ann"][1], "Call"), "40");
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(S(i).Bet, C(80)) << i;
}

TEST_F(RingBettingTest, HeadsUpFixedLimitAllowsAFourthRaiseUnlessTheCapIsStrict) {
  for (const char* strict : {"No", "Yes"}) {
    SCOPED_TRACE(strict);
    ScopedSetting s(vtStrictLimitCap, strict);
    t_.reset();
    FreeRingGames();
    script_.clear();
    buttons_.clear();
    Table("Limit Hold'em");
    const std::string a = std::string("A") + strict, b = std::string("B") + strict;
    Player(1, a);
    Player(2, b);
    Engine(t_).Dealer = 2;  // button 1 posts the small blind and acts first
    int playing = 2, sb = 0;
    ASSERT_TRUE(Engine(t_).AssignButtonAndBlinds(playing, sb));
    ASSERT_TRUE(Engine(t_).PostAntesAndBlinds(sb));
    Engine(t_).PreFlop = Engine(t_).PreTurn = true;
    const bool strictCap = std::string(strict) == "Yes";
    Script(a, {{"Raise", C(40)}, {"Raise", C(80)}, {"Call"}});
    Script(b, {{"Raise", C(60)}, strictCap ? Answer("Call") : Answer("Raise", C(100))});
    Engine(t_).BettingTurns();
    ASSERT_EQ(buttons_[b].size(), 2u);
    EXPECT_EQ(Field(buttons_[b][1], "Button3"), strictCap ? "" : "Raise");
    EXPECT_EQ(S(1).Bet, strictCap ? C(80) : C(100));
    EXPECT_EQ(S(2).Bet, strictCap ? C(80) : C(100));
  }
}

TEST_F(RingBettingTest, CapLimitHoldsRaisesToTheCapAndPassesCappedSeats) {
  Table("Cap Limit Hold'em");
  t_->SetCapLimit(C(100));
  ASSERT_NO_FATAL_FAILURE(ThreePosted("Ann", "Bob", "Cat"));
  Script("Ann", {{"Raise", C(1000)}});
  Script("Bob", {{"Call"}});
  Script("Cat", {{"Call"}});
  EXPECT_EQ(Engine(t_).BettingTurns(), 3);
  EXPECT_EQ(Field(buttons_["Ann"][0], "MaxRaise"), "100");
  EXPECT_EQ(Field(buttons_["Bob"][0], "Button3"), "") << "nobody can be raised past the cap";
  EXPECT_EQ(buttons_["Ann"].size(), 1u) << "a capped seat does not act again";
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(S(i).Bet, C(100)) << i;
  EXPECT_NE(rec_.Text().find("TableCapBanner"), std::string::npos);
}

// A "Check" while a call is owed puts nothing in and folds nothing: the buttons come again,
// once per click, and the turn's clock runs on from where it stood, so clicking again and
// again cannot stretch the turn past its 20 seconds.
TEST_F(RingBettingTest, CheckWhileACallIsOwedIsOfferedAgainAndTheClockRunsOn) {
  ScopedSetting autoCheck(vtAutoCheck, "Yes");
  Preflop("No Limit Hold'em");
  S(2).TimeBank = 0;  // no bank offered at the warning
  answerAgain_ = true;
  Script("Ann", {{"Call"}});
  // Bob faces 10 more; he clicks "Check" at once, at 8, 16 and 19 seconds, then nothing.
  Script("Bob",
         {{"Check"}, {"Check", 0, "", 8000}, {"Check", 0, "", 8000}, {"Check", 0, "", 3000}});
  Script("Cat", {{"Check"}});
  const int64_t start = GetTickCount64();
  EXPECT_EQ(Engine(t_).BettingTurns(), 2);
  const int64_t took = static_cast<int64_t>(GetTickCount64() - start);
  EXPECT_GE(took, 20000) << "Bob's turn ran its clock out";
  EXPECT_LT(took, 21000) << "his clicks did not set his clock back";
  std::vector<std::string> turn;
  for (const std::string& b : buttons_["Bob"])
    if (Field(b, "Button1") == "Fold") turn.push_back(b);
  ASSERT_EQ(turn.size(), 5u) << "the turn's buttons, then once per click";
  for (size_t i = 1; i < turn.size(); ++i) EXPECT_EQ(turn[i], turn[0]) << i;
  EXPECT_EQ(S(2).Bet, C(10));
  EXPECT_EQ(S(2).Chips, C(990));
  EXPECT_FALSE(S(2).HoldsCards());
  EXPECT_EQ(S(2).Status.get(), ssSitOut);
  EXPECT_EQ(S(2).Action, paSit);
  EXPECT_NE(HH().find("Bob has timed out"), std::string::npos) << HH();
  EXPECT_EQ(HH().find("Bob calls"), std::string::npos) << HH();
  EXPECT_NE(rec_.Text().find("Bob, you have 5 seconds to act"), std::string::npos);
  EXPECT_EQ(S(3).Bet, C(20)) << "the big blind checked";
}

// A raise where none is offered (the fixed-limit cap reached) folds nothing: the buttons
// come again, and the player's next click counts.
TEST_F(RingBettingTest, RaiseWhereNoneIsOfferedIsOfferedAgain) {
  Preflop("Limit Hold'em");
  answerAgain_ = true;
  Script("Ann", {{"Raise", C(40)}, {"Raise", C(100)}, {"Bet", C(100)}, {"Call"}});
  Script("Bob", {{"Raise", C(60)}, {"Call"}});
  Script("Cat", {{"Raise", C(80)}});
  EXPECT_EQ(Engine(t_).BettingTurns(), 3);
  ASSERT_EQ(buttons_["Ann"].size(), 4u);
  EXPECT_EQ(Field(buttons_["Ann"][1], "Button3"), "");
  EXPECT_EQ(buttons_["Ann"][2], buttons_["Ann"][1]);
  EXPECT_EQ(buttons_["Ann"][3], buttons_["Ann"][1]);
  EXPECT_TRUE(S(1).HoldsCards());
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(S(i).Bet, C(80)) << i;
  EXPECT_NE(HH().find("Ann calls 40"), std::string::npos) << HH();
  EXPECT_EQ(HH().find("Ann folds"), std::string::npos) << HH();
}

TEST_F(RingBettingTest, TimeoutChecksWhenNothingIsOwedAndAutoCheckIsOn) {
  for (const char* autoCheck : {"Yes", "No"}) {
    SCOPED_TRACE(autoCheck);
    ScopedSetting s(vtAutoCheck, autoCheck);
    t_.reset();
    FreeRingGames();
    script_.clear();
    Table("No Limit Hold'em");
    const std::string a = std::string("A") + autoCheck, b = std::string("B") + autoCheck;
    Player(1, a);
    Player(2, b);
    Engine(t_).Dealer = 2;  // a later round: first to act is seat 1
    Engine(t_).PreFlop = false;
    Script(b, {{"Check"}});
    Engine(t_).BettingTurns();
    if (std::string(autoCheck) == "Yes") {
      EXPECT_TRUE(S(1).HoldsCards());
      EXPECT_EQ(S(1).Status.get(), ssPlaying);
      EXPECT_NE(HH().find(a + " checks"), std::string::npos) << HH();
    } else {
      EXPECT_FALSE(S(1).HoldsCards());
      EXPECT_EQ(S(1).Status.get(), ssSitOut);
    }
  }
}

TEST_F(RingBettingTest, StudBringInAndCompletion) {
  Table("Limit Stud");
  Player(1, "Ann");
  Player(2, "Bob");
  Player(3, "Cat");
  Engine(t_).Street = 3;
  Engine(t_).PreFlop = Engine(t_).PreTurn = true;
  // Bob shows the lowest card: he brings in.
  S(1).Cards[2] = MakeCard(13, 1);
  S(2).Cards[2] = MakeCard(2, 2);
  S(3).Cards[2] = MakeCard(12, 3);
  // "Call" does not fit a bring-in turn: the clock brings Bob in. Then he calls.
  Script("Bob", {{"Call"}, {"Call"}});
  Script("Cat", {{"Raise", C(1)}});  // held to the minimum: completes to the small bet
  Script("Ann", {{"Call"}});
  Engine(t_).BettingTurns();
  const std::string& bring = buttons_["Bob"][0];
  EXPECT_EQ(Field(bring, "Button1") + "/" + Field(bring, "Button2") + "/" + Field(bring, "Button3"),
            "Bring//Bet");
  EXPECT_EQ(Field(bring, "BringIn"), "5");
  const std::string& facing = buttons_["Cat"][0];
  EXPECT_EQ(Field(facing, "MinRaise"), "20") << "completing, not bring-in + small bet";
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(S(i).Bet, C(20)) << i << HH();
  EXPECT_NE(HH().find("Bob brings in for 5"), std::string::npos) << HH();
}

TEST_F(RingBettingTest, StudLaterStreetsStartWithTheBestShowingHand) {
  struct Case {
    const char* game;
    int up[4][2];  // seats 1..4: ranks of the two up cards (positions 3 and 4)
    int first;
  };
  const Case cases[] = {
      {"Limit Stud", {{14, 9}, {13, 13}, {14, 10}, {5, 6}}, 2},  // a pair beats ace-high
      {"Limit Stud", {{12, 9}, {12, 9}, {5, 6}, {3, 2}}, 1},     // a tie: the lower seat
      {"Limit Razz", {{12, 9}, {5, 3}, {5, 4}, {5, 3}}, 2},      // the lowest, then seat
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.game + std::string(" ") + IntToStr(c.first));
    ++n;
    t_.reset();
    FreeRingGames();
    script_.clear();
    buttons_.clear();
    Table(c.game);
    for (int s = 1; s <= 4; ++s) {
      const std::string name = "S" + IntToStr(n) + "_" + IntToStr(s);
      Player(s, name);
      S(s).Cards[2] = MakeCard(c.up[s - 1][0], s % 4 + 1);
      S(s).Cards[3] = MakeCard(c.up[s - 1][1], (s + 1) % 4 + 1);
      Script(name, {{"Check"}});
    }
    Engine(t_).Street = 4;
    Engine(t_).BettingTurns();
    const std::string first = "S" + IntToStr(n) + "_" + IntToStr(c.first);
    ASSERT_FALSE(rec_.Lines("Buttons").empty());
    EXPECT_EQ(rec_.Lines("Buttons")[0].substr(0, first.size() + 1), "@" + first);
    rec_.Clear();
  }
}

TEST_F(RingBettingTest, SitOutDuringTheTurnFoldsAndClosingEndsTheRound) {
  Preflop("No Limit Hold'em");
  // Ann sits out by leaving during her turn; the table then closes during Bob's turn.
  rec_.Listener = [this](const RecordingPlayerServices::Record& r) {
    if (r.Command != "Buttons") return;
    if (r.To == "@Ann") {
      EngineCommand c;
      c.Command = "UnseatPlayer";
      c.Player = "Ann";
      t_->QueueAdd(c);
    } else if (r.To == "@Bob") {
      t_->SetGameStatus(rsCloseNow);
    }
  };
  Engine(t_).BettingTurns();
  EXPECT_EQ(S(1).Status.get(), ssRemove);
  EXPECT_FALSE(S(1).HoldsCards());
  EXPECT_NE(HH().find("Ann folds"), std::string::npos);
  EXPECT_EQ(S(2).Bet, C(10)) << "nothing done on the closing turn";
}

}  // namespace
}  // namespace zr::test

namespace zr::test {
namespace {

// The turn clock's extensions, measured in virtual time from Ann's first turn (she acts
// first before the flop and never answers after her first click).
TEST_F(RingBettingTest, TimeBankDisconnectProtectionAndReconnectExtendTheTurn) {
  struct Case {
    const char* name;
    std::string click;     // the first actor's first answer ("" for none)
    bool answersPing;      // his session shows activity after the 3-second ping
    bool reconnects;       // he reconnects at the ping (3 seconds left)
    int64_t turnSeconds;   // how long his turn lasts
    const char* timeLeft;  // a "TimeLeft" time sent for his seat
    const char* chat;      // dealer chat of the extension, after his name
  };
  const Case cases[] = {
      {"time bank", "Time", true, false, 20 + 30, "50", " has activated time bank"},
      {"disconnected", "", false, false, 20 + 15, "15", ""},
      {"connected", "", true, false, 20, "", ""},
      {"reconnect", "", true, true, 17 + 5, "5", ""},
  };
  const auto answer = rec_.Listener;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++n;
    t_.reset();
    FreeRingGames();
    script_.clear();
    last_.clear();
    rec_.Clear();
    Table("No Limit Hold'em");
    const std::string a = "A" + IntToStr(n), b = "B" + IntToStr(n), d = "C" + IntToStr(n);
    Player(1, a);
    Player(2, b);
    Player(3, d);
    rec_.SetLastActivity(a, 1.0);
    Engine(t_).Dealer = 3;
    int playing = 3, sb = 0;
    ASSERT_TRUE(Engine(t_).AssignButtonAndBlinds(playing, sb));
    ASSERT_TRUE(Engine(t_).PostAntesAndBlinds(sb));
    Engine(t_).PreFlop = Engine(t_).PreTurn = true;
    S(1).TimeBank = 30;
    S(1).DisTimeBank = 15;
    if (!c.click.empty()) Script(a, {{c.click}});
    Script(b, {{"Fold"}});
    double activity = 1.0;
    rec_.Listener = [&](const RecordingPlayerServices::Record& r) {
      answer(r);
      if (r.Command != "Ping" || r.To != "@" + a) return;
      if (c.answersPing) rec_.SetLastActivity(a, activity += 1.0);
      if (c.reconnects) {
        EngineCommand cmd;
        cmd.Command = "Reconnect";
        cmd.Player = a;
        t_->QueueAdd(cmd);
      }
    };
    const int64_t start = GetTickCount64();
    Engine(t_).BettingTurns();
    rec_.Listener = answer;
    // The first actor timed out (sat out and folded); the rest of the round took no time.
    const int64_t took = GetTickCount64() - start;
    EXPECT_GE(took, c.turnSeconds * 1000);
    EXPECT_LT(took, (c.turnSeconds + 1) * 1000);
    EXPECT_NE(HH().find(a + " has timed out"), std::string::npos) << HH();
    const std::string text = rec_.Text();
    if (*c.timeLeft) {
      EXPECT_NE(text.find("\"Seat\":1,\"Time\":" + std::string(c.timeLeft)), std::string::npos)
          << text;
    }
    if (*c.chat) {
      EXPECT_NE(text.find(a + c.chat), std::string::npos);
    }
    EXPECT_EQ(text.find("Disconnect protection activated for " + a) != std::string::npos,
              std::string(c.name) == "disconnected");
  }
}

// Stud fourth street with an open pair: the big bet is on offer, and once taken the street
// is played with big bets.
TEST_F(RingBettingTest, StudOpenPairOffersTheBigBet) {
  Table("Limit Stud");
  Player(1, "Ann");
  Player(2, "Bob");
  Player(3, "Cat");
  S(1).Cards[2] = MakeCard(9, 1);  // Ann shows a pair of nines
  S(1).Cards[3] = MakeCard(9, 2);
  S(2).Cards[2] = MakeCard(13, 1);
  S(2).Cards[3] = MakeCard(4, 2);
  S(3).Cards[2] = MakeCard(12, 3);
  S(3).Cards[3] = MakeCard(3, 4);
  Engine(t_).Street = 4;
  Script("Ann", {{"Bet", C(40)}, {"Call"}});
  Script("Bob", {{"Raise", C(1)}});  // held to the minimum: a big-bet raise
  Script("Cat", {{"Call"}});
  Engine(t_).BettingTurns();
  const std::string& ann = buttons_["Ann"][0];
  EXPECT_EQ(Field(ann, "Button3") + "/" + Field(ann, "Button4"), "Bet/Bet");
  EXPECT_EQ(Field(ann, "MinRaise") + "-" + Field(ann, "MaxRaise"), "20-40");
  EXPECT_EQ(Field(buttons_["Bob"][0], "MinRaise"), "80");
  EXPECT_TRUE(Engine(t_).DoubleBet);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(S(i).Bet, C(80)) << i << HH();
  EXPECT_NE(rec_.Text().find("Pair on board, upper limit allowed"), std::string::npos);
}

// 6+ Hold'em: everyone antes, the button posts one more ante, and the first turn is the seat
// after the button, facing that button blind.
TEST_F(RingBettingTest, SixPlusFirstRoundFacesTheButtonBlind) {
  Table("No Limit 6+Hold'em");
  t_->SetAnte(C(10));
  ASSERT_NO_FATAL_FAILURE(ThreePosted("Ann", "Bob", "Cat"));
  const int button = Engine(t_).Dealer;
  const int first = button % 3 + 1;
  const std::string firstName = first == 1 ? "Ann" : first == 2 ? "Bob" : "Cat";
  rec_.Clear();
  for (const char* p : {"Ann", "Bob", "Cat"}) Script(p, {{"Call"}});
  Engine(t_).BettingTurns();
  ASSERT_FALSE(rec_.Lines("Buttons").empty());
  const std::string firstButtons = rec_.Lines("Buttons")[0];
  EXPECT_EQ(firstButtons.rfind("@" + firstName, 0), 0u) << firstButtons;
  EXPECT_EQ(Field(firstButtons, "Call"), "10");
  EXPECT_EQ(Field(firstButtons, "MinRaise"), "20");
  EXPECT_EQ(Field(firstButtons, "BB"), "10");
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(S(i).Bet, C(10)) << i << HH();
  EXPECT_EQ(S(button).Chips, C(1000) - C(20)) << "ante and button blind";
}

}  // namespace
}  // namespace zr::test
