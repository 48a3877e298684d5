#include "cards/PRNG.h"
#include "cards/testing/PRNGTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <functional>
#include <numeric>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace zr {
namespace {

// Hand numbers from a function (the house accounts' stand-in).
struct HandNumbersFrom final : TNullHandNumbers {
  explicit HandNumbersFrom(std::function<int()> f) : next(std::move(f)) {}
  int NextHandNumber() override { return next(); }
  std::function<int()> next;
};

class PRNGTest : public ::testing::Test {};

TEST_F(PRNGTest, RandomHexIsUpperCaseHex) {
  for (int count : {1, 4, 8, 10}) {
    std::string s = RandomHex(count);
    ASSERT_EQ(s.size(), size_t(2 * count));
    for (char c : s) EXPECT_TRUE(std::isdigit(uint8_t(c)) || (c >= 'A' && c <= 'F')) << s;
  }
  EXPECT_EQ(RandomHex(0), "");
  EXPECT_EQ(RandomHex(-3), "");
  EXPECT_NE(RandomHex(10), RandomHex(10));
}

TEST_F(PRNGTest, RandomBelowRangeIsChecked) {
  EXPECT_THROW(LockedRandomBelow(0), std::out_of_range);
  EXPECT_THROW(LockedRandomBelow(65536), std::out_of_range);
  EXPECT_THROW(LockedRandomBelow(-5), std::out_of_range);
  for (int k = 0; k < 1000; ++k) {
    EXPECT_EQ(LockedRandomBelow(1), 0);
    EXPECT_LT(LockedRandomBelow(3), 3);
    EXPECT_LT(LockedRandomBelow(65535), 65535);
  }
}

TEST_F(PRNGTest, ShufflesArePermutations) {
  TCardDeck d;
  FillDeck(d);
  TCardDeck6 s;
  FillDeck6(s);
  for (int k = 0; k < 1000; ++k) {
    ShuffleDeck(d);
    ShuffleDeck6(s);
    TCardDeck ds = d;
    std::sort(ds.begin(), ds.end());
    TCardDeck6 ss = s;
    std::sort(ss.begin(), ss.end());
    for (size_t i = 0; i < ds.size(); ++i) ASSERT_EQ(ds[i], CardNumber(i + 1));
    for (size_t i = 0; i < ss.size(); ++i) ASSERT_EQ(ss[i], CardNumber(i + 17));
  }
}

TEST_F(PRNGTest, HandNumbersFollowTheShuffles) {
  TCardDeck d;
  FillDeck(d);
  TCardDeck6 s;
  FillDeck6(s);
  int a = ShuffleDeck(d);
  int b = ShuffleDeck6(s);
  EXPECT_EQ(b, a + 1);
  EXPECT_EQ(ShuffleDeck(d), b + 1);

  int next = 1000;
  HandNumbersFrom numbers([&] { return next++; });
  ScopedHandNumbers bound(numbers);
  EXPECT_EQ(ShuffleDeck(d), 1000);
  EXPECT_EQ(ShuffleDeck6(s), 1001);
}

TEST_F(PRNGTest, FailingHandNumberSourceReleasesTheLock) {
  HandNumbersFrom numbers([]() -> int { throw std::runtime_error("accounts closed"); });
  ScopedHandNumbers bound(numbers);
  TCardDeck d;
  FillDeck(d);
  EXPECT_THROW(ShuffleDeck(d), std::runtime_error);
  std::string hex;
  std::thread([&] { hex = RandomHex(4); }).join();  // would hang if the lock were still held
  EXPECT_EQ(hex.size(), 8u);
}

// Card-by-position counts of many shuffles of a sorted deck against the uniform
// distribution: chi-square summed over all positions, with a generous margin.
template <size_t N, class Shuffle>
double ChiSquare(int shuffles, CardNumber first, Shuffle shuffle) {
  std::vector<std::vector<int>> count(N, std::vector<int>(N, 0));
  std::array<CardNumber, N> deck;
  for (int k = 0; k < shuffles; ++k) {
    for (size_t i = 0; i < N; ++i) deck[i] = first + CardNumber(i);
    shuffle(deck);
    for (size_t p = 0; p < N; ++p) ++count[p][size_t(deck[p] - first)];
  }
  const double expected = double(shuffles) / N;
  double chi = 0;
  for (auto& row : count)
    for (int c : row) chi += (c - expected) * (c - expected) / expected;
  return chi;
}

TEST_F(PRNGTest, ShufflesAreUniform) {
  const uint8_t key[] = {'c', 'h', 'i'};
  TestSeedRandomKey(key);  // reproducible
  // N positions of N - 1 degrees of freedom each; allow six standard deviations.
  auto limit = [](double n) { return n * (n - 1) + 6 * std::sqrt(2 * n * (n - 1)); };
  double chi52 = ChiSquare<52>(52 * 200, 1, [](TCardDeck& d) { ShuffleDeck(d); });
  EXPECT_LT(chi52, limit(52));
  EXPECT_GT(chi52, 52 * 51 - 6 * std::sqrt(2 * 52 * 51));  // not suspiciously even either
  double chi36 = ChiSquare<36>(36 * 200, 17, [](TCardDeck6& d) { ShuffleDeck6(d); });
  EXPECT_LT(chi36, limit(36));
}

// Draws from the stream, as the dealing code does, under its lock.
std::vector<uint8_t> Bytes(int n) {
  CSGuard g(PRNGLock());
  std::vector<uint8_t> out;
  for (int k = 0; k < n; ++k) out.push_back(NextRandomByte());
  return out;
}

std::vector<uint8_t> Hex(std::string_view h) {
  std::vector<uint8_t> out;
  for (size_t k = 0; k + 1 < h.size(); k += 2)
    if (h[k] != ' ') out.push_back(uint8_t(std::stoi(std::string(h.substr(k, 2)), nullptr, 16)));
  return out;
}

// RFC 6229: key stream bytes at given offsets for two keys (40 and 256 bits).
TEST_F(PRNGTest, KeyStreamMatchesPublishedRC4Vectors) {
  struct Vector {
    std::vector<uint8_t> key;
    std::vector<std::pair<int, const char*>> at;
  };
  std::vector<uint8_t> k256;
  for (int k = 1; k <= 32; ++k) k256.push_back(uint8_t(k));
  const Vector vectors[] = {
      {{1, 2, 3, 4, 5},
       {{0x0000, "b2396305f03dc027ccc3524a0a1118a8"},
        {0x0010, "6982944f18fc82d589c403a47a0d0919"},
        {0x00f0, "28cb1132c96ce286421dcaadb8b69eae"},
        {0x0100, "1cfcf62b03eddb641d77dfcf7f8d8c93"},
        {0x1000, "ff25b58995996707e51fbdf08b34d875"}}},
      {k256,
       {{0x0000, "eaa6bd25880bf93d3f5d1e4ca2611d91"},
        {0x0010, "cfa45c9f7e714b54bdfa80027cb14380"},
        {0x00f0, "114ae344ded71b35f2e60febad727fd8"},
        {0x0100, "02e1e7056b0f623900496422943e97b6"},
        {0x1000, "f3e4c0a2e02d1d01f7f0a74618af2b48"}}},
  };
  for (const auto& v : vectors) {
    TestSeedRandomKey(v.key, 0);
    auto stream = Bytes(0x1010);
    for (auto [offset, hex] : v.at)
      EXPECT_EQ(std::vector<uint8_t>(stream.begin() + offset, stream.begin() + offset + 16),
                Hex(hex))
          << "offset " << offset;
    // The dealing stream drops the first 256 bytes.
    TestSeedRandomKey(v.key);
    auto dropped = Bytes(16);
    EXPECT_EQ(dropped, std::vector<uint8_t>(stream.begin() + 256, stream.begin() + 272));
  }
}

// RandomBelow takes two bytes, high first, rejects values at or above q * n and answers
// v div q; checked against the raw bytes of the same stream.
TEST_F(PRNGTest, RandomBelowMapsAndRejectsExactly) {
  const uint8_t key[] = {'b', 'e', 'l', 'o', 'w'};
  for (int n : {1, 2, 3, 36, 52, 1000, 32768, 32769, 40000, 65535}) {
    SCOPED_TRACE(n);
    const int draws = 20000;
    TestSeedRandomKey(key);
    std::vector<int> got;
    {
      CSGuard g(PRNGLock());
      for (int k = 0; k < draws; ++k) got.push_back(RandomBelow(n));
    }
    TestSeedRandomKey(key);
    const uint32_t q = 65536 / uint32_t(n), limit = q * uint32_t(n);
    int rejected = 0;
    CSGuard g(PRNGLock());
    for (int k = 0; k < draws; ++k) {
      uint32_t v;
      for (;;) {
        v = uint32_t(NextRandomByte()) << 8;
        v |= NextRandomByte();
        if (v < limit) break;
        ++rejected;
      }
      ASSERT_EQ(got[size_t(k)], int(v / q)) << "draw " << k;
    }
    if (n == 40000 || n == 32769) {
      EXPECT_GT(rejected, draws / 4);  // the rejection path ran
    }
    if (65536 % n == 0) {
      EXPECT_EQ(rejected, 0);
    }
  }
}

// The shuffle swaps position k + 1 with position n for n = 52 down to 2, on the deck as it
// stands (it is not refilled first).
TEST_F(PRNGTest, ShuffleOrderAndInPlacePermutation) {
  const uint8_t key[] = {'d', 'e', 'c', 'k'};
  TestSeedRandomKey(key);
  TCardDeck sorted;
  FillDeck(sorted);
  TCardDeck shuffled = sorted;
  ShuffleDeck(shuffled);

  TestSeedRandomKey(key);
  TCardDeck expected = sorted;
  {
    CSGuard g(PRNGLock());
    for (int n = 52; n >= 2; --n) std::swap(expected[RandomBelow(n)], expected[size_t(n - 1)]);
  }
  EXPECT_EQ(shuffled, expected);

  TestSeedRandomKey(key);
  TCardDeck reversed;
  for (size_t k = 0; k < 52; ++k) reversed[k] = CardNumber(52 - k);
  ShuffleDeck(reversed);
  for (size_t k = 0; k < 52; ++k) EXPECT_EQ(reversed[k], 53 - shuffled[k]);
}

TEST_F(PRNGTest, RandomHexShowsStreamBytes) {
  const uint8_t key[] = {1, 2, 3, 4, 5};
  TestSeedRandomKey(key);
  EXPECT_EQ(RandomHex(4), "1CFCF62B");  // RFC 6229 bytes 256..259 of this key
  EXPECT_THROW(TestSeedRandomKey(std::span<const uint8_t>()), std::invalid_argument);
}

// Hand numbers from eight threads shuffling at once are unique and without gaps. The source
// runs outside the stream's lock, so it counts atomically as the house's number lock does.
TEST(PRNGConcurrencyTest, HandNumbersUniqueAndGapFree) {
  std::atomic<int> counter = 0;
  HandNumbersFrom numbers([&] { return ++counter; });
  std::optional<ScopedHandNumbers> bound(numbers);
  const int threads = 8, each = 400;
  std::vector<std::vector<int>> got(threads);
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&, t] {
      TCardDeck d;
      FillDeck(d);
      TCardDeck6 s;
      FillDeck6(s);
      for (int k = 0; k < each; ++k) {
        got[size_t(t)].push_back(k % 2 ? ShuffleDeck(d) : ShuffleDeck6(s));
        if (k % 50 == 0) RandomHex(10);
      }
    });
  for (auto& th : pool) th.join();
  bound.reset();
  std::vector<int> all;
  for (auto& v : got) {
    EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));  // each thread sees its numbers rise
    all.insert(all.end(), v.begin(), v.end());
  }
  std::sort(all.begin(), all.end());
  std::vector<int> expected(size_t(threads * each));
  std::iota(expected.begin(), expected.end(), 1);
  EXPECT_EQ(all, expected);
}

}  // namespace
}  // namespace zr
