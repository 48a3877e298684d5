#pragma once
// Card codes, the card containers and the short card texts.
//
// One integer names a card everywhere: 0 no card, 1..52 = (rank - 2) * 4 + suit + 1 with
// rank 2..14 (ace 14) and suit 0..3 = c, d, h, s, and 53 a face-down card. Code order is
// rank order, so sorting codes sorts ranks.
//
// The containers are plain arrays indexed from 0: position k of a deck, a seat's cards or
// the board is index k - 1.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zr {

using CardNumber = int32_t;

constexpr CardNumber cdNone = 0;       // empty position, card not dealt
constexpr CardNumber cdFaceDown = 53;  // exists but hidden from the receiver

using TCardDeck = std::array<CardNumber, 52>;   // filled with 1..52, then only permuted
using TCardDeck6 = std::array<CardNumber, 36>;  // short deck 17..52 (ranks 6 to ace)
using THoleCards = std::array<CardNumber, 7>;   // a seat's cards in dealing order
using TBoardCards = std::array<CardNumber, 5>;  // flop 1-3, turn 4, river 5

// Lookup tables indexed by code 0..52.
extern const std::array<uint8_t, 53> CardRanks;     // 0 for code 0, else 2..14
extern const std::array<char, 53> CardSuitLetters;  // 'x' for code 0, else c d h s
extern const std::array<char, 53> CardRankLetters;  // '0' for code 0, else 2..9 T J Q K A

// Rank 2..14 and suit number 1..4 (1 = c, 4 = s); both 0 for code 0 and any code that is
// not a card (53 included).
constexpr int CardRank(CardNumber n) { return n >= 1 && n <= 52 ? (n - 1) / 4 + 2 : 0; }
constexpr int CardSuit(CardNumber n) { return n >= 1 && n <= 52 ? (n - 1) % 4 + 1 : 0; }
// Code of a rank 2..14 and suit number 1..4.
constexpr CardNumber MakeCard(int rank, int suit) { return (rank - 2) * 4 + suit; }

void FillDeck(TCardDeck& deck);    // 1..52 in order
void FillDeck6(TCardDeck6& deck);  // 17..52 in order

// Rank letter + suit letter ("Ah", "Tc"); empty for 0 and for any code outside 1..52.
std::string CardText(CardNumber card);
// "[" + card texts joined by one blank + "]", stopping at the first 0; 53 shows as "??".
std::string CardsText(std::span<const CardNumber, 7> cards);
// Copy of the seven cards with every position whose flag character is 'd' set to 53;
// positions beyond the flag text stay as they are.
THoleCards HideDownCards(std::span<const CardNumber, 7> cards, std::string_view flags);

}  // namespace zr
