#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "accounts/Blacklist.h"
#include "foundation/EventLog.h"
#include "foundation/Globals.h"
#include "foundation/SQLite3Wrap.h"
#include "foundation/StoreHealth.h"
#include "support/StoreFileTest.h"

namespace zr {
namespace {

namespace fs = std::filesystem;

class BlacklistTest : public test::StoreFileTest {
 protected:
  BlacklistTest()
      : StoreFileTest(BlacklistEntries(), LoadBlacklist, SaveBlacklist, "Blacklist.db") {}
  std::string Add(const std::string& player, const std::string& ip, const std::string& pc,
                  const std::string& match, const std::string& note = "") {
    const std::string id = Globals().NextBlackListKey();
    BlacklistEntries().AddKeyObject(
        id, std::make_shared<TBlacklistData>(id, "2026-01-02 03:04", player, ip, pc, match, note));
    return id;
  }
  // Each entry as its fields joined by "|", in registry order.
  static std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    for (ZRHold<TBlacklistData>& e : BlacklistEntries().Snapshot<TBlacklistData>()) {
      rows.push_back(e->Date() + "|" + e->Player() + "|" + e->IP() + "|" + e->PC() + "|" +
                     e->Match() + "|" + e->Note());
    }
    return rows;
  }
};

TEST_F(BlacklistTest, RoundTripThroughARestart) {
  ASSERT_EQ(LoadBlacklist().error, "");  // a first start creates the file
  EXPECT_TRUE(fs::exists(File()));
  EXPECT_EQ(BlacklistEntries().Count(), 0);
  const std::string first = Add("Bob", "", "", "Any", "cheating");
  Add("", "192.168.*.*", "PC-1", "All", "Ümlaut, \"quoted\"\r\nsecond line");
  Add("Zoë", "::1", "", "all");
  ASSERT_EQ(SaveBlacklist().error, "");
  const std::vector<std::string> saved = Rows();

  Restart();
  EXPECT_EQ(Rows(), saved);  // same rows, stored order
  auto e = BlacklistEntries().GetIndex<TBlacklistData>(0);
  EXPECT_NE(e->ID(), first) << "keys are given afresh at every start";
  EXPECT_EQ(BlacklistEntries().GetKey<TBlacklistData>(e->ID())->Player(), "Bob");

  e->SetNote("edited");
  e->SetMatch("All");
  e.Release();
  ASSERT_EQ(SaveBlacklist().error, "");
  Restart();
  EXPECT_EQ(Rows()[0], "2026-01-02 03:04|Bob|||All|edited");

  for (ZRHold<TBlacklistData>& e : BlacklistEntries().Snapshot<TBlacklistData>())
    BlacklistEntries().RemoveKey(e->ID());
  ASSERT_EQ(BlacklistEntries().Count(), 0);
  ASSERT_EQ(SaveBlacklist().error, "");
  Restart();
  EXPECT_EQ(BlacklistEntries().Count(), 0);
  EXPECT_EQ(VacuumBlacklist().error, "");
}

TEST_F(BlacklistTest, AFailedSaveKeepsTheStoredRows) {
  ASSERT_EQ(LoadBlacklist().error, "");
  Add("keep1", "", "", "Any");
  Add("keep2", "", "", "Any");
  ASSERT_EQ(SaveBlacklist().error, "");
  Exec(
      "CREATE TRIGGER refuse BEFORE INSERT ON Blacklist WHEN NEW.Player = 'bad' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  Add("new", "", "", "Any");
  Add("bad", "", "", "Any");
  EXPECT_EQ(SaveBlacklist().error, "Error updating Blacklist.db");
  EXPECT_NE(StoreWriteProblems().find("Blacklist.db: "), std::string::npos) << "the status says so";
  Restart();
  std::vector<std::string> rows = Rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], "2026-01-02 03:04|keep1|||Any|");
  EXPECT_EQ(rows[1], "2026-01-02 03:04|keep2|||Any|");
  ASSERT_EQ(SaveBlacklist().error, "");
  EXPECT_EQ(StoreWriteProblems().find("Blacklist.db"), std::string::npos)
      << "a save that works clears it";

  fs::remove(File());  // a file that went away is not made again by a save
  EXPECT_EQ(SaveBlacklist().error, "Error updating Blacklist.db");
  EXPECT_FALSE(fs::exists(File()));
}

TEST_F(BlacklistTest, RefusedFilesAreLeftAlone) {
  struct Case {
    const char* setup;
    const char* error;
  } cases[] = {
      {"CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT); INSERT INTO Meta VALUES('Version', "
       "'6.00');"
       "CREATE TABLE Blacklist (Date, Player, IP, PC, Match, Note);"
       "INSERT INTO Blacklist VALUES('d', 'old', '', '', 'Any', '');",
       "Unexpected Blacklist.db version found: 6.00"},
      {"CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT);",
       "Unknown Blacklist.db format found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    ExpectRefusedFileLeftAlone(c.setup, c.error, [&] { Add("new", "", "", "Any"); });
  }
  fs::remove(File());
  Exec("CREATE TABLE Other (x)");  // no Meta table: the load raises to the start-up
  EXPECT_THROW((void)LoadBlacklist(), ESQLite3Error);
}

}  // namespace
}  // namespace zr
