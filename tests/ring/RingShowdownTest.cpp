// The showdown and the awards on a table in a scripted end-of-hand state: who is paid what,
// the lines the viewers and the history get, rake shares, and the house books after the
// hand's rake is booked.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <sstream>

#include "cards/HandText.h"
#include "foundation/Json.h"
#include "platform/Clock.h"
#include "ring/RingGamesTestSupport.h"
#include "support/SettingOverride.h"

namespace zr::test {
namespace {

std::vector<CardNumber> CardList(const std::string& text) {
  std::vector<CardNumber> cards;
  std::istringstream in(text);
  std::string c;
  const std::string ranks = "23456789TJQKA", suits = "cdhs";
  while (in >> c)
    cards.push_back(
        MakeCard(static_cast<int>(ranks.find(c[0])) + 2, static_cast<int>(suits.find(c[1])) + 1));
  return cards;
}

class RingShowdownTest : public RingTest {
 protected:
  void SetUp() override {
    RingTest::SetUp();
    scopedClock_ = std::make_unique<ScopedClock>(clock_);
  }
  void TearDown() override {
    for (auto* t : running_) t->SetGameStatus(rsClosed);
    RingTest::TearDown();
    scopedClock_.reset();
  }

  // A table in the middle of a hand (no thread: the test plays the table thread).
  TRingGamePtr HandTable(const std::string& game, Currency minChip = C(1),
                         const std::string& name = "T1") {
    TRingGamePtr t = NewTable(name, game, 6);
    t->SetGameStatus(rsRunning);
    t->SetSmallestChip(minChip);
    Engine(t).MinChip = minChip;
    Engine(t).Dealer = 1;
    Engine(t).HandNumber = std::string("77-1");
    running_.push_back(t.get());
    return t;
  }

  // A hold'em table whose deck lies in card order with 2c..6s gone: a second board comes
  // from 7c on.
  TRingGamePtr OrderedDeckTable() {
    TRingGamePtr t = HandTable("No Limit Hold'em");
    for (size_t i = 0; i < Engine(t).Deck.size(); ++i)
      Engine(t).Deck[i] = static_cast<CardNumber>(i + 1);
    Engine(t).CardPtr = 20;
    return t;
  }
  // Ann's aces against Bob's kings, 10 each in front of them and 2 in the pot, the board
  // run twice.
  TRingGamePtr AcesAgainstKingsRunTwice() {
    TRingGamePtr t = OrderedDeckTable();
    Player(*t, 1, "Ann", C(100), C(10), "Ah Ad");
    Player(*t, 2, "Bob", C(100), C(10), "Kh Kd");
    Board(*t, "2h 7h 9s Js 3c");
    Pot(*t, C(2));
    Engine(t).RunTwicePoint = 1;
    return t;
  }

  // A seated player dealt in with these cards, who put `in` into pot 1 (the chips come off
  // his stack, as the betting would have taken them).
  void Player(TRingGame& t, int seat, const std::string& name, Currency stack, Currency in,
              const std::string& cards, bool folded = false) {
    Fund(name, stack);
    Sit(t, seat, name, stack);
    TRingGameSeat& s = Engine(t).Seat[static_cast<size_t>(seat)];
    s.LastChips = stack;
    s.Chips = stack - in;
    s.DealtIn = true;
    s.PotChips[1][1] = in;
    s.Pots = folded ? 0 : 1;
    ++Engine(t).Dealt;
    const std::vector<CardNumber> c = CardList(cards);
    s.Summary.Cards = "[" + cards;
    s.Summary.ShowCards = "[?? ??";
    if (folded) return;
    for (size_t i = 0; i < c.size(); ++i) s.Cards[i] = c[i];
  }

  void Board(TRingGame& t, const std::string& cards) {
    const std::vector<CardNumber> c = CardList(cards);
    for (size_t i = 0; i < 5 && i < c.size(); ++i) Engine(t).Board[1][i] = c[i];
  }

  // Gathers pot 1 from the contributions, with rake.
  void Pot(TRingGame& t, Currency rake) {
    Currency all = 0;
    for (int s = 1; s <= kRingMaxSeats; ++s) all += Engine(t).Seat[s].PotChips[1][1];
    Engine(t).Pot[1][1] = all - rake;
    Engine(t).Raked[1][1] = rake;
  }

  std::vector<std::string> Chat() {
    std::vector<std::string> out;
    for (const auto& r : rec_.Records())
      if (r.Command == "Chat") out.push_back(TStringList(ParseJSONObject(r.Json)).Values("Text"));
    return out;
  }

  std::vector<std::string> History(TRingGame& t) {
    TStringList l(Engine(t).HHCacheText());
    std::vector<std::string> out;
    for (int i = 0; i < l.Count(); ++i) out.push_back(l[i]);
    return out;
  }

  Currency TableChips(TRingGame& t) {
    Currency sum = 0;
    for (int s = 1; s <= kRingMaxSeats; ++s) sum += Engine(t).Seat[s].Chips;
    return sum;
  }

  VirtualClock clock_;
  std::unique_ptr<ScopedClock> scopedClock_;
  std::vector<TRingGame*> running_;
};

TEST_F(RingShowdownTest, SplitPotOddChipRakeSharesAndHouseBooks) {
  TRingGamePtr t = HandTable("No Limit Hold'em");
  Engine(t).Dealer = 3;
  Player(*t, 1, "Ann", C(200), C(34), "Ah Kd");
  Player(*t, 2, "Bob", C(200), C(34), "Ac Kh");
  Player(*t, 4, "Cid", C(200), C(34), "2c 3d", true);  // folded
  Board(*t, "Qs Jh Td 4c 5c");
  Pot(*t, C(1));  // 102 gathered, 101 left: one odd chip

  ASSERT_TRUE(Engine(t).Showdown());
  // Odd chip: the first winner after the button (3) is seat 1.
  EXPECT_EQ(Engine(t).Seat[1].Chips, C(200 - 34 + 51));
  EXPECT_EQ(Engine(t).Seat[2].Chips, C(200 - 34 + 50));
  EXPECT_EQ(Engine(t).Seat[4].Chips, C(200 - 34));
  EXPECT_EQ(Engine(t).Pot[1][1], 0);
  EXPECT_EQ(Engine(t).HandPotTotal, C(101));
  EXPECT_EQ(Engine(t).HandRakeTotal, C(1));
  EXPECT_TRUE(Engine(t).WonPot[1]);
  EXPECT_FALSE(Engine(t).WonPot[4]);

  // Amounts and the used-card masks of the winners (board 1-3 and both hole cards).
  EXPECT_EQ(rec_.Lines("PotAward"),
            std::vector<std::string>{
                ">T1 {\"Command\":\"PotAward\",\"Table\":\"T1\",\"Type\":\"R\",\"Pot\":1,"
                "\"Board\":1,\"Seat1\":51,\"Mask1\":\"1110011\",\"Seat2\":50,"
                "\"Mask2\":\"1110011\"}"});

  const std::vector<std::string> h = History(*t);
  EXPECT_EQ(h, (std::vector<std::string>{
                   "** Pot Show Down ** [Qs Jh Td 4c 5c]",
                   "Ann shows [Ah Kd] (a Straight, Ten to Ace)",
                   "Bob shows [Ac Kh] (a Straight, Ten to Ace)",
                   "Ann splits Pot (51) with a Straight",
                   "Bob splits Pot (50) with a Straight",
                   "Rake (1) Pot (102) Players (Ann: 34, Bob: 34, Cid: 34)",
               }));
  EXPECT_EQ(Engine(t).Seat[1].Summary.Cards, "[Ah Kd]");
  EXPECT_TRUE(Engine(t).Seat[1].Summary.Showdown);
  EXPECT_EQ(Engine(t).Seat[1].Summary.Action[0], "a Straight, Ten to Ace");

  // Every contributor's share of the rake: equal 1/3, proportional 1/3.
  for (const char* p : {"Ann", "Bob", "Cid"}) {
    ZRHold<TAccountData> a = GetAccount(p);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->ERake(), 3333) << p;
    EXPECT_EQ(a->PRake(), 3333) << p;
  }

  // The rake leaves the Ring balance for the Rake balance; the books still balance.
  Engine(t).BookHandRake();
  EXPECT_EQ(Engine(t).Raked[1][1], 0);
  EXPECT_EQ(HouseAccounts().RakeBalance(), C(1));
  EXPECT_EQ(HouseAccounts().RingBalance(), TableChips(*t));
  EXPECT_EQ(HouseAccounts().BooksTotal(true), 0);
}

// A language slot with texts of its own gets its own header, showdown lines and hand
// names; the slots that read the default texts get exactly slot 0's.
TEST_F(RingShowdownTest, SlotWithTextsOfItsOwn) {
  struct Own {
    TLangKey key;
    const char* text;
  };
  static constexpr Own kOwn[] = {
      {lkHandStraightLong, "eine Strasse, %1% bis %2%"},
      {lkHandStraight, "eine Strasse"},
      {lkDealerSplits, "%1% teilt %2% (%3%) mit %4%"},
      {lkHHShowDown, "** %1% Aufdecken ** [%2%]"},
      {lkHHTable, "Tisch: %1%"},
  };
  struct Texts {
    Texts() {
      for (const Own& o : kOwn) LangVar(o.key).SetValue(2, o.text);
    }
    ~Texts() {
      for (const Own& o : kOwn) LangVar(o.key).SetValue(2, "");
    }
  } texts;
  TRingGamePtr t = HandTable("No Limit Hold'em");
  Engine(t).Dealer = 3;
  Player(*t, 1, "Ann", C(200), C(34), "Ah Kd");
  Player(*t, 2, "Bob", C(200), C(34), "Ac Kh");
  Board(*t, "Qs Jh Td 4c 5c");
  Pot(*t, C(1));
  Engine(t).WriteHandHeader(Now());
  ASSERT_TRUE(Engine(t).Showdown());

  const LanguageTexts& lines = Engine(t).HHList.Texts();
  for (int slot : {1, 3, 4, 5}) EXPECT_EQ(lines[slot], lines[0]) << slot;
  for (const char* line :
       {"\r\nTable: T1\r\n", "** Pot Show Down ** [Qs Jh Td 4c 5c]",
        "Ann shows [Ah Kd] (a Straight, Ten to Ace)", "Ann splits Pot (34) with a Straight"})
    EXPECT_NE(lines[0].find(line), std::string::npos) << line << "\n" << lines[0];
  for (const char* line :
       {"\r\nTisch: T1\r\n", "** Pot Aufdecken ** [Qs Jh Td 4c 5c]",
        "Ann shows [Ah Kd] (eine Strasse, Ten bis Ace)", "Bob teilt Pot (33) mit eine Strasse"})
    EXPECT_NE(lines[2].find(line), std::string::npos) << line << "\n" << lines[2];
  for (int slot = 0; slot < kRingSlots; ++slot)
    EXPECT_EQ(Engine(t).Seat[1].Summary.Action[slot],
              slot == 2 ? "eine Strasse, Ten bis Ace" : "a Straight, Ten to Ace")
        << slot;
}

// The summary's seat lines and every replay slot's action carry the seat's signed net.
TEST_F(RingShowdownTest, SummaryAndReplayCarryTheSignedNet) {
  TRingGamePtr t = HandTable("No Limit Hold'em");
  Player(*t, 1, "Ann", C(200), C(34), "Ah Kd");
  Player(*t, 2, "Bob", C(200), C(34), "Ac Kh", true);
  Board(*t, "Qs Jh Td 4c 5c");
  Engine(t).Seat[1].Summary.Net = C(34);
  Engine(t).Seat[2].Summary.Net = -C(34);
  for (int slot = 0; slot < kReplaySlots; ++slot) {
    Engine(t).Seat[1].Summary.Action[slot] = "won " + std::to_string(slot);
    Engine(t).Seat[2].Summary.Action[slot] = "folded " + std::to_string(slot);
  }
  TReplayRec replay;
  ClearReplay(replay);
  Engine(t).WriteHandSummary(replay);
  for (int slot = 0; slot < kReplaySlots; ++slot) {
    EXPECT_EQ(replay.Action[slot][0], "(+34) won " + std::to_string(slot));
    EXPECT_EQ(replay.Action[slot][1], "(-34) folded " + std::to_string(slot));
  }
  const std::vector<std::string> h = History(*t);
  for (const char* line : {"Seat 1: Ann (+34) [Ah Kd won 0", "Seat 2: Bob (-34) [Ac Kh folded 0"})
    EXPECT_NE(std::find(h.begin(), h.end(), line), h.end()) << line;
}

TEST_F(RingShowdownTest, UncontestedWinnerShowsWhatHisMaskLeavesUp) {
  TRingGamePtr t = HandTable("No Limit Hold'em");
  Player(*t, 1, "Ann", C(100), C(10), "Ah Kd");
  Player(*t, 2, "Bob", C(100), C(10), "2c 3d", true);
  Pot(*t, 0);
  Engine(t).Seat[1].ShowMask = "ud";
  rec_.Listener = [&](const RecordingPlayerServices::Record& r) {
    if (r.Command == "Buttons" && r.To == "@Ann") Engine(t).Seat[1].Button = "Show";
  };
  ASSERT_TRUE(Engine(t).Showdown());
  rec_.Listener = nullptr;
  EXPECT_TRUE(Engine(t).Seat[1].Show);
  EXPECT_EQ(Engine(t).Seat[1].Chips, C(110));
  EXPECT_EQ(Engine(t).Seat[1].Summary.ShowCards, "[Ah ??]");
  EXPECT_EQ(Engine(t).Seat[1].Summary.Action[0], "Won without Showdown");
  EXPECT_EQ(History(*t), (std::vector<std::string>{"Ann wins Pot (20)",
                                                   "Rake (0) Pot (20) Players (Ann: 10, Bob: 10)",
                                                   "Ann shows [Ah ??]"}));
}

TEST_F(RingShowdownTest, SilentWinnerKeepsHisCardsAfterFourSeconds) {
  TRingGamePtr t = HandTable("No Limit Hold'em");
  Player(*t, 1, "Ann", C(100), C(10), "Ah Kd");
  Player(*t, 2, "Bob", C(100), C(10), "2c 3d", true);
  Pot(*t, 0);
  const int64_t before = GetTickCount64();
  ASSERT_TRUE(Engine(t).Showdown());
  EXPECT_GE(GetTickCount64() - before, 4000u);
  EXPECT_FALSE(Engine(t).Seat[1].Show);
  EXPECT_EQ(rec_.Count("Cards"), 0);
  EXPECT_EQ(Engine(t).Seat[1].Chips, C(110));
}

TEST_F(RingShowdownTest, HiLoPotsSplitWithAndWithoutALow) {
  struct Case {
    const char* name;
    std::string board;
    Currency ann, bob;
  };
  // Ann holds the nut low and a weak high; Bob the high. Pot 11 chips.
  const std::vector<Case> cases = {
      {"low qualifies: 5 low, 6 high", "2h 3s 8d Kc Kd", C(100 - 6 + 5), C(100 - 5 + 6)},
      {"no low: the whole pot high", "9h Ts Jd Kc Kd", C(100 - 6), C(100 - 5 + 11)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TRingGamePtr t = HandTable("Pot Limit Omaha Hi-Lo");
    Player(*t, 1, "Ann" + std::to_string(&c - cases.data()), C(100), C(6), "Ac 4d 5h 6s");
    Player(*t, 2, "Bob" + std::to_string(&c - cases.data()), C(100), C(5), "Ks Kh Qc Qd");
    Board(*t, c.board);
    Pot(*t, 0);
    ASSERT_TRUE(Engine(t).Showdown());
    EXPECT_EQ(Engine(t).Seat[1].Chips, c.ann);
    EXPECT_EQ(Engine(t).Seat[2].Chips, c.bob);
    EXPECT_EQ(Engine(t).Pot[1][1], 0);
    t->SetGameStatus(rsClosed);
    FreeRingGames();
    running_.clear();
  }
}

TEST_F(RingShowdownTest, RunTwiceSplitsThePotBetweenTheBoards) {
  TRingGamePtr t = OrderedDeckTable();
  Player(*t, 1, "Ann", C(100), C(4), "Ah Ad");
  Player(*t, 2, "Bob", C(100), C(3), "Kh Kd");
  Board(*t, "2h 7h 9s Js 3c");
  Pot(*t, 0);  // 7 chips
  Engine(t).RunTwicePoint = 1;
  ASSERT_TRUE(Engine(t).Showdown());
  // Board 2 dealt whole from the deck; Ann wins board 1's 4, board 2's 3 goes to the better
  // hand there.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Engine(t).Board[2][i], 20 + i);
  EXPECT_EQ(Engine(t).CardPtr, 25);
  EXPECT_EQ(Engine(t).Seat[1].Chips + Engine(t).Seat[2].Chips, C(200));
  EXPECT_EQ(Engine(t).HandPotTotal, C(7));
  const std::vector<std::string> awards = rec_.Lines("PotAward");
  ASSERT_EQ(awards.size(), 2u);
  EXPECT_NE(awards[0].find("\"Seat1\":4,"), std::string::npos) << awards[0];
  EXPECT_NE(awards[1].find("\"Board\":2"), std::string::npos) << awards[1];
  const std::vector<std::string> h = History(*t);
  EXPECT_NE(std::find(h.begin(), h.end(), "** Run It Twice **"), h.end());
  EXPECT_NE(Engine(t).Seat[1].Summary.Action[0].find(" | "), std::string::npos)
      << "each board's hand in the summary";
}

TEST_F(RingShowdownTest, PotWithoutContenderGoesBackToAPlayerWhoLeft) {
  TRingGamePtr t = HandTable("No Limit Hold'em");
  Player(*t, 1, "Ann", C(100), C(10), "Ah Kd");
  Player(*t, 2, "Bob", C(100), C(10), "2c 3d", true);
  // Side pot 2 holds 15 that only Bob (who has since left) put in.
  Engine(t).NPot = 2;
  Engine(t).Pot[1][2] = C(15);
  Engine(t).Vacated[3].DealtIn = true;
  Engine(t).Vacated[3].Player = "Cid";
  Fund("Cid", C(50));
  Sit(*t, 3, "Cid", C(15));  // his chips went to the house Ring when he sat
  Engine(t).Seat[3] = TRingGameSeat();
  Engine(t).Vacated[3].PotChips[1][2] = C(15);
  Pot(*t, 0);
  Engine(t).Pot[1][2] = C(15);
  const Currency ringBefore = HouseAccounts().RingBalance();
  ASSERT_TRUE(Engine(t).Showdown());
  EXPECT_EQ(Balance("Cid"), C(50));
  EXPECT_EQ(HouseAccounts().RingBalance(), ringBefore - C(15));
  EXPECT_EQ(Engine(t).Pot[1][2], 0);
  EXPECT_EQ(Engine(t).Seat[1].Chips, C(110));
  EXPECT_EQ(HouseAccounts().BooksTotal(true), 0);
}

// A seated player who posted and was not dealt in (he asked to leave before the deal) gets
// back his part of a pot nobody holding cards can win; his blind in the main pot is dead
// money the winner takes.
TEST_F(RingShowdownTest, PotWithoutContenderGoesBackToAPosterNotDealtIn) {
  struct Case {
    std::string Name;
    Currency BobInSidePot;  // the folded Bob's part of the side pot, beside Cid's 15
  };
  const Case cases[] = {{"PosterAlone", 0}, {"PosterAndAFoldedPlayer", C(5)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TRingGamePtr t = HandTable("No Limit Hold'em", C(1), c.Name);
    Player(*t, 1, "Ann" + c.Name, C(100), C(10), "Ah Kd");
    Player(*t, 2, "Bob" + c.Name, C(100), C(10) + c.BobInSidePot, "2c 3d", true);
    Engine(t).Seat[2].PotChips[1][2] = c.BobInSidePot;
    Engine(t).Seat[2].PotChips[1][1] = C(10);
    const std::string cid = "Cid" + c.Name;
    Fund(cid, C(100));
    Sit(*t, 3, cid, C(100), ssRemove);
    TRingGameSeat& poster = Engine(t).Seat[3];
    poster.LastChips = C(100);
    poster.Chips = C(100) - C(2) - C(15);
    poster.PotChips[1][1] = C(2);
    poster.PotChips[1][2] = C(15);
    Engine(t).NPot = 2;
    Pot(*t, 0);
    Engine(t).Pot[1][2] = C(15) + c.BobInSidePot;
    ASSERT_TRUE(Engine(t).Showdown());
    EXPECT_EQ(Engine(t).Pot[1][2], 0);
    EXPECT_EQ(Engine(t).Seat[1].Chips, C(90) + C(22)) << "the main pot, the poster's blind in it";
    EXPECT_EQ(Engine(t).Seat[2].Chips, C(90));
    EXPECT_EQ(poster.Chips, C(98)) << "his side-pot chips, back in front of him";
    const std::vector<std::string> h = History(*t);
    EXPECT_NE(std::find(h.begin(), h.end(), cid + " refunded 15"), h.end());
    EXPECT_EQ(TableChips(*t), C(300));
  }
}

// A folded player who leaves while a hand run twice is shown down is owed his part of both
// boards' pots when the table then closes: nothing stays in the house Ring balance.
TEST_F(RingShowdownTest, FoldedLeaverOfAHandRunTwiceIsOwedBothBoards) {
  TRingGamePtr t = OrderedDeckTable();
  Player(*t, 1, "Ann", C(100), C(10), "Ah Ad");
  Player(*t, 2, "Bob", C(100), C(10), "Kh Kd");
  Player(*t, 3, "Cid", C(100), C(7), "2c 3d", true);
  Board(*t, "2h 7h 9s Js 3c");
  Pot(*t, 0);
  Engine(t).RunTwicePoint = 1;
  t->SetGameStatus(rsCloseNow);  // the close comes while the boards are shown
  ASSERT_FALSE(Engine(t).Showdown());
  ASSERT_GT(Engine(t).Seat[3].PotChips[2][1], 0) << "the split gave board 2 a share of his chips";
  Engine(t).UnseatPlayer("Cid");
  Engine(t).CloseTable();
  EXPECT_EQ(Balance("Ann"), C(100));
  EXPECT_EQ(Balance("Bob"), C(100));
  EXPECT_EQ(Balance("Cid"), C(100));
  EXPECT_EQ(HouseAccounts().RingBalance(), 0);
}

// Once the pots are paid, a player who leaves during the end-of-hand waits takes nothing of
// them along, and a busted player is owed nothing: the crash list holds exactly what the
// house Ring balance still holds for the table.
TEST_F(RingShowdownTest, AfterTheAwardsTheCrashListHoldsTheStacksAsTheyStand) {
  SettingOverride crash(vtCrashRecovery, "Yes");
  TRingGamePtr t = HandTable("No Limit Hold'em");
  Player(*t, 1, "Ann", C(100), C(10), "Ah Ad");
  Player(*t, 2, "Bob", C(10), C(10), "Kh Kd");  // all in, and he loses
  Player(*t, 3, "Cid", C(100), C(7), "2c 3d", true);
  Board(*t, "2h 7h 9s Js 3c");
  Pot(*t, C(1));
  ASSERT_TRUE(Engine(t).Showdown());
  Engine(t).SettleHand();
  Engine(t).UnseatPlayer("Cid");  // folded; leaves while the hand's end waits
  Currency listed = 0;
  for (int i = 0; i < Engine(t).CrashList.Count(); ++i)
    listed += ParseAmount(Engine(t).CrashList.ValueFromIndex(i), 0);
  EXPECT_EQ(Engine(t).CrashList.Text(), "Ann=116\r\n");
  EXPECT_EQ(listed, HouseAccounts().RingBalance());
  Engine(t).CloseTable();
  EXPECT_EQ(HouseAccounts().RingBalance(), 0);
  EXPECT_EQ(Balance("Ann") + Balance("Bob") + Balance("Cid") + HouseAccounts().RakeBalance(),
            C(210));
}

// A close that cancels the hand refunds its rake, so the rake shares its showdown booked
// on the players' statistics are taken back.
TEST_F(RingShowdownTest, CancelledHandTakesBackItsRakeShares) {
  TRingGamePtr t = AcesAgainstKingsRunTwice();
  rec_.Listener = [&](const RecordingPlayerServices::Record& r) {
    if (r.Command == "PotAward") t->SetGameStatus(rsCloseNow);  // after board 1's award
  };
  ASSERT_FALSE(Engine(t).Showdown());
  rec_.Listener = nullptr;
  ZRHold<TAccountData> ann = GetAccount("Ann");
  ASSERT_GT(ann->ERake() + ann->PRake(), 0) << "board 1's pot booked its shares";
  Engine(t).CloseTable();
  EXPECT_EQ(ann->ERake(), 0);
  EXPECT_EQ(ann->PRake(), 0);
  EXPECT_EQ(GetAccount("Bob")->ERake() + GetAccount("Bob")->PRake(), 0);
  EXPECT_EQ(Balance("Ann"), C(100));
  EXPECT_EQ(HouseAccounts().RingBalance(), 0);
  EXPECT_EQ(HouseAccounts().RakeBalance(), 0);
}

// Each contributor takes a share per pot and board, and his record is stored once, with the
// hand's rake booking: a kill after the showdown leaves neither the rake nor its shares
// stored, and the settlement stores both. (Read from the store once everything queued is
// written: the writer thread drains its queue whenever it likes.)
TEST_F(RingShowdownTest, RakeSharesAreStoredWithTheHandsRakeBooking) {
  LoadStore();
  TRingGamePtr t = AcesAgainstKingsRunTwice();
  auto stored = [&](const std::string& sql) {
    EXPECT_TRUE(AccountsManager().Flush());
    std::string value = "-";
    sqlite3* db = nullptr;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_open_v2((dir_ + "Accounts.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) ==
            SQLITE_OK &&
        sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
      value = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return value;
  };
  auto share = [&](const std::string& player, const std::string& column) {
    return stored("SELECT " + column + " FROM Players WHERE Player = '" + player + "'");
  };
  const std::string house = "SELECT Value FROM House WHERE Name = 'RakeAccount'";
  const std::string rakeBefore = stored(house);

  ASSERT_TRUE(Engine(t).Showdown());
  for (const char* p : {"Ann", "Bob"}) {
    ZRHold<TAccountData> a = GetAccount(p);
    ASSERT_GT(a->ERake(), 0) << p;
    EXPECT_NE(share(p, "ERake"), FormatAmount(a->ERake())) << p;
  }
  EXPECT_EQ(stored(house), rakeBefore);

  Engine(t).SettleHand();
  for (const char* p : {"Ann", "Bob"}) {
    ZRHold<TAccountData> a = GetAccount(p);
    EXPECT_EQ(share(p, "ERake"), FormatAmount(a->ERake())) << p;
    EXPECT_EQ(share(p, "PRake"), FormatAmount(a->PRake())) << p;
    EXPECT_FALSE(a->Modified()) << p;
  }
  EXPECT_EQ(stored(house), FormatAmount(C(2)));
}

TEST_F(RingShowdownTest, ClosingAtOnceStopsBeforeAnyPay) {
  TRingGamePtr t = HandTable("No Limit Hold'em");
  Player(*t, 1, "Ann", C(100), C(10), "Ah Kd");
  Player(*t, 2, "Bob", C(100), C(10), "Ac Kh");
  Board(*t, "Qs Jh Td 4c 5c");
  Pot(*t, 0);
  t->SetGameStatus(rsCloseNow);
  EXPECT_FALSE(Engine(t).Showdown());
  EXPECT_EQ(Engine(t).Pot[1][1], C(20)) << "left for the close's refunds";
  EXPECT_EQ(rec_.Count("PotAward"), 0);
}

TEST_F(RingShowdownTest, RunItTwiceVote) {
  struct Case {
    const char* name;
    std::string game;
    bool ticked;
    std::vector<std::string> clicks;  // Ann's, Bob's
    int cardPtr;
    bool agreed;
  };
  const std::vector<Case> cases = {
      {"both twice", "No Limit Hold'em", true, {"Twice", "Twice"}, 1, true},
      {"one once", "No Limit Hold'em", true, {"Twice", "Once"}, 1, false},
      {"silence", "No Limit Hold'em", true, {"", ""}, 1, false},
      {"box unticked", "No Limit Hold'em", false, {"Twice", "Twice"}, 1, false},
      {"fixed limit", "Limit Hold'em", true, {"Twice", "Twice"}, 1, false},
      {"deck too short", "No Limit Hold'em", true, {"Twice", "Twice"}, 44, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TRingGamePtr t = HandTable(c.game);
    t->SetRunItTwice(true);
    Engine(t).CardPtr = c.cardPtr;
    const std::string tag = std::to_string(&c - cases.data());
    Player(*t, 1, "Ann" + tag, C(100), C(100), "Ah Kd");
    Player(*t, 2, "Bob" + tag, C(100), C(100), "Ac Kh");
    Engine(t).Seat[1].RunTwice = true;
    Engine(t).Seat[2].RunTwice = c.ticked;
    rec_.Listener = [&](const RecordingPlayerServices::Record& r) {
      if (r.Command != "Buttons") return;
      const int s = r.To == "@Ann" + tag ? 1 : 2;
      Engine(t).Seat[s].Button = c.clicks[static_cast<size_t>(s - 1)];
    };
    EXPECT_EQ(Engine(t).RunItTwiceVote(10), c.agreed);
    rec_.Listener = nullptr;
    t->SetGameStatus(rsClosed);
    FreeRingGames();
    running_.clear();
  }
}

// The gathering on the table: side pots, rake after a pass, an uncalled bet handed back
// with its history line and packets.
TEST_F(RingShowdownTest, GatheringOpensSidePotsRakesAndRefundsTheUncalledBet) {
  TRingGamePtr t = HandTable("No Limit Hold'em");
  TRakeArray pct{}, cap{};
  pct.fill(5 * kCurrencyUnit);  // 5 %
  cap.fill(C(3));
  t->SetRakePercent(pct);
  t->SetRakeCap(cap);
  Player(*t, 1, "Ann", C(50), 0, "Ah Kd");
  Player(*t, 2, "Bob", C(300), 0, "Ac Kh");
  Player(*t, 3, "Cid", C(120), 0, "2c 2d");
  // Ann all in for 50, Bob bets 200, Cid all in for 120: Bob's last 80 is uncalled.
  Engine(t).Seat[1].Bet = C(50);
  Engine(t).Seat[1].Chips = 0;
  Engine(t).Seat[2].Bet = C(200);
  Engine(t).Seat[2].Chips = C(100);
  Engine(t).Seat[3].Bet = C(120);
  Engine(t).Seat[3].Chips = 0;
  Engine(t).GatherRoundBets();
  EXPECT_EQ(Engine(t).NPot, 2);
  EXPECT_EQ(Engine(t).Seat[1].Pots, 1);
  EXPECT_EQ(Engine(t).Seat[2].Pots, 2);
  EXPECT_EQ(Engine(t).Pot[1][1] + Engine(t).Raked[1][1], C(150));
  EXPECT_EQ(Engine(t).Pot[1][2] + Engine(t).Raked[1][2], C(140));
  EXPECT_EQ(Engine(t).TotalRake(), C(3)) << "5 % of 150 is 7.5, held to the cap of 3 for the hand";
  EXPECT_EQ(Engine(t).Raked[1][2], 0) << "nothing left under the cap for the side pot";
  EXPECT_EQ(Engine(t).Seat[2].Chips, C(180));
  EXPECT_EQ(Engine(t).Seat[2].Bet, 0);
  EXPECT_EQ(History(*t), std::vector<std::string>{"Bob refunded 80"});
  EXPECT_EQ(rec_.Count("BetCollection"), 2);
  EXPECT_EQ(rec_.Count("PotRake"), 1);
  // Nothing created or lost.
  EXPECT_EQ(TableChips(*t) + Engine(t).PotTotal() + Engine(t).TotalRake(), C(470));
}

TEST_F(RingShowdownTest, StakesTextOfTheHeader) {
  struct Case {
    std::string game;
    Currency sb, bb, smallBet, bigBet, ante;
    std::string stakes;
  };
  const std::vector<Case> cases = {
      {"No Limit Hold'em", C(1), C(2), 0, 0, 0, "Blinds 1/2"},
      {"Pot Limit Omaha", 5000, C(1), 0, 0, 0, "Blinds 0.50/1"},
      {"Limit Hold'em", 0, 0, C(5), C(10), 0, "Stakes 5/10"},
      {"No Limit 6+Hold'em", 0, 0, 0, 0, C(5), "Blinds 0/0 Ante 5"},
      {"Limit Stud", 0, 0, C(2), C(4), C(1), "Stakes 2/4 Ante 1"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.game);
    TRingGamePtr t = NewTable("S" + std::to_string(++n), c.game, 6);
    t->SetSmallBlind(c.sb);
    t->SetBigBlind(c.bb);
    t->SetSmallBet(c.smallBet);
    t->SetBigBet(c.bigBet);
    t->SetAnte(c.ante);
    EXPECT_EQ(Engine(t).GetHHStakes(0), c.stakes);
  }
}

}  // namespace
}  // namespace zr::test
