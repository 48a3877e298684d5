#include <gtest/gtest.h>

#include <map>
#include <set>

#include "EvalTestUtil.h"
#include "cards/HandEval.h"

namespace zr {
namespace {

using test::Cards;
using test::Five;
using test::Seven;

struct SevenCase {
  const char* cards;
  bool shortDeck;
  HandValue expected;
};

TEST(HighHandTest, SevenCardCases) {
  const SevenCase cases[] = {
      {"As Ks Qs Js Ts 2d 3c", false, RoyalFlushValue},
      {"5s 4s 3s 2s As Kd Kc", false, 0x954321},  // steel wheel beats the pair
      {"5s 4d 3s 2s Ac Kd Qc", false, 0x554321},  // wheel straight
      {"As 6d 7s 8c 9h 2c 3d", true, 0x598765},   // lowest short-deck straight
      {"As 6s 7s 8s 9s Kd Kc", true, 0x998765},
      {"Ks Qs 9s 7s 6s Kd Kc", true, 0x7DC976},   // short deck: flush over the full house
      {"Ks Qs 9s 7s 6s Kd Kc", false, 0x6DC976},  // no full house: only three kings
      {"Ks Kd Kc Qs Qd 7c 6h", true, 0x6DDDCC},   // short-deck full house is category 6
      {"Ks Kd Kc Qs Qd 7c 6h", false, 0x7DDDCC},
      {"Ts Td Tc Js 9d 8c 7h", true, 0x5BA987},  // straight beats trips in both decks
      {"Ts Td Tc Js 9d 8c 7h", false, 0x5BA987},
      {"Ks Kd Kc 5s 5d 5c 2h", false, 0x7DDD55},  // two sets
      {"As Ad Ks Kd Qs Qd 3c", false, 0x3EEDDC},  // three pairs: third pair's rank kicks
      {"As Ad Ks Kd 3s 3d Qc", false, 0x3EEDDC},
      {"As Ad Ks Kd 4s 4d 2c", false, 0x3EEDD4},
      {"As Ad Ac Ah Ks Qd Jc", false, 0x8EEEED},  // quads on top: fifth card kicks
      {"Ks Kd Kc Kh As Qd Jc", false, 0x8DDDDE},
      {"Ks Kd Kc Kh Qs Qd Qc", false, 0x8DDDDC},
      {"9s 9d Kc 7h 2s -- --", false, 0x299D72},  // flop only
      {"As Ad -- -- -- -- --", false, 0x2EE000},  // pocket pair before the flop
      {"As Kd -- -- -- -- --", false, 0x1ED000},
      {"-- -- -- -- -- -- --", false, 0x100000},
      {"Ah Kh Qh Jh -- -- --", false, 0x1EDCB0},  // four to a royal is still high card
      {"Ts 9s 8s 7s 6s 5s 4s", false, 0x9A9876},
  };
  for (const auto& c : cases) {
    auto cards = Seven(c.cards);
    SCOPED_TRACE(c.cards);
    EXPECT_EQ(ReferenceSevenCardValue(cards, c.shortDeck), c.expected) << std::hex;
    EXPECT_EQ(SevenCardValue(cards, c.shortDeck), c.expected) << std::hex;
    if (!c.shortDeck) {
      EXPECT_EQ(SevenIndexValue(test::Indexes(cards)), c.expected) << std::hex;
    }
  }
}

TEST(HighHandTest, InputOrderDoesNotMatter) {
  auto cards = Seven("2c Ks 9h Kd 2s 9d Ac");
  HandValue v = SevenCardValue(cards, false);
  std::sort(cards.begin(), cards.end());
  do {
    ASSERT_EQ(SevenCardValue(cards, false), v);
    ASSERT_EQ(ReferenceSevenCardValue(cards, false), v);
  } while (std::next_permutation(cards.begin(), cards.end()));
}

TEST(HighHandTest, FaceDownAndOutOfRangeCodesCountAsAbsent) {
  auto a = Seven("As Ad Kc 7h 2s -- --");
  auto b = a;
  b[5] = cdFaceDown;
  b[6] = cdFaceDown;
  EXPECT_EQ(SevenCardValue(b, false), SevenCardValue(a, false));
  for (CardNumber code : {60, 200, 255}) {
    b[6] = code;
    EXPECT_EQ(SevenCardValue(b, false), SevenCardValue(a, false)) << code;
    EXPECT_EQ(SevenCardValue(b, true), ReferenceSevenCardValue(a, true)) << code;
    EXPECT_EQ(ReferenceSevenCardValue(b, false), ReferenceSevenCardValue(a, false)) << code;
  }
  // Card indexes: every byte from 52 up is an absent card.
  for (int byte : {52, 53, 64, 128, 200, 254, 255})
    EXPECT_EQ(SevenIndexValue(test::Indexes(a, uint8_t(byte))), SevenCardValue(a, false)) << byte;
}

TEST(HighHandTest, CategoryTestsOnSortedCards) {
  // Sorted high to low, as the tests expect.
  auto c = Seven("As Ks Qd Js Ts 9s 2c");
  std::sort(c.begin(), c.end(), std::greater<>());
  int r[7];
  for (int k = 0; k < 7; ++k) r[k] = CardRank(c[size_t(k)]);
  int out[5];
  EXPECT_EQ(HoldemFlushSuit(c), 's');
  ASSERT_TRUE(HoldemFlush(c, out));
  EXPECT_EQ(PackHandValue(6, out), 0x6EDBA9);
  ASSERT_TRUE(HoldemStraightFlush(c, false, out) == false);
  ASSERT_TRUE(HoldemStraight(r, false, out));
  EXPECT_EQ(PackHandValue(5, out), 0x5EDCBA);
  EXPECT_FALSE(HoldemOnePair(r, out));
}

// Every five-card hand: the textbook category counts and 7,462 distinct values.
TEST(HighHandTest, AllFiveCardHands) {
  std::map<int, long> count;
  std::set<HandValue> distinct;
  std::array<CardNumber, 7> c{};
  for (c[0] = 1; c[0] <= 52; ++c[0])
    for (c[1] = c[0] + 1; c[1] <= 52; ++c[1])
      for (c[2] = c[1] + 1; c[2] <= 52; ++c[2])
        for (c[3] = c[2] + 1; c[3] <= 52; ++c[3])
          for (c[4] = c[3] + 1; c[4] <= 52; ++c[4]) {
            HandValue v = SevenCardValue(c, false);
            ASSERT_EQ(v, ReferenceSevenCardValue(c, false));
            ++count[HandCategory(v)];
            distinct.insert(v);
          }
  EXPECT_EQ(distinct.size(), 7462u);
  const std::map<int, long> expected = {{9, 40},     {8, 624},     {7, 3744},
                                        {6, 5108},   {5, 10200},   {4, 54912},
                                        {3, 123552}, {2, 1098240}, {1, 1302540}};
  EXPECT_EQ(count, expected);
}

// Every five-card hand of the 36-card deck with short-deck rules, against the counts worked
// out by hand: 6 straights (A-9 up to T-A) in 4 suits, C(9,5) rank sets per flush, ...
TEST(HighHandTest, AllShortDeckFiveCardHands) {
  std::map<int, long> count;
  std::array<CardNumber, 7> c{};
  for (c[0] = 17; c[0] <= 52; ++c[0])
    for (c[1] = c[0] + 1; c[1] <= 52; ++c[1])
      for (c[2] = c[1] + 1; c[2] <= 52; ++c[2])
        for (c[3] = c[2] + 1; c[3] <= 52; ++c[3])
          for (c[4] = c[3] + 1; c[4] <= 52; ++c[4]) {
            HandValue v = SevenCardValue(c, true);
            ASSERT_EQ(v, ReferenceSevenCardValue(c, true));
            ++count[HandCategory(v)];
          }
  const std::map<int, long> expected = {
      {9, 6 * 4},         {8, 9 * 32},          {7, 126 * 4 - 24},
      {6, 9 * 4 * 8 * 6}, {5, 6 * 1024 - 24},   {4, 9 * 4 * 28 * 16},
      {3, 36 * 36 * 28},  {2, 9 * 6 * 56 * 64}, {1, 120 * 1020}};
  EXPECT_EQ(count, expected);
}

// Fast and reference agree on random hands of every size, in both decks, and on complete
// hands both equal the best of the 21 five-card choices.
TEST(HighHandTest, RandomHandsAgree) {
  std::mt19937_64 rng(7);
  for (int it = 0; it < 400000; ++it) {
    bool shortDeck = it % 4 == 3;
    auto dealt = test::Deal(rng, shortDeck ? test::ShortDeck() : test::FullDeck(), 7);
    std::array<CardNumber, 7> c{};
    std::copy(dealt.begin(), dealt.end(), c.begin());
    int absent = it % 2 ? 0 : int(rng() % 8);
    for (int k = 0; k < absent; ++k) c[rng() % 7] = 0;
    HandValue ref = ReferenceSevenCardValue(c, shortDeck);
    ASSERT_EQ(SevenCardValue(c, shortDeck), ref) << std::hex << ref << " short " << shortDeck;
    std::array<uint8_t, 7> bytes{};
    std::copy(c.begin(), c.end(), bytes.begin());
    ASSERT_EQ(SevenCardValue(bytes, shortDeck), ref) << std::hex << ref << " short " << shortDeck;
    if (!shortDeck) {
      ASSERT_EQ(SevenIndexValue(test::Indexes(c, uint8_t(52 + rng() % 204))), ref)
          << std::hex << ref;
    }
    if (absent == 0 && it % 8 < 2) {
      ASSERT_EQ(test::BestOfSeven(c, shortDeck), ref);
    }
  }
}

// A short-deck evaluation of cards below six (never dealt) still equals the reference.
TEST(HighHandTest, ShortDeckWithLowCards) {
  std::mt19937_64 rng(8);
  for (int it = 0; it < 20000; ++it) {
    auto dealt = test::Deal(rng, test::FullDeck(), 7);
    std::array<CardNumber, 7> c{};
    std::copy(dealt.begin(), dealt.end(), c.begin());
    ASSERT_EQ(SevenCardValue(c, true), ReferenceSevenCardValue(c, true));
  }
}

TEST(HighHandTest, TablesStaySmall) { EXPECT_LT(HandEvalTableBytes(), 1u << 20); }

// --- Omaha ---------------------------------------------------------------------------

struct OmahaCase {
  const char* hole;
  const char* board;
  HandValue expected;
};

TEST(OmahaHandTest, Cases) {
  const OmahaCase cases[] = {
      // one spade and one straight card in the hole: neither flush nor straight
      {"Ts 3c 4c 5c", "As Ks Qs Js 2d", 0x1EDCA5},
      {"2c 3c 4d 5d", "As Ad Ac Ah Kd", 0x4EEE54},
      {"Ah Kh 2c 3d", "Qh Jh Th 2s 3s", 0x9EDCBA},
      {"As Ad Kc Kd", "Ah Kh 7c 7d 2s", 0x7EEE77},  // aces full: two aces from the hole
      {"9c 8d 2h 2s", "7c 6d 5h Kc Kd", 0x598765},
      {"Ac 2d 7h 8s", "3c 4d 5h Kc Kd", 0x554321},
      {"As Ad -- --", "-- -- -- -- --", 0x2EE000},  // only two hole cards dealt, no board
      {"As Kd -- --", "-- -- -- -- --", 0x1ED000},
      {"Ac Kc Qc Jc Tc 9c", "2c 3c 4c 5d 6d", 0x6ED432},  // six hole cards, best two only
  };
  for (const auto& c : cases) {
    auto hole = Cards(c.hole);
    auto board = Five(c.board);
    SCOPED_TRACE(std::string(c.hole) + " / " + c.board);
    EXPECT_EQ(ReferenceOmahaValue(hole, board), c.expected) << std::hex;
    EXPECT_EQ(OmahaValue(hole, board), c.expected) << std::hex;
    EXPECT_EQ(test::BruteOmaha(hole, board), c.expected) << std::hex;
  }
}

TEST(OmahaHandTest, HoleCountOutsideTwoToSixIsRefused) {
  auto board = Five("2c 3c 4c 5d 6d");
  std::vector<CardNumber> one = {1}, seven = {1, 2, 3, 4, 5, 6, 7};
  EXPECT_THROW(OmahaValue(one, board), std::invalid_argument);
  EXPECT_THROW(ReferenceOmahaValue(seven, board), std::invalid_argument);
  EXPECT_THROW(OmahaLowValue(seven, board), std::invalid_argument);
}

// Reference, fast and brute force over random deals of 2 to 6 hole cards, with complete
// and partial boards.
TEST(OmahaHandTest, RandomDealsAgreeWithBruteForce) {
  std::mt19937_64 rng(11);
  for (int it = 0; it < 150000; ++it) {
    int n = it % 10 < 6 ? 4 + it % 3 : 2 + it % 2;
    auto dealt = test::Deal(rng, test::FullDeck(), n + 5);
    std::vector<CardNumber> hole(dealt.begin(), dealt.begin() + n);
    std::array<CardNumber, 5> board{};
    int shown = it % 5 == 0 ? int(rng() % 6) : 5;
    for (int k = 0; k < shown; ++k) board[size_t(k)] = dealt[size_t(n + k)];
    HandValue brute = test::BruteOmaha(hole, board);
    ASSERT_EQ(ReferenceOmahaValue(hole, board), brute) << std::hex << brute;
    ASSERT_EQ(OmahaValue(hole, board), brute) << std::hex << brute;
  }
}

// Every multiset of five ranks once, as two hole and three board cards among absent ones,
// split and placed differently each time: random deals seldom make the weak hands the best.
TEST(OmahaHandTest, EveryFiveRankMultisetAgreesWithReference) {
  auto pairsOf = [](int n) {
    std::vector<std::array<int, 2>> out;
    for (int i = 0; i < n; ++i)
      for (int j = i + 1; j < n; ++j) out.push_back({i, j});
    return out;
  };
  std::vector<std::array<int, 3>> triples;
  for (int x = 0; x < 5; ++x)
    for (int y = x + 1; y < 5; ++y)
      for (int z = y + 1; z < 5; ++z) triples.push_back({x, y, z});
  auto text = [](std::span<const CardNumber> cards) {
    std::string out;
    for (CardNumber c : cards)
      out += std::string{CardRankLetters[size_t(c)], CardSuitLetters[size_t(c)], ' '};
    return out;
  };
  int k = 0;
  for (int a = 14; a >= 2; --a)
    for (int b = a; b >= 2; --b)
      for (int c = b; c >= 2; --c)
        for (int d = c; d >= 2; --d)
          for (int e = d; e >= 2; --e) {
            if (a == e) continue;  // five of a rank
            const int ranks[5] = {a, b, c, d, e};
            const auto split = pairsOf(5)[size_t(k % 10)];  // which two go to the hole
            const auto boardAt = triples[size_t(k / 10 % 10)];
            const int n = 2 + k / 100 % 5;
            const auto holeAt = pairsOf(n)[size_t(k / 500) % pairsOf(n).size()];
            ++k;
            std::vector<CardNumber> hole(size_t(n), 0);
            std::array<CardNumber, 5> board{};
            uint64_t used = 0;
            auto card = [&](int rank, int suit) {  // the first free suit from `suit` on
              while (used >> MakeCard(rank, suit) & 1) suit = suit % 4 + 1;
              used |= uint64_t(1) << MakeCard(rank, suit);
              return MakeCard(rank, suit);
            };
            hole[size_t(holeAt[0])] = card(ranks[split[0]], 1);  // two suits in the hole:
            hole[size_t(holeAt[1])] = card(ranks[split[1]], 2);  // no flush
            int next = 0;
            for (int pos : boardAt) {
              while (next == split[0] || next == split[1]) ++next;
              board[size_t(pos)] = card(ranks[next++], 1);
            }
            SCOPED_TRACE(text(hole) + "/ " + text(board));
            ASSERT_EQ(OmahaValue(hole, board), ReferenceOmahaValue(hole, board)) << std::hex;
          }
}

// Boards rich in one suit and in pairs, where the category rules are hardest.
TEST(OmahaHandTest, CrowdedDealsAgreeWithBruteForce) {
  std::mt19937_64 rng(12);
  std::vector<CardNumber> narrow;  // three suits of six ranks: many flushes, pairs, straights
  for (int rank : {14, 13, 12, 11, 10, 5})
    for (int suit : {1, 2, 4}) narrow.push_back(MakeCard(rank, suit));
  for (int it = 0; it < 100000; ++it) {
    int n = 4 + it % 3;
    auto dealt = test::Deal(rng, narrow, n + 5);
    std::vector<CardNumber> hole(dealt.begin(), dealt.begin() + n);
    std::array<CardNumber, 5> board{};
    std::copy(dealt.begin() + n, dealt.end(), board.begin());
    HandValue brute = test::BruteOmaha(hole, board);
    ASSERT_EQ(ReferenceOmahaValue(hole, board), brute) << std::hex << brute;
    ASSERT_EQ(OmahaValue(hole, board), brute) << std::hex << brute;
  }
}

// --- Lows ----------------------------------------------------------------------------

// Best eight-or-better low over every 2 + 3 choice.
LowValue BruteOmahaLow(std::span<const CardNumber> hole, std::span<const CardNumber, 5> board) {
  LowValue best = NoLow;
  for (size_t i = 0; i < hole.size(); ++i)
    for (size_t j = i + 1; j < hole.size(); ++j)
      for (int x = 0; x < 5; ++x)
        for (int y = x + 1; y < 5; ++y)
          for (int z = y + 1; z < 5; ++z) {
            int r[5] = {LowRank(hole[i]), LowRank(hole[j]), LowRank(board[size_t(x)]),
                        LowRank(board[size_t(y)]), LowRank(board[size_t(z)])};
            std::sort(r, r + 5);
            bool ok = r[0] >= 1 && r[4] <= 8;
            for (int k = 1; k < 5; ++k) ok = ok && r[k] != r[k - 1];
            if (ok) best = std::min(best, PackLow8(r));
          }
  return best;
}

struct LowCase {
  const char* hole;
  const char* board;
  LowValue expected;
};

TEST(LowHandTest, OmahaCases) {
  const LowCase cases[] = {
      {"Ac 2d Ks Kh", "3c 4d 5h 8s 9c", 0x54321},
      {"Ac 2d 3s 4h", "5c Kd Qh Js 9c", NoLow},  // only one low board card
      {"Ah 2h Kc Qc", "Ac 2c 3c Ks Qs", NoLow},  // A, 2, 3 in both places, nothing more
      {"Ah 2h 7c 8c", "3c 4c 6d Ks Qs", 0x64321},
      {"7h 8h 6c 5c", "Ac 2c 3d Ks Qs", 0x65321},
  };
  for (const auto& c : cases) {
    auto hole = Cards(c.hole);
    auto board = Five(c.board);
    SCOPED_TRACE(std::string(c.hole) + " / " + c.board);
    int r[5];
    OmahaLow(hole, board, r);
    EXPECT_EQ(PackLow8(r), c.expected) << std::hex;
    EXPECT_EQ(OmahaLowValue(hole, board), c.expected) << std::hex;
    EXPECT_EQ(BruteOmahaLow(hole, board), c.expected) << std::hex;
  }
  int r[5];
  OmahaLow(Cards("Ac 2d 3s 4h"), Five("5c Kd Qh Js 9c"), r);
  EXPECT_EQ(std::vector<int>(r, r + 5), std::vector<int>(5, 15));
}

TEST(LowHandTest, OmahaRandomDealsAgreeWithBruteForce) {
  std::mt19937_64 rng(13);
  std::vector<CardNumber> low;  // mostly low cards, so most deals have a low to find
  for (CardNumber c = 1; c <= 52; ++c)
    if (LowRank(c) <= 9) low.push_back(c);
  for (int it = 0; it < 200000; ++it) {
    int n = 4 + it % 3;
    auto dealt = test::Deal(rng, it % 2 ? low : test::FullDeck(), n + 5);
    std::vector<CardNumber> hole(dealt.begin(), dealt.begin() + n);
    std::array<CardNumber, 5> board{};
    std::copy(dealt.begin() + n, dealt.end(), board.begin());
    LowValue brute = BruteOmahaLow(hole, board);
    int r[5];
    OmahaLow(hole, board, r);
    ASSERT_EQ(PackLow8(r), brute) << std::hex << brute;
    ASSERT_EQ(OmahaLowValue(hole, board), brute) << std::hex << brute;
  }
}

TEST(LowHandTest, StudLow) {
  EXPECT_EQ(StudLowValue(Seven("Ac 2d 3h 4s Kc Kd Kh")), NoLow);
  EXPECT_EQ(StudLowValue(Seven("Ac 2d 3h 4s 8c 8d Kh")), 0x84321);
  EXPECT_EQ(StudLowValue(Seven("Kc 7d 6h 5s 4c 3d 2h")), 0x65432);
  EXPECT_EQ(StudLowValue(Seven("Ac 2d 3h 4s 5c -- --")), 0x54321);
  EXPECT_EQ(StudLowValue(Seven("-- -- -- -- -- -- --")), NoLow);
}

std::array<int, 7> Ranks(std::initializer_list<int> r) {
  std::array<int, 7> a{};
  std::copy(r.begin(), r.end(), a.begin());
  return a;
}

TEST(LowHandTest, RazzCases) {
  struct Case {
    std::array<int, 7> ranks;
    LowValue expected;
  } cases[] = {
      {Ranks({1, 1, 2, 2, 3, 3, 13}), 0x211D32},  // one pair of aces with K, 3, 2
      {Ranks({2, 2, 2, 3, 3, 4, 5}), 0x222543},
      {Ranks({5, 5, 9, 9, 0, 0, 0}), 0x399550},  // four up cards: two pair
      {Ranks({1, 2, 3, 4, 5, 13, 12}), 0x154321},
      {Ranks({7, 7, 7, 7, 9, 9, 9}), 0x777799},  // sevens full of nines is the lowest five
      {Ranks({7, 7, 7, 9, 9, 0, 0}), 0x777799},
      {Ranks({0, 0, 0, 0, 0, 0, 0}), 0},
      {Ranks({8, 0, 0, 0, 0, 0, 0}), 0x180000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReferenceRazzValue(c.ranks), c.expected) << std::hex << c.expected;
    EXPECT_EQ(RazzValue(c.ranks), c.expected) << std::hex << c.expected;
  }
  int g[7] = {3, 13, 3, 1, 0, 13, 3};
  EXPECT_EQ(RazzGroupCards(g), 6);
  EXPECT_EQ(std::vector<int>(g, g + 7), (std::vector<int>{3, 3, 3, 13, 13, 1, 0}));
}

// Razz of six or seven cards is the lowest value of any five of them; fewer cards value
// what is there. The fast and the reference form agree everywhere.
TEST(LowHandTest, RazzRandomAgreesWithBestFive) {
  std::mt19937_64 rng(14);
  for (int it = 0; it < 200000; ++it) {
    auto dealt = test::Deal(rng, test::FullDeck(), 7);
    std::array<int, 7> r{};
    for (int k = 0; k < 7; ++k) r[size_t(k)] = LowRank(dealt[size_t(k)]);
    if (it % 3 == 0)
      for (int k = int(rng() % 8); k > 0; --k) r[rng() % 7] = 0;
    LowValue ref = ReferenceRazzValue(r);
    ASSERT_EQ(RazzValue(r), ref);
    if (std::count(r.begin(), r.end(), 0) == 0) {
      LowValue best = 0x7FFFFFFF;
      for (int a = 0; a < 7; ++a)
        for (int b = a + 1; b < 7; ++b) {
          std::array<int, 7> five = r;
          five[size_t(a)] = five[size_t(b)] = 0;
          best = std::min(best, ReferenceRazzValue(five));
        }
      ASSERT_EQ(ref, best);
    }
  }
}

}  // namespace
}  // namespace zr
