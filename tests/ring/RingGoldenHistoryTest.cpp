// One seeded, scripted hand per game family, its hand-history file compared line by line
// with a checked-in copy (tests/ring/golden/<family>.txt). ZR_UPDATE_GOLDEN=1 rewrites the
// copies from what the table wrote; read every changed line before committing it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ring/RingScriptedHandSupport.h"

namespace zr::test {
namespace {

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

void ExpectGolden(const std::string& family, const std::vector<std::string>& lines) {
  const std::string path = GoldenPath(family);
  const std::vector<std::string> golden = ReadGolden(path);
  ASSERT_FALSE(golden.empty()) << "no golden file " << path << " (ZR_UPDATE_GOLDEN=1 writes it)";
  for (size_t i = 0; i < std::max(lines.size(), golden.size()); ++i) {
    const std::string got = i < lines.size() ? lines[i] : "<missing>";
    const std::string want = i < golden.size() ? golden[i] : "<missing>";
    EXPECT_EQ(got, want) << family << " line " << i + 1;
  }
}

class RingGoldenHistoryConcurrencyTest : public RingScriptedHandTest,
                                         public ::testing::WithParamInterface<TScriptedCase> {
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
  const TScriptedCase& c = GetParam();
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
  ExpectGolden(c.Family, lines);

  // The hand's money all went somewhere: to the players or as rake to the house.
  EXPECT_EQ(PlayersTotal(c.Hand) + HouseAccounts().RakeBalance(), Funded());
  EXPECT_EQ(HouseAccounts().RingBalance(), 0);
  EXPECT_EQ(HouseAccounts().BooksTotal(true), 0);
}

// Stud games and 6+ Hold'em seat a buy-in as playing at once. One who sits down in the
// pauses after the antes (the seat lines are written) plays from the next hand: the hand
// in progress is line for line the hand without him, and his chips stay his.
TEST_P(RingGoldenHistoryConcurrencyTest, PlayerSeatedAfterTheSeatLinesWaitsForTheNextHand) {
  const TScriptedCase& c = GetParam();
  if (c.Family != "LimitRazz" && c.Family != "SixPlusHoldem" && c.Family != "LimitStud")
    GTEST_SKIP() << "flop games seat a buy-in waiting";
  TRingGamePtr t = Prepare("Gold " + c.Family, c.Hand);
  Fund("Eve", C(500));
  std::atomic<bool> asked{false};
  OnRecord = [&](const RecordingPlayerServices::Record& r) {
    if (r.Command == "BetCollection" && !asked.exchange(true)) {
      EngineCommand request;
      request.Command = "SeatRequest";
      request.Player = "Eve";
      request.IP = "10.0.0.5";
      request.Seat = 5;
      t->QueueAdd(request);
      EngineCommand sit;
      sit.Command = "SeatPlayer";
      sit.Player = "Eve";
      sit.BuyIn = "100";
      t->QueueAdd(sit);
    }
    if (r.Command == "Replay") t->StopGameAfterHand("Test");
  };
  ASSERT_TRUE(t->StartGame("Test"));
  ASSERT_TRUE(WaitClosed(*t));
  ASSERT_TRUE(asked.load());

  ExpectGolden(c.Family, CrLfLines(ReadFile(HistoryPath(*t))));
  EXPECT_EQ(PlayersTotal(c.Hand) + HouseAccounts().RakeBalance(), Funded());
  EXPECT_EQ(Balance("Eve"), C(500));
  EXPECT_EQ(HouseAccounts().RingBalance(), 0);
  EXPECT_EQ(HouseAccounts().BooksTotal(true), 0);
}

INSTANTIATE_TEST_SUITE_P(Families, RingGoldenHistoryConcurrencyTest,
                         ::testing::ValuesIn(ScriptedHands()),
                         [](const ::testing::TestParamInfo<TScriptedCase>& i) {
                           return i.param.Family;
                         });

}  // namespace
}  // namespace zr::test
