// One seeded, scripted hand per game family, its hand-history file compared line by line
// with a checked-in copy (tests/ring/golden/<family>.txt). ZR_UPDATE_GOLDEN=1 rewrites the
// copies from what the table wrote; read every changed line before committing it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ring/RingScriptedHandSupport.h"

namespace zr::test {
namespace {

struct GoldenCase {
  std::string Family;  // the golden file's name
  TScriptedHand Hand;
};

std::ostream& operator<<(std::ostream& os, const GoldenCase& c) { return os << c.Family; }

const std::vector<GoldenCase>& GoldenCases() {
  static const std::vector<GoldenCase> cases = {
      // A raise and a fold before the flop; a short stack all in on the flop; a bet on the
      // river nobody calls: refunded, the side pot won without a showdown (and shown), the
      // main pot shown down.
      {"NoLimitHoldem",
       {"No Limit Hold'em",
        "golden-1",
        1, 2, 2, 4, 0, 0, 5, 3, false,
        {{1, "Ann", 60, {"Raise 8", "AllIn"}},
         {2, "Bob", 300, {"Call", "Call", "Call", "Fold"}},
         {3, "Cid", 300, {"Fold"}},
         {4, "Dee", 300, {"Call", "Bet 20", "Call", "Bet 30", "Bet 50"}}}}},
      // Antes and the button blind; a bet on the flop nobody calls, the winner shows.
      {"SixPlusHoldem",
       {"No Limit 6+Hold'em",
        "golden-2",
        0, 0, 2, 4, 2, 0, 5, 3, false,
        {{1, "Ann", 200, {"Raise 12", "Bet 20", "Show"}},
         {2, "Bob", 200, {"Fold"}},
         {3, "Cid", 200, {"Call", "Call", "Check", "Fold"}}}}},
      // The high half split two ways (the odd chip to the first winner after the button),
      // the low half to a third player.
      {"PotLimitOmahaHiLo",
       {"Pot Limit Omaha Hi-Lo",
        "hilo-39",
        1, 2, 2, 4, 0, 0, 5, 3, false,
        {{1, "Ann", 200, {"Raise 7"}},
         {2, "Bob", 200, {"Call"}},
         {3, "Cid", 200, {"Fold"}},
         {4, "Dee", 200, {"Call"}}}}},
      // All in on the flop, run twice.
      {"PotLimitCourchevel",
       {"Pot Limit Courchevel",
        "golden-4",
        1, 2, 2, 4, 0, 0, 5, 3, true,
        {{1, "Ann", 16, {"Call", "AllIn", "Twice"}},
         {2, "Bob", 150, {"Raise 6", "Call", "Twice"}},
         {3, "Cid", 150, {"Fold"}}}}},
      // The bring-in, its completion, bets on the later streets, folds on two streets.
      {"LimitStud",
       {"Limit Stud",
        "golden-5",
        0, 0, 2, 4, 1, 1, 5, 3, false,
        {{1, "Ann", 100, {}},
         {2, "Bob", 100, {"Raise 2", "Bet 2", "Bet 4"}},
         {3, "Cid", 100, {"Fold"}},
         {4, "Dee", 100, {"Bring", "Call", "Call", "Fold"}}}}},
      // Nobody has a qualifying low: the whole pot goes high under the plain pot name.
      {"LimitStudHiLo",
       {"Limit Stud Hi-Lo",
        "studhl-2",
        0, 0, 2, 4, 1, 1, 5, 3, false,
        {{1, "Ann", 100, {}}, {2, "Bob", 100, {}}, {3, "Cid", 100, {}}, {4, "Dee", 100, {}}}}},
      {"LimitRazz",
       {"Limit Razz",
        "golden-6",
        0, 0, 2, 4, 1, 1, 5, 3, false,
        {{1, "Ann", 100, {"Raise 2"}},
         {2, "Bob", 100, {"Bring", "Call"}},
         {3, "Cid", 100, {"Fold"}}}}},
  };
  return cases;
}

std::string GoldenPath(const std::string& family) {
  return (std::filesystem::path(__FILE__).parent_path() / "golden" / (family + ".txt")).string();
}

// The golden copy: plain lines with LF ends.
std::vector<std::string> ReadGolden(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

class RingGoldenHistoryConcurrencyTest : public RingScriptedHandTest,
                                         public ::testing::WithParamInterface<GoldenCase> {
 protected:
  void SetUp() override {
    RingScriptedHandTest::SetUp();
    clock_ = std::make_unique<VirtualClock>(StartUnixMs());
    scopedClock_ = std::make_unique<ScopedClock>(*clock_);
    site_ = std::make_unique<ScopedSetting>(vtSiteName, "Test Site");
    mask_ = std::make_unique<ScopedSetting>(vtFormatPrimary, "$%1%");
  }
  void TearDown() override {
    RingScriptedHandTest::TearDown();
    mask_.reset();
    site_.reset();
    scopedClock_.reset();
  }

  std::unique_ptr<VirtualClock> clock_;
  std::unique_ptr<ScopedClock> scopedClock_;
  std::unique_ptr<ScopedSetting> site_, mask_;
};

TEST_P(RingGoldenHistoryConcurrencyTest, HandHistoryMatchesGoldenFile) {
  const GoldenCase& c = GetParam();
  TRingGamePtr t = Prepare("Gold " + c.Family, c.Hand);
  // The table closes when its first hand ends, so the file holds exactly that hand.
  OnRecord = [&](const RecordingPlayerServices::Record& r) {
    if (r.Command == "Replay") t->StopGameAfterHand("Test");
  };
  ASSERT_TRUE(t->StartGame("Test"));
  ASSERT_TRUE(WaitClosed(*t));

  const std::string text = ReadFile(HistoryPath(*t));
  EXPECT_EQ(text.rfind("\xEF\xBB\xBF", 0), 0u) << "a new file starts with the byte-order mark";
  const std::vector<std::string> lines = CrLfLines(text);
  const std::string path = GoldenPath(c.Family);
  if (const char* update = std::getenv("ZR_UPDATE_GOLDEN"); update && std::string(update) == "1") {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const std::string& l : lines) out << l << "\n";
    GTEST_SKIP() << "rewrote " << path;
  }
  const std::vector<std::string> golden = ReadGolden(path);
  ASSERT_FALSE(golden.empty()) << "no golden file " << path << " (ZR_UPDATE_GOLDEN=1 writes it)";
  for (size_t i = 0; i < std::max(lines.size(), golden.size()); ++i) {
    const std::string got = i < lines.size() ? lines[i] : "<missing>";
    const std::string want = i < golden.size() ? golden[i] : "<missing>";
    EXPECT_EQ(got, want) << c.Family << " line " << i + 1;
  }

  // The hand's money all went somewhere: to the players or as rake to the house.
  EXPECT_EQ(PlayersTotal(c.Hand) + HouseAccounts().RakeBalance(), Funded());
  EXPECT_EQ(HouseAccounts().RingBalance(), 0);
  EXPECT_EQ(HouseAccounts().BooksTotal(true), 0);
}

INSTANTIATE_TEST_SUITE_P(Families, RingGoldenHistoryConcurrencyTest,
                         ::testing::ValuesIn(GoldenCases()),
                         [](const ::testing::TestParamInfo<GoldenCase>& i) {
                           return i.param.Family;
                         });

}  // namespace
}  // namespace zr::test
