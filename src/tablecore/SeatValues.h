#pragma once
// The hand-value drivers both table engines use: a seat's cards and the board arranged for
// the card library's evaluators, and the stud and razz seat choices. Plain functions over
// the cards; the engines pass their seats in as TDriverSeat, seat 1 at index 0.
#include <span>

#include "cards/Cards.h"
#include "cards/HandEval.h"
#include "foundation/GameTypes.h"

namespace zr {

struct TDriverSeat {
  THoleCards Cards{};
  bool HasChips = false;
  // The first card is dealt and not folded.
  bool HoldsCards() const { return Cards[0] != cdNone; }
};

// High value of a seat's hand by the game's evaluator (higher wins); 0 without cards and in
// razz.
HandValue SeatHighValue(const TGameRules& game, const THoleCards& cards, const TBoardCards& board);
// Low value by the game's low qualifier (lower wins); NoLow without cards or a qualifying low.
LowValue SeatLowValue(const TGameRules& game, const THoleCards& cards, const TBoardCards& board);

// The five board cards and hole cards 1 and 2.
HandValue HoldemSeatHigh(const THoleCards& cards, const TBoardCards& board, bool sixPlus);
// Exactly two of the first holeCards hole cards with three board cards.
HandValue OmahaSeatHigh(const THoleCards& cards, const TBoardCards& board, int holeCards);
// Stud: all seven cards, or the up cards (slots 3 to 6) only.
HandValue StudSeatHigh(const THoleCards& cards, bool allCards);
LowValue OmahaSeatLow(const THoleCards& cards, const TBoardCards& board, int holeCards, bool hiLo);
LowValue StudSeatLow(const THoleCards& cards, bool hiLo);
// Razz: aces low; without allCards the down cards (slots 1, 2 and 7) count as none.
LowValue RazzSeatLow(const THoleCards& cards, bool allCards);

// Third street: the lowest first up card brings in (stud), the highest with aces below the
// deuces (razz); a seat without chips passes it to the next seat clockwise holding a third
// card and chips. 0 when nobody holds a third card.
int StudBringInSeat(std::span<const TDriverSeat> seats);
int RazzBringInSeat(std::span<const TDriverSeat> seats);
// Streets 4 to 7: the best up cards act first (stud: highest, razz: lowest); ties go to the
// lower seat; 0 when nobody holds cards.
int StudFirstToAct(std::span<const TDriverSeat> seats);
int RazzFirstToAct(std::span<const TDriverSeat> seats);
// Some seat holding cards shows a pair or better in its up cards.
bool StudOpenPair(std::span<const TDriverSeat> seats);

}  // namespace zr
