#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tablecore/BetLimits.h"

namespace zr {
namespace {

constexpr Currency U = kCurrencyUnit;

TBetSeat S(Currency bet, Currency chips, bool hadTurn = false, Currency potChips = 0,
           bool live = true) {
  return {bet * U, chips * U, potChips * U, live, hadTurn};
}

std::string Chips(Currency v) { return std::to_string(v / U); }

std::string Describe(const TLegalActions& a) {
  return a.Button1 + "/" + a.Button2 + "/" + a.Button3 + "/" + a.Button4 +
         " bring=" + Chips(a.BringIn) + " call=" + Chips(a.ToCall) + " min=" + Chips(a.MinRaise) +
         " max=" + Chips(a.MaxRaise) + " inc=" + Chips(a.IncRaise) + " bb=" + Chips(a.BB) +
         " bet=" + Chips(a.Bet) + " pot=" + Chips(a.Pot);
}

// Fixed-limit Hold'em 10/20 with blinds 5/10.
TBetRound FixedHoldem(bool preTurn, Currency currentBet) {
  TBetRound r;
  r.Limit = ltFixedLimit;
  r.SmallBet = 10 * U;
  r.BigBet = 20 * U;
  r.BetUnit = 10 * U;
  r.LastRaise = 10 * U;
  r.MinChip = U;
  r.PreTurn = preTurn;
  r.PreFlop = preTurn && currentBet > 0;
  r.CurrentBet = currentBet * U;
  return r;
}

// Fixed-limit stud 10/20, bring-in 3.
TBetRound Stud(int street, Currency currentBet, Currency lastRaise) {
  TBetRound r;
  r.Limit = ltFixedLimit;
  r.Stud = true;
  r.Street = street;
  r.SmallBet = 10 * U;
  r.BigBet = 20 * U;
  r.BringIn = 3 * U;
  r.MinChip = U;
  r.PreFlop = street == 3;
  r.CurrentBet = currentBet * U;
  r.LastRaise = lastRaise * U;
  return r;
}

// Blinds 5/10 for no limit, pot limit and cap limit.
TBetRound BigBet(TLimitType limit, Currency currentBet, Currency lastRaise, Currency pots = 0) {
  TBetRound r;
  r.Limit = limit;
  r.BetUnit = 10 * U;
  r.MinChip = U;
  r.CurrentBet = currentBet * U;
  r.LastRaise = lastRaise * U;
  r.Pots = pots * U;
  r.PreFlop = pots == 0;
  return r;
}

TEST(BetLimitsTest, LegalActionTable) {
  struct Case {
    const char* name;
    TBetRound round;
    std::vector<TBetSeat> seats;
    size_t turn;
    const char* expected;
  };
  std::vector<Case> cases;
  auto add = [&cases](const char* name, TBetRound round, std::vector<TBetSeat> seats, size_t turn,
                      const char* expected) {
    cases.push_back({name, round, std::move(seats), turn, expected});
  };

  // Fixed limit.
  const std::vector<TBetSeat> blinds = {S(5, 995), S(10, 990), S(0, 1000), S(0, 1000)};
  add("fixed: first to act before the flop", FixedHoldem(true, 10), blinds, 2,
      "Fold/Call/Raise/ bring=0 call=10 min=20 max=20 inc=0 bb=0 bet=0 pot=0");
  add("fixed: turn checked to the seat, big bet", FixedHoldem(false, 0),
      {S(0, 500, true), S(0, 500)}, 1,
      "Fold/Check/Bet/ bring=0 call=0 min=20 max=20 inc=0 bb=0 bet=0 pot=0");
  {
    TBetRound r = FixedHoldem(false, 80);
    r.NRaises = 3;
    add("fixed: three raises cap a three-way round", r,
        {S(80, 500, true), S(60, 500, true), S(80, 500, true)}, 1,
        "Fold/Call// bring=0 call=20 min=0 max=0 inc=0 bb=0 bet=0 pot=0");
    add("fixed: heads-up raising goes on", r, {S(80, 500, true), S(60, 500, true)}, 1,
        "Fold/Call/Raise/ bring=0 call=20 min=100 max=100 inc=0 bb=0 bet=0 pot=0");
    r.StrictLimitCap = true;
    add("fixed: heads-up with the strict cap", r, {S(80, 500, true), S(60, 500, true)}, 1,
        "Fold/Call// bring=0 call=20 min=0 max=0 inc=0 bb=0 bet=0 pot=0");
  }
  {
    TBetRound r = FixedHoldem(true, 25);
    r.PartialRaise = true;
    add("fixed: a short all-in raise does not reopen for a seat that acted", r,
        {S(25, 0, true), S(20, 500, true), S(0, 500)}, 1,
        "Fold/Call// bring=0 call=5 min=0 max=0 inc=0 bb=0 bet=0 pot=0");
    add("fixed: a seat yet to act may still raise", r,
        {S(25, 0, true), S(20, 500, true), S(0, 500)}, 2,
        "Fold/Call/Raise/ bring=0 call=25 min=35 max=35 inc=0 bb=0 bet=0 pot=0");
  }
  add("fixed: a short stack raises all in for less", FixedHoldem(true, 10),
      {S(5, 995), S(10, 990), S(0, 15)}, 2,
      "Fold/Call/Raise/ bring=0 call=10 min=15 max=15 inc=0 bb=0 bet=0 pot=0");
  add("fixed: chips below the call call all in", FixedHoldem(true, 10),
      {S(5, 995), S(10, 990), S(0, 6)}, 2,
      "Fold/Call// bring=0 call=6 min=0 max=0 inc=0 bb=0 bet=0 pot=0");
  add("fixed: no raise when every other seat is all in", FixedHoldem(true, 10),
      {S(5, 0), S(10, 0), S(0, 500)}, 2,
      "Fold/Call// bring=0 call=10 min=0 max=0 inc=0 bb=0 bet=0 pot=0");

  // Stud.
  {
    TBetRound r = Stud(3, 0, 0);
    r.IsBringIn = true;
    add("stud: the bring-in seat brings in or completes", r, {S(0, 500), S(0, 500)}, 0,
        "Bring//Bet/ bring=3 call=0 min=10 max=10 inc=0 bb=0 bet=0 pot=0");
    add("stud: a bring-in seat short of the bring-in", r, {S(0, 2), S(0, 500)}, 0,
        "Bring//Bet/ bring=2 call=0 min=2 max=2 inc=0 bb=0 bet=0 pot=0");
  }
  add("stud: facing only the bring-in, complete to the small bet", Stud(3, 3, 0),
      {S(3, 497, true), S(0, 500)}, 1,
      "Fold/Call/Raise/ bring=0 call=3 min=10 max=10 inc=0 bb=0 bet=0 pot=0");
  add("stud: facing a short all-in bring-in, still complete", Stud(3, 2, 0),
      {S(2, 0, true), S(0, 500), S(0, 500)}, 1,
      "Fold/Call/Raise/ bring=0 call=2 min=10 max=10 inc=0 bb=0 bet=0 pot=0");
  add("stud: facing the completion", Stud(3, 10, 7), {S(3, 497, true), S(10, 490, true), S(0, 500)},
      2, "Fold/Call/Raise/ bring=0 call=10 min=20 max=20 inc=0 bb=0 bet=0 pot=0");
  add("stud: fifth street plays the big bet", Stud(5, 0, 0), {S(0, 500), S(0, 500)}, 0,
      "Fold/Check/Bet/ bring=0 call=0 min=20 max=20 inc=0 bb=0 bet=0 pot=0");
  {
    TBetRound r = Stud(4, 0, 0);
    r.CanDoubleBet = true;
    add("stud: open pair on fourth street offers the big bet", r, {S(0, 500), S(0, 500)}, 0,
        "Fold/Check/Bet/Bet bring=0 call=0 min=10 max=20 inc=10 bb=0 bet=0 pot=0");
    add("stud: open pair, stack below the big bet", r, {S(0, 15), S(0, 500)}, 0,
        "Fold/Check/Bet/Bet bring=0 call=0 min=10 max=15 inc=5 bb=0 bet=0 pot=0");
    r.CanDoubleBet = false;
    r.DoubleBet = true;
    add("stud: fourth street after the big bet was chosen", r, {S(0, 500), S(0, 500)}, 0,
        "Fold/Check/Bet/ bring=0 call=0 min=20 max=20 inc=0 bb=0 bet=0 pot=0");
  }

  // No limit.
  add("no limit: first to act before the flop", BigBet(ltNoLimit, 10, 10), blinds, 2,
      "Fold/Call/Raise/ bring=0 call=10 min=20 max=1000 inc=10 bb=10 bet=0 pot=15");
  add("no limit: after a raise to 30 the next raise is to 50", BigBet(ltNoLimit, 30, 20),
      {S(5, 995), S(10, 990), S(30, 970, true), S(0, 1000)}, 3,
      "Fold/Call/Raise/ bring=0 call=30 min=50 max=1000 inc=10 bb=10 bet=0 pot=45");
  add("no limit: a bet below the big blind still raises by the big blind",
      BigBet(ltNoLimit, 4, 4, 100), {S(4, 500, true), S(0, 500)}, 1,
      "Fold/Call/Raise/ bring=0 call=4 min=14 max=500 inc=10 bb=10 bet=0 pot=104");
  add("no limit: held to what the others can cover", BigBet(ltNoLimit, 10, 10),
      {S(5, 295), S(10, 190), S(0, 1000)}, 2,
      "Fold/Call/Raise/ bring=0 call=10 min=20 max=300 inc=10 bb=10 bet=0 pot=15");
  add("no limit: a short stack raises all in for less", BigBet(ltNoLimit, 10, 10),
      {S(5, 995), S(10, 990), S(0, 15)}, 2,
      "Fold/Call/Raise/ bring=0 call=10 min=15 max=15 inc=10 bb=10 bet=0 pot=15");
  add("no limit: a stack that only calls", BigBet(ltNoLimit, 10, 10),
      {S(5, 995), S(10, 990), S(0, 10)}, 2,
      "Fold/Call// bring=0 call=10 min=0 max=0 inc=10 bb=10 bet=0 pot=15");
  add("no limit: no raise against all-in seats", BigBet(ltNoLimit, 40, 30),
      {S(40, 0, true), S(0, 1000)}, 1,
      "Fold/Call// bring=0 call=40 min=0 max=0 inc=10 bb=10 bet=0 pot=40");
  {
    TBetRound r = BigBet(ltNoLimit, 50, 20, 60);
    r.PartialRaise = true;
    add("no limit: a short all-in raise does not reopen for a seat that acted", r,
        {S(50, 0, true), S(40, 500, true), S(0, 500)}, 1,
        "Fold/Call// bring=0 call=10 min=0 max=0 inc=10 bb=10 bet=40 pot=150");
  }
  {
    TBetRound r = BigBet(ltNoLimit, 5, 5);
    r.BetUnit = 5 * U;  // 6+ Hold'em: the ante is the unit
    add("no limit 6+: the ante is the unit", r, {S(5, 995, true), S(0, 1000)}, 1,
        "Fold/Call/Raise/ bring=0 call=5 min=10 max=1000 inc=5 bb=5 bet=0 pot=5");
  }

  // Pot limit.
  add("pot limit: first to act before the flop", BigBet(ltPotLimit, 10, 10), blinds, 2,
      "Fold/Call/Raise/ bring=0 call=10 min=20 max=35 inc=10 bb=10 bet=0 pot=15");
  add("pot limit: facing a bet of 20 into 100", BigBet(ltPotLimit, 20, 20, 100),
      {S(20, 480, true), S(0, 500)}, 1,
      "Fold/Call/Raise/ bring=0 call=20 min=40 max=160 inc=10 bb=10 bet=0 pot=120");
  add("pot limit: betting into 100", BigBet(ltPotLimit, 0, 10, 100), {S(0, 500, true), S(0, 500)},
      1, "Fold/Check/Bet/ bring=0 call=0 min=10 max=100 inc=10 bb=10 bet=0 pot=100");

  // Cap limit.
  {
    TBetRound r = BigBet(ltCapLimit, 0, 10, 120);
    r.CapLimit = 100 * U;
    add("cap limit: a raise stops at the cap", r, {S(0, 500, true, 60), S(0, 500, false, 60)}, 1,
        "Fold/Check/Bet/ bring=0 call=0 min=10 max=40 inc=10 bb=10 bet=0 pot=120");
    add("cap limit: held to what the others may still put in", r,
        {S(0, 500, true, 60), S(0, 500, false, 20)}, 1,
        "Fold/Check/Bet/ bring=0 call=0 min=10 max=40 inc=10 bb=10 bet=0 pot=120");
    r.CurrentBet = 40 * U;
    add("cap limit: a call stops at the cap", r, {S(40, 460, true, 20), S(0, 500, false, 70)}, 1,
        "Fold/Call// bring=0 call=30 min=0 max=0 inc=10 bb=10 bet=0 pot=160");
  }

  for (const Case& c : cases)
    EXPECT_EQ(Describe(LegalActions(c.round, c.seats, c.turn)), c.expected) << c.name;
}

TEST(BetLimitsTest, RaiseClicks) {
  TBetRound nl = BigBet(ltNoLimit, 10, 10);
  const std::vector<TBetSeat> seats = {S(5, 995), S(10, 990), S(0, 500)};
  const TLegalActions a = LegalActions(nl, seats, 2);
  struct Case {
    Currency amount;
    TRaiseOutcome outcome;
    Currency to;
  } cases[] = {
      {35 * U, roRaise, 35 * U},
      {12 * U, roRaise, 20 * U},
      {900 * U, roRaise, 500 * U},
      {355000, roRaise, 35 * U},
      {0, roFold, 0},
      {-U, roInvalid, 0},
  };
  for (const Case& c : cases) {
    TRaiseClick click = ResolveRaise(a, nl, seats[2], c.amount);
    EXPECT_EQ(click.Outcome, c.outcome) << c.amount;
    EXPECT_EQ(click.RaiseTo, c.to) << c.amount;
  }

  const std::vector<TBetSeat> allIn = {S(40, 0, true), S(0, 1000)};
  TBetRound facing = BigBet(ltNoLimit, 40, 30);
  EXPECT_EQ(ResolveRaise(LegalActions(facing, allIn, 1), facing, allIn[1], 100 * U).Outcome,
            roNotAllowed);
}

TEST(BetLimitsTest, BigBetChoiceOnFourthStreet) {
  TBetRound r = Stud(4, 0, 0);
  r.CanDoubleBet = true;
  const std::vector<TBetSeat> seats = {S(0, 500), S(0, 500)};
  const TLegalActions a = LegalActions(r, seats, 0);
  TRaiseClick small = ResolveRaise(a, r, seats[0], 15 * U);
  EXPECT_EQ(small.RaiseTo, 10 * U);
  EXPECT_FALSE(small.ChoseBigBet);
  TRaiseClick big = ResolveRaise(a, r, seats[0], 20 * U);
  EXPECT_EQ(big.RaiseTo, 20 * U);
  EXPECT_TRUE(big.ChoseBigBet);
  EXPECT_TRUE(ResolveRaise(a, r, seats[0], 50 * U).ChoseBigBet);
}

TEST(BetLimitsTest, PartialRaises) {
  EXPECT_TRUE(IsPartialRaise(ltFixedLimit, 4 * U, 10 * U));
  EXPECT_FALSE(IsPartialRaise(ltFixedLimit, 5 * U, 10 * U));
  EXPECT_TRUE(IsPartialRaise(ltNoLimit, 9 * U, 10 * U));
  EXPECT_FALSE(IsPartialRaise(ltPotLimit, 10 * U, 10 * U));
}

TEST(BetLimitsTest, RoundDone) {
  struct Case {
    const char* name;
    std::vector<TBetSeat> seats;
    Currency cap;
    bool done;
  } cases[] = {
      {"all matched and acted", {S(20, 100, true), S(20, 100, true)}, 0, true},
      {"a bet to match", {S(20, 100, true), S(10, 100, true)}, 0, false},
      {"a seat yet to act", {S(0, 100, true), S(0, 100, false)}, 0, false},
      {"all in against one seat with chips", {S(30, 0, false), S(30, 100, false)}, 0, true},
      {"all in for less", {S(30, 0, true), S(50, 100, true)}, 0, true},
      {"folded bet is not matched",
       {S(30, 100, true, 0, false), S(0, 100, true), S(0, 100, true)},
       0,
       true},
      {"a capped seat is passed over", {S(30, 70, true, 70), S(50, 100, true, 10)}, 100 * U, true},
      {"below the cap it must match", {S(30, 70, true, 60), S(50, 100, true, 10)}, 100 * U, false},
  };
  for (const Case& c : cases) EXPECT_EQ(BettingRoundDone(c.seats, c.cap), c.done) << c.name;
}

TEST(BetLimitsTest, LimitTypeFromGameName) {
  EXPECT_EQ(LimitTypeOf("Limit Hold'em"), ltFixedLimit);
  EXPECT_EQ(LimitTypeOf("Limit Stud Hi-Lo"), ltFixedLimit);
  EXPECT_EQ(LimitTypeOf("Pot Limit Omaha-5 Hi-Lo"), ltPotLimit);
  EXPECT_EQ(LimitTypeOf("no limit 6+Hold'em"), ltNoLimit);
  EXPECT_EQ(LimitTypeOf("Cap Limit Courchevel"), ltCapLimit);
}

}  // namespace
}  // namespace zr
