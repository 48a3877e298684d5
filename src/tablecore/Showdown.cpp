#include "tablecore/Showdown.h"

#include <algorithm>

namespace zr {

namespace {

int SeatCount(const TPotTable& t) { return std::clamp(t.Seats, 0, kMaxSeats); }

// Divides an amount between winners: equal whole chips, then the leftover chips one at a
// time in odd-chip order; a part of a chip (a pot that is not whole chips) goes with the
// first of them, so nothing is lost.
void Divide(Currency amount, const std::vector<int>& winners, const TAwardRules& rules,
            TSeatAmounts& out) {
  if (winners.empty() || amount <= 0) return;
  const Currency chip = rules.MinChip > 0 ? rules.MinChip : 1;
  const Currency units = amount / chip;
  const Currency fraction = amount - units * chip;
  const auto count = static_cast<Currency>(winners.size());
  for (int s : winners) out[s] += units / count * chip;
  const std::vector<int> order = OddChipOrder(winners, rules);
  Currency left = units % count;
  for (size_t i = 0; left > 0; ++i, --left) out[order[i]] += chip;
  out[order.front()] += fraction;
}

// Back to the contributors, in proportion to what each put in (exactly that when the
// contributions add up to the amount); leftover units go round in seat order.
void Refund(Currency amount, const TPotTable& board, int n, TSeatAmounts& out) {
  const int seats = SeatCount(board);
  Currency all = 0;
  for (int s = 1; s <= seats; ++s) all += std::max<Currency>(board.Seat[s].PotChips[n], 0);
  if (all <= 0) return;
  Currency given = 0;
  for (int s = 1; s <= seats; ++s) {
    const Currency part = std::max<Currency>(board.Seat[s].PotChips[n], 0);
    out[s] = static_cast<Currency>(static_cast<__int128>(amount) * part / all);
    given += out[s];
  }
  for (int s = 1; given < amount; s = s % seats + 1) {
    if (board.Seat[s].PotChips[n] > 0) {
      ++out[s];
      ++given;
    }
  }
}

}  // namespace

std::vector<int> OddChipOrder(std::vector<int> seats, const TAwardRules& rules) {
  int start = rules.Stud ? rules.BringInPos : rules.Button + 1;
  if (start < 1 || start > kMaxSeats) start = 1;
  std::stable_sort(seats.begin(), seats.end(), [start](int a, int b) {
    return (a - start + kMaxSeats) % kMaxSeats < (b - start + kMaxSeats) % kMaxSeats;
  });
  return seats;
}

std::vector<TPotAward> SettleBoard(const TPotTable& board, const TSeatHands& hands,
                                   const TAwardRules& rules) {
  std::vector<TPotAward> awards;
  const int seats = SeatCount(board);
  std::array<bool, kMaxSeats + 1> announced{};
  const int npot = std::clamp(board.NPot, 1, kMaxPots);

  for (int n = npot; n >= 1; --n) {
    TPotAward a;
    a.Pot = n;
    a.Amount = board.Pot[n];
    a.Rake = board.Raked[n];
    for (int s = 1; s <= seats; ++s) {
      const TPotSeat& p = board.Seat[s];
      a.Contributions += p.PotChips[n];
      if (p.Live && p.Pots >= n) a.Contenders.push_back(s);
    }

    if (a.Contenders.empty()) {
      if (a.Contributions > 0) {
        a.Kind = akRefund;
        a.Amount += a.Rake;
        a.Rake = 0;
        Refund(a.Amount, board, n, a.Share);
      } else {
        a.Kind = akUnpaid;
      }
    } else if (a.Contenders.size() == 1) {
      a.Kind = akUncontested;
      a.Winner = a.Contenders.front();
      a.Share[a.Winner] = a.Amount;
    } else {
      a.Kind = akShowdown;
      HandValue bestHigh = 0;
      LowValue bestLow = NoLow;
      bool first = true;
      for (int s : a.Contenders) {
        if (!announced[s]) {
          announced[s] = true;
          a.Announce.push_back(s);
        }
        if (first || hands[s].High > bestHigh) bestHigh = hands[s].High;
        bestLow = std::min(bestLow, hands[s].Low);
        first = false;
      }
      Currency low = 0;
      if (rules.Split == psLow) {
        low = a.Amount;
        a.HasLow = bestLow != NoLow;
      } else if (rules.Split == psHiLo && bestLow != NoLow) {
        low = HalfInChips(a.Amount, rules.MinChip);
        a.HasLow = true;
      }
      const Currency high = a.Amount - low;
      for (int s : a.Contenders) {
        if (rules.Split != psLow && hands[s].High == bestHigh) a.HighWinners.push_back(s);
        if ((rules.Split == psLow || a.HasLow) && hands[s].Low == bestLow)
          a.LowWinners.push_back(s);
      }
      Divide(high, a.HighWinners, rules, a.Share);
      Divide(low, a.LowWinners, rules, a.LoShare);
    }
    awards.push_back(std::move(a));
  }
  return awards;
}

bool AwardWantsMask(const TPotAward& award, int seat, TPotSplit split) {
  if (seat < 1 || seat > kMaxSeats) return false;
  return award.Share[seat] > 0 || (split == psLow && award.LoShare[seat] > 0);
}

void ApplyAward(TPotTable& board, const TPotAward& award, TPotTable& stacks) {
  if (award.Pot < 1 || award.Pot > kMaxPots || award.Kind == akUnpaid) return;
  board.Pot[award.Pot] = 0;
  if (award.Kind == akRefund) board.Raked[award.Pot] = 0;
  for (int s = 1; s <= kMaxSeats; ++s) stacks.Seat[s].Chips += award.Share[s] + award.LoShare[s];
}

}  // namespace zr
