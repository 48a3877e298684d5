#pragma once
// The prize money of a tournament run as plain functions, with no tournament object and
// no thread: the prize pool and prize table, the order of players busted in one hand, the
// share of an aborted run, the automatic chop count, 50/50 and ICM chop shares, and the
// progressive-bounty split. The director calls them under the tournament's lock.
//
// Every amount is exact. Percentages are read as decimal fractions, shares are worked out
// in 128-bit integers and rounded half to even on the exact value; no binary floating
// point touches money. Only the ICM probabilities use floating point, and the rounded ICM
// shares still add up exactly to what is shared. Places are numbered from 1; index 0 of a
// prize table is unused and stays 0.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Types.h"

namespace zr {

// A payout row may not pay more places than this (the prize table's size).
inline constexpr int kMaxPrizePlaces = 1000;
using TPrizeArray = std::array<Currency, kMaxPrizePlaces + 1>;  // [1..1000]

// The smallest prize unit, also the rounding unit of progressive bounties: 0.01 with
// PayoutFractions on, else 1.00.
constexpr Currency PrizeUnit(bool payoutFractions) {
  return payoutFractions ? kCurrencyUnit / 100 : kCurrencyUnit;
}

// n / d rounded to the nearest whole number, an exact half to the even one (d > 0).
int64_t DivRoundHalfEven(__int128 n, __int128 d);

// Ticket entrants who put no money into the pool: none when the ticket is required or
// funded, else the ticket players of the run, earlier ticket entries of late re-registrants,
// less the removed no-shows who entered with a ticket.
int UnpaidTicketEntrants(bool ticketRequired, bool ticketFunded, int ticketPlayers,
                         int previousTickets, int noShowTickets);

struct TPrizeInputs {
  int Entrants = 0;        // entries of the run, late ones included
  int NoShowCount = 0;     // no-shows removed
  int TicketEntrants = 0;  // UnpaidTicketEntrants
  int RebuyCount = 0;
  int AddOnCount = 0;
  Currency BuyIn = 0;
  Currency Bounty = 0;  // the part of the buy-in set aside per knockout
  Currency RebuyCost = 0;
  Currency PrizeBonus = 0;
  std::string MultiplyBonus;  // "Yes": per entry; "No": once; anything else: a minimum pool
  std::string Payout;         // the payout structure text
  std::string PayoutTickets;  // ticket prizes joined by ","
  bool AutoChop = false;      // the AutoChop setting is not "No"
  Currency MinPrize = kCurrencyUnit;
};

struct TPrizeTable {
  Currency PrizePool = 0;
  Currency NetBonus = 0;  // the bonus actually added
  int PrizePlaces = 0;
  TPrizeArray Prizes{};
  std::vector<std::string> TicketPrizes;  // one per place from first place on
  int ChopCount = 0;                      // players who share an automatic chop; 0 = none
  bool PlacesCapped = false;  // the payout row asked for more than kMaxPrizePlaces places
};

// The prize pool and the money prize of every place. The payout row is the first whose
// entrant range holds the counting entries (beyond every row: the last row that starts at
// or below them; below the first row: none, and the whole pool is the first prize). Each
// item's share is the pool times its percentage, rounded to whole prize units and never
// more than what is left; what is left at the end goes equally to the paid places, the
// remainder one unit each from first place. A percentage that is not a number, or is
// negative, pays nothing.
TPrizeTable CalcPrizeTable(const TPrizeInputs& in);

// The PayoutTickets text split at ",", each item trimmed; an empty text has no items.
std::vector<std::string> SplitPayoutTickets(std::string_view text);

// Players busted in one hand: fewer chips at the start of the hand first, then the lower
// position. Negative when a finishes before (in a worse place than) b.
struct TFinishKey {
  int64_t LastChips = 0;
  int LastPosition = 0;
};
int CompareFinishOrder(const TFinishKey& a, const TFinishKey& b);

// A run stopped with players still in it: each of the n players (n = ownBounties.size())
// gets an equal share of the first n prizes plus their bounties, in whole prize units; the
// remainder stays with the house, which never pays out more than that total.
Currency AbortShare(std::span<const Currency> prizes, std::span<const Currency> ownBounties,
                    Currency minPrize);

// The automatic chop count of a prize table whose prizes (before the leftover units are
// handed out) and ticket prizes are known: the players who share the first place's prize,
// or its ticket when there is no pool; 0 when fewer than two share it.
int AutoChopCount(Currency prizePool, int prizePlaces, const TPrizeArray& prizes,
                  const std::vector<std::string>& ticketPrizes);

// A 50/50 chop: half of each place's prize by place, half of the pool by chips.
struct TFiftyFiftyChop {
  Currency Pool = 0;       // the prizes shared
  Currency Remaining = 0;  // what is still to hand out
  int64_t Chips = 0;       // the sharing players' chips
};
// prizes: the first ChopCount places; chips: the sharing players' chips.
TFiftyFiftyChop SetupFiftyFiftyChop(std::span<const Currency> prizes,
                                    std::span<const int64_t> chips);
// The share of one player placed while the chop runs, taken off Remaining: the last one
// left receives Remaining, the others placePrize / 2 + Pool / 2 * chips / Chips in whole
// currency units, never more than Remaining. Without chips to share (Chips 0) the place's
// prize is answered and nothing is taken.
Currency TakeFiftyFiftyShare(TFiftyFiftyChop& chop, Currency placePrize, int64_t chips, bool last);

// The Independent Chip Model (Malmuth-Harville): each of n players (2..10) finishes first
// with the probability of his share of the chips, and each later place likewise among the
// players not yet placed. stacks: n chip counts, most first; prizes: k (1..n) amounts in
// currency units, first place first; shares: n expected prizes in currency units, adding up
// to the prizes. False (shares untouched) for counts out of range, a negative stack or no
// chips at all.
bool ComputeICMChop(int n, int k, const int64_t* stacks, const double* prizes, double* shares);

// The ICM chop proposal: stacks most first, prizes those of the first k places (k =
// min(paid places, players)). Every player but the chip leader gets his ICM share rounded to
// whole prize units; the chip leader gets the rest, so the shares add up exactly to the
// prizes. Should rounding up leave the leader less than nothing (tiny pools), the units
// rounded up most are taken back first. False when ComputeICMChop fails.
bool ICMChopShares(std::span<const int64_t> stacks, std::span<const Currency> prizes,
                   Currency minPrize, std::vector<Currency>& shares);

// A progressive knockout: the eliminated player's bounty in rounding units (half to even),
// half of them (rounded down) paid in cash, the rest added to the winner's own bounty.
struct TBountySplit {
  Currency Cash = 0;
  Currency Rest = 0;
};
TBountySplit SplitProgressiveBounty(Currency ownBounty, Currency unit);

}  // namespace zr
