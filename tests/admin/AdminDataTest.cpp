// AdminData.db: creation, refusals, settings rows and the download lock.
#include <atomic>
#include <fstream>
#include <thread>

#include "accounts/Blacklist.h"
#include "accounts/EMails.h"
#include "accounts/PData.h"
#include "admin/AdminTestSupport.h"
#include "admin/ServerFiles.h"
#include "crash/Threads.h"
#include "foundation/LanguageDB.h"
#include "foundation/SQLite3Wrap.h"
#include "foundation/SystemDB.h"
#include "ring/RingGameSettings.h"
#include "support/SQLitePage.h"
#include "tournaments/TournamentSettings.h"

namespace zr::test {
namespace {

TEST_F(AdminTest, AdminDataCreatedThenReadBack) {
  ASSERT_TRUE(AdminData().OpenDB(dir_));
  EXPECT_EQ(AdminData().GetSettings("Administrator"), "{}");
  EXPECT_TRUE(AdminData().SaveSettings("Administrator", "{\"AcctFields\":[\"Player\"]}"));
  EXPECT_TRUE(AdminData().SaveSetting("Administrator", "RingFields", "[\"Game\",\"Seats\"]"));
  EXPECT_TRUE(AdminData().SaveSetting("Administrator", "AcctFields", "[\"Email\"]"));
  AdminData().CloseDB();
  ASSERT_TRUE(AdminData().OpenDB(dir_));
  EXPECT_EQ(AdminData().GetSettings("Administrator"),
            "{\"AcctFields\":[\"Email\"],\"RingFields\":[\"Game\",\"Seats\"]}");
  AdminData().DeleteSettings("Administrator");
  EXPECT_EQ(AdminData().GetSettings("Administrator"), "{}");
  EXPECT_EQ(AdminData().Vacuum().error, "");
}

TEST_F(AdminTest, AdminDataRefusesOtherVersions) {
  struct Case {
    const char* name;
    const char* sql;
    const char* error;
  } cases[] = {
      {"no version row", "CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT)",
       "Unknown AdminData.db format found"},
      {"no Meta table", "CREATE TABLE Settings (Admin TEXT PRIMARY KEY, Value TEXT)",
       "Unknown AdminData.db format found"},
      {"version 6.00",
       "CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT); INSERT INTO Meta "
       "VALUES('Version','6.00')",
       "Unexpected AdminData.db version found: 6.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AdminData().CloseDB();
    std::filesystem::remove(dir_ + "AdminData.db");
    {
      TSQLite3Database db;
      db.Open(dir_ + "AdminData.db");
      db.Execute(c.sql);
    }
    LogData().ClearErrorLog();
    EXPECT_FALSE(AdminData().OpenDB(dir_));
    EXPECT_NE(LogData().GetAllErrors().find(c.error), std::string::npos);
    EXPECT_EQ(AdminData().GetSettings("x"), "{}");
    EXPECT_FALSE(AdminData().SaveSettings("x", "{}"));
    EXPECT_EQ(AdminData().Vacuum().error, "AdminData.db not open");
  }
}

// A page of the Settings table goes bad under the open store (its change counter moves, as
// another writer's would, so the store reads the page again): the read says so and answers
// "{}", and a layout change is refused rather than written over the stored object, which
// is whole again once the page is.
TEST_F(AdminTest, AnUnreadableSettingsRowIsNeverSavedOver) {
  ASSERT_TRUE(AdminData().OpenDB(dir_));
  const std::string stored = "{\"AcctFields\":[\"Player\"],\"RingFields\":[\"Game\"]}";
  ASSERT_TRUE(AdminData().SaveSettings("Administrator", stored));
  const std::string path = dir_ + "AdminData.db";
  test::SQLiteRootPage settings;
  ASSERT_NO_FATAL_FAILURE(test::ReadRootPage(path, "Settings", settings));
  std::string damaged = settings.Damaged();
  ++damaged[27];  // the file change counter's low byte
  test::OverwriteFile(path, damaged);

  LogData().ClearErrorLog();
  EXPECT_EQ(AdminData().GetSettings("Administrator"), "{}");
  EXPECT_NE(LogData().GetAllErrors().find(
                "AdminData.GetSettings error: AdminData.db is damaged: database disk image is "
                "malformed"),
            std::string::npos)
      << LogData().GetAllErrors();
  LogData().ClearErrorLog();
  EXPECT_FALSE(AdminData().SaveSetting("Administrator", "TrnyFields", "[\"Name\"]"));
  EXPECT_NE(LogData().GetAllErrors().find("AdminData.SaveSetting error: AdminData.db is damaged"),
            std::string::npos)
      << LogData().GetAllErrors();
  EXPECT_NE(LogData().GetAllErrors().find("; TrnyFields of Administrator is not saved"),
            std::string::npos);

  std::string repaired = settings.file;
  repaired[27] = static_cast<char>(damaged[27] + 1);
  test::OverwriteFile(path, repaired);
  EXPECT_EQ(AdminData().GetSettings("Administrator"), stored);
}

TEST_F(AdminTest, LoginHandsStoredGridFieldsToTheSession) {
  ASSERT_TRUE(AdminData().OpenDB(dir_));
  AdminData().SaveSettings("Administrator", "{\"AcctFields\":[\"Player\",\"Email\"],\"Other\":1}");
  Console c;
  LoginAdministrator(c);
  EXPECT_EQ(c.Session()->GridFields("AcctFields"), "[\"Player\",\"Email\"]");
  EXPECT_EQ(c.Session()->GridFields("RingFields"), "");
}

// A download copies its store under the store's lock, for each of the nine stores: a write
// (or the store's own lock, which every write takes) waits until the lock is released.
TEST_F(AdminTest, DatabaseDownloadHoldsItsLockConcurrency) {
  ASSERT_TRUE(AdminData().OpenDB(dir_));
  struct Store {
    const char* file;
    void (*write)();
  } stores[] = {
      {"Accounts.db",
       [] { AccountsManager().LockDatabase(true), AccountsManager().LockDatabase(false); }},
      {"AdminData.db", [] { AdminData().SaveSettings("Administrator", "{}"); }},
      {"Blacklist.db", [] { LockBlacklist(true), LockBlacklist(false); }},
      {"EMailLists.db", [] { LockEMailLists(true), LockEMailLists(false); }},
      {"Language.db", [] { LanguageDB().LockDatabase(true), LanguageDB().LockDatabase(false); }},
      {"PlayerData.db", [] { PlayerData().LockDatabase(true), PlayerData().LockDatabase(false); }},
      {"RingGames.db", [] { LockRingGamesDB(true), LockRingGamesDB(false); }},
      {"System.db", [] { SystemDB().LockDatabase(true), SystemDB().LockDatabase(false); }},
      {"Tournaments.db", [] { LockTournamentsDB(true), LockTournamentsDB(false); }},
  };
  for (const Store& st : stores) {
    SCOPED_TRACE(st.file);
    const std::string path = dir_ + st.file;
    if (!std::filesystem::exists(path)) std::ofstream(path).put('\0');
    LockDatabaseByName(dir_ + "./" + st.file, true);  // any spelling of the same file
    std::atomic<bool> saved{false};
    TZRThread writer("writer", [&](TZRThread&) {
      st.write();
      saved = true;
    });
    writer.Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(saved.load());
    LockDatabaseByName(path, false);
    writer.WaitFor();
    EXPECT_TRUE(saved.load());
  }
}

}  // namespace
}  // namespace zr::test
