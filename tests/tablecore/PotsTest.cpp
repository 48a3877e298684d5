#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "tablecore/Pots.h"

namespace zr {
namespace {

constexpr Currency U = kCurrencyUnit;

// A seat at the end of a betting round: its bet, what it has behind, whether it is still
// in the hand, and the pot it already plays for.
struct SeatEnd {
  Currency Bet = 0;
  Currency Chips = 0;
  bool Live = true;
  int Pots = 0;
};

TPotTable Table(std::initializer_list<SeatEnd> seats) {
  TPotTable t;
  t.Seats = static_cast<int>(seats.size());
  int s = 1;
  for (const SeatEnd& e : seats) {
    t.Seat[s].Bet = e.Bet * U;
    t.Seat[s].Chips = e.Chips * U;
    t.Seat[s].Live = e.Live;
    t.Seat[s].Pots = e.Pots;
    ++s;
  }
  return t;
}

// Gives every seat its part of an earlier round's pot n.
void Earlier(TPotTable& t, int n, std::initializer_list<Currency> parts) {
  int s = 1;
  for (Currency part : parts) {
    t.Pot[n] += part * U;
    t.Seat[s].PotChips[n] += part * U;
    ++s;
  }
  t.NPot = n;
}

std::string Describe(const TPotTable& t, const std::vector<TPotMove>& refunds) {
  std::string text = "pots";
  for (int n = 1; n <= t.NPot; ++n) text += " " + std::to_string(t.Pot[n] / U);
  text += " | plays for";
  for (int s = 1; s <= t.Seats; ++s) text += " " + std::to_string(t.Seat[s].Pots);
  text += " | refunds";
  for (const TPotMove& r : refunds)
    text += " " + std::to_string(r.Seat) + ":" + std::to_string(r.Amount / U);
  return text;
}

TEST(PotsTest, SidePotTable) {
  struct Case {
    const char* name;
    TPotTable table;
    const char* expected;
  };
  std::vector<Case> cases;
  cases.push_back({"one all in for 50, two betting 200", Table({{50, 0}, {200, 800}, {200, 800}}),
                   "pots 150 300 | plays for 1 2 2 | refunds"});
  cases.push_back({"all-ins at three levels in one round",
                   Table({{50, 0}, {120, 0}, {300, 500}, {300, 700}}),
                   "pots 200 210 360 | plays for 1 2 3 3 | refunds"});
  cases.push_back({"two all in for the same amount",
                   Table({{50, 0}, {50, 0}, {200, 100}, {200, 100}}),
                   "pots 200 300 | plays for 1 1 2 2 | refunds"});
  {
    // Seat 1 went all in on the flop; the turn's bets open a side pot.
    TPotTable t = Table({{0, 0, true, 1}, {200, 300, true, 1}, {200, 100, true, 1}});
    Earlier(t, 1, {100, 100, 100});
    cases.push_back(
        {"all in from an earlier street", t, "pots 300 400 | plays for 1 2 2 | refunds"});
  }
  {
    // Seat 1 all in earlier for pot 1; the round's all-in of seat 2 splits pot 2.
    TPotTable t = Table({{0, 0, true, 1}, {60, 0, true, 1}, {150, 50, true, 1}, {150, 0, true, 1}});
    Earlier(t, 1, {40, 40, 40, 40});
    cases.push_back(
        {"earlier all-in and a new all-in", t, "pots 160 180 180 | plays for 1 2 3 3 | refunds"});
  }
  cases.push_back({"dead money from a folder across pots",
                   Table({{50, 0}, {200, 100}, {200, 100}, {100, 400, false}}),
                   "pots 200 350 | plays for 1 2 2 0 | refunds"});
  cases.push_back({"dead money larger than a side pot's level",
                   Table({{50, 0}, {300, 0}, {100, 50, false}, {500, 100}}),
                   "pots 200 550 | plays for 1 2 0 2 | refunds 4:200"});
  cases.push_back({"everybody folds to a bet",
                   Table({{100, 900}, {20, 980, false}, {40, 960, false}}),
                   "pots 100 | plays for 1 0 0 | refunds 1:60"});
  cases.push_back({"a folded bet above every live bet returns its excess",
                   Table({{30, 0}, {100, 500, false}, {50, 200, false}}),
                   "pots 90 | plays for 1 0 0 | refunds 2:70 3:20"});
  // Button folded, the big blind posted and left: the small blind plays for the whole
  // blind, or, all in for less, for what he matched.
  cases.push_back({"a dead big blind above the lone live blind stays whole",
                   Table({{0, 100, false}, {1, 99}, {2, 98, false}}),
                   "pots 3 | plays for 0 1 0 | refunds"});
  cases.push_back({"a dead big blind above a lone all-in for less returns its excess",
                   Table({{0, 100, false}, {1, 0}, {2, 98, false}}),
                   "pots 2 | plays for 0 1 0 | refunds 3:1"});
  cases.push_back({"an all-in call for less returns the raise's rest",
                   Table({{300, 700}, {100, 0}}), "pots 200 | plays for 1 1 | refunds 1:200"});
  cases.push_back({"a lone bet goes back whole", Table({{0, 500}, {40, 960}, {0, 300, false}}),
                   "pots 0 | plays for 0 1 0 | refunds 2:40"});
  cases.push_back({"antes with one seat all in for 4",
                   Table({{4, 0}, {10, 90}, {10, 90}, {10, 90}}),
                   "pots 16 18 | plays for 1 2 2 2 | refunds"});
  cases.push_back({"antes with two short seats", Table({{4, 0}, {7, 0}, {10, 90}, {10, 90}}),
                   "pots 16 9 6 | plays for 1 2 3 3 | refunds"});
  cases.push_back({"an ante nobody matched", Table({{4, 0}, {10, 90}}),
                   "pots 8 | plays for 1 1 | refunds 2:6"});

  for (Case& c : cases) {
    TGatherResult r = GatherBets(c.table);
    EXPECT_EQ(Describe(c.table, r.Refunds), c.expected) << c.name;
    EXPECT_EQ(BettorCount(c.table), 0) << c.name;
  }
}

TEST(PotsTest, PassesListWhatEachSeatMoved) {
  TPotTable t = Table({{50, 0}, {200, 800}, {200, 800}});
  TGatherResult r = GatherBets(t);
  ASSERT_EQ(r.Passes.size(), 2u);
  EXPECT_EQ(r.Passes[0].Pot, 1);
  ASSERT_EQ(r.Passes[0].Moves.size(), 3u);
  for (const TPotMove& m : r.Passes[0].Moves) EXPECT_EQ(m.Amount, 50 * U);
  EXPECT_EQ(r.Passes[1].Pot, 2);
  ASSERT_EQ(r.Passes[1].Moves.size(), 2u);
  EXPECT_EQ(r.Passes[1].Moves[0].Seat, 2);
  EXPECT_EQ(r.Passes[1].Moves[1].Amount, 150 * U);
  EXPECT_EQ(r.Passes[1].PotValue, 300 * U);
  EXPECT_EQ(r.Passes[1].PotTotal, 450 * U);
}

TEST(PotsTest, NextRoundAfterAnAllInCallOpensASidePot) {
  // Seat 1 called all in for exactly the bet: pot 1 is his, the next bets go to pot 2.
  TPotTable t = Table({{100, 0}, {100, 400}, {100, 400}});
  GatherBets(t);
  EXPECT_EQ(t.NPot, 1);
  t.Seat[2].Bet = 50 * U;
  t.Seat[2].Chips -= 50 * U;
  t.Seat[3].Bet = 50 * U;
  t.Seat[3].Chips -= 50 * U;
  GatherBets(t);
  EXPECT_EQ(t.NPot, 2);
  EXPECT_EQ(t.Pot[1], 300 * U);
  EXPECT_EQ(t.Pot[2], 100 * U);
}

TEST(PotsTest, DeadBlindGoesIntoThePotBeingFilled) {
  TPotTable t = Table({{0, 100}, {10, 90}, {0, 100}});
  AddDeadMoney(t, 1, 5 * U);
  EXPECT_EQ(t.Pot[1], 5 * U);
  EXPECT_EQ(t.Seat[1].PotChips[1], 5 * U);
  EXPECT_EQ(PotTotal(t), 15 * U);
  EXPECT_EQ(SeatPotChips(t, 1), 5 * U);
  // Everybody folds to the big blind: his bet comes back and he plays for the dead blind.
  t.Seat[1].Live = false;
  t.Seat[3].Live = false;
  TGatherResult r = GatherBets(t);
  ASSERT_EQ(r.Refunds.size(), 1u);
  EXPECT_EQ(r.Refunds[0].Seat, 2);
  EXPECT_EQ(t.Seat[2].Pots, 1);
  EXPECT_EQ(t.Seat[1].Pots, 0);
}

TEST(RakeTest, PotRakeTable) {
  struct Case {
    const char* name;
    Currency gross, earlier;
    int dealt;
    Currency percent, cap, chip;
    Currency expected;
  } cases[] = {
      {"5% of 30 at chip 0.5", 30 * U, 0, 6, 5 * U, 3 * U, U / 2, 15000},
      {"5% of 30 at chip 1", 30 * U, 0, 6, 5 * U, 3 * U, U, U},
      {"5% of 70 held to the cap", 70 * U, 0, 6, 5 * U, 3 * U, U, 3 * U},
      {"cap already spent by other pots", 70 * U, 3 * U, 6, 5 * U, 3 * U, U, 0},
      {"cap partly spent", 70 * U, 2 * U, 6, 5 * U, 3 * U, U, U},
      {"no cap", 1000 * U, 0, 6, 5 * U, 0, U, 50 * U},
      {"fractional percent", 100 * U, 0, 6, 25000, 0, 1, 25000},
      {"half a unit rounds to the even 0", 1, 0, 6, 50 * U, 0, 1, 0},
      {"one and a half units round to the even 2", 3, 0, 6, 50 * U, 0, 1, 2},
      {"two players use the first entry", 100 * U, 0, 2, 10 * U, 0, U, 10 * U},
      {"zero percent for the count", 100 * U, 0, 3, 0, 0, U, 0},
      {"one player dealt", 100 * U, 0, 1, 5 * U, 0, U, 0},
      {"eleven players dealt", 100 * U, 0, 11, 5 * U, 0, U, 0},
      {"unreadable percent (-1)", 100 * U, 0, 6, -U, 0, U, 0},
      {"percent above 100 never takes more than the pot", 10 * U, 0, 6, 500 * U, 0, U, 10 * U},
      {"cap not in whole chips", 70 * U, 0, 6, 5 * U, 25000, U, 2 * U},
  };
  for (const Case& c : cases) {
    TRakeRule rule;
    rule.Dealt = c.dealt;
    rule.MinChip = c.chip;
    if (c.dealt >= 2 && c.dealt <= 10) {
      rule.Percent[c.dealt - 2] = c.percent;
      rule.Cap[c.dealt - 2] = c.cap;
    }
    if (c.dealt == 2) rule.Percent[1] = 50 * U;  // other counts must not be read
    EXPECT_EQ(PotRake(c.gross, c.earlier, rule), c.expected) << c.name;
  }
}

TRakeRule FivePercentCapThree(Currency chip) {
  TRakeRule rule;
  rule.Percent.fill(5 * U);
  rule.Cap.fill(3 * U);
  rule.Dealt = 6;
  rule.MinChip = chip;
  return rule;
}

TEST(RakeTest, PotIsRakedAgainFromItsGrossAsItGrows) {
  const TRakeRule rule = FivePercentCapThree(U);
  TPotTable t = Table({{15, 100}, {15, 100}});
  TGatherResult r = GatherBets(t, &rule);
  ASSERT_EQ(r.Passes.size(), 1u);
  EXPECT_TRUE(r.Passes[0].RakeChanged);
  EXPECT_EQ(t.Raked[1], U);
  EXPECT_EQ(t.Pot[1], 29 * U);
  EXPECT_EQ(r.Passes[0].PotValue, 29 * U);
  EXPECT_EQ(r.Passes[0].TotalRake, U);

  t.Seat[1].Bet = 20 * U;
  t.Seat[2].Bet = 20 * U;
  r = GatherBets(t, &rule);
  EXPECT_EQ(t.Raked[1], 3 * U);
  EXPECT_EQ(t.Pot[1], 67 * U);
  EXPECT_EQ(t.Pot[1] + t.Raked[1], 70 * U);
}

TEST(RakeTest, CapReachedInTheMainPotLeavesTheSidePotUnraked) {
  const TRakeRule rule = FivePercentCapThree(U);
  // Main pot 3 x 30 = 90 gives 4.5, held to the cap of 3; the side pot gives nothing.
  TPotTable t = Table({{30, 0}, {100, 100}, {100, 100}});
  TGatherResult r = GatherBets(t, &rule);
  ASSERT_EQ(r.Passes.size(), 2u);
  EXPECT_EQ(t.Raked[1], 3 * U);
  EXPECT_EQ(t.Raked[2], 0);
  EXPECT_FALSE(r.Passes[1].RakeChanged);
  EXPECT_EQ(t.Pot[2], 140 * U);
  EXPECT_EQ(TotalRake(t), 3 * U);
}

TEST(RakeTest, CapReachedInASidePot) {
  const TRakeRule rule = FivePercentCapThree(U);
  // Main pot 3 x 10 = 30 gives 1; the side pot of 2 x 90 would give 9 but gets the 2 left.
  TPotTable t = Table({{10, 0}, {100, 100}, {100, 100}});
  GatherBets(t, &rule);
  EXPECT_EQ(t.Raked[1], U);
  EXPECT_EQ(t.Raked[2], 2 * U);
  EXPECT_EQ(t.Pot[2], 178 * U);
}

TEST(RakeTest, NoFlopNoDrop) {
  const TRakeRule rule = FivePercentCapThree(U);
  // The first round ends with one seat holding cards: nothing is raked.
  TPotTable folded = Table({{100, 900}, {20, 980, false}, {40, 960, false}});
  TGatherResult r = GatherBets(folded, &rule, true);
  EXPECT_EQ(TotalRake(folded), 0);
  EXPECT_EQ(folded.Pot[1], 100 * U);
  EXPECT_FALSE(r.Passes[0].RakeChanged);
  // Two seats all in before the flop: the pot is raked.
  TPotTable allIn = Table({{100, 0}, {100, 0}});
  GatherBets(allIn, &rule, true);
  EXPECT_EQ(TotalRake(allIn), 3 * U);
  // A later round that ends with everybody folded is raked.
  TPotTable later = Table({{100, 900}, {20, 980, false}, {40, 960, false}});
  GatherBets(later, &rule, false);
  EXPECT_EQ(TotalRake(later), 3 * U);
}

TEST(RakeTest, RakeShares) {
  struct Case {
    int dealt;
    Currency rake, mine, all;
    Currency equal, proportional;
  } cases[] = {
      {4, 3 * U, 50 * U, 200 * U, 7500, 7500},
      {3, U, 10 * U, 30 * U, 3333, 3333},
      {4, 2, 1, 4, 0, 0},  // 0.5 units round to the even 0
      {4, 6, 1, 4, 2, 2},  // 1.5 units round to the even 2
      {0, 3 * U, 50 * U, 200 * U, 0, 0},
      {4, 3 * U, 50 * U, 0, 0, 0},
  };
  for (const Case& c : cases) {
    TRakeShare share = RakeShare(c.dealt, c.rake, c.mine, c.all);
    EXPECT_EQ(share.Equal, c.equal) << c.dealt << " " << c.rake;
    EXPECT_EQ(share.Proportional, c.proportional) << c.dealt << " " << c.rake;
  }
}

TEST(PotsTest, HalfInChips) {
  struct Case {
    Currency amount, chip, half;
  } cases[] = {
      {7 * U, U, 3 * U}, {8 * U, U, 4 * U}, {11 * U, U, 5 * U},    {U, U, 0},
      {0, U, 0},         {15000, U, U},     {7 * U, U / 2, 35000}, {5, 0, 2},
  };
  for (const Case& c : cases) EXPECT_EQ(HalfInChips(c.amount, c.chip), c.half) << c.amount;
}

TEST(PotsTest, RunTwiceSplitKeepsTheOddChipOnBoardOne) {
  TPotTable one = Table({{0, 0, true, 1}, {0, 0, true, 2}, {0, 0, true, 2}});
  one.NPot = 2;
  one.Pot[1] = 7 * U;
  one.Raked[1] = 3 * U;
  one.Seat[1].PotChips[1] = 3 * U;
  one.Seat[2].PotChips[1] = 3 * U;
  one.Seat[3].PotChips[1] = 4 * U;
  one.Pot[2] = 10 * U;
  one.Seat[2].PotChips[2] = 5 * U;
  one.Seat[3].PotChips[2] = 5 * U;
  TPotTable two = SplitForRunTwice(one, U);
  EXPECT_EQ(one.Pot[1], 4 * U);
  EXPECT_EQ(two.Pot[1], 3 * U);
  EXPECT_EQ(one.Raked[1], 2 * U);
  EXPECT_EQ(two.Raked[1], U);
  EXPECT_EQ(one.Pot[2], 5 * U);
  EXPECT_EQ(two.Pot[2], 5 * U);
  EXPECT_EQ(one.Seat[3].PotChips[1] + two.Seat[3].PotChips[1], 4 * U);
  EXPECT_EQ(two.Seat[3].PotChips[1], 2 * U);
  EXPECT_EQ(two.NPot, 2);
  EXPECT_EQ(two.Seat[2].Pots, 2);
  EXPECT_TRUE(two.Seat[1].Live);
}

}  // namespace
}  // namespace zr
