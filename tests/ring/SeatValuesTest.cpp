#include <gtest/gtest.h>

#include <array>
#include <span>
#include <string>

#include "cards/HandEval.h"
#include "cards/PRNG.h"
#include "cards/testing/PRNGTesting.h"
#include "ring/RingGamesTestSupport.h"

namespace zr::test {
namespace {

using SeatValuesTest = RingTest;

// Card by text: "As", "Td", "2c".
CardNumber Card(const char* t) {
  const std::string ranks = "23456789TJQKA";
  const std::string suits = "cdhs";
  return MakeCard(static_cast<int>(ranks.find(t[0])) + 2, static_cast<int>(suits.find(t[1])) + 1);
}

THoleCards Hole(std::initializer_list<const char*> cards) {
  THoleCards h{};
  size_t i = 0;
  for (const char* c : cards) h[i++] = Card(c);
  return h;
}

TBoardCards Board(std::initializer_list<const char*> cards) {
  TBoardCards b{};
  size_t i = 0;
  for (const char* c : cards) b[i++] = Card(c);
  return b;
}

// Random deals of every family against the evaluator the table should feed.
TEST_F(SeatValuesTest, EveryFamilyMatchesTheEvaluator) {
  TRingGamePtr t = TRingGame::Create("T", "");
  TestSeedRandomKey(std::array<uint8_t, 4>{1, 2, 3, 4});
  for (int game = 0; game < kMixableGameCount; ++game) {
    const std::string name(GameTypeName(game));
    SCOPED_TRACE(name);
    t->SetGameType(name);
    const bool sixPlus = name.find("6+") != std::string::npos;
    const bool stud =
        name.find("Stud") != std::string::npos || name.find("Razz") != std::string::npos;
    const bool razz = name.find("Razz") != std::string::npos;
    const bool hiLo = name.find("Hi-Lo") != std::string::npos;
    const size_t hole =
        name.find("Omaha-6") != std::string::npos ? 6
        : name.find("Omaha-5") != std::string::npos || name.find("Courchevel") != std::string::npos
            ? 5
        : name.find("Omaha") != std::string::npos ? 4
                                                  : 2;
    for (int deal = 0; deal < 200; ++deal) {
      TCardDeck deck;
      FillDeck(deck);
      TCardDeck6 deck6;
      FillDeck6(deck6);
      ShuffleDeck(deck);
      ShuffleDeck6(deck6);
      const CardNumber* cards = sixPlus ? deck6.data() : deck.data();
      THoleCards h{};
      TBoardCards b{};
      const size_t dealt = stud ? 7 : hole;
      for (size_t k = 0; k < dealt; ++k) h[k] = cards[k];
      const size_t boardCards = stud ? 0 : static_cast<size_t>(deal % 6);  // 0, 3, 4 or 5 mostly
      for (size_t k = 0; k < boardCards && k < 5; ++k) b[k] = cards[dealt + k];
      if (boardCards == 1 || boardCards == 2) b = {};
      Engine(t).Seat[4].Cards = h;

      HandValue high = 0;
      LowValue low = NoLow;
      if (stud) {
        high = razz ? 0 : SevenCardValue(h, false);
        if (razz) {
          std::array<int, 7> r{};
          for (size_t k = 0; k < 7; ++k) r[k] = LowRank(h[k]);
          low = RazzValue(r);
        } else if (hiLo) {
          low = StudLowValue(std::span<const CardNumber, 7>(h));
        }
      } else if (hole == 2) {
        const std::array<CardNumber, 7> seven = {b[0], b[1], b[2], b[3], b[4], h[0], h[1]};
        high = SevenCardValue(seven, sixPlus);
      } else {
        high = OmahaValue(std::span<const CardNumber>(h.data(), hole), b);
        if (hiLo) low = OmahaLowValue(std::span<const CardNumber>(h.data(), hole), b);
      }
      ASSERT_EQ(Engine(t).SeatHighValue(4, b), high) << deal;
      ASSERT_EQ(Engine(t).SeatLowValue(4, b), low) << deal;
    }
  }
}

TEST_F(SeatValuesTest, HoldemOnPartialBoards) {
  TRingGamePtr t = TRingGame::Create("T", "");
  Engine(t).Seat[1].Cards = Hole({"7h", "7d"});
  const HandValue pocket = Engine(t).SeatHighValue(1, TBoardCards{});
  EXPECT_EQ(HandCategory(pocket), 2);
  EXPECT_EQ(ValueRank(pocket, 1), 7);
  EXPECT_EQ(ValueRank(pocket, 3), 0) << "the missing kickers count 0";
  EXPECT_EQ(ValueRank(pocket, 5), 0);
  const HandValue flop = Engine(t).SeatHighValue(1, Board({"7s", "Kc", "2d"}));
  EXPECT_EQ(HandCategory(flop), 4);
  EXPECT_EQ(Engine(t).SeatLowValue(1, Board({"7s", "Kc", "2d"})), NoLow) << "no low in Hold'em";
  Engine(t).Seat[1].Cards = {};
  EXPECT_EQ(Engine(t).SeatHighValue(1, Board({"7s", "Kc", "2d"})), 0) << "no cards";
  EXPECT_EQ(Engine(t).SeatLowValue(1, Board({"7s", "Kc", "2d"})), NoLow);
}

TEST_F(SeatValuesTest, SixPlusRanksTheFlushAboveTheFullHouse) {
  TRingGamePtr t = TRingGame::Create("T", "");
  const TBoardCards b = Board({"Kc", "9h", "9s", "7h", "Ah"});
  Engine(t).Seat[2].Cards = Hole({"Kh", "Kd"});  // full house, kings over nines
  Engine(t).Seat[3].Cards = Hole({"Qh", "6h"});  // ace-high heart flush
  t->SetGameType("No Limit 6+Hold'em");
  EXPECT_EQ(HandCategory(Engine(t).SeatHighValue(2, b)), 6);
  EXPECT_EQ(HandCategory(Engine(t).SeatHighValue(3, b)), 7);
  EXPECT_GT(Engine(t).SeatHighValue(3, b), Engine(t).SeatHighValue(2, b));
  t->SetGameType("No Limit Hold'em");
  EXPECT_EQ(HandCategory(Engine(t).SeatHighValue(2, b)), 7);
  EXPECT_EQ(HandCategory(Engine(t).SeatHighValue(3, b)), 6);
  EXPECT_LT(Engine(t).SeatHighValue(3, b), Engine(t).SeatHighValue(2, b));
}

TEST_F(SeatValuesTest, OmahaUsesTheGamesHoleCardPositions) {
  TRingGamePtr t = TRingGame::Create("T", "");
  const TBoardCards b = Board({"Ah", "Kh", "2h", "7d", "9s"});
  // Positions 5 and 6 would make a heart flush; four-card Omaha must not see them.
  Engine(t).Seat[1].Cards = Hole({"3c", "4d", "8s", "Js", "Qh", "Th"});
  t->SetGameType("Pot Limit Omaha");
  const HandValue four = Engine(t).SeatHighValue(1, b);
  EXPECT_EQ(four, OmahaValue(std::span<const CardNumber>(Engine(t).Seat[1].Cards.data(), 4), b));
  EXPECT_NE(HandCategory(four), 6);
  t->SetGameType("Pot Limit Omaha-6");
  EXPECT_EQ(HandCategory(Engine(t).SeatHighValue(1, b)), 6);
  t->SetGameType("Pot Limit Omaha-5");
  EXPECT_EQ(Engine(t).SeatHighValue(1, b),
            OmahaValue(std::span<const CardNumber>(Engine(t).Seat[1].Cards.data(), 5), b));
  t->SetGameType("Pot Limit Courchevel");
  EXPECT_EQ(t->CurrentGameRules().HoleCards(), 5);
  EXPECT_EQ(Engine(t).SeatHighValue(1, b),
            OmahaValue(std::span<const CardNumber>(Engine(t).Seat[1].Cards.data(), 5), b));
  EXPECT_EQ(Engine(t).SeatLowValue(1, b), NoLow) << "not a hi-lo game";
  t->SetGameType("Pot Limit Omaha-6 Hi-Lo");
  EXPECT_EQ(Engine(t).SeatLowValue(1, b),
            OmahaLowValue(std::span<const CardNumber>(Engine(t).Seat[1].Cards.data(), 6), b));
  EXPECT_NE(Engine(t).SeatLowValue(1, b), NoLow);
}

TEST_F(SeatValuesTest, RazzAndStudHiLo) {
  TRingGamePtr t = TRingGame::Create("T", "");
  t->SetGameType("Limit Razz");
  Engine(t).Seat[1].Cards = Hole({"Ah", "2c", "Kd", "3s", "Kh", "4d", "6c"});
  EXPECT_EQ(Engine(t).SeatHighValue(1, TBoardCards{}), 0) << "razz ranks only the low";
  const std::array<int, 7> ranks = {1, 2, 13, 3, 13, 4, 6};
  EXPECT_EQ(Engine(t).SeatLowValue(1, TBoardCards{}), RazzValue(ranks));
  t->SetGameType("Limit Stud Hi-Lo");
  EXPECT_EQ(Engine(t).SeatLowValue(1, TBoardCards{}), StudLowValue(Engine(t).Seat[1].Cards))
      << "all seven";
  EXPECT_EQ(ValueRank(Engine(t).SeatLowValue(1, TBoardCards{}), 1), 6);
  t->SetGameType("Limit Stud");
  EXPECT_EQ(Engine(t).SeatLowValue(1, TBoardCards{}), NoLow);
  EXPECT_EQ(Engine(t).SeatHighValue(1, TBoardCards{}),
            SevenCardValue(Engine(t).Seat[1].Cards, false));
}

TEST_F(SeatValuesTest, FirstToActAndOpenPair) {
  TRingGamePtr t = NewTable("T", "Limit Stud", 8);
  // Up cards are positions 3 to 6; the hidden ones must not count.
  Engine(t).Seat[2].Cards = Hole({"Ac", "Ad", "7h", "7d", "4c"});
  Engine(t).Seat[2].Cards[5] = 0;
  Engine(t).Seat[2].Cards[6] = 0;
  Engine(t).Seat[5].Cards = Hole({"2c", "3d", "7s", "7c", "4d"});
  Engine(t).Seat[6].Cards = Hole({"Kc", "Kd", "Qh", "Jd", "9c"});
  EXPECT_EQ(Engine(t).StudFirstToAct(), 2) << "equal up cards: the lower seat";
  EXPECT_TRUE(Engine(t).StudOpenPair());
  Engine(t).Seat[7].Cards = Hole({"2d", "2h", "8s", "8h", "5c"});
  EXPECT_EQ(Engine(t).StudFirstToAct(), 7);
  // Folded seats hold no cards.
  Engine(t).Seat[2].Cards = {};
  Engine(t).Seat[5].Cards = {};
  Engine(t).Seat[7].Cards = {};
  EXPECT_FALSE(Engine(t).StudOpenPair());
  EXPECT_EQ(Engine(t).StudFirstToAct(), 6);

  t->SetGameType("Limit Razz");
  Engine(t).Seat[1].Cards = Hole({"Kc", "Kd", "5h", "3d", "2c"});
  Engine(t).Seat[3].Cards = Hole({"Qc", "Qd", "5s", "3c", "2d"});
  Engine(t).Seat[6].Cards = Hole({"Ac", "2s", "Kh", "Qs", "Js"});
  EXPECT_EQ(Engine(t).RazzFirstToAct(), 1) << "equal up cards: the lower seat";
  Engine(t).Seat[4].Cards = Hole({"Kh", "Ks", "4h", "3h", "As"});
  EXPECT_EQ(Engine(t).RazzFirstToAct(), 4);
  for (auto& s : Engine(t).Seat) s.Cards = {};
  EXPECT_EQ(Engine(t).RazzFirstToAct(), 0);
  EXPECT_EQ(Engine(t).StudFirstToAct(), 0);
}

}  // namespace
}  // namespace zr::test
