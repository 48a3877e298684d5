#include "tablecore/Pots.h"

#include <algorithm>

#include "foundation/Money.h"

namespace zr {

namespace {

// num / den rounded to the nearest integer, a half to the even neighbour (den > 0).
int64_t DivRoundHalfEven(__int128 num, __int128 den) {
  bool neg = num < 0;
  if (neg) num = -num;
  __int128 q = num / den;
  __int128 r = num % den;
  if (2 * r > den || (2 * r == den && (q & 1) != 0)) ++q;
  return static_cast<int64_t>(neg ? -q : q);
}

int SeatCount(const TPotTable& t) { return std::clamp(t.Seats, 0, kMaxSeats); }

}  // namespace

int BettorCount(const TPotTable& t) {
  int n = 0;
  for (int s = 1; s <= SeatCount(t); ++s)
    if (t.Seat[s].Bet > 0) ++n;
  return n;
}

int LiveCount(const TPotTable& t) {
  int n = 0;
  for (int s = 1; s <= SeatCount(t); ++s)
    if (t.Seat[s].Live) ++n;
  return n;
}

Currency PotTotal(const TPotTable& t) {
  Currency sum = 0;
  for (int n = 1; n <= kMaxPots; ++n) sum += t.Pot[n];
  for (int s = 1; s <= SeatCount(t); ++s) sum += t.Seat[s].Bet;
  return sum;
}

Currency TotalRake(const TPotTable& t) {
  Currency sum = 0;
  for (int n = 1; n <= kMaxPots; ++n) sum += t.Raked[n];
  return sum;
}

Currency SeatPotChips(const TPotTable& t, int seat) {
  if (seat < 1 || seat > kMaxSeats) return 0;
  Currency sum = 0;
  for (int n = 1; n <= kMaxPots; ++n) sum += t.Seat[seat].PotChips[n];
  return sum;
}

void AddDeadMoney(TPotTable& t, int seat, Currency amount) {
  if (seat < 1 || seat > SeatCount(t) || amount <= 0) return;
  int n = std::clamp(t.NPot, 1, kMaxPots);
  t.Pot[n] += amount;
  t.Seat[seat].PotChips[n] += amount;
}

bool GatherPass(TPotTable& t, TGatherPass& pass) {
  pass = TGatherPass{};
  const int seats = SeatCount(t);
  if (BettorCount(t) < 2) return false;

  int live = 0;
  int liveSeat = 0;
  Currency smallestLive = 0;
  Currency largestDead = 0;
  for (int s = 1; s <= seats; ++s) {
    const TPotSeat& p = t.Seat[s];
    if (p.Bet <= 0) continue;
    if (p.Live) {
      if (live == 0 || p.Bet < smallestLive) smallestLive = p.Bet;
      ++live;
      liveSeat = s;
    } else {
      largestDead = std::max(largestDead, p.Bet);
    }
  }
  // Bets that no live seat matches are nobody's to win: they go back as uncalled.
  if (live == 0) return false;

  // A live seat all in for the pot being filled closes it: these bets open the next.
  t.NPot = std::clamp(t.NPot, 1, kMaxPots);
  for (int s = 1; s <= seats; ++s) {
    const TPotSeat& p = t.Seat[s];
    if (p.Live && p.Chips == 0 && p.Bet == 0 && p.Pots == t.NPot) {
      // Ten seats can never need a tenth pot: every new pot takes one more seat all in.
      if (t.NPot < kMaxPots) ++t.NPot;
      break;
    }
  }

  // One live bettor plays for the largest dead bet, his own bet smaller or not: folders'
  // money is the pot's. Only when he is all in for less does his bet cap it, since he
  // cannot win more from a seat than he put in: the rest goes back as uncalled. Between
  // live bettors the smallest bet (the smallest all-in) sets the level.
  Currency slice = smallestLive;
  if (live == 1) {
    const TPotSeat& lone = t.Seat[liveSeat];
    slice = lone.Chips == 0 ? std::min(largestDead, lone.Bet) : largestDead;
  }

  const int n = t.NPot;
  pass.Pot = n;
  for (int s = 1; s <= seats; ++s) {
    TPotSeat& p = t.Seat[s];
    if (p.Bet <= 0) continue;
    Currency take = std::min(slice, p.Bet);
    p.Bet -= take;
    t.Pot[n] += take;
    p.PotChips[n] += take;
    p.Pots = n;
    pass.Moves.push_back({s, take});
  }
  pass.PotValue = t.Pot[n];
  pass.PotTotal = PotTotal(t);
  pass.TotalRake = TotalRake(t);
  return true;
}

std::vector<TPotMove> RefundUncalled(TPotTable& t) {
  std::vector<TPotMove> refunds;
  const int seats = SeatCount(t);
  for (int s = 1; s <= seats; ++s) {
    TPotSeat& p = t.Seat[s];
    if (p.Bet > 0) {
      refunds.push_back({s, p.Bet});
      p.Chips += p.Bet;
      p.Bet = 0;
      p.Pots = t.NPot;
    }
    if (!p.Live) p.Pots = 0;
  }
  return refunds;
}

TGatherResult GatherBets(TPotTable& t, const TRakeRule* rake, bool firstRound) {
  TGatherResult result;
  TGatherPass pass;
  while (GatherPass(t, pass)) {
    if (rake != nullptr && !(firstRound && LiveCount(t) < 2)) {
      pass.RakeChanged = RakePot(t, pass.Pot, *rake);
      pass.PotValue = t.Pot[pass.Pot];
      pass.PotTotal = PotTotal(t);
      pass.TotalRake = TotalRake(t);
    }
    result.Passes.push_back(std::move(pass));
  }
  result.Refunds = RefundUncalled(t);
  return result;
}

Currency PotRake(Currency gross, Currency earlier, const TRakeRule& rule) {
  if (rule.Dealt < 2 || rule.Dealt > 10 || gross <= 0) return 0;
  const Currency percent = rule.Percent[rule.Dealt - 2];
  if (percent <= 0) return 0;
  // gross x percent / 100, the percent itself being an amount of 1/10000 units.
  Currency rake = DivRoundHalfEven(static_cast<__int128>(gross) * percent,
                                   static_cast<__int128>(100) * kCurrencyUnit);
  rake = RoundDownToChip(rake, rule.MinChip);
  const Currency cap = rule.Cap[rule.Dealt - 2];
  if (cap > 0 && earlier + rake > cap)
    rake = RoundDownToChip(std::max<Currency>(cap - earlier, 0), rule.MinChip);
  return std::clamp<Currency>(rake, 0, gross);
}

bool RakePot(TPotTable& t, int n, const TRakeRule& rule) {
  if (n < 1 || n > kMaxPots) return false;
  const Currency old = t.Raked[n];
  Currency earlier = 0;
  for (int k = 1; k <= kMaxPots; ++k)
    if (k != n) earlier += t.Raked[k];
  const Currency rake = PotRake(t.Pot[n] + old, earlier, rule);
  t.Raked[n] = rake;
  if (rake == old) return false;
  t.Pot[n] += old - rake;
  return true;
}

TRakeShare RakeShare(int dealt, Currency potRake, Currency contribution,
                     Currency allContributions) {
  TRakeShare share;
  if (dealt <= 0 || allContributions <= 0) return share;
  share.Equal = DivRoundHalfEven(potRake, dealt);
  share.Proportional =
      DivRoundHalfEven(static_cast<__int128>(potRake) * contribution, allContributions);
  return share;
}

Currency HalfInChips(Currency amount, Currency minChip) {
  if (amount <= 0) return 0;
  if (minChip <= 0) minChip = 1;
  Currency chips = DivRoundHalfEven(amount, minChip);
  return std::min(chips / 2 * minChip, amount);
}

TPotTable SplitForRunTwice(TPotTable& board1, Currency minChip) {
  TPotTable board2;
  board2.Seats = board1.Seats;
  board2.NPot = board1.NPot;
  auto split = [minChip](Currency& one, Currency& two) {
    two = HalfInChips(one, minChip);
    one -= two;
  };
  for (int n = 1; n <= kMaxPots; ++n) {
    split(board1.Pot[n], board2.Pot[n]);
    split(board1.Raked[n], board2.Raked[n]);
  }
  for (int s = 1; s <= kMaxSeats; ++s) {
    const TPotSeat& one = board1.Seat[s];
    TPotSeat& two = board2.Seat[s];
    two.Live = one.Live;
    two.Pots = one.Pots;
    // Stacks stay with board 1: awards of both boards pay into the same stacks.
    for (int n = 1; n <= kMaxPots; ++n) split(board1.Seat[s].PotChips[n], two.PotChips[n]);
  }
  return board2;
}

}  // namespace zr
