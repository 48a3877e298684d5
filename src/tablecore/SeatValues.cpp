#include "tablecore/SeatValues.h"

#include <algorithm>
#include <array>
#include <utility>

namespace zr {

namespace {

// Seat positions 1, 2 and 7 of the stud family are dealt face down.
THoleCards UpCardsOnly(THoleCards c) {
  c[0] = cdNone;
  c[1] = cdNone;
  c[6] = cdNone;
  return c;
}

// Exchange sort of a handful of cards, highest first.
void SortHighToLow(CardNumber* c, size_t n) {
  for (size_t i = 0; i + 1 < n; ++i)
    for (size_t j = i + 1; j < n; ++j)
      if (c[j] > c[i]) std::swap(c[i], c[j]);
}

int BringInSeat(std::span<const TDriverSeat> seats, int (*key)(CardNumber)) {
  const int last = static_cast<int>(seats.size());
  auto at = [&](int s) -> const TDriverSeat& { return seats[static_cast<size_t>(s - 1)]; };
  int best = 0;
  for (int s = 1; s <= last; ++s) {
    const CardNumber c = at(s).Cards[2];
    if (c == cdNone) continue;
    if (best == 0 || key(c) < key(at(best).Cards[2])) best = s;
  }
  if (best == 0 || at(best).HasChips) return best;
  for (int i = 1; i < last; ++i) {
    const int s = (best + i - 1) % last + 1;
    if (at(s).Cards[2] != cdNone && at(s).HasChips) return s;
  }
  return best;
}

}  // namespace

HandValue HoldemSeatHigh(const THoleCards& c, const TBoardCards& board, bool sixPlus) {
  const std::array<CardNumber, 7> seven = {board[0], board[1], board[2], board[3],
                                           board[4], c[0],     c[1]};
  return SevenCardValue(seven, sixPlus);
}

HandValue OmahaSeatHigh(const THoleCards& cards, const TBoardCards& board, int holeCards) {
  const size_t n = static_cast<size_t>(std::clamp(holeCards, 4, 6));
  std::array<CardNumber, 6> hole{};
  std::copy_n(cards.begin(), 6, hole.begin());
  SortHighToLow(hole.data(), n);
  TBoardCards b = board;
  SortHighToLow(b.data(), b.size());
  return OmahaValue(std::span<const CardNumber>(hole.data(), n), b);
}

HandValue StudSeatHigh(const THoleCards& cards, bool allCards) {
  return SevenCardValue(allCards ? cards : UpCardsOnly(cards), false);
}

LowValue OmahaSeatLow(const THoleCards& cards, const TBoardCards& board, int holeCards, bool hiLo) {
  if (!hiLo || cards[0] == cdNone) return NoLow;
  const size_t n = static_cast<size_t>(std::clamp(holeCards, 4, 6));
  return OmahaLowValue(std::span<const CardNumber>(cards.data(), n), board);
}

LowValue StudSeatLow(const THoleCards& cards, bool hiLo) {
  if (!hiLo) return NoLow;
  return StudLowValue(cards);
}

LowValue RazzSeatLow(const THoleCards& cards, bool allCards) {
  const THoleCards c = allCards ? cards : UpCardsOnly(cards);
  std::array<int, 7> ranks{};
  for (size_t k = 0; k < 7; ++k) ranks[k] = LowRank(c[k]);
  return RazzValue(ranks);
}

HandValue SeatHighValue(const TGameRules& game, const THoleCards& cards, const TBoardCards& board) {
  if (cards[0] == cdNone) return 0;
  switch (game.Evaluator) {
    case evHoldem:
    case evShortDeck:
      return HoldemSeatHigh(cards, board, game.Evaluator == evShortDeck);
    case evOmaha:
      return OmahaSeatHigh(cards, board, game.HoleCards());
    case evRazz:
      return 0;
    case evStud:
    case evNone:
      break;
  }
  return StudSeatHigh(cards, true);
}

LowValue SeatLowValue(const TGameRules& game, const THoleCards& cards, const TBoardCards& board) {
  if (cards[0] == cdNone) return NoLow;
  const bool eightOrBetter = game.Low == lqEightOrBetter;
  switch (game.Evaluator) {
    case evRazz:
      return RazzSeatLow(cards, true);
    case evStud:
      return StudSeatLow(cards, eightOrBetter);
    case evHoldem:
    case evShortDeck:
    case evOmaha:
    case evNone:
      break;
  }
  return OmahaSeatLow(cards, board, game.HoleCards(), eightOrBetter);
}

int StudBringInSeat(std::span<const TDriverSeat> seats) {
  return BringInSeat(seats, [](CardNumber c) { return static_cast<int>(c); });
}

int RazzBringInSeat(std::span<const TDriverSeat> seats) {
  // The highest card brings in, an ace counting below the deuce.
  return BringInSeat(seats, [](CardNumber c) {
    return -(CardRank(c) == 14 ? static_cast<int>(c) - 52 : static_cast<int>(c));
  });
}

int StudFirstToAct(std::span<const TDriverSeat> seats) {
  HandValue best = 0;
  int answer = 0;
  for (size_t i = 0; i < seats.size(); ++i) {
    if (!seats[i].HoldsCards()) continue;
    const HandValue v = StudSeatHigh(seats[i].Cards, false);
    if (v > best) {
      best = v;
      answer = static_cast<int>(i) + 1;
    }
  }
  return answer;
}

int RazzFirstToAct(std::span<const TDriverSeat> seats) {
  LowValue best = NoLow;
  int answer = 0;
  for (size_t i = 0; i < seats.size(); ++i) {
    if (!seats[i].HoldsCards()) continue;
    const LowValue v = RazzSeatLow(seats[i].Cards, false);
    if (v < best) {
      best = v;
      answer = static_cast<int>(i) + 1;
    }
  }
  return answer;
}

bool StudOpenPair(std::span<const TDriverSeat> seats) {
  for (const TDriverSeat& s : seats)
    if (s.HoldsCards() && StudSeatHigh(s.Cards, false) > 0x1FFFFF) return true;
  return false;
}

}  // namespace zr
