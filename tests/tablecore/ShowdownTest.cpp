#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tablecore/Showdown.h"

namespace zr {
namespace {

constexpr Currency U = kCurrencyUnit;

struct Contender {
  int Seat;
  int32_t High;
  int32_t Low;
};

// One pot of `pot` on a ten-seat board, won among the given seats.
struct OnePot {
  Currency Pot;
  std::vector<Contender> Seats;
};

TPotTable Board(const OnePot& p, TSeatHands& hands) {
  TPotTable t;
  t.Pot[1] = p.Pot;
  for (const Contender& c : p.Seats) {
    t.Seat[c.Seat].Live = true;
    t.Seat[c.Seat].Pots = 1;
    t.Seat[c.Seat].PotChips[1] = p.Pot / static_cast<Currency>(p.Seats.size());
    hands[c.Seat] = {c.High, c.Low};
  }
  return t;
}

std::string Amount(Currency v) {
  std::string text = std::to_string(v / U);
  if (v % U != 0) text += "." + std::to_string(v % U / 1000);
  return text;
}

std::string Describe(const TPotAward& a) {
  static const char* kinds[] = {"uncontested", "showdown", "refund", "unpaid"};
  std::string text = kinds[a.Kind];
  text += " hi";
  for (int s = 1; s <= kMaxSeats; ++s)
    if (a.Share[s] != 0) text += " " + std::to_string(s) + ":" + Amount(a.Share[s]);
  text += a.HasLow ? " lo" : " nolow";
  for (int s = 1; s <= kMaxSeats; ++s)
    if (a.LoShare[s] != 0) text += " " + std::to_string(s) + ":" + Amount(a.LoShare[s]);
  return text;
}

TEST(ShowdownTest, AwardTable) {
  struct Case {
    const char* name;
    TAwardRules rules;
    OnePot pot;
    const char* expected;
  };
  const TAwardRules high{psHigh, false, 3, 0, U};
  const TAwardRules hiLo{psHiLo, false, 3, 0, U};
  const TAwardRules razz{psLow, true, 0, 4, U};
  TAwardRules button5 = high;
  button5.Button = 5;
  TAwardRules button10 = high;
  button10.Button = 10;
  TAwardRules stud4{psHigh, true, 0, 4, U};
  TAwardRules stud3{psHigh, true, 0, 3, U};
  TAwardRules halfChip = high;
  halfChip.MinChip = U / 2;
  const std::vector<Case> cases = {
      {"two-way split: the odd chip to the first winner after the button",
       high,
       {5 * U, {{2, 100, NoLow}, {5, 100, NoLow}, {1, 50, NoLow}}},
       "showdown hi 2:2 5:3 nolow"},
      {"odd chip round the table past the last seat",
       button5,
       {5 * U, {{2, 100, NoLow}, {4, 100, NoLow}}},
       "showdown hi 2:3 4:2 nolow"},
      {"button on the last seat: seat 1 is next",
       button10,
       {5 * U, {{1, 100, NoLow}, {9, 100, NoLow}}},
       "showdown hi 1:3 9:2 nolow"},
      {"stud: the bring-in seat itself gets the odd chip",
       stud4,
       {5 * U, {{2, 100, NoLow}, {4, 100, NoLow}}},
       "showdown hi 2:2 4:3 nolow"},
      {"stud: else the first winner after the bring-in seat",
       stud3,
       {5 * U, {{2, 100, NoLow}, {5, 100, NoLow}}},
       "showdown hi 2:2 5:3 nolow"},
      {"three-way split of 10",
       high,
       {10 * U, {{1, 7, NoLow}, {4, 7, NoLow}, {8, 7, NoLow}}},
       "showdown hi 1:3 4:4 8:3 nolow"},
      {"hi-lo with a low: 11 gives 6 high and 5 low",
       hiLo,
       {11 * U, {{1, 900, NoLow}, {2, 500, 0x54321}, {3, 400, 0x86421}}},
       "showdown hi 1:6 lo 2:5"},
      {"hi-lo without a low: the whole pot goes high",
       hiLo,
       {11 * U, {{1, 900, NoLow}, {2, 500, NoLow}}},
       "showdown hi 1:11 nolow"},
      {"scoop", hiLo, {11 * U, {{1, 900, 0x54321}, {2, 500, 0x86421}}}, "showdown hi 1:6 lo 1:5"},
      {"quarters: best high alone, the low shared",
       hiLo,
       {12 * U, {{1, 900, 0x76321}, {2, 500, 0x76321}, {4, 300, NoLow}}},
       "showdown hi 1:6 lo 1:3 2:3"},
      {"razz: the lowest hand takes it all",
       razz,
       {9 * U, {{1, 0, 0x154321}, {2, 0, 0x186532}}},
       "showdown hi lo 1:9"},
      {"a pot that is not whole chips is still paid in full",
       high,
       {55000, {{2, 100, NoLow}, {5, 100, NoLow}}},
       "showdown hi 2:2 5:3.5 nolow"},
      {"half chips split exactly",
       halfChip,
       {5 * U, {{2, 100, NoLow}, {5, 100, NoLow}}},
       "showdown hi 2:2.5 5:2.5 nolow"},
      {"one contender", high, {8 * U, {{6, 0, NoLow}}}, "uncontested hi 6:8 nolow"},
  };
  for (const Case& c : cases) {
    TSeatHands hands{};
    TPotTable t = Board(c.pot, hands);
    std::vector<TPotAward> awards = SettleBoard(t, hands, c.rules);
    ASSERT_EQ(awards.size(), 1u) << c.name;
    const TPotAward& a = awards[0];
    EXPECT_EQ(Describe(a), c.expected) << c.name;
    Currency paid = 0;
    for (int s = 1; s <= kMaxSeats; ++s) paid += a.Share[s] + a.LoShare[s];
    EXPECT_EQ(paid, c.pot.Pot) << c.name;
  }
}

// Seat 1 is all in for the main pot; seats 2 and 3 play for the side pot too.
TPotTable MainAndSidePot() {
  TPotTable t;
  t.Seats = 4;
  t.NPot = 2;
  t.Pot[1] = 150 * U;
  t.Pot[2] = 300 * U;
  for (int s = 1; s <= 3; ++s) {
    t.Seat[s].Live = true;
    t.Seat[s].Pots = s == 1 ? 1 : 2;
    t.Seat[s].PotChips[1] = 50 * U;
    t.Seat[s].PotChips[2] = s == 1 ? 0 : 150 * U;
  }
  return t;
}

TEST(ShowdownTest, SidePotsFirstEachHandAnnouncedOnce) {
  TPotTable t = MainAndSidePot();
  TSeatHands hands{};
  hands[1] = {900, NoLow};
  hands[2] = {300, NoLow};
  hands[3] = {500, NoLow};
  std::vector<TPotAward> awards = SettleBoard(t, hands, {psHigh, false, 4, 0, U});
  ASSERT_EQ(awards.size(), 2u);
  EXPECT_EQ(awards[0].Pot, 2);
  EXPECT_EQ(awards[0].Contenders, (std::vector<int>{2, 3}));
  EXPECT_EQ(awards[0].Announce, (std::vector<int>{2, 3}));
  EXPECT_EQ(awards[0].Share[3], 300 * U);
  EXPECT_EQ(awards[0].Contributions, 300 * U);
  EXPECT_EQ(awards[1].Pot, 1);
  EXPECT_EQ(awards[1].Announce, (std::vector<int>{1}));
  EXPECT_EQ(awards[1].HighWinners, (std::vector<int>{1}));
  EXPECT_EQ(awards[1].Share[1], 150 * U);

  for (const TPotAward& a : awards) ApplyAward(t, a, t);
  EXPECT_EQ(t.Seat[1].Chips, 150 * U);
  EXPECT_EQ(t.Seat[3].Chips, 300 * U);
  EXPECT_EQ(t.Pot[1] + t.Pot[2], 0);
}

TEST(ShowdownTest, SidePotWithOneContenderIsUncontested) {
  TPotTable t = MainAndSidePot();
  t.Seat[3].Live = false;  // folded after paying into both pots
  t.Seat[3].Pots = 0;
  TSeatHands hands{};
  hands[1] = {300, NoLow};
  hands[2] = {900, NoLow};
  std::vector<TPotAward> awards = SettleBoard(t, hands, {psHigh, false, 4, 0, U});
  ASSERT_EQ(awards.size(), 2u);
  EXPECT_EQ(awards[0].Kind, akUncontested);
  EXPECT_EQ(awards[0].Winner, 2);
  EXPECT_TRUE(awards[0].Announce.empty());
  EXPECT_EQ(awards[1].Kind, akShowdown);
  EXPECT_EQ(awards[1].Announce, (std::vector<int>{1, 2}));
  EXPECT_EQ(awards[1].Share[2], 150 * U);
}

TEST(ShowdownTest, PotNobodyCanWinIsRefundedWithItsRake) {
  TPotTable t = MainAndSidePot();
  t.Pot[2] = 295 * U;
  t.Raked[2] = 5 * U;
  t.Seat[2].Pots = 1;  // neither seat 2 nor seat 3 can win pot 2 any more
  t.Seat[3].Live = false;
  t.Seat[3].PotChips[2] = 100 * U;
  t.Seat[2].PotChips[2] = 200 * U;
  TSeatHands hands{};
  std::vector<TPotAward> awards = SettleBoard(t, hands, {psHigh, false, 4, 0, U});
  ASSERT_EQ(awards[0].Kind, akRefund);
  EXPECT_EQ(awards[0].Amount, 300 * U);
  EXPECT_EQ(awards[0].Rake, 0);
  EXPECT_EQ(awards[0].Share[2], 200 * U);
  EXPECT_EQ(awards[0].Share[3], 100 * U);
  ApplyAward(t, awards[0], t);
  EXPECT_EQ(t.Raked[2], 0);
  EXPECT_EQ(t.Pot[2], 0);
}

TEST(ShowdownTest, RefundInProportionWhenContributionsDoNotAddUp) {
  // After a run-twice split a pot's contributions need not add up to it.
  TPotTable t;
  t.Seats = 3;
  t.Pot[1] = 10;
  t.Seat[1].PotChips[1] = 1;
  t.Seat[2].PotChips[1] = 1;
  t.Seat[3].PotChips[1] = 1;
  TSeatHands hands{};
  std::vector<TPotAward> awards = SettleBoard(t, hands, {psHigh, false, 0, 0, U});
  ASSERT_EQ(awards[0].Kind, akRefund);
  EXPECT_EQ(awards[0].Share[1], 4);
  EXPECT_EQ(awards[0].Share[2], 3);
  EXPECT_EQ(awards[0].Share[3], 3);
}

TEST(ShowdownTest, RunTwiceWithHiLo) {
  TPotTable one;
  one.Seats = 3;
  one.Pot[1] = 7 * U;
  for (int s = 1; s <= 2; ++s) {
    one.Seat[s].Live = true;
    one.Seat[s].Pots = 1;
    one.Seat[s].PotChips[1] = 3 * U;
  }
  one.Seat[3].PotChips[1] = U;  // folded
  TPotTable two = SplitForRunTwice(one, U);
  const TAwardRules rules{psHiLo, false, 3, 0, U};

  TSeatHands board1{};
  board1[1] = {900, NoLow};
  board1[2] = {500, 0x87654};
  TSeatHands board2{};
  board2[1] = {400, NoLow};
  board2[2] = {800, 0x65432};

  std::vector<TPotAward> a1 = SettleBoard(one, board1, rules);
  std::vector<TPotAward> a2 = SettleBoard(two, board2, rules);
  EXPECT_EQ(Describe(a1[0]), "showdown hi 1:2 lo 2:2");
  EXPECT_EQ(Describe(a2[0]), "showdown hi 2:2 lo 2:1");
  // Each board announces its hands again.
  EXPECT_EQ(a1[0].Announce, (std::vector<int>{1, 2}));
  EXPECT_EQ(a2[0].Announce, (std::vector<int>{1, 2}));

  ApplyAward(one, a1[0], one);
  ApplyAward(two, a2[0], one);
  EXPECT_EQ(one.Seat[1].Chips, 2 * U);
  EXPECT_EQ(one.Seat[2].Chips, 5 * U);
  EXPECT_EQ(one.Pot[1] + two.Pot[1], 0);
}

TEST(ShowdownTest, MasksGoWithHighSharesAndRazzShares) {
  TPotAward a;
  a.Share[2] = U;
  a.LoShare[3] = U;
  EXPECT_TRUE(AwardWantsMask(a, 2, psHiLo));
  EXPECT_FALSE(AwardWantsMask(a, 3, psHiLo));
  EXPECT_TRUE(AwardWantsMask(a, 3, psLow));
  EXPECT_FALSE(AwardWantsMask(a, 4, psLow));
  EXPECT_FALSE(AwardWantsMask(a, 11, psLow));
}

TEST(ShowdownTest, OddChipOrder) {
  EXPECT_EQ(OddChipOrder({1, 3, 6, 9}, {psHigh, false, 6, 0, U}), (std::vector<int>{9, 1, 3, 6}));
  EXPECT_EQ(OddChipOrder({1, 3, 6, 9}, {psHigh, true, 6, 6, U}), (std::vector<int>{6, 9, 1, 3}));
  EXPECT_EQ(OddChipOrder({2, 1}, {psHigh, false, 0, 0, U}), (std::vector<int>{1, 2}));
}

}  // namespace
}  // namespace zr
