// Exhaustive checks over every seven-card hand; minutes of work, so split over all cores.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include "EvalTestUtil.h"
#include "cards/HandEval.h"

namespace zr {
namespace {

struct Tally {
  long count[10] = {};
  long mismatches = 0;
  std::array<CardNumber, 7> firstMismatch{};
};

// Every 7-card hand of the cards lo..hi, split by the first two cards across threads;
// `check` answers false for a hand that fails.
template <class Check>
Tally AllSevenCardHands(CardNumber lo, CardNumber hi, Check check) {
  std::vector<std::pair<CardNumber, CardNumber>> starts;
  for (CardNumber a = lo; a <= hi - 6; ++a)
    for (CardNumber b = a + 1; b <= hi - 5; ++b) starts.emplace_back(a, b);
  std::atomic<size_t> next{0};
  std::mutex m;
  Tally total;
  auto work = [&] {
    Tally t;
    for (size_t i; (i = next.fetch_add(1)) < starts.size();) {
      std::array<CardNumber, 7> c{starts[i].first, starts[i].second};
      for (c[2] = c[1] + 1; c[2] <= hi - 4; ++c[2])
        for (c[3] = c[2] + 1; c[3] <= hi - 3; ++c[3])
          for (c[4] = c[3] + 1; c[4] <= hi - 2; ++c[4])
            for (c[5] = c[4] + 1; c[5] <= hi - 1; ++c[5])
              for (c[6] = c[5] + 1; c[6] <= hi; ++c[6]) {
                HandValue v;
                if (!check(c, v) && t.mismatches++ == 0) t.firstMismatch = c;
                ++t.count[HandCategory(v)];
              }
    }
    std::lock_guard g(m);
    for (int k = 0; k < 10; ++k) total.count[k] += t.count[k];
    if (t.mismatches && !total.mismatches) total.firstMismatch = t.firstMismatch;
    total.mismatches += t.mismatches;
  };
  std::vector<std::thread> threads;
  for (unsigned k = 0; k < std::max(2u, std::thread::hardware_concurrency()); ++k)
    threads.emplace_back(work);
  for (auto& th : threads) th.join();
  return total;
}

std::map<int, long> Counts(const Tally& t) {
  std::map<int, long> m;
  for (int k = 1; k <= 9; ++k) m[k] = t.count[k];
  return m;
}

// All 133,784,560 hands: the fast value, also from card indexes, equals the reference on
// each, and the categories have the textbook counts.
TEST(HighHandLongTest, AllSevenCardHands) {
  Tally t = AllSevenCardHands(1, 52, [](const std::array<CardNumber, 7>& c, HandValue& v) {
    v = SevenCardValue(c, false);
    return v == ReferenceSevenCardValue(c, false) && SevenIndexValue(test::Indexes(c)) == v;
  });
  EXPECT_EQ(t.mismatches, 0) << CardsText(t.firstMismatch);
  const std::map<int, long> expected = {{9, 41584},    {8, 224848},   {7, 3473184},
                                        {6, 4047644},  {5, 6180020},  {4, 6461620},
                                        {3, 31433400}, {2, 58627800}, {1, 23294460}};
  EXPECT_EQ(Counts(t), expected);
}

// All 8,347,680 hands of the 36-card deck: the fast value equals the reference and the
// best of the 21 five-card choices (five-card values are checked against counts worked out
// by hand in the normal suite).
TEST(HighHandLongTest, AllShortDeckSevenCardHands) {
  Tally t = AllSevenCardHands(17, 52, [](const std::array<CardNumber, 7>& c, HandValue& v) {
    v = SevenCardValue(c, true);
    return v == test::BestOfSeven(c, true) && v == ReferenceSevenCardValue(c, true);
  });
  EXPECT_EQ(t.mismatches, 0) << CardsText(t.firstMismatch);
  // Four of a kind: 9 ranks x C(32, 3) other cards.
  const std::map<int, long> expected = {{9, 10560},   {8, 44640},   {7, 175560},
                                        {6, 633024},  {5, 1169940}, {4, 607200},
                                        {3, 3157056}, {2, 2316600}, {1, 233100}};
  EXPECT_EQ(Counts(t), expected);
}

// Every board of five symbols (absent or a rank, at most four of a rank) in two random
// orders, with every hole pair: the fast Omaha value equals the reference. The hole cards
// differ in suit, so only rank multisets decide: every entry of the board-by-pair table is
// reached, from every position of the board.
TEST(OmahaLongTest, EveryBoardWithEveryHolePair) {
  std::mt19937_64 rng(13);
  long hands = 0, mismatches = 0;
  std::string first;
  std::array<int, 5> s{};  // symbols high to low: 0 absent, 2..14 ranks
  auto rank = [](int x) { return x == 0 ? 0 : x + 1; };
  for (s[0] = 0; s[0] < 14; ++s[0])
    for (s[1] = 0; s[1] <= s[0]; ++s[1])
      for (s[2] = 0; s[2] <= s[1]; ++s[2])
        for (s[3] = 0; s[3] <= s[2]; ++s[3])
          for (s[4] = 0; s[4] <= s[3]; ++s[4])
            for (int h0 = 0; h0 < 14; ++h0)
              for (int h1 = 0; h1 <= h0; ++h1)
                for (int order = 0; order < 2; ++order) {
                  int held[15] = {};
                  for (int x : {s[0], s[1], s[2], s[3], s[4], h0, h1}) ++held[rank(x)];
                  if (std::any_of(held + 2, held + 15, [](int n) { return n > 4; })) continue;
                  uint64_t used = 0;
                  auto card = [&](int x, int suit) {  // the first free suit from `suit` on
                    if (x == 0) return CardNumber(0);
                    while (used >> MakeCard(rank(x), suit) & 1) suit = suit % 4 + 1;
                    used |= uint64_t(1) << MakeCard(rank(x), suit);
                    return MakeCard(rank(x), suit);
                  };
                  const std::array<CardNumber, 2> hole = {card(h0, 1), card(h1, 2)};
                  std::array<CardNumber, 5> board{};
                  for (size_t i = 0; i < 5; ++i) board[i] = card(s[i], 1);
                  std::shuffle(board.begin(), board.end(), rng);
                  ++hands;
                  if (OmahaValue(hole, board) != ReferenceOmahaValue(hole, board) &&
                      mismatches++ == 0) {
                    for (CardNumber c : hole) first += CardText(c) + " ";
                    first += "/";
                    for (CardNumber c : board) first += " " + CardText(c);
                  }
                }
  EXPECT_EQ(mismatches, 0) << first;
  EXPECT_GT(hands, 1'500'000);
}

}  // namespace
}  // namespace zr
