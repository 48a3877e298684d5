#pragma once
// Shared helpers of the hand evaluation tests.
#include <algorithm>
#include <array>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cards/HandEval.h"

namespace zr::test {

// "As Kd -- 7c": card texts separated by blanks, "--" for an absent card.
inline std::vector<CardNumber> Cards(std::string_view text) {
  std::vector<CardNumber> out;
  std::istringstream in{std::string(text)};
  std::string t;
  while (in >> t) {
    if (t == "--") {
      out.push_back(0);
      continue;
    }
    int rank = int(std::string_view("23456789TJQKA").find(t[0])) + 2;
    int suit = int(std::string_view("cdhs").find(t[1])) + 1;
    out.push_back(MakeCard(rank, suit));
  }
  return out;
}

inline std::array<CardNumber, 7> Seven(std::string_view text) {
  auto v = Cards(text);
  std::array<CardNumber, 7> a{};
  std::copy(v.begin(), v.end(), a.begin());
  return a;
}

inline std::array<CardNumber, 5> Five(std::string_view text) {
  auto v = Cards(text);
  std::array<CardNumber, 5> a{};
  std::copy(v.begin(), v.end(), a.begin());
  return a;
}

// The card indexes (code - 1) of seven codes; an absent code becomes `absentAs` (any byte
// from 52 up reads as absent).
inline std::array<uint8_t, 7> Indexes(std::span<const CardNumber, 7> c, uint8_t absentAs = 52) {
  std::array<uint8_t, 7> out{};
  for (size_t i = 0; i < 7; ++i) out[i] = c[i] >= 1 && c[i] <= 52 ? uint8_t(c[i] - 1) : absentAs;
  return out;
}

// k distinct cards drawn from `deck`.
inline std::vector<CardNumber> Deal(std::mt19937_64& rng, std::vector<CardNumber> deck, int k) {
  for (int i = 0; i < k; ++i) {
    std::uniform_int_distribution<size_t> d(size_t(i), deck.size() - 1);
    std::swap(deck[size_t(i)], deck[d(rng)]);
  }
  deck.resize(size_t(k));
  return deck;
}

inline std::vector<CardNumber> FullDeck() {
  std::vector<CardNumber> d;
  for (CardNumber c = 1; c <= 52; ++c) d.push_back(c);
  return d;
}

inline std::vector<CardNumber> ShortDeck() {
  std::vector<CardNumber> d;
  for (CardNumber c = 17; c <= 52; ++c) d.push_back(c);
  return d;
}

// The value of exactly these five cards (absent ones as 0). The table lookup equals the
// reference on every five-card hand of both decks (HighHandTest.AllFiveCardHands and
// AllShortDeckFiveCardHands), and keeps the brute-force checks quick.
inline HandValue FiveCardValue(const CardNumber* five, bool shortDeck) {
  std::array<CardNumber, 7> c{five[0], five[1], five[2], five[3], five[4], 0, 0};
  return SevenCardValue(c, shortDeck);
}

// Best five of seven by trying all 21 choices.
inline HandValue BestOfSeven(std::span<const CardNumber, 7> c, bool shortDeck) {
  HandValue best = 0;
  for (int a = 0; a < 7; ++a)
    for (int b = a + 1; b < 7; ++b) {
      CardNumber five[5];
      int k = 0;
      for (int i = 0; i < 7; ++i)
        if (i != a && i != b) five[k++] = c[size_t(i)];
      best = std::max(best, FiveCardValue(five, shortDeck));
    }
  return best;
}

// Best value over every choice of two hole cards and three board cards.
inline HandValue BruteOmaha(std::span<const CardNumber> hole,
                            std::span<const CardNumber, 5> board) {
  HandValue best = 0;
  for (size_t i = 0; i < hole.size(); ++i)
    for (size_t j = i + 1; j < hole.size(); ++j)
      for (int x = 0; x < 5; ++x)
        for (int y = x + 1; y < 5; ++y)
          for (int z = y + 1; z < 5; ++z) {
            CardNumber five[5] = {hole[i], hole[j], board[size_t(x)], board[size_t(y)],
                                  board[size_t(z)]};
            best = std::max(best, FiveCardValue(five, false));
          }
  return best;
}

}  // namespace zr::test
