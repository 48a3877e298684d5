#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "tablecore/BetLimits.h"
#include "tablecore/Pots.h"
#include "tablecore/Showdown.h"

namespace zr {
namespace {

constexpr Currency U = kCurrencyUnit;

// Plays random hands through the shared functions: blinds, antes, betting rounds of every
// limit type with random folds (including sit-out folds with nothing to call), raises of
// random sizes and all-ins from short stacks, gathering after each round, then a showdown
// with random tied hands, sometimes run twice.
class HandSim {
 public:
  explicit HandSim(uint64_t seed) : rng_(seed) {}

  void PlayHand() {
    t_ = TPotTable{};
    t_.Seats = Pick(2, kMaxSeats);
    Currency total = 0;
    for (int s = 1; s <= t_.Seats; ++s) {
      t_.Seat[s].Live = true;
      t_.Seat[s].Chips = (Pick(0, 9) < 4 ? Pick(1, 30) : Pick(50, 1000)) * U;
      total += t_.Seat[s].Chips;
    }
    initial_ = total;
    limit_ = static_cast<TLimitType>(Pick(0, 3));
    cap_ = limit_ == ltCapLimit ? Pick(30, 200) * U : 0;
    rule_ = TRakeRule{};
    useRake_ = Pick(0, 3) != 0;
    for (int i = 0; i < 9; ++i) {
      rule_.Percent[i] = Pick(0, 10) * U / 2;
      rule_.Cap[i] = Pick(0, 3) == 0 ? 0 : Pick(1, 8) * U;
    }
    rule_.Dealt = t_.Seats;
    rule_.MinChip = U;

    if (Pick(0, 2) == 0) {
      const Currency ante = Pick(1, 5) * U;
      for (int s = 1; s <= t_.Seats; ++s) Put(s, std::min(ante, t_.Seat[s].Chips));
      Gather(nullptr, false);
    }
    for (int street = 0; street < 4; ++street) {
      BettingRound(street);
      FoldSittingOut();
      Gather(useRake_ ? &rule_ : nullptr, street == 0);
      if (LiveCount(t_) < 2) break;
    }
    Showdown();
  }

  int MaxPots() const { return maxPots_; }
  int Refunds() const { return refundsSeen_; }
  int Orphans() const { return orphans_; }
  int Refunded() const { return refunded_; }

 private:
  Currency Pick(Currency lo, Currency hi) {
    return std::uniform_int_distribution<Currency>(lo, hi)(rng_);
  }

  void Put(int s, Currency amount) {
    t_.Seat[s].Bet += amount;
    t_.Seat[s].Chips -= amount;
  }

  std::vector<TBetSeat> BetSeats() const {
    std::vector<TBetSeat> seats(t_.Seats);
    for (int s = 1; s <= t_.Seats; ++s) {
      const TPotSeat& p = t_.Seat[s];
      seats[s - 1] = {p.Bet, p.Chips, SeatPotChips(t_, s), p.Live, hadTurn_[s]};
    }
    return seats;
  }

  void BettingRound(int street) {
    TBetRound r;
    r.Limit = limit_;
    r.SmallBet = 10 * U;
    r.BigBet = 20 * U;
    r.BetUnit = limit_ == ltFixedLimit ? r.SmallBet : 10 * U;
    r.LastRaise = r.BetUnit;
    r.MinChip = U;
    r.PreFlop = street == 0;
    r.PreTurn = street <= 1;
    r.CapLimit = cap_;
    hadTurn_.fill(false);
    int turn = 0;
    if (street == 0) {
      Put(1, std::min(5 * U, t_.Seat[1].Chips));
      Put(2, std::min(10 * U, t_.Seat[2].Chips));
      r.CurrentBet = 10 * U;
      turn = 2;
    }
    for (int guard = 0; guard < 1000; ++guard) {
      r.Pots = PotTotal(t_);
      for (int s = 1; s <= t_.Seats; ++s) r.Pots -= t_.Seat[s].Bet;
      std::vector<TBetSeat> seats = BetSeats();
      if (BettingRoundDone(seats, cap_) || LiveCount(t_) < 2) return;
      turn = turn % t_.Seats + 1;
      TPotSeat& p = t_.Seat[turn];
      if (p.Live && p.Chips > 0) Act(r, seats, turn);
      hadTurn_[turn] = true;
    }
    FAIL() << "betting round did not end";
  }

  // Seats sitting out fold when the round ends, whatever their bets (the tournament
  // table does this): their bets may then exceed every live bet. One seat stays in.
  void FoldSittingOut() {
    if (Pick(0, 3) != 0) return;
    for (int s = 1; s <= t_.Seats; ++s)
      if (t_.Seat[s].Live && t_.Seat[s].Chips > 0 && LiveCount(t_) > 1 && Pick(0, 2) == 0)
        t_.Seat[s].Live = false;
  }

  void Act(TBetRound& r, const std::vector<TBetSeat>& seats, int s) {
    const TLegalActions a = LegalActions(r, seats, s - 1);
    ASSERT_LE(a.ToCall, t_.Seat[s].Chips);
    const Currency roll = Pick(0, 99);
    if (roll < 6 || (roll < 14 && a.ToCall > 0)) {
      t_.Seat[s].Live = false;  // folds, also with nothing to call (sitting out)
      return;
    }
    if (a.CanRaise && roll < 50) {
      ASSERT_LE(a.MinRaise, a.MaxRaise);
      ASSERT_GT(a.MinRaise, r.CurrentBet);
      ASSERT_LE(a.MaxRaise, t_.Seat[s].Bet + t_.Seat[s].Chips);
      Currency want =
          Pick(0, 3) == 0 ? a.MaxRaise : Pick(a.MinRaise / U - 3, a.MaxRaise / U + 3) * U;
      const TRaiseClick click = ResolveRaise(a, r, seats[s - 1], std::max<Currency>(want, U));
      ASSERT_EQ(click.Outcome, roRaise);
      ASSERT_GE(click.RaiseTo, a.MinRaise);
      ASSERT_LE(click.RaiseTo, a.MaxRaise);
      const Currency increment = click.RaiseTo - r.CurrentBet;
      Put(s, click.RaiseTo - t_.Seat[s].Bet);
      if (a.ToCall != 0 || r.PreFlop) ++r.NRaises;
      r.PartialRaise = IsPartialRaise(r.Limit, increment, r.LastRaise);
      if (!r.PartialRaise) {
        hadTurn_.fill(false);
        r.LastRaise = increment;
      }
      r.CurrentBet = std::max(r.CurrentBet, t_.Seat[s].Bet);
      return;
    }
    Put(s, a.ToCall);
  }

  Currency Chips() const {
    Currency sum = 0;
    for (int s = 1; s <= t_.Seats; ++s) sum += t_.Seat[s].Chips;
    return sum;
  }

  void Gather(const TRakeRule* rake, bool firstRound) {
    Currency bets = 0;
    for (int s = 1; s <= t_.Seats; ++s) bets += t_.Seat[s].Bet;
    const Currency rakeBefore = TotalRake(t_);
    const TGatherResult g = GatherBets(t_, rake, firstRound);

    Currency moved = 0;
    for (const TGatherPass& pass : g.Passes)
      for (const TPotMove& m : pass.Moves) moved += m.Amount;
    for (const TPotMove& m : g.Refunds) moved += m.Amount;
    refundsSeen_ += static_cast<int>(g.Refunds.size());
    ASSERT_EQ(moved, bets) << "pots plus refunds equal the bets";
    ASSERT_EQ(BettorCount(t_), 0);
    ASSERT_EQ(Chips() + PotTotal(t_) + TotalRake(t_), initial_) << "no chip made or lost";
    ASSERT_GE(t_.NPot, 1);
    ASSERT_LE(t_.NPot, kMaxPots);
    maxPots_ = std::max(maxPots_, t_.NPot);
    if (firstRound && LiveCount(t_) < 2) {
      ASSERT_EQ(TotalRake(t_), rakeBefore) << "no flop, no drop";
    }
    if (rake != nullptr) {
      const Currency cap = rule_.Cap[rule_.Dealt - 2];
      if (cap > 0) {
        ASSERT_LE(TotalRake(t_), cap);
      }
    }
    for (int n = 1; n <= kMaxPots; ++n) {
      Currency in = 0;
      Currency most = 0;
      for (int s = 1; s <= t_.Seats; ++s) {
        in += t_.Seat[s].PotChips[n];
        most = std::max(most, t_.Seat[s].PotChips[n]);
      }
      ASSERT_EQ(t_.Pot[n] + t_.Raked[n], in) << "pot " << n;
      if (n > t_.NPot) {
        ASSERT_EQ(in, 0);
      }
      if (in == 0) continue;
      int contenders = 0;
      for (int s = 1; s <= t_.Seats; ++s) {
        if (!t_.Seat[s].Live || t_.Seat[s].Pots < n) continue;
        ++contenders;
        // Nobody can win more from another seat than he put in himself.
        ASSERT_EQ(t_.Seat[s].PotChips[n], most) << "pot " << n << " seat " << s;
      }
      // Only seats folded at the end of a round, after the pot was filled, can leave it
      // without a contender; the showdown then refunds it.
      if (contenders == 0) ++orphans_;
    }
  }

  TSeatHands RandomHands() {
    TSeatHands hands{};
    for (int s = 1; s <= t_.Seats; ++s) {
      hands[s].High = static_cast<HandValue>(Pick(1, 4));
      hands[s].Low = Pick(0, 2) == 0 ? NoLow : static_cast<LowValue>(Pick(1, 3));
    }
    return hands;
  }

  void Showdown() {
    TAwardRules rules;
    rules.Split = static_cast<TPotSplit>(Pick(0, 2));
    rules.Stud = Pick(0, 1) == 1;
    rules.Button = static_cast<int>(Pick(1, t_.Seats));
    rules.BringInPos = static_cast<int>(Pick(1, t_.Seats));
    rules.MinChip = U;
    const bool twice = limit_ != ltFixedLimit && limit_ != ltCapLimit && Pick(0, 2) == 0;
    TPotTable two;
    if (twice) two = SplitForRunTwice(t_, U);
    for (TPotTable* board : {&t_, &two}) {
      for (const TPotAward& a : SettleBoard(*board, RandomHands(), rules)) {
        ASSERT_NE(a.Kind, akUnpaid);
        ASSERT_EQ(a.Kind == akRefund, a.Contenders.empty());
        Currency paid = 0;
        for (int s = 1; s <= kMaxSeats; ++s) paid += a.Share[s] + a.LoShare[s];
        ASSERT_EQ(paid, a.Amount);
        if (a.Kind == akRefund) {
          ++refunded_;
          ASSERT_EQ(a.Amount, board->Pot[a.Pot] + board->Raked[a.Pot]);
          for (int s = 1; s <= kMaxSeats; ++s)
            if (board->Seat[s].PotChips[a.Pot] == 0) {
              ASSERT_EQ(a.Share[s], 0);
            }
        }
        ApplyAward(*board, a, t_);
      }
      if (!twice) break;
    }
    ASSERT_EQ(Chips() + TotalRake(t_) + TotalRake(two), initial_) << "hand conserves money";
    ASSERT_EQ(PotTotal(t_) + PotTotal(two), 0);
  }

  std::mt19937_64 rng_;
  TPotTable t_;
  Currency initial_ = 0;
  TLimitType limit_ = ltNoLimit;
  Currency cap_ = 0;
  TRakeRule rule_;
  bool useRake_ = false;
  std::array<bool, kMaxSeats + 1> hadTurn_{};
  int maxPots_ = 0;
  int refundsSeen_ = 0;
  int orphans_ = 0;
  int refunded_ = 0;
};

TEST(PotsPropertyTest, RandomBettingSequences) {
  HandSim sim(20240611);
  for (int hand = 0; hand < 20000; ++hand) {
    sim.PlayHand();
    if (::testing::Test::HasFatalFailure()) {
      ADD_FAILURE() << "hand " << hand;
      return;
    }
  }
  // The generator must reach deep side pots and uncalled bets to mean anything.
  EXPECT_GE(sim.MaxPots(), 6);
  EXPECT_GT(sim.Refunds(), 1000);
  EXPECT_GT(sim.Refunded(), 10);
  EXPECT_GT(sim.Orphans(), 10);
}

}  // namespace
}  // namespace zr
