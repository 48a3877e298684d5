#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "foundation/Globals.h"
#include "foundation/SysSettings.h"

namespace zr {
namespace {

class SettingOverride {
 public:
  SettingOverride(TVarType vt, std::string value) : vt_(vt), old_(SysVar(vt).sValue()) {
    SysVar(vt).BindValue(std::move(value));
  }
  ~SettingOverride() { SysVar(vt_).BindValue(old_); }

 private:
  TVarType vt_;
  std::string old_;
};

TEST(GlobalsTest, IdentifierCounters) {
  TGlobalVar g;
  EXPECT_EQ(g.NextAdminID(), "A-00000001");
  EXPECT_EQ(g.NextAdminID(), "A-00000002");
  EXPECT_EQ(g.NextSessionID(), "00000001");
  EXPECT_EQ(g.NextSessionID(), "00000002");
  EXPECT_EQ(g.NextBlackListKey(), "00000001");
  // A game-server start resets only the session counter.
  g.ResetSessionID();
  EXPECT_EQ(g.NextSessionID(), "00000001");
  EXPECT_EQ(g.NextAdminID(), "A-00000003");
  EXPECT_EQ(g.NextBlackListKey(), "00000002");
}

TEST(GlobalsTest, CountersWrapAt32Bits) {
  TGlobalVar g;
  g.SetCountersForTest(0x7FFFFFFE, -2, 0x0000FFFF);
  EXPECT_EQ(g.NextSessionID(), "7FFFFFFF");
  EXPECT_EQ(g.NextSessionID(), "80000000");  // negative: two's-complement digits
  EXPECT_EQ(g.NextAdminID(), "A-FFFFFFFF");
  EXPECT_EQ(g.NextAdminID(), "A-00000000");
  EXPECT_EQ(g.NextBlackListKey(), "00010000");
}

TEST(GlobalsTest, ByteTotals) {
  TGlobalVar g;
  g.SumBytesIn(3'000'000'000LL);
  g.SumBytesIn(3'000'000'000LL);  // beyond 4 GB stays whole
  g.SumBytesOut(7);
  EXPECT_EQ(g.ResetBytesIn(), 6'000'000'000LL);
  EXPECT_EQ(g.ResetBytesIn(), 0);
  EXPECT_EQ(g.ResetBytesOut(), 7);
  EXPECT_EQ(g.ResetBytesOut(), 0);
}

TEST(GlobalsTest, StartsEmptyAndKeepsWhatIsSet) {
  TGlobalVar g;
  EXPECT_FALSE(g.Running());
  EXPECT_FALSE(g.Listed());
  EXPECT_EQ(g.DataFolder(), "");
  EXPECT_EQ(g.AudioCheckSum(), 0u);
  g.SetDataFolder("/srv/zr/");
  g.SetRunning(true);
  g.SetLastRefresh(0xFFFFFFF0u);
  g.SetImageCheckSum(0xDEADBEEFu);
  g.SetTableID("Table0A1B2C3D");
  EXPECT_EQ(g.DataFolder(), "/srv/zr/");
  EXPECT_TRUE(g.Running());
  EXPECT_EQ(g.LastRefresh(), 0xFFFFFFF0u);
  EXPECT_EQ(g.ImageCheckSum(), 0xDEADBEEFu);
  EXPECT_EQ(g.TableID(), "Table0A1B2C3D");
}

TEST(GlobalsTest, FontFamilyPerLanguageSlot) {
  SettingOverride base(vtFontFamily, "Verdana, sans-serif");
  SettingOverride one(vtFontFamily1, " Serif ");
  SettingOverride two(vtFontFamily2, "   ");
  struct Case {
    int lang;
    const char* family;
  } cases[] = {
      {0, "Verdana, sans-serif"}, {1, " Serif "},  // not trimmed when not blank
      {2, "Verdana, sans-serif"}, {3, "Verdana, sans-serif"},
      {9, "Verdana, sans-serif"}, {-1, "Verdana, sans-serif"},
  };
  TGlobalVar g;
  for (const auto& c : cases) EXPECT_EQ(g.FontFamily(c.lang), c.family) << c.lang;
}

TEST(GlobalsConcurrencyTest, IdentifiersAreUniqueAcrossThreads) {
  TGlobalVar g;
  constexpr int kThreads = 8, kEach = 500;
  std::vector<std::vector<std::string>> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        got[t].push_back(g.NextSessionID());
        g.SumBytesIn(1);
      }
    });
  for (auto& t : threads) t.join();
  std::set<std::string> all;
  for (const auto& v : got) all.insert(v.begin(), v.end());
  EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kEach));
  EXPECT_EQ(g.ResetBytesIn(), kThreads * kEach);
}

}  // namespace
}  // namespace zr
