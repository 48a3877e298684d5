#include "cards/Cards.h"

namespace zr {

namespace {

constexpr std::array<uint8_t, 53> MakeRanks() {
  std::array<uint8_t, 53> t{};
  for (int n = 1; n <= 52; ++n) t[n] = static_cast<uint8_t>(CardRank(n));
  return t;
}

constexpr std::array<char, 53> MakeSuitLetters() {
  std::array<char, 53> t{};
  t[0] = 'x';
  for (int n = 1; n <= 52; ++n) t[n] = "cdhs"[CardSuit(n) - 1];
  return t;
}

constexpr std::array<char, 53> MakeRankLetters() {
  std::array<char, 53> t{};
  t[0] = '0';
  for (int n = 1; n <= 52; ++n) t[n] = "23456789TJQKA"[CardRank(n) - 2];
  return t;
}

}  // namespace

const std::array<uint8_t, 53> CardRanks = MakeRanks();
const std::array<char, 53> CardSuitLetters = MakeSuitLetters();
const std::array<char, 53> CardRankLetters = MakeRankLetters();

void FillDeck(TCardDeck& deck) {
  for (size_t k = 0; k < deck.size(); ++k) deck[k] = static_cast<CardNumber>(k + 1);
}

void FillDeck6(TCardDeck6& deck) {
  for (size_t k = 0; k < deck.size(); ++k) deck[k] = static_cast<CardNumber>(k + 17);
}

std::string CardText(CardNumber card) {
  if (card < 1 || card > 52) return {};
  return {CardRankLetters[card], CardSuitLetters[card]};
}

std::string CardsText(std::span<const CardNumber, 7> cards) {
  std::string s = "[";
  for (size_t k = 0; k < cards.size() && cards[k] != cdNone; ++k) {
    if (k > 0) s += ' ';
    s += cards[k] == cdFaceDown ? std::string("??") : CardText(cards[k]);
  }
  s += ']';
  return s;
}

THoleCards HideDownCards(std::span<const CardNumber, 7> cards, std::string_view flags) {
  THoleCards out{};
  for (size_t k = 0; k < out.size(); ++k)
    out[k] = k < flags.size() && flags[k] == 'd' ? cdFaceDown : cards[k];
  return out;
}

}  // namespace zr
