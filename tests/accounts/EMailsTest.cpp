#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "accounts/EMails.h"
#include "foundation/EventLog.h"
#include "foundation/Globals.h"
#include "foundation/SQLite3Wrap.h"
#include "support/StoreFileTest.h"

namespace zr {
namespace {

namespace fs = std::filesystem;

class EMailListsTest : public test::StoreFileTest {
 protected:
  EMailListsTest() : StoreFileTest(EMailLists(), LoadEMailLists, SaveEMailLists, "EMailLists.db") {}
  bool Add(const std::string& name, const std::string& lines) {
    return EMailLists().AddKeyObject(name, std::make_shared<TEMailData>(name, lines));
  }
  std::string StoredList(const std::string& name) {
    TSQLite3Database db;
    db.Open(File().string());
    auto st = db.Prepare("SELECT List FROM Emails WHERE Name = ?");
    st->BindText(1, name);
    return st->Step() == SQLITE_ROW ? st->ColumnText(0) : "(none)";
  }
};

TEST_F(EMailListsTest, RoundTripThroughARestart) {
  ASSERT_EQ(LoadEMailLists().error, "");
  EXPECT_TRUE(fs::exists(File()));
  EXPECT_EQ(EMailLists().Count(), 0);
  ASSERT_TRUE(Add("Players", "a@x.org\r\nb\"q@y.org\r\n"));
  ASSERT_TRUE(Add("empty", ""));
  EXPECT_FALSE(Add("PLAYERS", "c@z.org")) << "names are unique ignoring case";
  ASSERT_EQ(SaveEMailLists().error, "");
  EXPECT_EQ(StoredList("Players"), "[\"a@x.org\",\"b\\\"q@y.org\"]");
  EXPECT_EQ(StoredList("empty"), "[]");

  Restart();
  ASSERT_EQ(EMailLists().Count(), 2);
  EXPECT_EQ(EMailLists().GetKey<TEMailData>("players")->EList(), "a@x.org\r\nb\"q@y.org\r\n");
  EXPECT_EQ(EMailLists().GetKey<TEMailData>("empty")->Addresses().Count(), 0);

  EMailLists().GetKey<TEMailData>("players")->SetEList("only@x.org");
  ASSERT_EQ(SaveEMailLists().error, "");
  Restart();
  EXPECT_EQ(EMailLists().GetKey<TEMailData>("Players")->EList(), "only@x.org\r\n");

  EMailLists().RemoveKey("Players");
  EMailLists().RemoveKey("empty");
  ASSERT_EQ(SaveEMailLists().error, "");
  Restart();
  EXPECT_EQ(EMailLists().Count(), 0);
  EXPECT_EQ(StoredList("Players"), "(none)");
  EXPECT_EQ(VacuumEMailLists().error, "");
}

TEST_F(EMailListsTest, AFailedSaveKeepsTheStoredLists) {
  ASSERT_EQ(LoadEMailLists().error, "");
  ASSERT_TRUE(Add("keep", "k@x.org"));
  ASSERT_EQ(SaveEMailLists().error, "");
  Exec(
      "CREATE TRIGGER refuse BEFORE INSERT ON Emails WHEN NEW.Name = 'bad' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  EMailLists().RemoveKey("keep");
  ASSERT_TRUE(Add("bad", "b@x.org"));
  EXPECT_EQ(SaveEMailLists().error, "Error updating EMailLists.db");
  Restart();
  ASSERT_EQ(EMailLists().Count(), 1);
  EXPECT_EQ(EMailLists().GetKey<TEMailData>("keep")->EList(), "k@x.org\r\n");
}

TEST_F(EMailListsTest, ARefusedFileIsLeftAlone) {
  ExpectRefusedFileLeftAlone(
      "CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT);"
      "INSERT INTO Meta VALUES('Version', '6.00');"
      "CREATE TABLE Emails (Name TEXT PRIMARY KEY, List TEXT);"
      "INSERT INTO Emails VALUES('old', '[\"o@x\"]');",
      "Unexpected EMailLists.db version found: 6.00", [&] { ASSERT_TRUE(Add("new", "n@x.org")); });
  EXPECT_EQ(StoredList("old"), "[\"o@x\"]");
  EXPECT_EQ(StoredList("new"), "(none)");
}

}  // namespace
}  // namespace zr
