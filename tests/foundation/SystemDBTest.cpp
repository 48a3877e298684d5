#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <regex>
#include <thread>
#include <vector>

#include "SQLiteTestDir.h"
#include "foundation/SQLite3Wrap.h"
#include "foundation/StoreErrors.h"
#include "foundation/SystemDB.h"
#include "platform/Clock.h"
#include "support/FullStore.h"

namespace zr {
namespace {

using test::ReadBytes;
using test::ScopedFullStore;
using test::TempDir;

// Each test starts as a fresh process would: System.db not loaded, every setting at its
// default, error lines collected instead of printed.
class SystemDBTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Restart();
    BindStoreErrors(&collector_);
  }
  void TearDown() override {
    Restart();
    BindStoreErrors(nullptr);
  }
  static void Restart() {
    SystemDB().Close();
    RestoreSysVarDefaults();
  }
  std::string File() const { return dir.File("System.db"); }
  // Runs SQL on the file through a connection of its own (another program, or the past).
  void Sql(const std::string& sql) {
    TSQLite3Database d;
    d.Open(File());
    d.Execute(sql);
  }
  std::map<std::string, std::string> Rows() {
    std::map<std::string, std::string> rows;
    TSQLite3Database d;
    d.Open(File());
    TSQLite3Statement q(d, "SELECT Property, Value FROM Settings");
    while (q.Step() == kSQLiteRow) rows[q.ColumnText(0)] = q.ColumnText(1);
    return rows;
  }

  TempDir dir;
  std::mutex errorsMutex;
  std::vector<std::string> errors;
  struct Collector final : TNullStoreErrors {
    SystemDBTest* test;
    explicit Collector(SystemDBTest* t) : test(t) {}
    void Report(const std::string& text) override {
      std::lock_guard<std::mutex> g(test->errorsMutex);
      test->errors.push_back(text);
    }
  } collector_{this};
};

TEST_F(SystemDBTest, FreshFolderGetsEverySetting) {
  ASSERT_EQ(LoadSystemSettings(dir.Path()), "");
  EXPECT_TRUE(SystemDB().DBReady());
  EXPECT_EQ(SystemDB().FileName(), File());
  auto rows = Rows();
  EXPECT_EQ(rows.size(), 262u);
  for (TSysVar* v : AllSysVars()) EXPECT_EQ(rows.at(v->Key()), v->Default()) << v->Key();
  EXPECT_EQ(rows.at("ChatEmoticons").substr(0, 9), "2639=:(\r\n");
  TSQLite3Database d;
  d.Open(File());
  TSQLite3Statement q(d, "SELECT Value FROM Meta WHERE Name = 'Version'");
  ASSERT_EQ(q.Step(), kSQLiteRow);
  EXPECT_EQ(q.ColumnText(0), "7.00");
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(LoadSystemSettings(dir.Path()), "") << "a second load changes nothing";
}

TEST_F(SystemDBTest, ValuesSurviveRestart) {
  ASSERT_EQ(LoadSystemSettings(dir.Path()), "");
  EXPECT_TRUE(SysVar(vtSiteName).SetsValue("Ünïcode Pokér 😀"));
  EXPECT_TRUE(SysVar(vtAutoStart).SetbValue(true));
  EXPECT_TRUE(SysVar(vtBalanceStarting).SetcValue(12345000));
  EXPECT_TRUE(SysVar(vtSiteNews).SetsValue("a=b=c\r\nsecond line\r\n"));
  EXPECT_TRUE(SysVar(vtSiteFAQ).SetsValue(""));
  EXPECT_TRUE(SysVar(vtSiteNewsDate).SetsValue("2026-01-02 03:04"));

  Restart();
  EXPECT_EQ(SysVar(vtSiteName).sValue(), "");
  ASSERT_EQ(LoadSystemSettings(dir.Path()), "");
  EXPECT_EQ(SysVar(vtSiteName).sValue(), "Ünïcode Pokér 😀");
  EXPECT_TRUE(SysVar(vtAutoStart).bValue());
  EXPECT_EQ(SysVar(vtBalanceStarting).sValue(), "1234.50");
  EXPECT_EQ(SysVar(vtSiteNews).sValue(), "a=b=c\r\nsecond line\r\n");
  EXPECT_EQ(SysVar(vtSiteFAQ).sValue(), "");
  EXPECT_EQ(SysVar(vtSiteNewsDate).sValue(), "2026-01-02 03:04");
  EXPECT_EQ(Rows().size(), 262u) << "rows are replaced, never added twice";
}

TEST_F(SystemDBTest, StoredRowsAreBoundAndMissingOnesWritten) {
  // A file from an earlier run: some keys, one in other letter case, one unknown.
  Sql("CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT);"
      "INSERT INTO Meta (Name, Value) VALUES('Version', '7.00');"
      "CREATE TABLE Settings (Property TEXT PRIMARY KEY, Value TEXT);"
      "INSERT INTO Settings VALUES('sitename', 'lower-case row');"
      "INSERT INTO Settings VALUES('LogErrorDupes', '5');"
      "INSERT INTO Settings VALUES('Retired', 'kept');");
  ASSERT_EQ(LoadSystemSettings(dir.Path()), "");
  EXPECT_EQ(SysVar(vtSiteName).sValue(), "lower-case row");
  EXPECT_EQ(SysVar(vtLogErrorDupes).iValue(), 5);
  auto rows = Rows();
  EXPECT_EQ(rows.size(), 262u + 1u)
      << "missing keys added, nothing deleted, the other-case row not doubled";
  EXPECT_EQ(rows.at("Retired"), "kept");
  EXPECT_EQ(rows.at("AdminPath"), "admin");
  EXPECT_EQ(rows.count("SiteName"), 0u);

  // A change writes the setting's own key; from then on that row wins over the old one.
  EXPECT_TRUE(SysVar(vtSiteName).SetsValue("changed"));
  Restart();
  ASSERT_EQ(LoadSystemSettings(dir.Path()), "");
  EXPECT_EQ(SysVar(vtSiteName).sValue(), "changed");
}

TEST_F(SystemDBTest, RefusedFileKeepsItsBytesAndTheDefaults) {
  struct Case {
    const char* setup;
    const char* error;  // nullptr: raises
  } cases[] = {
      {"CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT); INSERT INTO Meta VALUES('Version', "
       "'6.00');"
       "CREATE TABLE Settings (Property TEXT PRIMARY KEY, Value TEXT); INSERT INTO Settings "
       "VALUES('SiteName', 'old')",
       "Unexpected System.db version found: 6.00"},
      {"CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT);"
       "CREATE TABLE Settings (Property TEXT PRIMARY KEY, Value TEXT); INSERT INTO Settings "
       "VALUES('SiteName', 'old')",
       "Unknown System.db format found"},
      {"CREATE TABLE Settings (Property TEXT PRIMARY KEY, Value TEXT); INSERT INTO Settings "
       "VALUES('SiteName', 'old')",
       nullptr},
  };
  for (const auto& c : cases) {
    Restart();
    std::filesystem::remove(File());
    Sql(c.setup);
    const std::string before = ReadBytes(File());
    if (c.error) {
      EXPECT_EQ(LoadSystemSettings(dir.Path()), c.error);
    } else {
      EXPECT_THROW(LoadSystemSettings(dir.Path()), ESQLite3Error);
    }
    EXPECT_FALSE(SystemDB().DBReady());
    EXPECT_EQ(SysVar(vtSiteName).sValue(), "") << "defaults stay in memory";
    EXPECT_EQ(SysVar(vtAdminPath).sValue(), "admin");
    EXPECT_FALSE(SysVar(vtSiteName).SetsValue("new")) << "a change is not saved, and says so";
    EXPECT_EQ(SysVar(vtSiteName).sValue(), "new");
    EXPECT_EQ(SystemDB().Vacuum().error, "System.db not open");
    EXPECT_EQ(ReadBytes(File()), before);
    EXPECT_FALSE(std::filesystem::exists(File() + "-journal"));
  }
  EXPECT_TRUE(errors.empty());
}

TEST_F(SystemDBTest, FailedSavesAreReported) {
  ASSERT_EQ(LoadSystemSettings(dir.Path()), "");
  Sql("CREATE TRIGGER NoSiteName BEFORE INSERT ON Settings WHEN NEW.Property = 'SiteName' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  EXPECT_FALSE(SysVar(vtSiteName).SetsValue("lost"));
  EXPECT_EQ(SysVar(vtSiteName).sValue(), "") << "a value the store refuses is not taken";
  EXPECT_TRUE(SysVar(vtSiteEmail).SetsValue("ok@example.com"));
  Sql("DROP TRIGGER NoSiteName; DROP TABLE Settings");
  EXPECT_EQ(SysVar(vtSiteEmail).SaveValue("gone"),
            "System.db step error, code 1 (no such table: Settings)")
      << "the dropped table shows when the step re-prepares";
  EXPECT_EQ(SysVar(vtSiteEmail).sValue(), "ok@example.com");
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], "System.db step error, code 19 (refused)");
  EXPECT_EQ(errors[1], "System.db step error, code 1 (no such table: Settings)");
}

// A full disk is named as the save that failed, alone and inside paused updates, whose
// commit then only finds the transaction gone.
TEST_F(SystemDBTest, AFullDiskIsReportedAsTheSaveThatFailed) {
  ASSERT_EQ(LoadSystemSettings(dir.Path()), "");
  Restart();
  ScopedFullStore full("System.db");
  ASSERT_EQ(LoadSystemSettings(dir.Path()), "");
  const std::string large(256 * 1024, 'x');
  EXPECT_FALSE(SysVar(vtSiteName).SetsValue(large));
  SystemDB().PauseUpdates();
  EXPECT_FALSE(SysVar(vtSiteName).SetsValue(large + "y"));
  SystemDB().ResumeUpdates();
  EXPECT_EQ(SysVar(vtSiteName).sValue(), "") << "neither value was taken";
  EXPECT_EQ(errors, (std::vector<std::string>(
                        2, "System.db step error, code 13 (database or disk is full)")));
}

TEST_F(SystemDBTest, Vacuum) {
  EXPECT_EQ(SystemDB().Vacuum().error, "System.db not open");
  ASSERT_EQ(LoadSystemSettings(dir.Path()), "");
  EXPECT_EQ(SystemDB().Vacuum().error, "");
  SystemDB().PauseUpdates();
  EXPECT_EQ(SystemDB().Vacuum().error,
            "System.db vacuum error: SQLite3 error: cannot VACUUM from within a transaction");
  SystemDB().ResumeUpdates();
  EXPECT_TRUE(errors.empty());
}

TEST_F(SystemDBTest, AccessRules) {
  std::vector<std::string> notRemote, notAPI, notOnline;
  for (TSysVar* v : AllSysVars()) {
    if (!RemoteEditable(*v)) notRemote.push_back(v->Key());
    if (!APIWritable(*v)) notAPI.push_back(v->Key());
    if (!OnlineEditable(*v)) notOnline.push_back(v->Key());
  }
  EXPECT_EQ(notRemote.size(), 15u);
  // The fifteen are exactly the manager group; headers count as editable.
  int manager = 0;
  bool inManager = false;
  for (TSysVar* v : SysVarList()) {
    if (v->IsHeader()) {
      EXPECT_TRUE(RemoteEditable(*v));
      inManager = v->Desc() == "Manager Settings";
    } else if (inManager) {
      ++manager;
      EXPECT_FALSE(RemoteEditable(*v)) << v->Key();
    }
  }
  EXPECT_EQ(manager, 15);
  EXPECT_EQ(notAPI, (std::vector<std::string>{"LogAPI", "LogAPIExempt"}));
  EXPECT_EQ(notOnline.size(), 22u);
  EXPECT_FALSE(OnlineEditable(SysVar(vtFormatPrimary)));
  EXPECT_FALSE(OnlineEditable(SysVar(vtLanguage3)));
  EXPECT_TRUE(OnlineEditable(SysVar(vtFontFamily)));
  EXPECT_TRUE(RemoteEditable(SysVar(vtAPIHash)));
  EXPECT_FALSE(RemoteEditable(SysVar(vtLocalIP)));
}

TEST_F(SystemDBTest, ListingChange) {
  struct Case {
    bool running, dirListing;
    TVarType vt;
    bool expected;
  } cases[] = {
      {false, true, vtDirListing, false},     {true, false, vtDirListing, true},
      {true, true, vtDirListing, true},       {true, false, vtSiteName, false},
      {true, true, vtSiteName, true},         {false, true, vtSiteName, false},
      {true, true, vtAllowNewAccounts, true}, {true, true, vtAppendPort, true},
      {true, true, vtInternetURL, true},      {true, true, vtMaxSessions, true},
      {true, true, vtSiteDescription, true},  {true, true, vtSitePassword, true},
      {true, true, vtSiteEmail, false},       {true, true, vtHTTPPort, false},
  };
  for (const auto& c : cases) {
    SysVar(vtDirListing).BindValue(c.dirListing ? "Yes" : "No");
    EXPECT_EQ(ListingChange(SysVar(c.vt), c.running), c.expected)
        << SysVar(c.vt).Key() << " running=" << c.running << " listing=" << c.dirListing;
  }
}

TEST_F(SystemDBTest, DisplayValues) {
  struct Case {
    TVarType vt;
    std::string value;
    std::string shown;
  } cases[] = {
      {vtSitePassword, "", ""},
      {vtSitePassword, "secret", "**********"},
      {vtAdminHash, "ABCD1234-00", "**********"},
      {vtAPIHash, "x", "**********"},
      {vtSMTPPassword, "x", "**********"},
      {vtSSLPassword, "x", "**********"},
      {vtCallbackPassword, "x", "**********"},
      {vtSiteNews, std::string(1200, 'n'), "Chars: 1200"},
      {vtWebTopHTML, "😀é", "Chars: 3"},
      {vtChatEmoticons, SysVar(vtChatEmoticons).Default(),
       "Chars: " + std::to_string(SysVar(vtChatEmoticons).Default().size())},
      {vtLocalIP, "10.0.0.1, 10.0.0.2", "10.0.0.1, 10.0.0.2"},
      {vtLocalIP, "all", "all"},
      {vtSiteName, "My Site", "My Site"},
      {vtCallbackURL, "", ""},
  };
  for (const auto& c : cases) {
    SysVar(c.vt).BindValue(c.value);
    EXPECT_EQ(SettingDisplayValue(SysVar(c.vt)), c.shown) << SysVar(c.vt).Key();
  }
  SysVar(vtLocalIP).BindValue("All");
  EXPECT_TRUE(std::regex_match(SettingDisplayValue(SysVar(vtLocalIP)),
                               std::regex(R"(All \(127\.0\.0\.1(, [0-9.]+)*\))")))
      << SettingDisplayValue(SysVar(vtLocalIP));
  for (TSysVar* v : SysVarList()) {
    if (v->IsHeader()) {
      EXPECT_EQ(SettingDisplayValue(*v), "");
    }
  }
}

TEST_F(SystemDBTest, SiteNewsStampAndCurrencySelectors) {
  VirtualClock clock;
  ScopedClock scoped(clock);
  ASSERT_EQ(LoadSystemSettings(dir.Path()), "");
  EXPECT_TRUE(StampSiteNewsDate());
  const std::string stamp = SysVar(vtSiteNewsDate).sValue();
  EXPECT_TRUE(std::regex_match(stamp, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d)"))) << stamp;
  EXPECT_EQ(Rows().at("SiteNewsDate"), stamp);

  SysVar(vtBalanceNegative).BindValue("Yes");
  SysVar(vtAllowTransfers2).BindValue("Yes");
  EXPECT_TRUE(NegativeAllowed(true));
  EXPECT_FALSE(NegativeAllowed(false));
  EXPECT_FALSE(TransfersAllowed(true));
  EXPECT_TRUE(TransfersAllowed(false));

  struct Account {
    bool ChipsTransfer() const { return true; }
    bool ChipsTransfer2() const { return false; }
    bool ChipsAccept() const { return false; }
    bool ChipsAccept2() const { return true; }
    Currency Balance() const { return 1; }
    Currency Balance2() const { return 2; }
  } a;
  EXPECT_TRUE(AccountChipsTransfer(a, true));
  EXPECT_TRUE(AccountChipsAccept(a, false));
  EXPECT_EQ(AccountBalance(a, false), 2);
}

class SystemDBConcurrencyTest : public SystemDBTest {};

// While the console holds System.db for a copy, writers wait in the save, but readers of
// the same setting are never held up: they read the old value until the new one is saved.
TEST_F(SystemDBConcurrencyTest, LockHoldsWritersNotReaders) {
  ASSERT_EQ(LoadSystemSettings(dir.Path()), "");
  SystemDB().LockDatabase(true);
  std::atomic<bool> saved{false};
  std::thread writer([&] {
    SysVar(vtSiteName).SetsValue("during copy");
    saved = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(SysVar(vtSiteName).sValue(), "");
  EXPECT_FALSE(saved.load());
  EXPECT_EQ(Rows().at("SiteName"), "") << "the file is unchanged while locked";
  SystemDB().LockDatabase(false);
  writer.join();
  EXPECT_TRUE(saved.load());
  EXPECT_EQ(SysVar(vtSiteName).sValue(), "during copy");
  EXPECT_EQ(Rows().at("SiteName"), "during copy");
}

TEST_F(SystemDBConcurrencyTest, ParallelWritersAndReaders) {
  ASSERT_EQ(LoadSystemSettings(dir.Path()), "");
  const TVarType vars[] = {vtSiteName, vtSiteEmail, vtChatFloodMax, vtAutoStart};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20; ++i) {
        SysVar(vars[t]).SetiValue(i);
        for (TVarType vt : vars) (void)SysVar(vt).iValue();
        (void)SettingDisplayValue(SysVar(vars[(t + 1) % 4]));
      }
    });
  }
  for (auto& th : threads) th.join();
  Restart();
  ASSERT_EQ(LoadSystemSettings(dir.Path()), "");
  for (TVarType vt : vars)
    EXPECT_EQ(SysVar(vt).iValue(), 19) << "the last write of each setting reached the file";
  EXPECT_TRUE(errors.empty());
}

}  // namespace
}  // namespace zr
