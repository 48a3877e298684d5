// The button, blinds, straddle and antes of one hand on a table driven from the test
// thread in virtual time.
#include <gtest/gtest.h>

#include <string>

#include "foundation/Text.h"
#include "platform/Clock.h"
#include "ring/RingGamesTestSupport.h"

namespace zr::test {
namespace {

class RingBlindsTest : public RingTest {
 protected:
  void SetUp() override {
    RingTest::SetUp();
    clock_ = std::make_unique<ScopedClock>(vc_);
  }
  void TearDown() override {
    t_.reset();
    RingTest::TearDown();
    clock_.reset();
  }

  void Table(const std::string& game, int seats = 6) {
    ++tables_;
    t_ = NewTable("T1", game, seats);
    t_->SetSmallBlind(C(10));
    t_->SetBigBlind(C(20));
    t_->SetSmallBet(C(20));
    t_->SetBigBet(C(40));
    t_->SetAnte(0);
    t_->SetSmallestChip(C(1));
    Engine(t_).MinChip = C(1);
    t_->SetGameStatus(rsRunning);  // pauses run in virtual time
  }
  // An established player (has played hands here).
  // Names repeat across the tables of one test; later tables' accounts get a suffix.
  void Player(int seat, const std::string& base, Currency chips = C(1000),
              TRingSeatStatus status = ssPlaying) {
    const std::string name = tables_ > 1 ? base + "_" + IntToStr(tables_) : base;
    Fund(name, C(10000));
    Sit(*t_, seat, name, chips, status);
    S(seat).Hands = 5;
  }
  int Playing() {
    int n = 0;
    for (int i = 1; i <= t_->Seats(); ++i)
      if (S(i).Status == ssPlaying) ++n;
    return n;
  }
  // Assigns and posts; answers the playing count (0 when the hand was cancelled).
  int Blinds() {
    int playing = Playing();
    int sb = 0;
    if (!Engine(t_).AssignButtonAndBlinds(playing, sb)) return 0;
    sb_ = sb;
    EXPECT_TRUE(Engine(t_).PostAntesAndBlinds(sb));
    return playing;
  }
  TRingGameSeat& S(int seat) { return Engine(t_).Seat[static_cast<size_t>(seat)]; }
  std::string HH() { return Engine(t_).HHCacheText(); }

  VirtualClock vc_;
  std::unique_ptr<ScopedClock> clock_;
  TRingGamePtr t_;
  int sb_ = 0;
  int tables_ = 0;
};

TEST_F(RingBlindsTest, HeadsUpTheButtonPostsTheSmallBlind) {
  Table("No Limit Hold'em");
  Player(1, "Ann");
  Player(3, "Bob");
  Player(5, "Cat", C(1000), ssSitOut);
  Engine(t_).Dealer = 3;
  EXPECT_EQ(Blinds(), 2);
  EXPECT_EQ(Engine(t_).Dealer, 1);
  EXPECT_EQ(sb_, 1);
  EXPECT_EQ(Engine(t_).BBPos, 3);
  EXPECT_EQ(S(1).Bet, C(10));
  EXPECT_EQ(S(3).Bet, C(20));
  EXPECT_EQ(S(1).Chips, C(990));
  EXPECT_TRUE(S(5).OweBB) << "the sitting-out seat owes the big blind";
  EXPECT_FALSE(S(1).OweSB || S(1).OweBB || S(3).OweSB || S(3).OweBB);
  EXPECT_NE(HH().find("Ann posts small blind 10"), std::string::npos) << HH();
  EXPECT_NE(HH().find("Bob posts big blind 20"), std::string::npos) << HH();
}

TEST_F(RingBlindsTest, ReturningBigBlindOwnerByPosition) {
  struct Case {
    const char* name;
    int returning;       // seat of the player who owes the blinds
    bool owesSmall;      // owes the small blind too
    int button, sb, bb;  // expected seats
    bool plays;          // dealt in this hand
    Currency bet, dead;  // his bet and his dead small blind
  };
  // Established players sit at 1, 2, 3 and 5 unless the returning player has the seat;
  // the last button was seat 1.
  const Case cases[] = {
      {"between the button and the small blind", 3, true, 2, 5, 6, false, 0, 0},
      {"in the big blind", 4, false, 2, 3, 4, true, C(20), 0},
      {"under the gun, owing both", 6, true, 2, 3, 5, true, C(20), C(10)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Table("No Limit Hold'em");
    const int regular[] = {1, 2, 3, 5};
    for (int seat : regular)
      if (seat != c.returning) Player(seat, "P" + IntToStr(seat));
    if (c.returning == 3) Player(6, "P6");
    Player(c.returning, "Back");
    S(c.returning).OweBB = true;
    S(c.returning).OweSB = c.owesSmall;
    Engine(t_).Dealer = 1;
    rec_.Clear();
    Blinds();
    EXPECT_EQ(Engine(t_).Dealer, c.button);
    EXPECT_EQ(sb_, c.sb);
    EXPECT_EQ(Engine(t_).BBPos, c.bb);
    TRingGameSeat& r = S(c.returning);
    if (c.plays) {
      EXPECT_EQ(r.Status.get(), ssPlaying);
      EXPECT_EQ(r.Bet, c.bet);
      EXPECT_EQ(r.PotChips[1][1], c.dead);
      EXPECT_EQ(r.Chips, C(1000) - c.bet - c.dead);
      EXPECT_FALSE(r.OweBB || r.OweSB);
    } else {
      EXPECT_EQ(r.Status.get(), ssSkip);
      EXPECT_TRUE(r.OweBB);
      EXPECT_TRUE(r.OweSB);
      EXPECT_EQ(r.Bet, 0);
      const std::string chat = rec_.Text();
      EXPECT_NE(chat.find("Back will be allowed to play after the button"), std::string::npos);
    }
    FreeRingGames();
    t_.reset();
  }
}

TEST_F(RingBlindsTest, SitOutAtTheNextBlindBeforeAnyBlindIsPosted) {
  Table("No Limit Hold'em");
  Player(1, "Ann");
  Player(2, "Bob");
  Player(3, "Cat");
  Player(4, "Dan");
  S(4).SitoutNextBlind = true;  // would be the big blind
  Engine(t_).Dealer = 1;
  EXPECT_EQ(Blinds(), 3);
  EXPECT_EQ(Engine(t_).Dealer, 2);
  EXPECT_EQ(sb_, 3);
  EXPECT_EQ(Engine(t_).BBPos, 1) << "the big blind moves past the seat sitting out";
  EXPECT_EQ(S(4).Status.get(), ssSitOut);
  EXPECT_EQ(S(4).Action, paSit);
  EXPECT_TRUE(S(4).OweBB);
  EXPECT_EQ(S(4).Bet, 0);
  EXPECT_EQ(S(4).Chips, C(1000));
  EXPECT_EQ(S(1).Bet, C(20));
}

TEST_F(RingBlindsTest, NewPlayersAndBlindOwersNeverGetTheButton) {
  Table("No Limit Hold'em");
  Player(1, "Ann");
  Player(2, "New");
  S(2).Hands = 0;
  Player(3, "Owes");
  S(3).OweBB = true;
  Player(4, "Dan");
  Engine(t_).Dealer = 1;
  Blinds();
  EXPECT_EQ(Engine(t_).Dealer, 4);
}

TEST_F(RingBlindsTest, CancelledHandKeepsTheButton) {
  Table("No Limit Hold'em");
  Player(1, "Ann");
  Player(2, "Bob");
  S(2).SitoutNextBlind = true;
  Engine(t_).Dealer = 2;
  int playing = Playing();
  int sb = 0;
  EXPECT_FALSE(Engine(t_).AssignButtonAndBlinds(playing, sb));
  EXPECT_EQ(playing, 1);
  EXPECT_EQ(Engine(t_).Dealer, 1);
  EXPECT_TRUE(Engine(t_).HoldButton);
  S(2).Status = ssPlaying;  // back for the next hand
  S(2).OweBB = false;
  S(2).OweSB = false;
  playing = Playing();
  EXPECT_TRUE(Engine(t_).AssignButtonAndBlinds(playing, sb));
  EXPECT_EQ(Engine(t_).Dealer, 1);
}

TEST_F(RingBlindsTest, StraddleNeedsFourPlayersAndTwoBigBlinds) {
  for (int players : {3, 4}) {
    SCOPED_TRACE(players);
    Table("No Limit Hold'em");
    t_->SetAllowStraddle(true);
    for (int i = 1; i <= players; ++i) Player(i, "P" + IntToStr(i));
    Engine(t_).Dealer = players;  // button 1, blinds 2 and 3
    const int utg = players == 4 ? 4 : 1;
    S(utg).Straddle = true;
    Blinds();
    if (players == 4) {
      EXPECT_EQ(Engine(t_).StraddlePos, 4);
      EXPECT_EQ(S(4).Bet, C(40));
      EXPECT_TRUE(Engine(t_).StraddleLive);
    } else {
      EXPECT_EQ(Engine(t_).StraddlePos, 0);
      EXPECT_EQ(S(1).Bet, 0);
    }
    FreeRingGames();
    t_.reset();
  }
  // Short of two big blinds the straddle lapses.
  Table("No Limit Hold'em");
  t_->SetAllowStraddle(true);
  for (int i = 1; i <= 4; ++i) Player(i, "Q" + IntToStr(i), i == 4 ? C(39) : C(1000));
  Engine(t_).Dealer = 4;
  S(1).Straddle = true;
  Engine(t_).Dealer = 3;  // button 4, blinds 1 and 2, under the gun 3
  S(3).Straddle = true;
  S(3).Chips = C(39);
  Blinds();
  EXPECT_EQ(Engine(t_).StraddlePos, 0);
  EXPECT_EQ(S(3).Bet, 0);
  EXPECT_FALSE(S(3).OweStraddle);
}

TEST_F(RingBlindsTest, SixPlusButtonBlindAndMissedButton) {
  Table("No Limit 6+Hold'em");
  t_->SetAnte(C(10));
  Player(1, "Ann");
  Player(2, "Bob");
  Player(3, "Cat");
  Player(4, "Out", C(1000), ssSitOut);
  for (int i = 1; i <= 3; ++i) S(i).Prev6 = true;
  Engine(t_).Dealer = 3;
  EXPECT_EQ(Blinds(), 3);
  EXPECT_EQ(Engine(t_).Dealer, 1) << "the walk stops at the first seat dealt in last hand";
  EXPECT_TRUE(S(4).OweB6) << "the button passed a seat that was not playing";
  EXPECT_EQ(Engine(t_).Pot[1][1], C(30)) << "antes";
  EXPECT_EQ(S(1).Bet, C(10)) << "button blind of one ante";
  EXPECT_EQ(S(1).Chips, C(980));
  EXPECT_FALSE(S(4).Prev6);
  EXPECT_NE(HH().find("Ann posts button blind 10"), std::string::npos) << HH();

  // The missed button blind is posted on return.
  for (int i = 1; i <= 4; ++i) {
    S(i).Bet = 0;
    S(i).PotChips = TRingPots{};
  }
  Engine(t_).Pot = TRingPots{};
  S(4).Status = ssPlaying;
  S(4).InHand = true;  // back in time for the next hand's seat lines
  Blinds();
  EXPECT_EQ(Engine(t_).Dealer, 2);
  EXPECT_EQ(S(4).Bet, C(10));
  EXPECT_FALSE(S(4).OweB6);
}

TEST_F(RingBlindsTest, AntePotsForAShortStack) {
  struct Case {
    int players;
    Currency pot1, pot2, refund;
  };
  for (const Case& c : {Case{3, C(12), C(12), 0}, Case{2, C(8), 0, C(6)}}) {
    SCOPED_TRACE(c.players);
    Table("Limit Stud");
    t_->SetAnte(C(10));
    Engine(t_).NPot = 1;
    Player(1, "Short", C(4));
    for (int i = 2; i <= c.players; ++i) Player(i, "P" + IntToStr(i));
    Engine(t_).PostAntes();
    EXPECT_EQ(Engine(t_).Pot[1][1], c.pot1);
    EXPECT_EQ(Engine(t_).Pot[1][2], c.pot2);
    EXPECT_EQ(S(1).Chips, 0);
    EXPECT_EQ(S(1).Action, paAllIn);
    EXPECT_EQ(S(2).Chips, C(1000) - C(10) + c.refund);
    EXPECT_EQ(S(2).Bet, 0);
    EXPECT_EQ(Engine(t_).NPot, c.pot2 > 0 ? 2 : 1);
    if (c.refund > 0) {
      EXPECT_NE(HH().find(" refunded 6"), std::string::npos) << HH();
    }
    FreeRingGames();
    t_.reset();
  }
}

}  // namespace
}  // namespace zr::test
