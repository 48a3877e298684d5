#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>
#include <fstream>

#include <functional>
#include <stdexcept>

#include "SQLiteTestDir.h"
#include "foundation/SQLite3Utils.h"
#include "foundation/SQLite3Wrap.h"

namespace zr {
namespace {

using test::ReadBytes;
using test::TempDir;

std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const ESQLite3Error& e) {
    return e.what();
  }
  return "(no error)";
}

int CountRows(TSQLite3Database& db, const std::string& table) {
  TSQLite3Statement q(db, "SELECT COUNT(*) FROM " + table);
  EXPECT_EQ(q.Step(), kSQLiteRow);
  return q.ColumnInt(0);
}

class SQLiteWrapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db.Open(dir.File("t.db"));
    db.Execute("CREATE TABLE T (K TEXT PRIMARY KEY, V TEXT)");
  }
  void Insert(const std::string& k, const std::string& v) {
    TSQLite3Statement s(db, "INSERT INTO T (K, V) VALUES(?, ?)");
    s.BindText(1, k);
    s.BindText(2, v);
    ASSERT_EQ(s.Step(), kSQLiteDone);
  }
  TempDir dir;
  TSQLite3Database db;
};

TEST_F(SQLiteWrapTest, TransactionMisuse) {
  struct Case {
    const char* name;
    std::function<void(TSQLite3Database&)> act;
    const char* error;
  } cases[] = {
      {"commit without begin", [](TSQLite3Database& d) { d.Commit(); }, "No transaction is open"},
      {"rollback without begin", [](TSQLite3Database& d) { d.Rollback(); },
       "No transaction is open"},
      {"begin twice",
       [](TSQLite3Database& d) {
         d.BeginTransaction();
         d.BeginTransaction();
       },
       "Transaction is already opened."},
      {"execute while closed",
       [](TSQLite3Database& d) {
         d.Close();
         d.Execute("SELECT 1");
       },
       "SQLite3 error: database is not connected."},
      {"prepare while closed",
       [](TSQLite3Database& d) {
         d.Close();
         d.Prepare("SELECT 1");
       },
       "SQLite3 error: database is not connected."},
      {"sqlite failure", [](TSQLite3Database& d) { d.Execute("SELECT * FROM Missing"); },
       "SQLite3 error: no such table: Missing"},
      {"bad parameter index",
       [](TSQLite3Database& d) {
         TSQLite3Statement s(d, "SELECT ?");
         s.BindText(2, "x");
       },
       "SQLite3 error: column index out of range"},
  };
  for (auto& c : cases) {
    TSQLite3Database d;
    d.Open(dir.File("misuse.db"));
    EXPECT_EQ(ErrorOf([&] { c.act(d); }), c.error) << c.name;
  }
}

TEST_F(SQLiteWrapTest, SecondBeginLeavesFirstTransactionOpen) {
  db.BeginTransaction();
  Insert("a", "1");
  EXPECT_THROW(db.BeginTransaction(), ESQLite3Error);
  EXPECT_TRUE(db.TransactionOpen());
  db.Commit();
  EXPECT_FALSE(db.TransactionOpen());
  EXPECT_EQ(CountRows(db, "T"), 1);
}

TEST_F(SQLiteWrapTest, CloseRollsBackAndRetiresStatements) {
  auto kept = db.Prepare("SELECT V FROM T");
  db.BeginTransaction();
  Insert("a", "1");
  db.Close();
  EXPECT_FALSE(db.Connected());
  EXPECT_FALSE(db.TransactionOpen());
  EXPECT_EQ(ErrorOf([&] { kept->Step(); }), "SQLite3 error: database is not connected.");
  kept.reset();  // destroying a retired statement is fine

  db.Open(dir.File("t.db"));
  EXPECT_EQ(CountRows(db, "T"), 0);
  db.BeginTransaction();  // nothing was left open
  db.Rollback();
}

TEST_F(SQLiteWrapTest, TransactionGuardRollsBackOnException) {
  try {
    TSQLite3Transaction t(db);
    Insert("a", "1");
    throw std::runtime_error("boom");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(db.TransactionOpen());
  EXPECT_EQ(CountRows(db, "T"), 0);
  {
    TSQLite3Transaction t(db);
    Insert("b", "2");
    t.Commit();
  }
  EXPECT_EQ(CountRows(db, "T"), 1);
}

TEST_F(SQLiteWrapTest, TextAndNullRoundTrip) {
  const std::string texts[] = {"äöü ß €", "😀 emoji", "", "a=b\r\nc",
                               std::string("nul\0inside", 10)};
  int i = 0;
  for (const auto& t : texts) Insert("k" + std::to_string(i++), t);
  {
    TSQLite3Statement s(db, "INSERT INTO T (K, V) VALUES(:k, :v)");
    s.BindText(":k", "null");
    s.BindNull(":v");
    ASSERT_EQ(s.Step(), kSQLiteDone);
  }
  TSQLite3Statement q(db, "SELECT V, typeof(V) FROM T WHERE K = ?");
  EXPECT_EQ(q.ColumnCount(), 2);
  EXPECT_EQ(q.ColumnName(0), "V");
  i = 0;
  for (const auto& t : texts) {
    q.BindText(1, "k" + std::to_string(i++));
    ASSERT_EQ(q.Step(), kSQLiteRow);
    EXPECT_EQ(q.ColumnText(0), t);
    EXPECT_EQ(q.ColumnText(1), "text") << "the empty text must not become NULL";
    q.Reset();
  }
  q.BindText(1, "null");
  ASSERT_EQ(q.StepAndReset(), kSQLiteRow);
  ASSERT_EQ(q.Step(), kSQLiteRow);
  EXPECT_EQ(q.ColumnText(0), "");
  EXPECT_EQ(q.ColumnText(1), "null");
  EXPECT_EQ(q.Step(), kSQLiteDone);
}

TEST_F(SQLiteWrapTest, NewFilesAreOwnerOnly) {
  struct stat st {};
  ASSERT_EQ(::stat(dir.File("t.db").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SQLiteWrapTest, OpenFailureRaises) {
  TSQLite3Database d;
  EXPECT_EQ(ErrorOf([&] { d.Open(dir.File("no/such/folder.db")); }),
            "SQLite3 error: unable to open database file");
  EXPECT_FALSE(d.Connected());
  EXPECT_THROW(d.Open(dir.File("missing.db"), SQLITE_OPEN_READWRITE), ESQLite3Error)
      << "no create flag";
}

TEST_F(SQLiteWrapTest, StoreCommitAndVacuumTexts) {
  EXPECT_EQ(CommitStoreTransaction(db, "T.db").error, "T.db commit error: No transaction is open");
  db.BeginTransaction();
  Insert("a", "1");
  EXPECT_EQ(VacuumStore(db, "T.db").error,
            "T.db vacuum error: SQLite3 error: cannot VACUUM from within a transaction");
  EXPECT_EQ(CommitStoreTransaction(db, "T.db").error, "");
  EXPECT_EQ(VacuumStore(db, "T.db").error, "");
  db.Close();
  EXPECT_EQ(VacuumStore(db, "T.db").error,
            "T.db vacuum error: SQLite3 error: database is not connected.");
}

// ---- the store file convention

class SQLiteConventionTest : public ::testing::Test {
 protected:
  // Writes a file with the given setup SQL, as another program (or version) would have.
  void MakeFile(const std::string& sql) {
    TSQLite3Database d;
    d.Open(dir.File("X.db"));
    if (!sql.empty()) d.Execute(sql);
  }
  TempDir dir;
  const std::vector<std::string> tables{"CREATE TABLE Items (Name TEXT PRIMARY KEY, Value TEXT)"};
};

TEST_F(SQLiteConventionTest, FileStates) {
  struct Case {
    const char* name;
    const char* setup;  // nullptr: no file at all
    bool ready, created;
    const char* error;
  } cases[] = {
      {"fresh", nullptr, true, true, ""},
      {"empty file", "", true, true, ""},
      {"7.00",
       "CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT); INSERT INTO Meta VALUES('Version', "
       "'7.00');"
       "CREATE TABLE Items (Name TEXT PRIMARY KEY, Value TEXT)",
       true, false, ""},
      {"6.00",
       "CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT); INSERT INTO Meta VALUES('Version', "
       "'6.00')",
       false, false, "Unexpected X.db version found: 6.00"},
      {"no Version row",
       "CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT); INSERT INTO Meta VALUES('Other', "
       "'7.00')",
       false, false, "Unknown X.db format found"},
      {"empty Version",
       "CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT); INSERT INTO Meta VALUES('Version', "
       "'')",
       false, false, "Unknown X.db format found"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(dir.File("X.db"));
    if (c.setup) MakeFile(c.setup);
    std::string before = ReadBytes(dir.File("X.db"));
    TSQLite3Database db;
    TStoreOpenResult r = OpenStoreDatabase(db, dir.Path(), "X.db", tables);
    EXPECT_EQ(r.ready, c.ready) << c.name;
    EXPECT_EQ(r.created, c.created) << c.name;
    EXPECT_EQ(r.error, c.error) << c.name;
    EXPECT_EQ(db.Connected(), c.ready) << c.name;
    if (c.ready) {
      TSQLite3Statement q(db, "SELECT Value FROM Meta WHERE Name = 'Version'");
      ASSERT_EQ(q.Step(), kSQLiteRow) << c.name;
      EXPECT_EQ(q.ColumnText(0), "7.00");
      EXPECT_EQ(CountRows(db, "Items"), 0) << c.name;
    } else {
      EXPECT_EQ(ReadBytes(dir.File("X.db")), before)
          << c.name << ": a refused file keeps its bytes";
    }
  }
}

// A creation killed in its commit leaves a database without tables once its journal is
// rolled back: it holds nothing and is created, instead of stopping every later start.
TEST_F(SQLiteConventionTest, DatabaseWithoutAnyTableIsCreated) {
  MakeFile("PRAGMA user_version = 1");
  ASSERT_FALSE(StoreFileMissing(dir.File("X.db")));
  TSQLite3Database db;
  const TStoreOpenResult r = OpenStoreDatabase(db, dir.Path(), "X.db", tables);
  EXPECT_TRUE(r.ready);
  EXPECT_TRUE(r.created);
  EXPECT_EQ(CountRows(db, "Items"), 0);
}

TEST_F(SQLiteConventionTest, FailuresRaise) {
  MakeFile("CREATE TABLE Other (A TEXT)");
  TSQLite3Database db;
  EXPECT_EQ(ErrorOf([&] { OpenStoreDatabase(db, dir.Path(), "X.db", tables); }),
            "SQLite3 error: no such table: Meta");
  EXPECT_FALSE(db.Connected());

  std::ofstream(dir.File("Y.db"))
      << "this is not a database, just some text of sufficient length to be read";
  EXPECT_EQ(ErrorOf([&] { OpenStoreDatabase(db, dir.Path(), "Y.db", tables); }),
            "SQLite3 error: file is not a database");

  // A broken table statement leaves no half-made file behind: the next try creates it whole.
  EXPECT_THROW(OpenStoreDatabase(db, dir.Path(), "Z.db", {"CREATE TABLE Broken ("}), ESQLite3Error);
  TStoreOpenResult r = OpenStoreDatabase(db, dir.Path(), "Z.db", tables);
  EXPECT_TRUE(r.created);
  EXPECT_TRUE(r.ready);
}

// What cannot be used is refused with its real cause, never taken for a missing file (a
// creation error) or an unknown format, and nothing at the path is changed.
TEST_F(SQLiteConventionTest, UnusablePathsNameTheirCause) {
  TSQLite3Database db;
  std::filesystem::create_directory(dir.File("X.db"));
  EXPECT_FALSE(StoreFileMissing(dir.File("X.db")));
  EXPECT_EQ(ErrorOf([&] { OpenStoreDatabase(db, dir.Path(), "X.db", tables); }),
            "X.db is a directory, not a database file");
  EXPECT_TRUE(std::filesystem::is_empty(dir.File("X.db")));

  std::filesystem::create_symlink(dir.File("L2.db"), dir.File("L1.db"));
  std::filesystem::create_symlink(dir.File("L1.db"), dir.File("L2.db"));
  EXPECT_FALSE(StoreFileMissing(dir.File("L1.db")));
  EXPECT_EQ(ErrorOf([&] { OpenStoreDatabase(db, dir.Path(), "L1.db", tables); }),
            "L1.db cannot be opened: Too many levels of symbolic links");

  // Damage in the Meta table's page.
  {
    TSQLite3Database d;
    d.Open(dir.File("D.db"));
    d.Execute("CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT)");
    d.Execute("INSERT INTO Meta VALUES('Version', '7.00')");
  }
  {
    std::fstream f(dir.File("D.db"), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(4096);  // page 2, the Meta table's root
    const std::string junk(64, '\x5A');
    f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
  }
  const std::string damaged = ReadBytes(dir.File("D.db"));
  const std::string error = ErrorOf([&] { OpenStoreDatabase(db, dir.Path(), "D.db", tables); });
  EXPECT_EQ(error.rfind("D.db is damaged: ", 0), 0u) << error;
  EXPECT_EQ(ReadBytes(dir.File("D.db")), damaged);
  EXPECT_FALSE(db.Connected());

  EXPECT_TRUE(StoreFileMissing(dir.File("none.db")));
}

TEST(SQLiteStorePathTest, JoinsFolderAndName) {
  EXPECT_EQ(StorePath("/data/", "System.db"), "/data/System.db");
  EXPECT_EQ(StorePath("/data", "System.db"), "/data/System.db");
}

}  // namespace
}  // namespace zr
