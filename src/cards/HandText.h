#pragma once
// What players read and see of a hand: rank words, hand descriptions in a language slot,
// low-hand texts, and the used-card masks ("0"/"1" per card position of a seat's view)
// that tell the client which cards of a winning hand to highlight. The card texts themselves
// (CardText, CardsText, HideDownCards) live in cards/Cards.h.
#include <span>
#include <string>

#include "cards/Cards.h"
#include "cards/HandEval.h"

namespace zr {

// Rank words from the client texts in a language slot (0..5). Ranks 1 and 14 are the ace;
// ranks outside 1..14 give "?".
std::string CardName(int rank, int slot);
std::string CardNamePlural(int rank, int slot);
// "a Full House, Kings full of Fives"; kickers only change one pair and high card.
std::string HandValueText(HandValue value, bool withKickers, bool shortDeck, int slot);
// The category name ("a Flush"); "?" for a value without a category.
std::string HandValueName(HandValue value, int slot, bool shortDeck);
// The ranks of a low value as letters (8642A); the GameNone text for NoLow.
std::string LowValueText(LowValue value, int slot);

// Masks. Hold'em: board 1-5, hole 1-2. Omaha: board 1-5, then the hole cards (hole.size()
// of them). Stud and razz: 12 positions: board 1-5, the seat's cards 1-6, its card 7 (at
// position 5 instead when the seventh card was dealt as a community card, com7 > 0).
// Positions without a card are never marked.
std::string HoldemUsedCardsMask(std::span<const CardNumber, 5> board, CardNumber hole1,
                                CardNumber hole2, bool shortDeck, HandValue value);
std::string OmahaUsedCardsMask(std::span<const CardNumber, 5> board,
                               std::span<const CardNumber> hole, HandValue value);
std::string StudUsedCardsMask(std::span<const CardNumber, 7> cards, int com7, HandValue value);
std::string RazzUsedCardsMask(std::span<const CardNumber, 7> cards, int com7, LowValue value);

}  // namespace zr
