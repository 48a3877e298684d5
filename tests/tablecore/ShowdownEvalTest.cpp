#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cards/HandEval.h"
#include "tablecore/Showdown.h"

namespace zr {
namespace {

constexpr Currency U = kCurrencyUnit;

// "Ah Kd" -> card codes.
std::vector<CardNumber> Cards(const std::string& text) {
  std::vector<CardNumber> cards;
  std::istringstream in(text);
  std::string c;
  while (in >> c) {
    const std::string ranks = "23456789TJQKA";
    const std::string suits = "cdhs";
    cards.push_back(
        MakeCard(static_cast<int>(ranks.find(c[0])) + 2, static_cast<int>(suits.find(c[1])) + 1));
  }
  return cards;
}

std::array<CardNumber, 5> BoardOf(const std::string& text) {
  std::vector<CardNumber> v = Cards(text);
  return {v[0], v[1], v[2], v[3], v[4]};
}

std::array<CardNumber, 7> SevenOf(const std::string& text) {
  std::vector<CardNumber> v = Cards(text);
  std::array<CardNumber, 7> seven{};
  for (size_t i = 0; i < v.size() && i < 7; ++i) seven[i] = v[i];
  return seven;
}

HandValue Holdem(const std::string& hole, const std::string& board) {
  return SevenCardValue(SevenOf(board + " " + hole), false);
}

// One pot of `pot` chips among the given seats, each with its hand.
std::vector<TPotAward> Settle(Currency pot, const std::vector<std::pair<int, TSeatHand>>& seats,
                              const TAwardRules& rules) {
  TPotTable t;
  TSeatHands hands{};
  t.Pot[1] = pot * U;
  for (const auto& [seat, hand] : seats) {
    t.Seat[seat].Live = true;
    t.Seat[seat].Pots = 1;
    t.Seat[seat].PotChips[1] = pot * U / static_cast<Currency>(seats.size());
    hands[seat] = hand;
  }
  return SettleBoard(t, hands, rules);
}

TEST(ShowdownEvalTest, HoldemBestHandTakesThePot) {
  const std::string board = "Ah Kh Qh 7c 2d";
  auto a = Settle(300,
                  {{1, {Holdem("Jh Th", board), NoLow}},
                   {3, {Holdem("As Ad", board), NoLow}},
                   {5, {Holdem("Kc Kd", board), NoLow}}},
                  {psHigh, false, 2, 0, U});
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].HighWinners, (std::vector<int>{1}));
  EXPECT_EQ(a[0].Share[1], 300 * U);
}

TEST(ShowdownEvalTest, BoardPlaysSplitWithTheOddChip) {
  const std::string board = "Ts Js Qd Kc Ac";
  auto a = Settle(101, {{2, {Holdem("2c 3d", board), NoLow}}, {6, {Holdem("4h 5h", board), NoLow}}},
                  {psHigh, false, 4, 0, U});
  EXPECT_EQ(a[0].HighWinners, (std::vector<int>{2, 6}));
  EXPECT_EQ(a[0].Share[6], 51 * U);
  EXPECT_EQ(a[0].Share[2], 50 * U);
}

TEST(ShowdownEvalTest, OmahaHiLoQuarters) {
  const auto board = BoardOf("2c 4d 7h Ks Qd");
  auto omaha = [&board](const std::string& hole) {
    std::vector<CardNumber> h = Cards(hole);
    return TSeatHand{OmahaValue(h, board), OmahaLowValue(h, board)};
  };
  const TSeatHand kings = omaha("Ac 3h Kh Kc");  // set of kings, 7-4-3-2-A
  const TSeatHand nines = omaha("Ad 3s 9c 9d");  // pair of nines, 7-4-3-2-A
  ASSERT_GT(kings.High, nines.High);
  ASSERT_EQ(kings.Low, nines.Low);
  ASSERT_NE(kings.Low, NoLow);
  auto a = Settle(120, {{1, kings}, {2, nines}}, {psHiLo, false, 5, 0, U});
  EXPECT_EQ(a[0].Share[1] + a[0].LoShare[1], 90 * U);
  EXPECT_EQ(a[0].LoShare[2], 30 * U);
}

TEST(ShowdownEvalTest, OmahaHiLoWithoutALowGoesHigh) {
  const auto board = BoardOf("Ks Qd Jh 9c 8s");
  std::vector<CardNumber> one = Cards("Ac 2h Tc 3d");  // broadway straight
  std::vector<CardNumber> two = Cards("As 3c Kc Kd");  // set of kings
  auto a = Settle(75,
                  {{1, {OmahaValue(one, board), OmahaLowValue(one, board)}},
                   {2, {OmahaValue(two, board), OmahaLowValue(two, board)}}},
                  {psHiLo, false, 1, 0, U});
  EXPECT_FALSE(a[0].HasLow);
  EXPECT_EQ(a[0].Share[1], 75 * U);
}

TEST(ShowdownEvalTest, StudHiLoScoop) {
  const auto wheel = SevenOf("Ah 2c 3d 4s 5h Kd Kc");
  const auto queens = SevenOf("Qs Qh Qd 2s 3s 8h 9h");
  auto a = Settle(40,
                  {{1, {SevenCardValue(wheel, false), StudLowValue(wheel)}},
                   {4, {SevenCardValue(queens, false), StudLowValue(queens)}}},
                  {psHiLo, true, 0, 4, U});
  EXPECT_EQ(a[0].Share[1], 20 * U);
  EXPECT_EQ(a[0].LoShare[1], 20 * U);
}

TEST(ShowdownEvalTest, RazzLowestTakesAll) {
  auto razz = [](const std::string& cards) {
    std::array<int, 7> ranks{};
    std::vector<CardNumber> c = Cards(cards);
    for (size_t i = 0; i < c.size(); ++i) ranks[i] = LowRank(c[i]);
    return TSeatHand{0, RazzValue(ranks)};
  };
  auto a = Settle(33, {{1, razz("Ah 2c 3d 4s 6h Kd Kc")}, {2, razz("Ac 2d 3h 4c 5s Qd Qh")}},
                  {psLow, true, 0, 1, U});
  EXPECT_EQ(a[0].LowWinners, (std::vector<int>{2}));
  EXPECT_EQ(a[0].LoShare[2], 33 * U);
}

}  // namespace
}  // namespace zr
