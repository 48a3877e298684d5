#include "cards/HandCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace zr {
namespace {

std::string H(int n) { return "Hand #" + std::to_string(n) + "\r\nSeat 1=Alice\r\n"; }

TEST(HandCacheTest, FindsByNumberWhateverTheTableCount) {
  THandCache cache;
  cache.CacheHand("1234-17", H(1234));
  cache.CacheHand("77", H(77));
  EXPECT_EQ(cache.FindCachedHand("1234-99"), H(1234));
  EXPECT_EQ(cache.FindCachedHand("1234"), H(1234));
  EXPECT_EQ(cache.FindCachedHand("77-1"), H(77));
  EXPECT_EQ(cache.FindCachedHand("123"), "");
  EXPECT_EQ(cache.FindCachedHand("5"), "");
  EXPECT_EQ(cache.FindCachedHand(""), "");
}

TEST(HandCacheTest, KeepsTheLastThousandOverwritingTheOldest) {
  THandCache cache;
  for (int n = 1; n <= 1000; ++n) cache.CacheHand(std::to_string(n) + "-1", H(n));
  EXPECT_EQ(cache.Count(), 1000);
  EXPECT_EQ(cache.FindCachedHand("1"), H(1));
  cache.CacheHand("1001-1", H(1001));  // replaces the first
  EXPECT_EQ(cache.FindCachedHand("1"), "");
  EXPECT_EQ(cache.FindCachedHand("2"), H(2));
  cache.CacheHand("1002-1", H(1002));  // then the second
  EXPECT_EQ(cache.FindCachedHand("2"), "");
  EXPECT_EQ(cache.FindCachedHand("3"), H(3));
  EXPECT_EQ(cache.FindCachedHand("1001"), H(1001));
  EXPECT_EQ(cache.FindCachedHand("1002"), H(1002));
  EXPECT_EQ(cache.Count(), 1000);
}

// A number stored twice keeps both entries; the one nearer the start of the list answers,
// which after a wrap can be the newer one.
TEST(HandCacheTest, SameNumberTwice) {
  THandCache cache;
  cache.CacheHand("500-1", "first");
  cache.CacheHand("500-2", "second");
  EXPECT_EQ(cache.Count(), 2);
  EXPECT_EQ(cache.FindCachedHand("500"), "first");

  THandCache full;
  for (int n = 1; n <= 1000; ++n) full.CacheHand(std::to_string(n), H(n));
  full.CacheHand("999", "again");  // overwrites entry 0, ahead of the old 999
  EXPECT_EQ(full.FindCachedHand("999"), "again");
}

TEST(HandCacheTest, HistoryKeepsEqualsSignsAndLineBreaks) {
  THandCache cache;
  const std::string text = "Pot=12.50\r\nBoard=[Ah Kd 7c]\nRake=0.50=max";
  cache.CacheHand("42-3", text);
  EXPECT_EQ(cache.FindCachedHand("42"), text);
}

TEST(HandCacheTest, ProcessWideCache) {
  CacheHand("987654-3", "history");
  EXPECT_EQ(FindCachedHand("987654"), "history");
}

// Table threads store while API threads read; every answer belongs to its number.
TEST(HandCacheConcurrencyTest, StoreAndFindFromManyThreads) {
  THandCache cache;
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int k = 0; k < 3000; ++k) {
        int n = t * 100000 + k;
        cache.CacheHand(std::to_string(n) + "-" + std::to_string(t), H(n));
      }
    });
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int k = 0; k < 3000; ++k) {
        int n = (k % 4) * 100000 + (k * 7 + t) % 3000;
        std::string h = cache.FindCachedHand(std::to_string(n));
        if (!h.empty() && h != H(n)) ++wrong;
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(cache.Count(), 1000);
}

}  // namespace
}  // namespace zr
