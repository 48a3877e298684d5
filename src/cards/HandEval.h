#pragma once
// High and low hand values.
//
// HandValue: category * 2^20 + five 4-bit ranks r1..r5; higher wins, equal splits.
// Categories: 9 straight flush, 8 four of a kind, 7 full house (short deck: flush),
// 6 flush (short deck: full house), 5 straight, 4 three of a kind, 3 two pair, 2 one pair,
// 1 high card; 0 means no value. An ace-low straight writes its ace as 1 (short deck: the
// A-6-7-8-9 straight writes 9 8 7 6 5). An absent card (code 0) has rank 0, never pairs or
// suits, and may appear as a 0 kicker, which is how hands on partial boards are valued.
//
// LowValue, lower wins: the eight-or-better low packs its five ranks (ace 1, highest rank in
// the top field) into 20 bits, NoLow when none qualifies; the razz value packs a category
// (1 no pair, 2 one pair, 3 two pair, 4 three of a kind, 7 full house, 8 four of a kind)
// above five ranks in group order, 0 for no cards.
//
// Two implementations of the high values exist: the Reference... functions are the
// straightforward category-by-category search that defines the encoding, and the plain
// functions answer the identical value from lookup tables (built at start-up in a few
// milliseconds, under 1 MB; see HandEvalTables.h) for the hot paths of the tables and
// simulations. Card codes must be 0..53 (53 counts as absent) and a hand must not hold one
// card twice; otherwise the fast value is unspecified (but memory-safe).
#include <cstddef>
#include <cstdint>
#include <span>

#include "cards/Cards.h"

namespace zr {

using HandValue = int32_t;
using LowValue = int32_t;

constexpr HandValue RoyalFlushValue = 0x9EDCBA;
constexpr LowValue NoLow = 0xFFFFFF;

constexpr int HandCategory(HandValue v) { return v >> 20; }
// Rank field k = 1..5 of a high or low value.
constexpr int ValueRank(int32_t v, int k) { return (v >> (4 * (5 - k))) & 15; }

// --- High hands --------------------------------------------------------------------

// Best high value of seven card positions (Hold'em, 6+ Hold'em, stud); inline, defined in
// HandEvalTables.h.
inline HandValue SevenCardValue(std::span<const CardNumber, 7> cards, bool shortDeck);
// The same over codes held in bytes, for simulations that keep many deals compactly.
inline HandValue SevenCardValue(std::span<const uint8_t, 7> cards, bool shortDeck);
// The same (full deck) over card indexes 0..51, index = code - 1, held in bytes: the form
// of hands dealt as positions in a deck. Any byte from 52 up counts as an absent card.
inline HandValue SevenIndexValue(std::span<const uint8_t, 7> indexes);
HandValue ReferenceSevenCardValue(std::span<const CardNumber, 7> cards, bool shortDeck);

// Best high value using exactly two of the hole cards and three of the board (Omaha with
// 4, 5 or 6 hole cards, Courchevel). hole.size() is the hole-card count, 2..6; any other
// count raises std::invalid_argument.
HandValue OmahaValue(std::span<const CardNumber> hole, std::span<const CardNumber, 5> board);
HandValue ReferenceOmahaValue(std::span<const CardNumber> hole,
                              std::span<const CardNumber, 5> board);

// The seven-card category tests over codes and ranks sorted high to low (absent = 0).
// Each answers whether the category is present and, when it is, writes its five ranks.
char HoldemFlushSuit(std::span<const CardNumber, 7> sorted);  // 'c' 'd' 'h' 's' or 'x'
bool HoldemFlush(std::span<const CardNumber, 7> sorted, int out[5]);
bool HoldemStraight(std::span<const int, 7> ranks, bool shortDeck, int out[5]);
bool HoldemStraightFlush(std::span<const CardNumber, 7> sorted, bool shortDeck, int out[5]);
bool HoldemFourOfAKind(std::span<const int, 7> ranks, int out[5]);
bool HoldemFullHouse(std::span<const int, 7> ranks, int out[5]);
bool HoldemThreeOfAKind(std::span<const int, 7> ranks, int out[5]);
bool HoldemTwoPair(std::span<const int, 7> ranks, int out[5]);
bool HoldemOnePair(std::span<const int, 7> ranks, int out[5]);

constexpr HandValue PackHandValue(int category, const int r[5]) {
  return category << 20 | r[0] << 16 | r[1] << 12 | r[2] << 8 | r[3] << 4 | r[4];
}

// --- Low hands ---------------------------------------------------------------------

// Rank with the ace low: 1..13, 0 for no card.
constexpr int LowRank(CardNumber c) {
  int r = CardRank(c);
  return r == 14 ? 1 : r;
}

// The five ranks (ascending, ace 1) of the best eight-or-better low from exactly two hole
// cards and three board cards, or 15 in all five when none qualifies. hole.size() 2..6.
void OmahaLow(std::span<const CardNumber> hole, std::span<const CardNumber, 5> board, int out[5]);
// r5 << 16 | r4 << 12 | r3 << 8 | r2 << 4 | r1, or NoLow when r5 is above 8.
constexpr LowValue PackLow8(const int r[5]) {
  return r[4] > 8 ? NoLow : r[4] << 16 | r[3] << 12 | r[2] << 8 | r[1] << 4 | r[0];
}
// The packed Omaha eight-or-better low (table lookup; equals PackLow8 of OmahaLow).
LowValue OmahaLowValue(std::span<const CardNumber> hole, std::span<const CardNumber, 5> board);
// Stud eight-or-better over all seven positions: the five lowest distinct ranks ace..8.
LowValue StudLowValue(std::span<const CardNumber, 7> cards);

// Razz over seven ranks (ace 1, absent 0). RazzGroupCards rewrites the ranks in group order
// (most-held first, then higher rank first) and returns how many there are.
int RazzGroupCards(int ranks[7]);
LowValue RazzValue(std::span<const int, 7> ranks);
LowValue ReferenceRazzValue(std::span<const int, 7> ranks);

// Bytes held by the lookup tables of the fast evaluation (builds them when needed).
size_t HandEvalTableBytes();

}  // namespace zr

#include "cards/HandEvalTables.h"
