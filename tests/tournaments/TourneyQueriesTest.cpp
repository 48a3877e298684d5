// The tournament's readers for sessions, the console and the API.
#include <gtest/gtest.h>

#include "TourneyTestSupport.h"

namespace zr::test {
namespace {

class QueriesTest : public TourneyTest {};

TEST_F(QueriesTest, TablesSeatsAndCounts) {
  TTournamentPtr t = NewTournament("Q");
  ASSERT_TRUE(StartGame(*t, "test"));
  EXPECT_EQ(GetTable(*t, 0), nullptr);
  EXPECT_NE(GetTable(*t, 1), nullptr);
  EXPECT_EQ(GetTable(*t, 2), nullptr);
  EXPECT_EQ(PlayerCounts(*t), "[0]");
  EXPECT_EQ(IsSeated(*t, "Nobody", 0), 0);
  EXPECT_EQ(IsSeated(*t, "Nobody", 1), 0);
  EXPECT_EQ(SeatedTable(*t, "Nobody"), "");
  ShutDownDirector(*t);
}

TEST_F(QueriesTest, PayoutRangeStart) {
  const std::pair<const char*, int> cases[] = {
      {"11-20, 45.00, 28.00", 11}, {"100.00", 0}, {"x-3, 1", 0}, {" 5 -7, 65.00", 5}};
  for (const auto& [row, start] : cases) EXPECT_EQ(PayoutRangeStart(row), start) << row;
}

TEST_F(QueriesTest, InfoPacketNamesTheTableAsked) {
  TTournamentPtr t = NewTournament("Q");
  {
    WriteGuard g(t->Lock());
    t->InfoPacket[2].Add("Command=\"TableInfo\"");
    t->InfoPacket[2].Add("Table=\"\"");
  }
  EXPECT_EQ(TStringList(GetInfoPacket(*t, "Q - Table 3", 2)).Values("Table"), "\"Q - Table 3\"");
  EXPECT_EQ(TStringList(GetInfoPacket(*t, "", 2)).Values("Table"), "\"\"");
  EXPECT_EQ(GetInfoPacket(*t, "Q - Table 1", 9), "") << "an unknown slot reads slot 0";
}

}  // namespace
}  // namespace zr::test
