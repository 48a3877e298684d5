#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "SQLiteTestDir.h"
#include "foundation/LangSettings.h"
#include "foundation/LanguageDB.h"
#include "foundation/SQLite3Wrap.h"
#include "foundation/StoreErrors.h"

namespace zr {
namespace {

std::vector<TLangVar*> AllTexts() {
  std::vector<TLangVar*> texts;
  for (TLangVar* v : LangVarList())
    if (!v->IsHeader()) texts.push_back(v);
  return texts;
}

// The client texts are process-wide: every test starts and ends with empty translations,
// and Language.db errors are collected instead of printed.
class LanguageDBTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearTranslations();
    BindStoreErrors(&collector_);
  }
  void TearDown() override {
    BindStoreErrors(nullptr);
    ClearTranslations();
  }
  static void ClearTranslations() {
    for (TLangVar* v : AllTexts())
      for (int slot = 1; slot <= 5; ++slot) v->SetValue(slot, "");
  }
  // What service start does with the one store, on a store of the test's own.
  std::string Load(TLanguageDB& db) {
    std::string message;
    LoadLanguageSettings(db, dir_.Path(), message);
    return message;
  }
  std::string File() const { return dir_.File("Language.db"); }
  // Runs a query on a connection of its own and answers the first column of each row.
  std::vector<std::string> Query(const std::string& sql) {
    TSQLite3Database db;
    db.Open(File());
    std::vector<std::string> rows;
    auto st = db.Prepare(sql);
    while (st->Step() == kSQLiteRow) rows.push_back(st->ColumnText(0));
    return rows;
  }
  std::string Row(const std::string& key) {
    auto rows = Query(
        "SELECT Lang1 || '|' || Lang2 || '|' || Lang3 || '|' || Lang4 || '|' || Lang5 "
        "FROM Language WHERE Property = '" +
        key + "'");
    return rows.empty() ? "(none)" : rows[0];
  }
  void MakeFile(const std::vector<std::string>& sql) {
    TSQLite3Database db;
    db.Open(File());
    for (const auto& s : sql) db.Execute(s);
  }
  std::vector<std::string> Errors() {
    std::lock_guard<std::mutex> g(errorsLock_);
    return errors_;
  }

  test::TempDir dir_;
  std::mutex errorsLock_;
  std::vector<std::string> errors_;
  struct Collector final : TNullStoreErrors {
    LanguageDBTest* test;
    explicit Collector(LanguageDBTest* t) : test(t) {}
    void Report(const std::string& text) override {
      std::lock_guard<std::mutex> g(test->errorsLock_);
      test->errors_.push_back(text);
    }
  } collector_{this};
};

TEST_F(LanguageDBTest, NewFileGetsOneEmptyRowPerText) {
  TLanguageDB db;
  EXPECT_EQ(Load(db), "");
  EXPECT_TRUE(db.Ready());
  EXPECT_EQ(Query("SELECT Value FROM Meta WHERE Name = 'Version'"),
            std::vector<std::string>{"7.00"});
  EXPECT_EQ(Query("SELECT COUNT(*) FROM Language"), std::vector<std::string>{"1035"});
  EXPECT_EQ(Query("SELECT COUNT(*) FROM Language WHERE Lang1 = '' AND Lang2 = '' AND Lang3 = '' "
                  "AND Lang4 = '' AND Lang5 = ''"),
            std::vector<std::string>{"1035"});
  EXPECT_EQ(Query("SELECT COUNT(*) FROM Language WHERE Property = ''"),
            std::vector<std::string>{"0"});
  EXPECT_TRUE(Errors().empty());

  std::string message = "x";
  db.LoadSettings(dir_.Path(), message);  // a second load does nothing
  EXPECT_EQ(message, "");
  db.Vacuum(message);
  EXPECT_EQ(message, "");
}

TEST_F(LanguageDBTest, EditedTextRoundTrip) {
  {
    TLanguageDB db;
    Load(db);
    TLangVar& v = LangVar(lkDealerWins);
    v.SetValue(2, "%1% gewinnt %2% (%3%)");
    v.SetValue(3, " %blank% ");
    v.SetValue(5, "  padded  ");
    db.SaveSettings(v);
    db.SaveSettings(LangVarList()[0]);  // a group header writes nothing
  }
  EXPECT_EQ(Row("DealerWins"), "|%1% gewinnt %2% (%3%)| %blank% ||  padded  ");
  EXPECT_EQ(Query("SELECT COUNT(*) FROM Language"), std::vector<std::string>{"1035"});

  ClearTranslations();
  TLanguageDB db;
  EXPECT_EQ(Load(db), "");
  const TLangVar& v = LangVar(lkDealerWins);
  EXPECT_EQ(v.Value(2, true), "%1% gewinnt %2% (%3%)");
  EXPECT_EQ(v.Value(3, true), " %blank% ");  // stored exactly, shown empty
  EXPECT_EQ(v.Value(3, false), "");
  EXPECT_EQ(v.Value(1, false), "%1% wins %2% (%3%)");
  EXPECT_EQ(v.Value(5, false), "  padded  ");
  EXPECT_TRUE(Errors().empty());
}

TEST_F(LanguageDBTest, ListSaveOfAllTexts) {
  {
    TLanguageDB db;
    Load(db);
    std::vector<TLangVar*> texts = AllTexts();
    for (TLangVar* v : texts) v->SetValue(4, "L4 " + v->Key() + " 'quoted' \"double\"");
    std::vector<TLangVar*> withHeader = texts;
    withHeader.push_back(&LangVarList()[0]);
    db.SaveSettingsList(withHeader);
    db.SaveSettingsList({});
  }
  EXPECT_EQ(Query("SELECT COUNT(*) FROM Language WHERE Lang4 LIKE 'L4 %'"),
            std::vector<std::string>{"1035"});
  ClearTranslations();
  TLanguageDB db;
  Load(db);
  for (TLangVar* v : AllTexts()) {
    ASSERT_EQ(v->Value(4, true), "L4 " + v->Key() + " 'quoted' \"double\"");
    ASSERT_EQ(v->Value(1, true), "");
  }
  EXPECT_TRUE(Errors().empty());
}

TEST_F(LanguageDBTest, OtherVersionIsRefusedAndLeftUntouched) {
  struct Case {
    std::vector<std::string> sql;
    std::string message;
  } cases[] = {
      {{"CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT)",
        "INSERT INTO Meta (Name, Value) VALUES('Version', '6.00')",
        "CREATE TABLE Language (Property TEXT PRIMARY KEY, Lang1 TEXT, Lang2 TEXT, Lang3 TEXT, "
        "Lang4 TEXT, Lang5 TEXT)",
        "INSERT INTO Language VALUES('DealerWins', 'Gana', '', '', '', '')"},
       "Unexpected Language.db version found: 6.00"},
      {{"CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT)",
        "INSERT INTO Meta (Name, Value) VALUES('Other', '1')"},
       "Unknown Language.db format found"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(File());
    MakeFile(c.sql);
    const std::string before = test::ReadBytes(File());
    TLanguageDB db;
    EXPECT_EQ(Load(db), c.message);
    EXPECT_FALSE(db.Ready());
    EXPECT_EQ(LangVar(lkDealerWins).Value(1, true), "");  // nothing read
    LangVar(lkDealerWins).SetValue(1, "changed");
    db.SaveSettings(LangVar(lkDealerWins));
    db.SaveSettingsList(AllTexts());
    std::string message;
    db.Vacuum(message);
    EXPECT_EQ(message, "Langauge.db not open");
    db.Close();
    EXPECT_EQ(test::ReadBytes(File()), before) << c.message;
    ClearTranslations();
  }
  EXPECT_TRUE(Errors().empty());
}

TEST_F(LanguageDBTest, MissingRowsAreAddedAndOthersKept) {
  MakeFile({"CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT)",
            "INSERT INTO Meta (Name, Value) VALUES('Version', '7.00')",
            "CREATE TABLE Language (Property TEXT PRIMARY KEY, Lang1 TEXT, Lang2 TEXT, Lang3 TEXT, "
            "Lang4 TEXT, Lang5 TEXT)",
            "INSERT INTO Language VALUES('dealerwins', 'Gana', NULL, 'x', '', '')",
            "INSERT INTO Language VALUES('RetiredText', 'old', '', '', '', '')"});
  TLanguageDB db;
  EXPECT_EQ(Load(db), "");
  EXPECT_EQ(LangVar(lkDealerWins).Value(1, true), "Gana");  // key found ignoring case
  EXPECT_EQ(LangVar(lkDealerWins).Value(2, true), "");      // NULL reads as empty
  EXPECT_EQ(LangVar(lkDealerWins).Value(3, true), "x");
  EXPECT_EQ(Query("SELECT COUNT(*) FROM Language"), std::vector<std::string>{"1036"});
  EXPECT_EQ(Query("SELECT Property FROM Language WHERE Property LIKE 'dealerwins'"),
            std::vector<std::string>{"dealerwins"});  // not rewritten under another spelling
  EXPECT_EQ(Row("RetiredText"), "old||||");
}

TEST_F(LanguageDBTest, ReadSettingsWritesTheRowOfAMissingText) {
  MakeFile({"CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT)",
            "INSERT INTO Meta (Name, Value) VALUES('Version', '7.00')",
            "CREATE TABLE Language (Property TEXT PRIMARY KEY, Lang1 TEXT, Lang2 TEXT, Lang3 TEXT, "
            "Lang4 TEXT, Lang5 TEXT)",
            "INSERT INTO Language VALUES('DealerWins', 'Gana', '', '', '', '')"});
  TLanguageDB db;
  std::string message;
  db.LoadSettings(dir_.Path(), message);
  LangVar(lkDealerPot).SetValue(1, "stale");
  db.ReadSettings(LangVar(lkDealerPot));
  db.ReadSettings(LangVar(lkDealerWins));
  db.ReadSettings(LangVarList()[0]);
  EXPECT_EQ(LangVar(lkDealerPot).Value(1, true), "");
  EXPECT_EQ(LangVar(lkDealerWins).Value(1, true), "Gana");
  EXPECT_EQ(Query("SELECT Property FROM Language ORDER BY Property"),
            (std::vector<std::string>{"DealerPot", "DealerWins"}));
}

TEST_F(LanguageDBTest, FailedRowRollsTheBatchBackAndLaterWritesLand) {
  TLanguageDB db;
  Load(db);
  // Another program's trigger makes one row of the batch fail.
  MakeFile(
      {"CREATE TRIGGER Refuse BEFORE INSERT ON Language WHEN NEW.Property = 'DealerPot' "
       "BEGIN SELECT RAISE(ABORT, 'refused'); END"});
  LangVar(lkDealerSidePot).SetValue(2, "stored");
  db.SaveSettings(LangVar(lkDealerSidePot));
  for (TLangKey k : {lkDealerMainPot, lkDealerPot, lkDealerSidePot})
    LangVar(k).SetValue(1, "batch");
  EXPECT_EQ(db.SaveSettingsList(
                {&LangVar(lkDealerMainPot), &LangVar(lkDealerPot), &LangVar(lkDealerSidePot)}),
            "Language.db write error, code 19 (refused)");
  ASSERT_EQ(Errors(), std::vector<std::string>{"Language.db write error, code 19 (refused)"});
  EXPECT_EQ(Row("DealerMainPot"), "||||");  // the row before the failure went too
  EXPECT_EQ(Row("DealerSidePot"), "|stored|||");
  // Memory shows what the file holds, which is what a restart loads.
  EXPECT_EQ(LangVar(lkDealerMainPot).Value(1, true), "");
  EXPECT_EQ(LangVar(lkDealerPot).Value(1, true), "");
  EXPECT_EQ(LangVar(lkDealerSidePot).Value(1, true), "");
  EXPECT_EQ(LangVar(lkDealerSidePot).Value(2, true), "stored");

  // No transaction was left open: the next writes reach the file for every reader.
  LangVar(lkDealerNoLow).SetValue(2, "single");
  db.SaveSettings(LangVar(lkDealerNoLow));
  LangVar(lkDealerOwn).SetValue(3, "list");
  db.SaveSettingsList({&LangVar(lkDealerOwn)});
  EXPECT_EQ(Row("DealerNoLow"), "|single|||");
  EXPECT_EQ(Row("DealerOwn"), "||list||");

  LangVar(lkDealerPot).SetValue(4, "single");
  EXPECT_EQ(db.SaveSettings(LangVar(lkDealerPot)), "Language.db step error, code 19 (refused)");
  EXPECT_EQ(LangVar(lkDealerPot).Value(4, true), "");
  EXPECT_EQ(Errors().back(), "Language.db step error, code 19 (refused)");
  EXPECT_EQ(Errors().size(), 2u);

  // An import whose batch fails says so and leaves the texts as stored.
  const std::string file = dir_.File("import.xml");
  std::ofstream(file)
      << "<Poker_Corvane_Language_Settings><Version>7.29</Version>"
         "<DealerPot>x</DealerPot><DealerOwn>y</DealerOwn></Poker_Corvane_Language_Settings>";
  const TLanguageImport import = ImportLanguageFile(db, file, 3);
  EXPECT_EQ(import.status, TLanguageImport::liNotSaved);
  EXPECT_EQ(import.error, "Language.db write error, code 19 (refused)");
  EXPECT_EQ(LangVar(lkDealerOwn).Value(3, true), "list");
  EXPECT_EQ(LangVar(lkDealerPot).Value(3, true), "");
}

TEST_F(LanguageDBTest, SQLiteFailuresRaise) {
  {
    MakeFile({"CREATE TABLE Other (x TEXT)"});  // a database without Meta
    TLanguageDB db;
    std::string message;
    EXPECT_THROW(db.LoadSettings(dir_.Path(), message), ESQLite3Error);
    EXPECT_FALSE(db.Ready());
  }
  {
    std::filesystem::remove(File());
    std::ofstream(File(), std::ios::binary) << "this is not a database file, not at all........";
    TLanguageDB db;
    std::string message;
    EXPECT_THROW(db.LoadSettings(dir_.Path(), message), ESQLite3Error);
  }
  {
    std::filesystem::remove(File());
    MakeFile({"CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT)",
              "INSERT INTO Meta (Name, Value) VALUES('Version', '7.00')"});  // no Language table
    TLanguageDB db;
    std::string message;
    EXPECT_THROW(db.LoadSettings(dir_.Path(), message), ESQLite3Error);
    EXPECT_FALSE(db.Ready());
    db.Vacuum(message);
    EXPECT_EQ(message, "Langauge.db not open");
  }
}

TEST_F(LanguageDBTest, LanguageFileRoundTrip) {
  const std::string tricky = "a < b & \"c\" > d 'e'\nline two\r\nend &amp; &#10;";
  LangVar(lkDealerWins).SetValue(3, tricky);
  LangVar(lkAccountNoVal).SetValue(3, "%blank%");
  const std::string file = dir_.File("lang3.xml");
  ASSERT_TRUE(ExportLanguageFile(file, 3));

  const std::string text = test::ReadBytes(file);
  const std::string head =
      "\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<Poker_Corvane_Language_Settings>\r\n"
      "  <Version>7.29</Version>\r\n";
  EXPECT_EQ(text.substr(0, head.size()), head);
  EXPECT_NE(text.find("\r\n  <LanguageTitle></LanguageTitle>\r\n"), std::string::npos);
  EXPECT_NE(text.find("<DealerWins>a &lt; b &amp; &quot;c&quot; &gt; d 'e'&#10;line two&#13;&#10;"
                      "end &amp;amp; &amp;#10;</DealerWins>"),
            std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 36), "</Poker_Corvane_Language_Settings>\r\n");
  EXPECT_EQ(text, LanguageFileText(3));
  EXPECT_EQ(
      LanguageFileText(0).find("<LanguageTitle>Language</LanguageTitle>") != std::string::npos,
      true);

  TLanguageDB db;
  Load(db);
  TLanguageImport r = ImportLanguageFile(db, file, 5);
  EXPECT_EQ(r.status, TLanguageImport::liImported);
  EXPECT_EQ(r.version, "7.29");
  EXPECT_EQ(r.texts.size(), 1035u);
  EXPECT_EQ(LangVar(lkDealerWins).Value(5, true), tricky);
  EXPECT_EQ(LangVar(lkAccountNoVal).Value(5, true), "%blank%");
  EXPECT_EQ(LangVar(lkLanguageTitle).Value(5, true), "");
  EXPECT_EQ(Row("AccountNoVal"), "||||%blank%");  // stored in one batch

  ClearTranslations();
  TLanguageDB reloaded;
  Load(reloaded);
  EXPECT_EQ(LangVar(lkDealerWins).Value(5, true), tricky);
  EXPECT_TRUE(Errors().empty());
}

TEST_F(LanguageDBTest, LanguageFileImportCases) {
  TLanguageDB db;
  Load(db);
  auto write = [&](const std::string& name, const std::string& body) {
    std::ofstream(dir_.File(name), std::ios::binary) << body;
    return dir_.File(name);
  };
  const std::string older = write("older.xml",
                                  "<?xml version=\"1.0\"?>\n<Poker_Corvane_Language_Settings>\n"
                                  "  <Version>7.10</Version>\n  <dealerwins>Gana</dealerwins>\n"
                                  "  <UnknownKey>x</UnknownKey>\n  <DealerPot/>\n"
                                  "</Poker_Corvane_Language_Settings>\n");
  LangVar(lkDealerPot).SetValue(2, "kept?");
  TLanguageImport r = ImportLanguageFile(db, older, 2);
  EXPECT_EQ(r.status, TLanguageImport::liImported);
  EXPECT_EQ(r.version, "7.10");
  ASSERT_EQ(r.texts.size(), 2u);  // DealerPot before DealerWins: list order
  EXPECT_EQ(r.texts[0], &LangVar(lkDealerPot));
  EXPECT_EQ(LangVar(lkDealerWins).Value(2, true), "Gana");
  EXPECT_EQ(LangVar(lkDealerPot).Value(2, true), "");  // an empty element empties the slot
  EXPECT_EQ(Row("DealerWins"), "|Gana|||");

  EXPECT_EQ(ImportLanguageFile(db, older, 0).status, TLanguageImport::liNoSlot);
  EXPECT_EQ(ImportLanguageFile(db, older, 6).status, TLanguageImport::liNoSlot);
  EXPECT_EQ(ImportLanguageFile(db, dir_.File("missing.xml"), 1).status,
            TLanguageImport::liUnreadable);
  const std::string noVersion =
      write("nover.xml",
            "<Poker_Corvane_Language_Settings><Version></Version>"
            "<DealerWins>x</DealerWins></Poker_Corvane_Language_Settings>");
  const std::string otherRoot =
      write("other.xml", "<Other><Version>7.29</Version><DealerWins>x</DealerWins></Other>");
  EXPECT_EQ(ImportLanguageFile(db, noVersion, 1).status, TLanguageImport::liInvalid);
  EXPECT_EQ(ImportLanguageFile(db, otherRoot, 1).status, TLanguageImport::liInvalid);
  EXPECT_EQ(LangVar(lkDealerWins).Value(1, true), "");
  EXPECT_FALSE(ExportLanguageFile(dir_.File("no/such/folder/x.xml"), 1));
}

class LanguageDBConcurrencyTest : public LanguageDBTest {};

TEST_F(LanguageDBConcurrencyTest, LockDatabaseHoldsWriters) {
  TLanguageDB db;
  Load(db);
  db.LockDatabase(true);
  std::atomic<bool> written{false};
  std::thread writer([&] {
    LangVar(lkDealerOwn).SetValue(1, "later");
    db.SaveSettings(LangVar(lkDealerOwn));
    written = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(written.load());
  EXPECT_EQ(Row("DealerOwn"), "||||");
  // A release from a thread that holds nothing changes nothing.
  std::thread([&] { db.LockDatabase(false); }).join();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(written.load());
  db.LockDatabase(true);  // holds nest
  db.LockDatabase(false);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(written.load());
  db.LockDatabase(false);
  writer.join();
  EXPECT_EQ(Row("DealerOwn"), "later||||");
  db.LockDatabase(false);  // one release too many does nothing
  LangVar(lkDealerOwn).SetValue(1, "again");
  std::thread([&] { db.SaveSettings(LangVar(lkDealerOwn)); }).join();
  EXPECT_EQ(Row("DealerOwn"), "again||||");
}

}  // namespace
}  // namespace zr
