#include <gtest/gtest.h>

#include <string>

#include "tournaments/TRCache.h"

namespace zr::test {
namespace {

TEST(TourneyResultsCacheTest, KeepsTheLastHundredAndFindsTheFirstEntry) {
  TTourneyResultsCache cache;
  EXPECT_EQ(cache.FindTourneyResult("1"), "");
  for (int i = 1; i <= 100; ++i)
    cache.CacheTourneyResult(std::to_string(i), "Run " + std::to_string(i) + "\r\nA=1");
  EXPECT_EQ(cache.FindTourneyResult("1"), "Run 1\r\nA=1") << "the text after the first \"=\"";
  cache.CacheTourneyResult("101", "r101");
  EXPECT_EQ(cache.FindTourneyResult("1"), "") << "the 101st replaces the first";
  EXPECT_EQ(cache.FindTourneyResult("2"), "Run 2\r\nA=1");
  cache.CacheTourneyResult("102", "r102");
  EXPECT_EQ(cache.FindTourneyResult("2"), "");
  EXPECT_EQ(cache.FindTourneyResult("101"), "r101");
  EXPECT_EQ(cache.FindTourneyResult("102"), "r102");
  // A number stored twice is found where it stands first in the list: the newer entry
  // took position 2 (0-based), the older one sits further on.
  cache.CacheTourneyResult("50", "again");
  EXPECT_EQ(cache.FindTourneyResult("50"), "again");
  EXPECT_EQ(cache.FindTourneyResult("x"), "");
}

TEST(TourneyResultsCacheTest, NumbersIgnoreLetterCase) {
  TTourneyResultsCache cache;
  cache.CacheTourneyResult("T7a", "text");
  EXPECT_EQ(cache.FindTourneyResult("t7A"), "text");
  CacheTourneyResult("900001", "global");
  EXPECT_EQ(FindTourneyResult("900001"), "global");
}

}  // namespace
}  // namespace zr::test
