#include "cards/Cards.h"

#include <gtest/gtest.h>

namespace zr {
namespace {

TEST(CardsTest, CodesRanksSuitsAndLetters) {
  struct {
    CardNumber code;
    int rank, suit;
    char rankLetter, suitLetter;
    const char* text;
  } cases[] = {
      {0, 0, 0, '0', 'x', ""},     {1, 2, 1, '2', 'c', "2c"},   {4, 2, 4, '2', 's', "2s"},
      {17, 6, 1, '6', 'c', "6c"},  {36, 10, 4, 'T', 's', "Ts"}, {49, 14, 1, 'A', 'c', "Ac"},
      {52, 14, 4, 'A', 's', "As"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(CardRank(c.code), c.rank);
    EXPECT_EQ(CardRanks[size_t(c.code)], c.rank);
    EXPECT_EQ(CardSuit(c.code), c.suit);
    EXPECT_EQ(CardRankLetters[size_t(c.code)], c.rankLetter);
    EXPECT_EQ(CardSuitLetters[size_t(c.code)], c.suitLetter);
    EXPECT_EQ(CardText(c.code), c.text);
    if (c.code) {
      EXPECT_EQ(MakeCard(c.rank, c.suit), c.code);
    }
  }
  EXPECT_EQ(CardRank(cdFaceDown), 0);
  EXPECT_EQ(CardText(cdFaceDown), "");
  EXPECT_EQ(CardText(-1), "");
  for (CardNumber n = 2; n <= 52; ++n)
    EXPECT_GE(CardRank(n), CardRank(n - 1));  // code order is rank order
}

TEST(CardsTest, CardsTextStopsAtTheFirstEmptyPosition) {
  EXPECT_EQ(CardsText(THoleCards{14, 27, 0, 5, 9, 0, 0}), "[5d 8h]");
  EXPECT_EQ(CardsText(THoleCards{52, 53, 53, 1, 2, 3, 4}), "[As ?? ?? 2c 2d 2h 2s]");
  EXPECT_EQ(CardsText(THoleCards{}), "[]");
}

TEST(CardsTest, HideDownCards) {
  const THoleCards cards{1, 2, 3, 4, 5, 6, 7};
  EXPECT_EQ(HideDownCards(cards, "dduuuud"), (THoleCards{53, 53, 3, 4, 5, 6, 53}));
  EXPECT_EQ(HideDownCards(cards, "ud"), (THoleCards{1, 53, 3, 4, 5, 6, 7}));  // short flag text
  EXPECT_EQ(HideDownCards(cards, ""), cards);
  EXPECT_EQ(HideDownCards(cards, "ddddddddd"), (THoleCards{53, 53, 53, 53, 53, 53, 53}));
}

TEST(CardsTest, DecksStartInOrder) {
  TCardDeck d;
  FillDeck(d);
  EXPECT_EQ(d.front(), 1);
  EXPECT_EQ(d.back(), 52);
  TCardDeck6 s;
  FillDeck6(s);
  for (size_t k = 0; k < s.size(); ++k) EXPECT_EQ(s[k], CardNumber(k + 17));
}

}  // namespace
}  // namespace zr
