#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "foundation/GameTypes.h"
#include "foundation/Money.h"
#include "support/Amounts.h"
#include "tournaments/TourneyChop.h"

namespace zr::test {
namespace {

constexpr Currency kWhole = kCurrencyUnit;       // MinPrize with PayoutFractions off
constexpr Currency kCent = kCurrencyUnit / 100;  // MinPrize with PayoutFractions on

// The paid places as "a, b, c" (FormatAmount).
std::string Paid(const TPrizeTable& t) {
  std::string s;
  for (int p = 1; p <= t.PrizePlaces; ++p) {
    if (p > 1) s += ", ";
    s += FormatAmount(t.Prizes[static_cast<size_t>(p)]);
  }
  return s;
}

TPrizeInputs Inputs(int entrants, Currency buyIn, Currency minPrize,
                    std::string payout = DefaultPayoutStructure()) {
  TPrizeInputs in;
  in.Entrants = entrants;
  in.BuyIn = buyIn;
  in.MinPrize = minPrize;
  in.MultiplyBonus = "No";
  in.Payout = std::move(payout);
  return in;
}

struct PrizeCase {
  const char* name;
  TPrizeInputs in;
  Currency pool;
  std::string paid;
};

// Worked by hand from the payout rule: share = pool x percentage rounded half to even in
// prize units, never more than what is left; the leftover goes evenly from first place.
TEST(PrizeTableTest, HandWorkedTables) {
  auto with = [](TPrizeInputs in, auto change) {
    change(in);
    return in;
  };
  const PrizeCase cases[] = {
      {"six entrants, row 5-7", Inputs(6, C(10), kCent), C(60), "39, 21"},
      {"three entrants, whole units", Inputs(3, C(10), kWhole, "2-4, 100.00"), C(30), "30"},
      {"twenty entrants, whole units", Inputs(20, C(5), kWhole), C(100), "45, 28, 17, 10"},
      {"a bonus unit goes to first place",
       with(Inputs(20, C(5), kWhole), [](TPrizeInputs& i) { i.PrizeBonus = C(1); }), C(101),
       "46, 28, 17, 10"},
      {"bonus per entry",
       with(Inputs(3, C(10), kWhole, "2-4, 100.00"),
            [](TPrizeInputs& i) {
              i.PrizeBonus = C(2);
              i.MultiplyBonus = "Yes";
            }),
       C(36), "36"},
      // 250 x 23 % = 57.5 -> 58, x 15 % = 37.5 -> 38, x 11 % = 27.5 -> 28, x 7 % = 17.5 -> 18,
      // but only 16 are left for sixth place.
      {"banker's rounding, 25 entrants", Inputs(25, C(10), kWhole), C(250),
       "90, 58, 38, 28, 20, 16"},
      // 50 x 65 % = 32.5 -> 32, the even unit below; 17.5 -> 18.
      {"halves to the even unit below", Inputs(5, C(10), kWhole), C(50), "32, 18"},
      {"below the first row: the pool is the first prize",
       Inputs(3, C(10), kWhole, "5-7, 65.00, 35.00"), C(30), "30"},
      {"beyond every row: the last row", Inputs(12, C(10), kWhole, "2-4, 100.00|5-10, 60, 40"),
       C(120), "72, 48"},
      {"leftover shared from first place", Inputs(10, C(10), kWhole, "2-10, 10.00, 10.00, 10.00"),
       C(100), "34, 33, 33"},
      {"repeat counts", Inputs(10, C(10), kWhole, "2-10, 50.00, 10.00x5"), C(100),
       "50, 10, 10, 10, 10, 10"},
      {"quoted items and blanks", Inputs(10, C(10), kWhole, "2-10,\"60.00\" , 40.00,"), C(100),
       "60, 40"},
      {"not a number or negative pays nothing", Inputs(10, C(10), kWhole, "2-10, -50.00, abc, 50"),
       C(100), "17, 17, 66"},
      {"fractions in cents", Inputs(7, Cents(333), kCent), Cents(2331), "15.15, 8.16"},
      {"bounties stay out of the pool",
       with(Inputs(4, C(10), kWhole, "2-4, 100.00"), [](TPrizeInputs& i) { i.Bounty = C(4); }),
       C(24), "24"},
      {"rebuys and add-ons",
       with(Inputs(4, C(10), kWhole, "2-4, 100.00"),
            [](TPrizeInputs& i) {
              i.RebuyCount = 3;
              i.AddOnCount = 2;
              i.RebuyCost = C(5);
            }),
       C(65), "65"},
      {"no-shows do not count",
       with(Inputs(6, C(10), kWhole, "2-4, 100.00|5-7, 65, 35"),
            [](TPrizeInputs& i) { i.NoShowCount = 2; }),
       C(40), "40"},
      {"unpaid ticket entrants count for the row only",
       with(Inputs(5, C(10), kWhole, "2-4, 100.00|5-7, 65, 35"),
            [](TPrizeInputs& i) { i.TicketEntrants = 2; }),
       C(30), "20, 10"},
      {"no entrants", Inputs(0, C(10), kWhole), 0, ""},
      // A fractional bounty with whole prize units: 47 units are shared, the half unit below
      // goes to first place, so the pool is paid exactly.
      {"part of a unit to first place",
       with(Inputs(5, C(10), kWhole), [](TPrizeInputs& i) { i.Bounty = Cents(50); }), Cents(4750),
       "31.50, 16"},
      {"part of a unit, no unit rounded up",
       with(Inputs(3, C(10), kWhole), [](TPrizeInputs& i) { i.Bounty = Cents(50); }), Cents(2850),
       "28.50"},
  };
  for (const PrizeCase& c : cases) {
    const TPrizeTable t = CalcPrizeTable(c.in);
    EXPECT_EQ(t.PrizePool, c.pool) << c.name;
    EXPECT_EQ(Paid(t), c.paid) << c.name;
    EXPECT_FALSE(t.PlacesCapped) << c.name;
  }
}

TEST(PrizeTableTest, MinimumPoolBonus) {
  TPrizeInputs in = Inputs(12, C(10), kWhole, "2-20, 100.00");
  in.MultiplyBonus = "Min";
  in.PrizeBonus = C(500);
  TPrizeTable t = CalcPrizeTable(in);
  EXPECT_EQ(t.NetBonus, C(380));
  EXPECT_EQ(t.PrizePool, C(500));
  in.Entrants = 60;
  in.Payout = "2-100, 100.00";
  t = CalcPrizeTable(in);
  EXPECT_EQ(t.NetBonus, 0);
  EXPECT_EQ(t.PrizePool, C(600));
  in.MultiplyBonus = "anything";  // any value but Yes and No is a guaranteed pool
  in.Entrants = 12;
  EXPECT_EQ(CalcPrizeTable(in).PrizePool, C(500));
}

TEST(PrizeTableTest, UnpaidTicketEntrants) {
  EXPECT_EQ(UnpaidTicketEntrants(false, false, 3, 1, 1), 3);
  EXPECT_EQ(UnpaidTicketEntrants(false, true, 3, 1, 1), 0);
  EXPECT_EQ(UnpaidTicketEntrants(true, false, 3, 1, 1), 0);
}

// A payout row asking for 9999 places pays the first 1000 and hands them what is left.
TEST(PrizeTableTest, PlacesAreCappedAtTheTableSize) {
  const TPrizeTable t = CalcPrizeTable(Inputs(3, C(100), kCent, "2-4, 0.01x9999"));
  EXPECT_TRUE(t.PlacesCapped);
  ASSERT_EQ(t.PrizePlaces, kMaxPrizePlaces);
  for (int p = 1; p <= kMaxPrizePlaces; ++p)
    ASSERT_EQ(t.Prizes[static_cast<size_t>(p)], Cents(30)) << p;
  EXPECT_EQ(std::accumulate(t.Prizes.begin(), t.Prizes.end(), Currency{0}), C(300));
}

// 10^12 units at 15 % paid: the leftover is handed out at once. Handed out one unit at a
// time it would take some 10^12 rounds, and this test would never end.
TEST(PrizeTableTest, HugePoolFinishesAtOnce) {
  const TPrizeTable t = CalcPrizeTable(Inputs(1000, C(1000000000), kWhole, "2-1000, 10.00, 5.00"));
  EXPECT_EQ(t.PrizePool, C(1000000000000));
  EXPECT_EQ(Paid(t), "525000000000, 475000000000");
}

// Every paid table adds up to the pool exactly, every place below first in whole prize units,
// and no place gets less than nothing.
TEST(PrizeTableTest, PrizesAlwaysAddUpToThePool) {
  for (Currency minPrize : {kWhole, kCent}) {
    for (int entrants = 2; entrants <= 1000; entrants += 7) {
      for (Currency buyIn : {Cents(100), Cents(1337), C(250), Cents(99)}) {
        TPrizeInputs in = Inputs(entrants, buyIn, minPrize);
        const TPrizeTable t = CalcPrizeTable(in);
        Currency sum = 0;
        for (int p = 1; p <= t.PrizePlaces; ++p) {
          ASSERT_GE(t.Prizes[static_cast<size_t>(p)], 0);
          if (p > 1) {
            ASSERT_EQ(t.Prizes[static_cast<size_t>(p)] % minPrize, 0);
          }
          sum += t.Prizes[static_cast<size_t>(p)];
        }
        ASSERT_EQ(sum, t.PrizePool) << entrants << " at " << buyIn;
      }
    }
  }
}

TEST(PrizeTableTest, AutoChopCount) {
  struct Case {
    const char* payout;
    Currency buyIn;
    const char* tickets;
    int chopCount;
  };
  const Case cases[] = {
      {"2-10, 40.00, 30.00, 30.00", C(10), "", 0},
      {"2-10, 30.00, 30.00, 30.00, 10.00", C(10), "", 3},
      {"2-10, 50.00, 50.00", C(10), "", 2},
      {"2-10, 100.00", C(10), "", 0},
      {"2-10, 100.00", 0, "T1, T1,T1 , T2", 3},
      {"2-10, 100.00", 0, "T1, T2", 0},
      {"2-10, 100.00", C(10), "T1, T1", 0},  // with a pool the money decides
  };
  for (const Case& c : cases) {
    TPrizeInputs in = Inputs(10, c.buyIn, kWhole, c.payout);
    in.PayoutTickets = c.tickets;
    in.AutoChop = true;
    EXPECT_EQ(CalcPrizeTable(in).ChopCount, c.chopCount) << c.payout << " / " << c.tickets;
    in.AutoChop = false;
    EXPECT_EQ(CalcPrizeTable(in).ChopCount, 0) << c.payout;
  }
  TPrizeInputs in = Inputs(10, 0, kWhole, "2-10, 100.00");
  in.PayoutTickets = " A ,B,, C ";
  EXPECT_EQ(CalcPrizeTable(in).TicketPrizes, (std::vector<std::string>{"A", "B", "", "C"}));
  EXPECT_EQ(CalcPrizeTable(in).PrizePlaces, 0) << "no pool, no paid place";
}

TEST(FinishOrderTest, FewerChipsThenLowerPositionFinishesWorse) {
  struct Busted {
    std::string name;
    TFinishKey key;
  };
  std::vector<Busted> list = {{"big", {1000, 1}}, {"small", {500, 4}}, {"tie2", {500, 2}}};
  std::sort(list.begin(), list.end(),
            [](const Busted& a, const Busted& b) { return CompareFinishOrder(a.key, b.key) < 0; });
  const int remaining = 5;
  std::vector<std::string> placed;
  for (size_t i = 0; i < list.size(); ++i)
    placed.push_back(list[i].name + "=" + std::to_string(remaining - static_cast<int>(i)));
  EXPECT_EQ(placed, (std::vector<std::string>{"tie2=5", "small=4", "big=3"}));
  EXPECT_EQ(CompareFinishOrder({7, 3}, {7, 3}), 0);
}

TEST(AbortShareTest, EqualWholeSharesAndTheHouseKeepsTheRest) {
  const Currency prizes[] = {C(50), C(30), C(20), C(0)};
  const Currency none[] = {0, 0, 0};
  EXPECT_EQ(AbortShare(prizes, none, kWhole), C(33));
  const Currency bounties[] = {C(5), C(5), Cents(50)};
  EXPECT_EQ(AbortShare(prizes, bounties, kWhole), C(36));  // 110.50 -> 110 / 3
  EXPECT_EQ(AbortShare(prizes, bounties, kCent), Cents(3683));
  // 3.50 rounds to 4 units, which two players cannot share without the house adding money.
  const Currency small[] = {C(3), 0};
  const Currency quarters[] = {Cents(25), Cents(25)};
  EXPECT_EQ(AbortShare(small, quarters, kWhole), C(1));
  const Currency one[] = {Cents(250)};
  EXPECT_EQ(AbortShare(one, std::span<const Currency>(none, 1), kWhole), C(2));
  const Currency oneUp[] = {Cents(350)};
  EXPECT_EQ(AbortShare(oneUp, std::span<const Currency>(none, 1), kWhole), C(3));
  EXPECT_EQ(AbortShare(prizes, std::span<const Currency>(), kWhole), 0);
}

TEST(FiftyFiftyTest, HalfByPlaceHalfByChips) {
  const Currency prizes[] = {C(30), C(30), C(30)};
  const int64_t chips[] = {5000, 3000, 2000};
  TFiftyFiftyChop chop = SetupFiftyFiftyChop(prizes, chips);
  EXPECT_EQ(chop.Pool, C(90));
  EXPECT_EQ(chop.Chips, 10000);
  EXPECT_EQ(TakeFiftyFiftyShare(chop, C(30), 2000, false), C(24));  // 15 + 45 x 0.2
  EXPECT_EQ(TakeFiftyFiftyShare(chop, C(30), 3000, false), C(28));  // 28.50, half to even
  EXPECT_EQ(TakeFiftyFiftyShare(chop, C(30), 5000, true), C(38));
  EXPECT_EQ(chop.Remaining, 0);
}

// Rounding each share up to a whole unit could hand out more than the pool; the last
// players then get what is left, never less than nothing.
TEST(FiftyFiftyTest, ASmallPoolIsNeverOverpaid) {
  const Currency prizes[] = {Cents(70), Cents(70), Cents(70), Cents(70)};
  const int64_t chips[] = {100, 100, 100, 100};
  TFiftyFiftyChop chop = SetupFiftyFiftyChop(prizes, chips);
  std::vector<Currency> paid;
  for (int i = 0; i < 4; ++i) paid.push_back(TakeFiftyFiftyShare(chop, Cents(70), 100, i == 3));
  EXPECT_EQ(paid, (std::vector<Currency>{C(1), C(1), Cents(80), 0}));
  EXPECT_EQ(chop.Remaining, 0);
  TFiftyFiftyChop none = SetupFiftyFiftyChop(prizes, std::span<const int64_t>());
  EXPECT_EQ(TakeFiftyFiftyShare(none, C(7), 0, false), C(7)) << "no chips: the place's prize";
  EXPECT_EQ(none.Remaining, none.Pool);
}

TEST(ICMTest, MalmuthHarvilleValues) {
  {
    const int64_t stacks[] = {50, 30, 20};
    const double prizes[] = {50, 30, 20};
    double shares[3];
    ASSERT_TRUE(ComputeICMChop(3, 3, stacks, prizes, shares));
    // By hand: A second = 0.3 x 50/70 + 0.2 x 50/80, third = the rest; likewise B and C.
    EXPECT_NEAR(
        shares[0],
        25 + 30 * (0.3 * 50 / 70 + 0.2 * 50 / 80) + 20 * (1 - 0.5 - 0.3 * 50 / 70 - 0.2 * 50 / 80),
        1e-9);
    EXPECT_NEAR(shares[0], 38.392857142857, 1e-9);
    EXPECT_NEAR(shares[1], 32.75, 1e-9);
    EXPECT_NEAR(shares[2], 28.857142857143, 1e-9);
  }
  {
    const int64_t stacks[] = {40, 30, 20, 10};
    const double prizes[] = {50, 30, 20};
    double shares[4];
    ASSERT_TRUE(ComputeICMChop(4, 3, stacks, prizes, shares));
    EXPECT_NEAR(shares[0], 2117.0 / 63, 1e-9);
    EXPECT_NEAR(shares[1], 4954.0 / 168, 1e-9);
    EXPECT_NEAR(shares[2], 23.587301587302, 1e-9);
    EXPECT_NEAR(shares[3], 13.321428571429, 1e-9);
    EXPECT_NEAR(shares[0] + shares[1] + shares[2] + shares[3], 100, 1e-9);
  }
  {
    const int64_t stacks[] = {900, 100, 0};
    const double prizes[] = {70, 30};
    double shares[3];
    ASSERT_TRUE(ComputeICMChop(3, 2, stacks, prizes, shares));
    EXPECT_NEAR(shares[2], 0, 1e-12) << "no chips, no place in the money";
    EXPECT_NEAR(shares[0] + shares[1], 100, 1e-9);
  }
  const int64_t stacks[11] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  const double prizes[11] = {1};
  double shares[11];
  EXPECT_FALSE(ComputeICMChop(11, 1, stacks, prizes, shares));
  EXPECT_FALSE(ComputeICMChop(1, 1, stacks, prizes, shares));
  EXPECT_FALSE(ComputeICMChop(3, 4, stacks, prizes, shares));
  const int64_t zero[] = {0, 0};
  EXPECT_FALSE(ComputeICMChop(2, 1, zero, prizes, shares));
  const int64_t negative[] = {5, -1};
  EXPECT_FALSE(ComputeICMChop(2, 1, negative, prizes, shares));
}

TEST(ICMTest, RoundedProposalAddsUpExactly) {
  std::vector<Currency> shares;
  const int64_t three[] = {50, 30, 20};
  const Currency prizes[] = {C(50), C(30), C(20)};
  ASSERT_TRUE(ICMChopShares(three, prizes, kWhole, shares));
  EXPECT_EQ(shares, (std::vector<Currency>{C(38), C(33), C(29)}));
  const int64_t four[] = {40, 30, 20, 10};
  ASSERT_TRUE(ICMChopShares(four, prizes, kWhole, shares));
  EXPECT_EQ(shares, (std::vector<Currency>{C(34), C(29), C(24), C(13)}));
  ASSERT_TRUE(ICMChopShares(four, prizes, kCent, shares));
  EXPECT_EQ(shares, (std::vector<Currency>{Cents(3360), Cents(2949), Cents(2359), Cents(1332)}));
  // Five equal stacks sharing 3 units: 0.60 each rounds to 1 for four of them, one more
  // than there is; the leader still gets no less than nothing and the sum holds.
  const int64_t five[] = {10, 10, 10, 10, 10};
  const Currency tiny[] = {C(1), C(1), C(1)};
  ASSERT_TRUE(ICMChopShares(five, tiny, kWhole, shares));
  EXPECT_EQ(std::accumulate(shares.begin(), shares.end(), Currency{0}), C(3));
  for (Currency s : shares) EXPECT_GE(s, 0);
  EXPECT_FALSE(ICMChopShares(std::span<const int64_t>(three, 1), prizes, kWhole, shares));
}

TEST(BountyTest, ProgressiveSplit) {
  struct Case {
    Currency bounty, unit, cash, rest;
  };
  const Case cases[] = {
      {C(10), kWhole, C(5), C(5)},
      {C(7), kWhole, C(3), C(4)},
      {Cents(15), kCent, Cents(7), Cents(8)},
      {Cents(750), kWhole, C(4), Cents(350)},  // 7.50 is 8 units, half to even
      {Cents(650), kWhole, C(3), Cents(350)},  // 6.50 is 6 units
      {0, kWhole, 0, 0},
  };
  for (const Case& c : cases) {
    const TBountySplit s = SplitProgressiveBounty(c.bounty, c.unit);
    EXPECT_EQ(s.Cash, c.cash) << c.bounty;
    EXPECT_EQ(s.Rest, c.rest) << c.bounty;
    EXPECT_EQ(s.Cash + s.Rest, c.bounty);
  }
  EXPECT_EQ(PrizeUnit(true), kCent);
  EXPECT_EQ(PrizeUnit(false), kWhole);
}

TEST(RoundingTest, HalfToEvenOnTheExactValue) {
  EXPECT_EQ(DivRoundHalfEven(5, 2), 2);
  EXPECT_EQ(DivRoundHalfEven(7, 2), 4);
  EXPECT_EQ(DivRoundHalfEven(-5, 2), -2);
  EXPECT_EQ(DivRoundHalfEven(-7, 2), -4);
  EXPECT_EQ(DivRoundHalfEven(11, 4), 3);
  EXPECT_EQ(DivRoundHalfEven(9, -4), -2);
}

}  // namespace
}  // namespace zr::test
