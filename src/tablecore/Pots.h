#pragma once
// Pots, side pots and rake as plain functions over the money state of one board.
// Ring and tournament tables share them: a tournament passes whole chips as amounts and
// no rake rule. Seats and pots are numbered from 1 as the tables number them; index 0 of
// every array is unused and stays 0.
#include <array>
#include <vector>

#include "foundation/GameTypes.h"
#include "foundation/Types.h"

namespace zr {

inline constexpr int kMaxPots = 9;
inline constexpr int kMaxSeats = 10;

using TPotAmounts = std::array<Currency, kMaxPots + 1>;    // [1..9]
using TSeatAmounts = std::array<Currency, kMaxSeats + 1>;  // [1..10]

// A seat's money in one hand.
struct TPotSeat {
  Currency Bet = 0;        // in front of the seat in this betting round
  Currency Chips = 0;      // behind; a live seat with none is all in
  bool Live = false;       // still in the hand (holds cards, or posts before the deal)
  int Pots = 0;            // highest pot the seat plays for; 0 once it has folded
  TPotAmounts PotChips{};  // what the seat put into each pot
};

// The pots of one board and the seats paying into them.
struct TPotTable {
  int Seats = kMaxSeats;  // seats 1..Seats take part
  int NPot = 1;           // the pot being filled
  TPotAmounts Pot{};      // chips in each pot, after rake
  TPotAmounts Raked{};    // rake taken from each pot so far
  std::array<TPotSeat, kMaxSeats + 1> Seat{};
};

struct TPotMove {
  int Seat = 0;
  Currency Amount = 0;
};

// One pass of the gathering: what every bettor moved into pot Pot ("BetCollection"),
// and the pot's rake afterwards ("PotRake" when RakeChanged).
struct TGatherPass {
  int Pot = 0;
  std::vector<TPotMove> Moves;
  bool RakeChanged = false;
  Currency PotValue = 0;   // the pot after its rake
  Currency PotTotal = 0;   // all pots plus the bets still in front, after the pass
  Currency TotalRake = 0;  // rake of the board so far
};

struct TGatherResult {
  std::vector<TGatherPass> Passes;
  std::vector<TPotMove> Refunds;  // uncalled bets handed back, seat order
};

// Rake settings of a ring table for one hand.
struct TRakeRule {
  TRakeArray Percent{};  // per players dealt 2..10; 5 % is the amount 5 (50000 units)
  TRakeArray Cap{};      // most rake per hand; 0 = no cap
  int Dealt = 0;         // players dealt into the hand
  Currency MinChip = kCurrencyUnit;
};

int BettorCount(const TPotTable& t);    // seats with a bet in front
int LiveCount(const TPotTable& t);      // seats still in the hand
Currency PotTotal(const TPotTable& t);  // all pots plus every bet
Currency TotalRake(const TPotTable& t);
Currency SeatPotChips(const TPotTable& t, int seat);  // the seat's chips in all pots

// A bet or blind that goes straight into the pot being filled (a dead small blind).
void AddDeadMoney(TPotTable& t, int seat, Currency amount);

// One pass of the gathering; false when nothing more is gathered this round. Opens the
// next side pot when a live seat is all in for the pot being filled. Every pass is led
// by a live seat, so no pot is ever filled that nobody in the hand can win.
bool GatherPass(TPotTable& t, TGatherPass& pass);

// Hands back every bet still in front after the passes (bets nobody called, including the
// part of a folded seat's bet that no live seat matched) and sets Pots to 0 on every seat
// that is out of the hand.
std::vector<TPotMove> RefundUncalled(TPotTable& t);

// The whole gathering at the end of a betting round, antes included: passes, rake after
// each pass (none with rake == nullptr, and none in the first round of a hand that ends
// there: no flop, no drop), then refunds.
TGatherResult GatherBets(TPotTable& t, const TRakeRule* rake = nullptr, bool firstRound = false);

// The rake of a pot whose gross (pot plus what was raked from it) is `gross`, when the
// other pots of the hand have already given `earlier`. Whole chips, never above the cap
// for the hand nor above the gross.
Currency PotRake(Currency gross, Currency earlier, const TRakeRule& rule);

// Rakes pot n of the board anew from its gross; true when its rake changed.
bool RakePot(TPotTable& t, int n, const TRakeRule& rule);

// A contributor's share of a pot's rake for his statistics.
struct TRakeShare {
  Currency Equal = 0;         // the pot's rake divided by the players dealt in
  Currency Proportional = 0;  // by the contributor's part of the pot
};
TRakeShare RakeShare(int dealt, Currency potRake, Currency contribution, Currency allContributions);

// The second-board part of an amount when a hand runs twice, and the low half of a hi-lo
// pot: half the amount in whole chips, the odd chip staying with the other part.
Currency HalfInChips(Currency amount, Currency minChip);

// Splits every pot, its rake and every seat's contribution between the boards; board 1
// keeps the odd chips. Answers board 2 (same seats, no bets in front).
TPotTable SplitForRunTwice(TPotTable& board1, Currency minChip);

}  // namespace zr
