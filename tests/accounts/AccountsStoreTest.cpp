#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "accounts/AccountSettings.h"
#include "accounts/AccountTestSupport.h"
#include "accounts/Accounts.h"
#include "accounts/AdminRights.h"
#include "accounts/BalanceBound.h"
#include "accounts/NewAccount.h"
#include "foundation/DateText.h"
#include "foundation/EventLog.h"
#include "foundation/Money.h"
#include "foundation/SQLite3Wrap.h"
#include "foundation/StoreHealth.h"
#include "foundation/Text.h"
#include "platform/Clock.h"
#include "support/Amounts.h"
#include "support/FullStore.h"

namespace zr::test {
namespace {

using Rows = std::vector<std::vector<std::string>>;

class AccountsStoreTest : public AccountsTest {
 protected:
  std::string DbFile() const { return dir_ + "Accounts.db"; }

  Rows Query(const std::string& sql) {
    sqlite3* db = nullptr;
    Rows rows;
    EXPECT_EQ(sqlite3_open_v2(DbFile().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    // The writer thread may be committing a cycle meanwhile: wait for it as a reader would.
    sqlite3_busy_timeout(db, 10000);
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    while (st && sqlite3_step(st) == SQLITE_ROW) {
      std::vector<std::string> r;
      for (int i = 0; i < sqlite3_column_count(st); ++i) {
        auto p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
        r.push_back(p ? p : "<null>");
      }
      rows.push_back(std::move(r));
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
  }

  void Exec(const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(DbFile().c_str(), &db), SQLITE_OK);
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
    sqlite3_free(err);
    sqlite3_close(db);
  }

  // Fresh globals, as after a restart of the service.
  void Restart() {
    module_.reset();
    module_ = std::make_unique<ScopedAccountsModule>();
    ClearRecorders();
  }

  // Stops the writer and restarts over a store that refuses every insert of the named row
  // into the table: a write that fails in the middle of a cycle.
  void RestartRefusing(const std::string& table, const std::string& row) {
    AccountsManager().Stop();
    Exec("CREATE TRIGGER refuse BEFORE INSERT ON " + table + " WHEN NEW.Name = '" + row +
         "' BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    Restart();
    LoadStore();
  }

  // Waits until the writer has emptied the queue.
  void Drain() {
    for (int i = 0; i < 500 && AccountsManager().QueueCount() > 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(AccountsManager().QueueCount(), 0);
  }

  // SQLite's file change counter: one step per committed write transaction.
  // Transactions in the store's write-ahead log since it was last emptied: the frames that
  // end a commit (the database size after it in bytes 4-7) and carry the log's salts.
  int WalCommits() {
    std::ifstream f(std::string(DbFile()) + "-wal", std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    const std::string w = s.str();
    auto word = [&w](size_t at) {
      return (uint32_t{static_cast<uint8_t>(w[at])} << 24) |
             (uint32_t{static_cast<uint8_t>(w[at + 1])} << 16) |
             (uint32_t{static_cast<uint8_t>(w[at + 2])} << 8) | static_cast<uint8_t>(w[at + 3]);
    };
    if (w.size() < 32) return 0;
    const size_t frame = 24 + word(8);
    int commits = 0;
    for (size_t at = 32; at + frame <= w.size(); at += frame)
      if (word(at + 4) != 0 && word(at + 8) == word(16) && word(at + 12) == word(20)) ++commits;
    return commits;
  }

  std::string FileBytes() {
    std::ifstream f(DbFile(), std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
};

TEST_F(AccountsStoreTest, FirstStartCreatesTablesAndHouseRows) {
  LoadStore();
  EXPECT_TRUE(AccountsManager().DBReady());
  EXPECT_EQ(AccountList().Count(), 0);
  struct stat st {};
  ASSERT_EQ(stat(DbFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  EXPECT_EQ(Query("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid"),
            (Rows{{"Meta"}, {"Admin"}, {"Players"}, {"House"}, {"CrashLists"}}));
  EXPECT_EQ(Query("SELECT Name, Value FROM Meta"), (Rows{{"Version", "7.00"}}));
  Rows house = Query("SELECT Name, Value FROM House ORDER BY rowid");
  Rows want;
  for (const std::string& n : HouseRowNames()) want.push_back({n, "0"});
  EXPECT_EQ(house, want);
  ASSERT_EQ(want.size(), 12u);

  Rows cols = Query("SELECT name, type, pk FROM pragma_table_info('Players')");
  ASSERT_EQ(cols.size(), 42u);
  const char* const order[] = {
      "Player",        "Creator",        "AdminProfile", "Title",        "Level",
      "RealName",      "PasswordHash",   "Gender",       "Location",     "Balance",
      "Balance2",      "LastReset",      "LastReset2",   "Permissions",  "Tickets",
      "ChipsTransfer", "ChipsTransfer2", "ChipsAccept",  "ChipsAccept2", "Suspend",
      "Chat",          "ChatColor1",     "ChatColor2",   "FirstLogin",   "LastLogin",
      "Logins",        "Email",          "ValCode",      "Avatar",       "AvatarFile",
      "Custom1",       "Custom2",        "Custom3",      "Custom4",      "Custom5",
      "Note",          "ERake",          "ERake2",       "PRake",        "PRake2",
      "TFees",         "TFees2"};
  for (size_t i = 0; i < 42; ++i) {
    EXPECT_EQ(cols[i][0], order[i]);
    EXPECT_EQ(cols[i][1], "TEXT");
    EXPECT_EQ(cols[i][2], i == 0 ? "1" : "0");
  }
  EXPECT_EQ(HouseAccounts().NextHandNumber(), 1);
  EXPECT_EQ(AccountsManager().Vacuum().error, "");
}

TEST_F(AccountsStoreTest, EveryColumnSurvivesARestart) {
  LoadStore();
  auto a = AddAccount("Zoë");
  a->SetBalance(C(1234) + 5600, "Admin");
  a->SetBalance2(-C(7), "Admin");
  a->SetCreator("Boss");
  a->SetAdminProfile("Support");
  a->SetTitle("Banker");
  a->SetLevel("Gold \"3\"");
  a->SetRealName("Zoë Q'Public");
  a->SetPasswordHash(MakePasswordHash("pw", "0A1B2C3D"));
  a->SetGender("Female");
  a->SetLocation("Zürich");
  a->SetLastReset("2025-01-02 03:04");
  a->SetLastReset2("2025-02-03 04:05");
  a->SetPermissions("vip, mod");
  a->SetTickets("sat1, bonus50");
  a->SetChipsTransfer(false);
  a->SetChipsTransfer2(true);
  a->SetChipsAccept(true);
  a->SetChipsAccept2(false);
  a->SetSuspend("9999-99-99 99:99");
  a->SetChat("2026-05-06 07:08");
  a->SetChatColor1("#FF0000");
  a->SetChatColor2("#00FF00");
  a->SetFirstLogin("2024-01-01 00:00");
  a->SetLastLogin("2026-01-01 12:34");
  a->SetLogins(77);
  a->SetEmail("zoe@example.com");
  a->SetValCode("ABC123");
  a->SetAvatar(0);
  a->SetAvatarFile("zoe.png");
  for (int n = 1; n <= 5; ++n) a->SetCustom(n, "c" + std::to_string(n));
  a->SetNote("line one\r\nline two");  // a line break never splits the record
  a->IncRake(C(1), C(2));
  a->IncRake2(C(3), C(4));
  a->IncFees(C(5));
  a->IncFees2(C(6));
  a->SaveAccount();
  TAcctSettings before;
  before.LoadFrom(*a, false);
  a.reset();

  Restart();
  LoadStore();
  EXPECT_TRUE(Errors().empty());
  ZRHold<TAccountData> b = GetAccount("ZOË");
  ASSERT_TRUE(b);
  EXPECT_FALSE(b->Modified());
  TAcctSettings after;
  after.LoadFrom(*b, false);
  for (size_t i = 0; i < before.DBList.Items.size(); ++i)
    EXPECT_EQ(after.DBList.Items[i].second->Value, before.DBList.Items[i].second->Value)
        << before.DBList.Items[i].first;
  EXPECT_EQ(b->Note(), "line one\r\nline two");
  EXPECT_EQ(b->Balance(), 12345600);
  EXPECT_EQ(b->CountTickets(), 2);
  EXPECT_EQ(HouseAccounts().PlayerBalance(), 12345600) << "rebuilt from the accounts";
  EXPECT_EQ(HouseAccounts().PlayerBalance2(), -C(7));
}

TEST_F(AccountsStoreTest, RefusedVersionsAreNeverWritten) {
  struct {
    const char* meta;
    const char* error;
  } const cases[] = {
      {"INSERT INTO Meta VALUES('Version', '6.00')", "Unexpected Accounts.db version found: 6.00"},
      {"INSERT INTO Meta VALUES('Other', '1')", "Unknown Accounts.db format found"},
      {"INSERT INTO Meta VALUES('Version', '')", "Unknown Accounts.db format found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    std::remove(DbFile().c_str());
    Exec(std::string("CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT); ") + c.meta +
         "; CREATE TABLE House (Name TEXT PRIMARY KEY, Value TEXT); INSERT INTO House "
         "VALUES('RingAccount', '5');");
    const std::string bytes = FileBytes();
    Restart();
    EXPECT_FALSE(AccountsManager().LoadAccounts());
    EXPECT_FALSE(AccountsManager().DBReady());
    EXPECT_EQ(Errors(), std::vector<std::string>{c.error});
    EXPECT_EQ(HouseAccounts().RingBalance(), 0) << "nothing loaded";
    EXPECT_EQ(AccountsManager().Vacuum().error, "Accounts.db not open");

    auto a = AddAccount("Ann", C(5));
    a->SetNote("x");
    a->SaveAccount();
    HouseAccounts().IncMasterBalance(C(1), "API");
    HouseAccounts().NextHandNumber();
    EXPECT_EQ(AccountsManager().QueueCount(), 0);
    AccountsManager().Stop();
    EXPECT_EQ(FileBytes(), bytes);
  }
}

TEST_F(AccountsStoreTest, UnreadableFileRaises) {
  Exec("CREATE TABLE Other (x)");
  EXPECT_THROW(AccountsManager().LoadAccounts(), ESQLite3Error);
  EXPECT_FALSE(AccountsManager().DBReady());
}

TEST_F(AccountsStoreTest, LoadMatchesColumnsByNameAndChecksHouseBalances) {
  // A table from another build: columns in another order, an extra one, Custom5 missing.
  Exec(
      "CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT); INSERT INTO Meta VALUES('Version', "
      "'7.00');"
      "CREATE TABLE Admin (Name TEXT PRIMARY KEY, Value TEXT);"
      "CREATE TABLE House (Name TEXT PRIMARY KEY, Value TEXT);"
      "INSERT INTO House VALUES('RingAccount', '5'), ('RingAccount2', '-1'), ('TourneyAccount', "
      "'-3'),"
      "  ('TourneyAccount2', '2.5'), ('MasterAccount', '-10'), ('LastHandNumber', '41');"
      "CREATE TABLE Players (Extra TEXT, BALANCE TEXT, player TEXT PRIMARY KEY, Custom1 TEXT, Note "
      "TEXT,"
      "  ChipsAccept TEXT, Logins TEXT, Balance2 TEXT);"
      "INSERT INTO Players VALUES('zzz', '12.50', 'Max', 'one', 'n', 'no', 'many', NULL);"
      "INSERT INTO Players VALUES('zzz', '1', 'MAX', '', '', '', '', '');"
      "INSERT INTO Players VALUES('zzz', 'junk', 'Moe', '', '', '', '3', '2');");
  LoadStore();
  EXPECT_EQ(Errors(), (std::vector<std::string>{
                          "Unexpected balance (5) in House Ring account at startup",
                          "Unexpected balance (-1) in House Ring2 account at startup",
                          "Unexpected balance (2.50) in House Tourney2 account at startup",
                          "Accounts.db: account \"MAX\" skipped (name already loaded)",
                          "Accounts.db: account \"Moe\" not loaded: its stored Balance cannot be "
                          "read; it stays out of play and its name cannot be taken until an "
                          "administrator stops the service, corrects the row in Accounts.db and "
                          "starts it again",
                      }));
  ZRHold<TAccountData> max = GetAccount("max");
  ASSERT_TRUE(max);
  EXPECT_EQ(max->Player(), "Max");
  EXPECT_EQ(max->Balance(), 125000);
  EXPECT_EQ(max->Balance2(), 0);
  EXPECT_EQ(max->Custom(1), "one");
  EXPECT_EQ(max->Custom(5), "");
  EXPECT_FALSE(max->ChipsAccept());
  EXPECT_TRUE(max->ChipsTransfer()) << "missing column keeps the initial value";
  EXPECT_EQ(max->Logins(), 0);
  EXPECT_EQ(max->Chat(), "0000-00-00 00:00");
  EXPECT_FALSE(max->Modified());
  EXPECT_FALSE(GetAccount("Moe")) << "an unreadable balance keeps the account out of play";
  EXPECT_EQ(HouseAccounts().PlayerBalance(), 125000) << "the skipped duplicate is not counted";
  EXPECT_EQ(HouseAccounts().PlayerBalance2(), 0);
  EXPECT_EQ(HouseAccounts().MasterBalance(), -C(10));
  EXPECT_EQ(HouseAccounts().NextHandNumber(), 42) << "continues from the stored number";

  max->SetCustom(5, "five");
  max->SaveAccount();
  Drain();
  EXPECT_TRUE(AccountsManager().WriterAlive()) << "the missing columns were added at load";
  EXPECT_EQ(Query("SELECT Custom5, Chat FROM Players WHERE Player = 'Max'"),
            (Rows{{"five", "0000-00-00 00:00"}}));
}

TEST_F(AccountsStoreTest, OneTransactionPerCycleLastChangeWins) {
  LoadStore();
  auto a = AddAccount("Ned");
  a->SaveAccount();
  Drain();
  AccountsManager().LockDatabase(true);  // empties the write-ahead log into the file
  const int before = WalCommits();
  for (int i = 1; i <= 10; ++i) {
    a->SetTitle("T" + std::to_string(i));
    a->SaveAccount();
  }
  AccountsManager().QueueAdd({"NoSuchKind", {"x"}});
  AccountsManager().QueueAdd({"HouseUpdate", {"RakeAccount", "3"}});
  EXPECT_EQ(AccountsManager().QueueCount(), 3) << "the account's saves wait as one record";
  AccountsManager().LockDatabase(false);
  Drain();
  EXPECT_EQ(WalCommits(), before + 1) << "one transaction for the whole queue";
  EXPECT_EQ(Query("SELECT Title FROM Players"), (Rows{{"T10"}}));
  EXPECT_EQ(Query("SELECT Value FROM House WHERE Name = 'RakeAccount'"), (Rows{{"3"}}));
  EXPECT_TRUE(Errors().empty()) << "an unknown kind is dropped without error";
  EXPECT_TRUE(AccountsManager().WriterAlive());
}

TEST_F(AccountsStoreTest, MalformedRecordsAreRefusedAtTheQueue) {
  LoadStore();
  AccountsManager().LockDatabase(true);
  AccountsManager().QueueAdd({"HouseUpdate", {"RakeAccount"}});
  AccountsManager().QueueAdd({"PlayerUpdate", {"a", "b"}});
  EXPECT_EQ(AccountsManager().QueueCount(), 0);
  AccountsManager().LockDatabase(false);
  EXPECT_EQ(Errors(),
            (std::vector<std::string>{"Accounts.db record refused: HouseUpdate with 1 values",
                                      "Accounts.db record refused: PlayerUpdate with 2 values"}));
  EXPECT_TRUE(AccountsManager().WriterAlive());
}

TEST_F(AccountsStoreTest, FailedStepEndsWriterAndKeepsUnwrittenRecords) {
  LoadStore();
  RestartRefusing("House", "Bad");
  AccountsManager().LockDatabase(true);
  for (const char* name : {"A1", "A2", "Bad", "A4", "A5"})
    AccountsManager().QueueAdd({"HouseUpdate", {name, "1"}});
  AccountsManager().LockDatabase(false);
  // The writer stops taking money first, then writes its two error lines.
  for (int i = 0; i < 500 && (AccountsManager().WriterAlive() || LogData().ErrorCount() < 2); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_FALSE(AccountsManager().WriterAlive());
  EXPECT_FALSE(AccountsManager().MoneyWritable()) << "tables must take no more money";
  EXPECT_EQ(Errors(),
            (std::vector<std::string>{
                "FATAL DATABASE ERROR - Restart Server: Accounts.db write error, code 19 (refused)",
                "Accounts.db is not saving: tables take no more money until the server restarts"}));
  EXPECT_NE(StoreWriteProblems().find("Accounts.db"), std::string::npos) << "the status says so";
  auto q = AccountsManager().QueueSnapshot();
  ASSERT_EQ(q.size(), 3u);
  EXPECT_EQ(q[0].Values[0], "Bad");
  EXPECT_EQ(q[2].Values[0], "A5");

  HouseAccounts().IncMasterBalance(C(1), "API");
  EXPECT_EQ(AccountsManager().QueueCount(), 4) << "later records still queue";
  AccountsManager().Stop();
  EXPECT_EQ(Query("SELECT Name FROM House WHERE Name LIKE 'A%' ORDER BY Name"),
            (Rows{{"A1"}, {"A2"}}));
  EXPECT_EQ(Query("SELECT Value FROM House WHERE Name = 'MasterAccount'"), (Rows{{"0"}}))
      << "the stop tried again and the refused record still blocks what follows it";
}

// A full disk is named as the failed write, also when the failure ended the transaction
// and the commit after it can only say that none is open; nothing of the cycle is lost.
TEST_F(AccountsStoreTest, AFullDiskIsReportedAsTheWriteThatFailed) {
  LoadStore();
  AccountsManager().Stop();
  {
    ScopedFullStore full("Accounts.db");
    Restart();
    LoadStore();
    AccountsManager().LockDatabase(true);  // one cycle: a small row, then one that needs pages
    AccountsManager().QueueAdd({"HouseUpdate", {"Small", "1"}});
    AccountsManager().QueueAdd({"HouseUpdate", {"Large", std::string(256 * 1024, 'x')}});
    AccountsManager().LockDatabase(false);
    for (int i = 0; i < 500 && (AccountsManager().WriterAlive() || LogData().ErrorCount() < 2); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(AccountsManager().WriterAlive());
    EXPECT_EQ(Errors(),
              (std::vector<std::string>{
                  "FATAL DATABASE ERROR - Restart Server: Accounts.db write error, code 13 "
                  "(database or disk is full)",
                  "Accounts.db is not saving: tables take no more money until the server "
                  "restarts"}));
    // What was not committed stays queued: the large row, and the small one unless the
    // commit kept it.
    const bool smallStored = !Query("SELECT Name FROM House WHERE Name = 'Small'").empty();
    std::vector<std::string> queued;
    for (const AccountWriteRecord& r : AccountsManager().QueueSnapshot())
      queued.push_back(r.Values[0]);
    const std::vector<std::string> expected = smallStored
                                                  ? std::vector<std::string>{"Large"}
                                                  : std::vector<std::string>{"Small", "Large"};
    EXPECT_EQ(queued, expected);
    AccountsManager().Stop();
    ClearRecorders();
  }
}

TEST_F(AccountsStoreTest, StopWritesAgainOnceTheCauseIsGone) {
  LoadStore();
  RestartRefusing("House", "Bad");
  AccountsManager().QueueAdd({"HouseUpdate", {"Bad", "1"}});
  for (int i = 0; i < 500 && AccountsManager().WriterAlive(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_FALSE(AccountsManager().WriterAlive());
  HouseAccounts().IncMasterBalance(C(7), "API");
  Exec("DROP TRIGGER refuse");  // the administrator freed the disk
  AccountsManager().Stop();
  EXPECT_EQ(Query("SELECT Value FROM House WHERE Name IN ('Bad', 'MasterAccount') ORDER BY Name"),
            (Rows{{"1"}, {"7"}}));
}

// One money movement's records (player, house, crash list) commit together or not at all.
TEST_F(AccountsStoreTest, AMoneyStepIsNeverSplitByAFailedRecord) {
  LoadStore();
  auto a = AddAccount("Ann", C(100));
  a->SaveAccount();
  Drain();
  RestartRefusing("CrashLists", "Bad.dat");
  a = GetAccount("Ann").ptr();
  AccountsManager().LockDatabase(true);
  HouseAccounts().IncMasterBalance(C(1), "before");  // its own group: committed
  {
    TMoneyStep step;
    a->DecBalance(C(40), "T", negSkip);
    HouseAccounts().IncRingBalance(C(40), "Ann joins T");
    a->SaveAccount();
    TStringList lines;
    lines.Add("Ann=40");
    AccountsManager().QueueCrashList("Bad.dat", lines);
  }
  AccountsManager().LockDatabase(false);
  for (int i = 0; i < 500 && AccountsManager().WriterAlive(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_FALSE(AccountsManager().WriterAlive());
  EXPECT_EQ(
      Query("SELECT Value FROM House WHERE Name IN ('MasterAccount', 'RingAccount') ORDER BY Name"),
      (Rows{{"1"}, {"0"}}));
  EXPECT_EQ(Query("SELECT Balance FROM Players"), (Rows{{"100"}}))
      << "the debit went back with its group";
  EXPECT_EQ(AccountsManager().QueueCount(), 3) << "house, player and crash list stay queued";
  EXPECT_FALSE(std::filesystem::exists(dir_ + "CrashProtect/Bad.dat"));
}

// A step does not wait for the disk: its lines are put in line when it ends, and the writer
// appends them before it commits any of its records, also when another write of the file is
// out then (it waits for that one and writes the rest). A movement outside any step still
// writes its line before the call returns.
TEST_F(AccountsStoreTest, AStepsAccountLinesAreInTheFileBeforeItsRecordsCommit) {
  LoadStore();
  auto a = AddAccount("Ann", C(100));
  auto b = AddAccount("Bob", C(100));
  a->SaveAccount();
  b->SaveAccount();
  Drain();
  auto logged = [&] {
    std::ifstream f(dir_ + "Logs/EventLog" + FormatDateTimeText(10, Now()) + ".txt",
                    std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  };
  // The first write of "first" stalls until let go; the write that carries Ann's step
  // notes her stored balance as it starts.
  struct TWatchedWrites final : ILogFileWrites {
    std::function<Rows()> balance;
    std::mutex lock;
    std::condition_variable changed;
    bool stalled = false, go = false;
    std::optional<Rows> seen;
    ssize_t Write(int fd, const std::string&, const char* data, size_t len) override {
      const std::string_view text(data, len);
      if (text.find("|Account|first") != std::string_view::npos) {
        std::unique_lock<std::mutex> g(lock);
        stalled = true;
        changed.notify_all();
        changed.wait(g, [&] { return go; });
      }
      if (text.find("|Account|Ann -40") != std::string_view::npos) {
        Rows now = balance();
        std::lock_guard<std::mutex> g(lock);
        if (!seen) seen = std::move(now);
      }
      return ::write(fd, data, len);
    }
  } disk;
  disk.balance = [&] { return Query("SELECT Balance FROM Players WHERE Player = 'Ann'"); };
  ScopedLogFileWrites watched(disk);
  std::thread first([] { LogData().AddEvent("Account", "first"); });
  {
    std::unique_lock<std::mutex> g(disk.lock);
    disk.changed.wait(g, [&] { return disk.stalled; });
  }
  {
    TMoneyStep step;
    a->DecBalance(C(40), "T rebuy", negSkip);
    {
      TMoneyStep nested;
      b->DecBalance(C(30), "T rebuy", negSkip);
    }
    a->SaveAccount();
    b->SaveAccount();
  }
  std::thread writer([] { EXPECT_TRUE(AccountsManager().Flush()); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(Query("SELECT Balance FROM Players WHERE Player = 'Ann'"), (Rows{{"100"}}))
      << "committed while the step's lines wait behind a write";
  {
    std::lock_guard<std::mutex> g(disk.lock);
    disk.go = true;
    disk.changed.notify_all();
  }
  first.join();
  writer.join();
  EXPECT_EQ(Query("SELECT Player, Balance FROM Players ORDER BY Player"),
            (Rows{{"Ann", "60"}, {"Bob", "70"}}));
  {
    std::lock_guard<std::mutex> g(disk.lock);
    EXPECT_EQ(disk.seen, Rows{{"100"}}) << "the line was written after the commit, or never";
  }
  const std::string text = logged();
  EXPECT_NE(text.find("|Account|Ann -40"), std::string::npos) << text;
  EXPECT_NE(text.find("|Account|Bob -30"), std::string::npos) << text;
  a->DecBalance(C(5), "U", negSkip);
  EXPECT_NE(logged().find("|Account|Ann -5"), std::string::npos);
}

// Steps of two threads run side by side, so their records interleave in the queue. A failed
// record must still take back every record of its group, and the other group's records that
// lie between them, never commit half of a step.
TEST_F(AccountsStoreTest, InterleavedStepsStayWholeWhenARecordFails) {
  LoadStore();
  auto a = AddAccount("Ann", C(100));
  auto b = AddAccount("Bob", C(50));
  a->SaveAccount();
  b->SaveAccount();
  Drain();
  RestartRefusing("CrashLists", "Bad.dat");
  a = GetAccount("Ann").ptr();
  b = GetAccount("Bob").ptr();
  AccountsManager().LockDatabase(true);
  std::atomic<int> stage{0};
  auto waitFor = [&](int s) {
    while (stage.load() < s) std::this_thread::yield();
  };
  std::thread other([&] {
    TMoneyStep step;
    a->DecBalance(C(40), "T", negSkip);
    a->SaveAccount();  // queued when the step ends
    AccountsManager().QueueAdd({"HouseUpdate", {"MasterAccount", "9"}});  // queued now
    stage = 1;
    waitFor(2);  // Bob's whole step is queued meanwhile
    TStringList lines;
    lines.Add("Ann=40");
    AccountsManager().QueueCrashList("Bad.dat", lines);
  });
  waitFor(1);
  {
    TMoneyStep step;
    b->DecBalance(C(5), "U", negSkip);
    b->SaveAccount();
  }
  stage = 2;
  other.join();
  HouseAccounts().IncMasterBalance(C(1), "after");  // its own group, after the failing one
  AccountsManager().LockDatabase(false);
  EXPECT_FALSE(AccountsManager().Flush());
  EXPECT_EQ(Query("SELECT Player, Balance FROM Players ORDER BY Player"),
            (Rows{{"Ann", "100"}, {"Bob", "50"}}))
      << "Ann's debit went back with her crash list, Bob's with the records around it";
  EXPECT_EQ(Query("SELECT Value FROM House WHERE Name = 'MasterAccount'"), (Rows{{"0"}}));
  EXPECT_EQ(AccountsManager().QueueCount(), 5);
  AccountsManager().Stop();
}

// An open step's changes are in memory before its records are queued, and a record of the
// same house row queued meanwhile carries them: a write cycle must wait for the step, or
// it stores the house's side of the step without the player's.
TEST_F(AccountsStoreTest, ACycleWaitsForAnOpenStepWhoseChangesAnotherRecordCarries) {
  LoadStore();
  auto a = AddAccount("Ann", C(100));
  a->SaveAccount();
  Drain();
  a = GetAccount("Ann").ptr();
  std::atomic<int> stage{0};
  std::thread table([&] {
    TMoneyStep step;
    a->DecBalance(C(10), "T", negSkip);
    HouseAccounts().IncRingBalance(C(10), "Ann joins T");
    a->SaveAccount();
    stage = 1;
    while (stage.load() < 2) std::this_thread::yield();
  });
  while (stage.load() < 1) std::this_thread::yield();
  HouseAccounts().IncRingBalance(C(1), "another table");  // carries Ann's 10
  std::atomic<bool> flushed{false};
  std::thread writer([&] {
    EXPECT_TRUE(AccountsManager().Flush());
    flushed = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(flushed.load());
  EXPECT_EQ(Query("SELECT Value FROM House WHERE Name = 'RingAccount'"), (Rows{{"0"}}))
      << "the house's side of an open step committed";
  stage = 2;
  table.join();
  writer.join();
  EXPECT_EQ(Query("SELECT Balance FROM Players"), (Rows{{"90"}}));
  EXPECT_EQ(Query("SELECT Value FROM House WHERE Name = 'RingAccount'"), (Rows{{"11"}}));
}

// A cycle writes only the last record of each row; when a record fails, the groups before
// it must still commit exactly as written, older rows of later groups included.
TEST_F(AccountsStoreTest, ACycleWritesEachRowsLastRecordAndFallsBackOnAFailure) {
  LoadStore();
  auto a = AddAccount("Ann", C(100));
  auto b = AddAccount("Bob", C(5));
  AccountsManager().LockDatabase(true);
  for (int i = 1; i <= 3; ++i) {
    a->IncBalance(C(1), "T");
    a->SaveAccount();
    b->SaveAccount();
    AccountsManager().QueueAdd({"HouseUpdate", {"RakeAccount", IntToStr(i)}});
  }
  AccountsManager().QueueAdd({"PlayerDelete", {"Bob"}});
  AccountsManager().QueueAdd({"AdminUpdate", {"P", "x"}});
  AccountsManager().QueueAdd({"AdminUpdate", {"P", "y"}});
  AccountsManager().LockDatabase(false);
  ASSERT_TRUE(AccountsManager().Flush());
  EXPECT_EQ(Query("SELECT Player, Balance FROM Players"), (Rows{{"Ann", "103"}}));
  EXPECT_EQ(Query("SELECT Value FROM House WHERE Name = 'RakeAccount'"), (Rows{{"3"}}));
  EXPECT_EQ(Query("SELECT Name, Value FROM Admin WHERE Name = 'P'"), (Rows{{"P", "y"}}));

  RestartRefusing("House", "Bad");
  a = GetAccount("Ann").ptr();
  AccountsManager().LockDatabase(true);
  a->IncBalance(C(10), "T");
  a->SaveAccount();  // its own group, before the failing one: committed
  auto c = AddAccount("Cy", C(5));
  c->IncBalance(C(1), "T");
  c->SaveAccount();
  AccountsManager().QueueAdd({"HouseUpdate", {"Bad", "1"}});
  c->IncBalance(C(1), "T");
  c->SaveAccount();  // Cy's waiting record now holds a change made after the failing one
  AddAccount("Dee", C(3))->SaveAccount();  // after it: stays queued
  AccountsManager().LockDatabase(false);
  EXPECT_FALSE(AccountsManager().Flush());
  EXPECT_EQ(Query("SELECT Player, Balance FROM Players ORDER BY Player"), (Rows{{"Ann", "113"}}))
      << "Cy's record commits only with the failing record";
  EXPECT_EQ(AccountsManager().QueueCount(), 3);
}

// A row saved again while its record waits keeps one record with the newest values; the
// record then commits only with the steps of both saves and with every record queued before
// the later one, so no failed record can leave a change half stored.
TEST_F(AccountsStoreTest, ARowSavedAgainWhileWaitingCommitsWithEveryStepThatChangedIt) {
  LoadStore();
  auto a = AddAccount("Ann", C(100));
  auto b = AddAccount("Bob", C(50));
  a->SaveAccount();
  b->SaveAccount();
  Drain();
  RestartRefusing("CrashLists", "Bad.dat");
  a = GetAccount("Ann").ptr();
  b = GetAccount("Bob").ptr();
  AccountsManager().LockDatabase(true);
  {
    TMoneyStep step;
    a->DecBalance(C(10), "T", negSkip);
    HouseAccounts().IncRingBalance(C(10), "Ann joins T");
    a->SaveAccount();
  }
  {
    TMoneyStep step;  // saves Ann again, then its crash list fails
    a->DecBalance(C(20), "U", negSkip);
    HouseAccounts().IncRingBalance(C(20), "Ann joins U");
    a->SaveAccount();
    TStringList lines;
    lines.Add("Ann=20");
    AccountsManager().QueueCrashList("Bad.dat", lines);
  }
  {
    TMoneyStep step;  // a row of its own, queued before the failing record
    b->DecBalance(C(5), "T", negSkip);
    b->SaveAccount();
  }
  EXPECT_EQ(AccountsManager().QueueCount(), 4) << "Ann, Ring, Bob, the crash list";
  AccountsManager().LockDatabase(false);
  EXPECT_FALSE(AccountsManager().Flush());
  EXPECT_EQ(Query("SELECT Player, Balance FROM Players ORDER BY Player"),
            (Rows{{"Ann", "100"}, {"Bob", "50"}}))
      << "Ann's first step went back with the second, Bob's with the records before it";
  EXPECT_EQ(Query("SELECT Value FROM House WHERE Name = 'RingAccount'"), (Rows{{"0"}}));
  EXPECT_EQ(AccountsManager().QueueCount(), 4);
  AccountsManager().Stop();
}

// Of two waiting records of an ordered House row the higher Order's values stay, whichever
// reached the queue last.
TEST_F(AccountsStoreTest, AFoldedHouseRowKeepsItsNewestChange) {
  LoadStore();
  TAccountsManager::TQueuedAt at;
  AccountsManager().LockDatabase(true);
  AccountsManager().QueueRow({"HouseUpdate", {"RingAccount", "7"}, 2}, at);
  AccountsManager().QueueRow({"HouseUpdate", {"RingAccount", "5"}, 1}, at);
  auto q = AccountsManager().QueueSnapshot();
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0].Values, (std::vector<std::string>{"RingAccount", "7"}));
  EXPECT_EQ(q[0].Order, 2u);
  AccountsManager().QueueRow({"HouseUpdate", {"RingAccount", "9"}, 3}, at);
  AccountsManager().QueueRow({"HouseUpdate", {"RakeAccount", "1"}, 1}, at);  // another row
  q = AccountsManager().QueueSnapshot();
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(q[0].Values, (std::vector<std::string>{"RingAccount", "9"}));
  AccountsManager().LockDatabase(false);
  ASSERT_TRUE(AccountsManager().Flush());
  EXPECT_EQ(Query("SELECT Name, Value FROM House WHERE Name IN ('RakeAccount', 'RingAccount') "
                  "ORDER BY Name"),
            (Rows{{"RakeAccount", "1"}, {"RingAccount", "9"}}));
}

// A step's numbered House records and crash lists join the queue when it ends: a newer
// change of the row that another thread queued meanwhile keeps its value, and the step's
// records still commit with the rest of the step.
TEST_F(AccountsStoreTest, AStepsRowsQueuedAtItsEndKeepTheNewestChange) {
  LoadStore();
  auto ned = AddAccount("Ned");
  TAccountsManager::TQueuedAt ring, list;
  TStringList lines;
  lines.Add("Bot1=100");
  {
    TMoneyStep step;
    AccountsManager().QueueRow({"HouseUpdate", {"RingAccount", "5"}, 1}, ring);
    AccountsManager().QueueCrashList("Table 1.dat", lines, &list);
    ned->SetTitle("Step");
    ned->SaveAccount();
    std::thread other([&] {
      AccountsManager().QueueRow({"HouseUpdate", {"RingAccount", "12"}, 2}, ring);
      ned->SetTitle("Other");
      ned->SaveAccount();
    });
    other.join();
  }
  ASSERT_TRUE(AccountsManager().Flush());
  EXPECT_EQ(Query("SELECT Value FROM House WHERE Name = 'RingAccount'"), (Rows{{"12"}}));
  EXPECT_EQ(Query("SELECT Title FROM Players"), (Rows{{"Other"}}));
  EXPECT_EQ(Query("SELECT Name FROM CrashLists"), (Rows{{"Table 1.dat"}}));
}

// A step's player record can reach the queue after a newer one of its row (behind records a
// failed cycle put back): the higher number stays, in a cycle and against a later one.
TEST_F(AccountsStoreTest, NumberedPlayerRecordsKeepTheNewestChangeInAnyQueueOrder) {
  LoadStore();
  auto ned = AddAccount("Ned");
  auto titled = [&](uint64_t order, const char* title) {
    ned->SetTitle(title);
    AccountWriteRecord rec = ned->WriteRecord();
    rec.Order = order;
    AccountsManager().QueueAdd(std::move(rec));
  };
  AccountsManager().LockDatabase(true);
  titled(3, "Third");
  titled(1, "First");
  AccountsManager().LockDatabase(false);
  ASSERT_TRUE(AccountsManager().Flush());
  EXPECT_EQ(Query("SELECT Title FROM Players"), (Rows{{"Third"}}));
  titled(2, "Second");
  ASSERT_TRUE(AccountsManager().Flush());
  EXPECT_EQ(Query("SELECT Title FROM Players"), (Rows{{"Third"}}))
      << "older than the stored record";
}

// House rows are queued after their lock is released, so one row's records may reach the
// queue out of order: the highest Order is the row's value in a whole cycle, against an older
// record that reaches a later cycle, and in the unit-by-unit fallback, where a unit holding
// a row's newer value also holds the groups of its older ones.
TEST_F(AccountsStoreTest, HouseRecordsKeepTheNewestChangeOfTheirRowInAnyQueueOrder) {
  LoadStore();
  auto ring = [](uint64_t order, const char* value) {
    AccountsManager().QueueAdd({"HouseUpdate", {"RingAccount", value}, order});
  };
  auto stored = [&] {
    return Query(
        "SELECT Name, Value FROM House WHERE Name IN ('MasterAccount', 'RingAccount') ORDER BY "
        "Name");
  };
  AccountsManager().LockDatabase(true);
  ring(3, "30");
  ring(1, "10");
  ring(2, "20");
  AccountsManager().LockDatabase(false);
  ASSERT_TRUE(AccountsManager().Flush());
  EXPECT_EQ(stored(), (Rows{{"MasterAccount", "0"}, {"RingAccount", "30"}}));
  ring(2, "25");
  ASSERT_TRUE(AccountsManager().Flush());
  EXPECT_EQ(stored(), (Rows{{"MasterAccount", "0"}, {"RingAccount", "30"}}))
      << "older than the stored record";
  ring(4, "40");
  ASSERT_TRUE(AccountsManager().Flush());
  EXPECT_EQ(stored(), (Rows{{"MasterAccount", "0"}, {"RingAccount", "40"}}));

  RestartRefusing("House", "Bad");
  AccountsManager().LockDatabase(true);
  {
    TMoneyStep step;
    ring(6, "60");
  }
  {
    TMoneyStep step;
    ring(5, "50");
    AccountsManager().QueueAdd({"HouseUpdate", {"MasterAccount", "7"}});
  }
  {
    TMoneyStep step;
    ring(8, "80");  // includes the failing step's change, so it goes back with it
  }
  {
    TMoneyStep step;
    ring(7, "70");
    AccountsManager().QueueAdd({"HouseUpdate", {"Bad", "1"}});
  }
  AccountsManager().LockDatabase(false);
  EXPECT_FALSE(AccountsManager().Flush());
  EXPECT_EQ(stored(), (Rows{{"MasterAccount", "7"}, {"RingAccount", "60"}}));
  EXPECT_EQ(AccountsManager().QueueCount(), 3);
}

// The crash lists live in Accounts.db; the files follow each commit and are brought up to
// date from the rows at every load.
TEST_F(AccountsStoreTest, CrashListFilesFollowTheCommittedRows) {
  LoadStore();
  const std::string folder = dir_ + "CrashProtect/";
  TStringList lines;
  lines.Add("Ann=12.50");
  lines.Add("Bob=3");
  AccountsManager().QueueCrashList("Ring-P-T1.dat", lines);
  AccountsManager().QueueCrashList("Ring-P-T2.dat", lines);
  AccountsManager().QueueCrashList("Ring-P-T2.dat", TStringList());
  ASSERT_TRUE(AccountsManager().Flush());
  EXPECT_EQ(Query("SELECT Name, Value FROM CrashLists"),
            (Rows{{"Ring-P-T1.dat", "Ann=12.50\r\nBob=3"}}));
  std::ifstream f(folder + "Ring-P-T1.dat", std::ios::binary);
  std::stringstream text;
  text << f.rdbuf();
  EXPECT_EQ(text.str(),
            "\xEF\xBB\xBF"
            "Ann=12.50\r\nBob=3\r\n");
  EXPECT_FALSE(std::filesystem::exists(folder + "Ring-P-T2.dat"));

  // A crash between a commit and the file work: the load repairs the folder from the rows.
  AccountsManager().Stop();
  std::filesystem::remove(folder + "Ring-P-T1.dat");
  std::ofstream(folder + "Ring-P-Stale.dat") << "Old=5\r\n";  // its deletion was committed
  std::ofstream(folder + "Ring-P-T1.dat.tmp") << "Ann=1";     // a torn write
  std::ofstream(folder + "Ring-P-T3.dat.rec") << "Cy=1\r\n";  // set aside by a recovery
  Restart();
  LoadStore();
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    names.push_back(e.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"Ring-P-T1.dat"});
}

// The load leaves a list file that already holds its row's bytes as the table wrote it, so
// its time stays the time of that write (a refund's event names it); any other file is
// written again from the row.
TEST_F(AccountsStoreTest, TheLoadKeepsTheTimeOfAListThatHoldsItsRow) {
  namespace fs = std::filesystem;
  LoadStore();
  const std::string folder = dir_ + "CrashProtect/";
  TStringList lines;
  lines.Add("Ann=12.50");
  for (const char* name :
       {"Ring-P-Same.dat", "Ring-P-Lf.dat", "Ring-P-Torn.dat", "Ring-P-Gone.dat"})
    AccountsManager().QueueCrashList(name, lines);
  ASSERT_TRUE(AccountsManager().Flush());
  AccountsManager().Stop();
  const std::string whole =
      "\xEF\xBB\xBF"
      "Ann=12.50\r\n";
  struct Case {
    const char* name;
    const char* bytes;  // nullptr: no file
    bool kept;
  } cases[] = {
      {"Ring-P-Same.dat", whole.c_str(), true},
      {"Ring-P-Lf.dat",
       "\xEF\xBB\xBF"
       "Ann=12.50\n",
       false},
      {"Ring-P-Torn.dat",
       "\xEF\xBB\xBF"
       "Ann=1",
       false},
      {"Ring-P-Gone.dat", nullptr, false},
  };
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(2);
  for (const Case& c : cases) {
    fs::remove(folder + c.name);
    if (!c.bytes) continue;
    std::ofstream(folder + c.name, std::ios::binary) << c.bytes;
    fs::last_write_time(folder + c.name, old);
  }
  Restart();
  LoadStore();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ifstream f(folder + c.name, std::ios::binary);
    std::stringstream text;
    text << f.rdbuf();
    EXPECT_EQ(text.str(), whole);
    EXPECT_EQ(fs::last_write_time(folder + c.name) == old, c.kept);
  }
}

TEST_F(AccountsStoreTest, CrashFilesOfAnOlderBuildAreTakenIntoTheStore) {
  Exec(
      "CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT); INSERT INTO Meta VALUES('Version', "
      "'7.00');"
      "CREATE TABLE Admin (Name TEXT PRIMARY KEY, Value TEXT);"
      "CREATE TABLE House (Name TEXT PRIMARY KEY, Value TEXT);"
      "CREATE TABLE Players (Player TEXT PRIMARY KEY, Balance TEXT);");
  std::filesystem::create_directories(dir_ + "CrashProtect");
  std::ofstream(dir_ + "CrashProtect/Ring-S-Old.dat") << "\xEF\xBB\xBFZed=4\r\n";
  LoadStore();
  EXPECT_EQ(Query("SELECT Name, Value FROM CrashLists"), (Rows{{"Ring-S-Old.dat", "Zed=4"}}));
  EXPECT_TRUE(std::filesystem::exists(dir_ + "CrashProtect/Ring-S-Old.dat"));
}

// Taking an older build's lists into the store reads every list and stores every row, or
// stops the load: a list left out would be deleted as paid back, now or (with the table
// committed) at the next start. A refusal leaves the store without the table and every file
// where it was; once the fault is gone the next load takes them all.
TEST_F(AccountsStoreTest, CrashFilesThatCannotBeTakenIntoTheStoreStopTheLoadAndStay) {
  namespace fs = std::filesystem;
  const std::string folder = dir_ + "CrashProtect/";
  const std::string big(300000, 'x');
  struct Case {
    const char* name;
    std::function<void()> make, undo;
    std::string error;
  } cases[] = {
      {"a list that is a directory", [&] { fs::create_directories(folder + "Ring-P-Dir.dat"); },
       [&] { fs::remove(folder + "Ring-P-Dir.dat"); },
       "the crash list " + folder +
           "Ring-P-Dir.dat cannot be read (Is a directory); none is taken into Accounts.db "
           "and none is deleted"},
      {"a link to nothing", [&] { fs::create_symlink(dir_ + "gone", folder + "Ring-P-Gone.dat"); },
       [&] { fs::remove(folder + "Ring-P-Gone.dat"); },
       "the crash list " + folder +
           "Ring-P-Gone.dat cannot be read (No such file or directory); none is taken into "
           "Accounts.db and none is deleted"},
      // Free pages for the table and the first list only: the second list's row cannot be
      // stored.
      {"a full disk",
       [&] {
         Exec(
             "CREATE TABLE Junk (x); INSERT INTO Junk VALUES (zeroblob(360000)); DROP TABLE Junk;");
         for (const char* t : {"Ring-P-B1.dat", "Ring-P-B2.dat", "Ring-P-B3.dat"})
           std::ofstream(folder + t) << "\xEF\xBB\xBF" << big << "=1\r\n";
       },
       [&] {
         for (const char* t : {"Ring-P-B1.dat", "Ring-P-B2.dat", "Ring-P-B3.dat"})
           fs::remove(folder + t);
       },
       "Accounts.db crash list copy error, code 13 (database or disk is full); no crash list is "
       "taken into it and none is deleted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AccountsManager().Stop();
    Restart();
    fs::remove_all(folder);
    fs::remove(DbFile());
    Exec(
        "CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT); INSERT INTO Meta "
        "VALUES('Version', '7.00');"
        "CREATE TABLE Admin (Name TEXT PRIMARY KEY, Value TEXT);"
        "CREATE TABLE House (Name TEXT PRIMARY KEY, Value TEXT);"
        "CREATE TABLE Players (Player TEXT PRIMARY KEY, Balance TEXT);");
    fs::create_directories(folder);
    std::ofstream(folder + "Ring-S-Old.dat") << "\xEF\xBB\xBFZed=4\r\n";
    c.make();
    auto entries = [&] {
      std::vector<std::string> names;
      for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
      std::sort(names.begin(), names.end());
      return names;
    };
    const std::vector<std::string> before = entries();
    std::optional<ScopedFullStore> full;
    if (std::string(c.name) == "a full disk") full.emplace("Accounts.db");
    std::string error;
    try {
      AccountsManager().LoadAccounts();
    } catch (const ESQLite3Error& e) {
      error = e.what();
    }
    full.reset();
    EXPECT_EQ(error, c.error);
    EXPECT_FALSE(AccountsManager().DBReady());
    EXPECT_EQ(entries(), before);
    EXPECT_EQ(Query("SELECT name FROM sqlite_master WHERE name = 'CrashLists'"), Rows{});

    c.undo();
    AccountsManager().Stop();
    Restart();
    LoadStore();
    EXPECT_EQ(Query("SELECT Name, Value FROM CrashLists"), (Rows{{"Ring-S-Old.dat", "Zed=4"}}));
    EXPECT_TRUE(fs::exists(folder + "Ring-S-Old.dat"));
  }
}

// A balance that cannot be read is never taken as 0 and never written over.
TEST_F(AccountsStoreTest, UnreadableBalancesKeepTheAccountOutOfPlay) {
  LoadStore();
  AccountsManager().Stop();
  const std::vector<std::string> values = {"'1e400'", "'NaN'", "'12345678901234567890123'",
                                           "x'00ff'", "'12,50'"};
  for (size_t i = 0; i < values.size(); ++i)
    Exec("INSERT INTO Players (Player, Balance, Balance2) VALUES('P" + std::to_string(i) + "', " +
         (i % 2 ? "'1', " + values[i] : values[i] + ", '1'") + ")");
  Exec("INSERT INTO Players (Player, Balance, Balance2) VALUES('Fine', '2.50', '')");
  Restart();
  LoadStore();
  EXPECT_EQ(Errors().size(), values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    const std::string name = "P" + std::to_string(i);
    EXPECT_FALSE(GetAccount(name)) << values[i];
    ASSERT_LT(i, Errors().size());
    EXPECT_NE(Errors()[i].find("\"" + name + "\" not loaded"), std::string::npos) << Errors()[i];
  }
  EXPECT_EQ(AccountsManager().HeldBackAccounts().size(), values.size());
  // Nobody can take a held-back name: the new account's save would replace the stored row.
  EXPECT_FALSE(AddNewAccount("p0", std::make_shared<TAccountData>("p0")));
  EXPECT_FALSE(GetAccount("p0"));
  EXPECT_TRUE(AddNewAccount("P9", std::make_shared<TAccountData>("P9")));
  ASSERT_TRUE(GetAccount("Fine"));
  EXPECT_EQ(HouseAccounts().PlayerBalance(), C(2) + C(1) / 2);
  AccountsManager().SaveAccounts(true);
  AccountsManager().Stop();
  EXPECT_EQ(Query("SELECT Balance FROM Players WHERE Player = 'P0'"), (Rows{{"1e400"}}))
      << "never saved over";
}

// Balances at the bound load, and their total is summed without wrapping although ten of
// them pass what an amount holds on the way; one beyond the bound is held back like an
// unreadable one.
TEST_F(AccountsStoreTest, BalancesBeyondTheBoundStayOutAndTheTotalNeverWraps) {
  LoadStore();
  AccountsManager().Stop();
  for (int i = 0; i < 10; ++i)
    Exec("INSERT INTO Players (Player, Balance, Balance2) VALUES('Up" + std::to_string(i) +
         "', '100000000000000', '-100000000000000'), ('Down" + std::to_string(i) +
         "', '-100000000000000', '100000000000000')");
  Exec(
      "INSERT INTO Players (Player, Balance, Balance2) VALUES('Over', '1', '100000000000000.01'), "
      "('Under', '-100000000000001', '0')");
  Restart();
  LoadStore();
  EXPECT_EQ(
      Errors(),
      (std::vector<std::string>{
          "Accounts.db: account \"Over\" not loaded: its stored Balance2 is beyond "
          "+/-100,000,000,000,000; it stays out of play and its name cannot be taken until an "
          "administrator stops the service, corrects the row in Accounts.db and starts it again",
          "Accounts.db: account \"Under\" not loaded: its stored Balance is beyond "
          "+/-100,000,000,000,000; it stays out of play and its name cannot be taken until an "
          "administrator stops the service, corrects the row in Accounts.db and starts it again"}));
  EXPECT_EQ(AccountsManager().HeldBackAccounts(), (std::vector<std::string>{"Over", "Under"}));
  EXPECT_FALSE(GetAccount("Over"));
  EXPECT_EQ(GetAccount("Up9")->Balance(), kBalanceBound);
  EXPECT_EQ(HouseAccounts().PlayerBalance(), 0);
  EXPECT_EQ(HouseAccounts().PlayerBalance2(), 0);
}

TEST_F(AccountsStoreTest, SaveAccountsAndStopDrainTheQueue) {
  LoadStore();
  auto a = AddAccount("Old");
  auto b = AddAccount("New");
  a->SaveAccount();
  b->SaveAccount();
  Drain();
  AccountsManager().LockDatabase(true);
  a->SetTitle("changed");
  AccountsManager().SaveAccounts(false);
  auto q = AccountsManager().QueueSnapshot();
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0].Values[0], "Old");
  AccountsManager().SaveAccounts(false);
  EXPECT_EQ(AccountsManager().QueueCount(), 1) << "already saved";
  AccountsManager().SaveAccounts(true);
  EXPECT_EQ(AccountsManager().QueueCount(), 2) << "Old's waiting record took the new save";
  for (int i = 0; i < 200; ++i) HouseAccounts().NextHandNumber();
  AccountsManager().LockDatabase(false);
  AccountsManager().Stop();  // at once: the writer must still write everything queued
  EXPECT_EQ(Query("SELECT Title FROM Players WHERE Player = 'Old'"), (Rows{{"changed"}}));
  EXPECT_EQ(Query("SELECT Value FROM House WHERE Name = 'LastHandNumber'"), (Rows{{"200"}}));
  EXPECT_FALSE(AccountsManager().DBReady());
  EXPECT_TRUE(Errors().empty());
}

// Under a virtual clock time moves only by the writer's own waits, so the clock counts its
// passes: an idle writer must not move it at all (a 100 ms poll moved it on without end),
// and a queued record is written after one collecting cycle.
TEST_F(AccountsStoreTest, IdleWriterSleepsUntilARecordArrives) {
  VirtualClock clock;
  ScopedClock scoped(clock);
  LoadStore();
  auto a = AddAccount("Ida");
  a->SaveAccount();
  Drain();
  for (int round = 0; round < 2; ++round) {
    const int64_t t0 = clock.MonotonicMs();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(clock.MonotonicMs(), t0) << "an idle writer does not wake";
    // Virtual cycles take no real time: the lock makes both records arrive within one.
    AccountsManager().LockDatabase(true);
    a->SetTitle("T" + std::to_string(round));
    a->SaveAccount();
    HouseAccounts().NextHandNumber();
    AccountsManager().LockDatabase(false);
    Drain();
    EXPECT_EQ(clock.MonotonicMs(), t0 + 100) << "one cycle writes both records";
    EXPECT_EQ(Query("SELECT Title FROM Players"), (Rows{{"T" + std::to_string(round)}}));
  }
  AccountsManager().Stop();  // before the clock goes
  EXPECT_TRUE(Errors().empty());
}

TEST_F(AccountsStoreTest, DeletedAccountLeavesTheTable) {
  LoadStore();
  auto a = AddAccount("Gone", C(3));
  a->SaveAccount();
  Drain();
  const Currency total = HouseAccounts().BooksTotal(true);
  Currency bal, bal2;
  a->DeleteRecord(bal, bal2);
  AccountList().RemoveKey("Gone");
  HouseAccounts().IncMasterBalance(bal, "Admin");
  Drain();
  EXPECT_TRUE(Query("SELECT Player FROM Players").empty());
  EXPECT_EQ(HouseAccounts().BooksTotal(true), total) << "the balance went to the Master account";
}

TEST_F(AccountsStoreTest, RightsProfilesGoThroughTheWriter) {
  LoadStore();
  const std::string rights = "{\"acctBalance\":\"ReadOnly\"}\r\n{}";
  AdminRights().SetRights("Support", rights);
  AdminRights().SetRights("Gone", "{}");
  AdminRights().SetRights("Gone", "");
  Drain();
  EXPECT_EQ(Query("SELECT Name, Value FROM Admin"), (Rows{{"Support", rights}}));
  AccountsManager().Stop();
  Exec("INSERT INTO Admin VALUES('Loaded', '{\"x\":\"ReadWrite\"}')");
  Restart();
  LoadStore();
  EXPECT_EQ(AdminRights().GetRights("loaded"), "{\"x\":\"ReadWrite\"}");
  EXPECT_FALSE(AdminRights().ProfileExists("Gone"));

  // The table's key compares with case: a profile named in another case is changed and
  // deleted under the spelling stored, and stays so across a restart.
  AdminRights().SetRights("support", "{}");
  AdminRights().SetRights("LOADED", "");
  Drain();
  EXPECT_EQ(Query("SELECT Name, Value FROM Admin"), (Rows{{"Support", "{}"}}));
  AccountsManager().Stop();
  Restart();
  LoadStore();
  EXPECT_EQ(AdminRights().GetProfiles(), "Support");
  EXPECT_EQ(AdminRights().GetRights("Support"), "{}");

  AdminRights().InitKeys();
  const TStringList keys = AdminRights().GetAcctKey();
  ASSERT_GT(keys.Count(), 44);
  EXPECT_EQ(keys[keys.Count() - 1], "acctLoggedIn");
  EXPECT_EQ(keys[keys.Count() - 44], "acctPlayer");
  EXPECT_EQ(AdminRights().GetAcctProp()[keys.Count() - 38], "Password");
}

// Earlier builds stored one profile under several spellings. The load keeps the row saved
// last and says so; the next save or deletion replaces every spelling, letter case folded
// in every script (SQLite's NOCASE would miss "ÉQUIPE" for "équipe").
TEST_F(AccountsStoreTest, AProfileStoredUnderTwoSpellingsIsOneProfile) {
  LoadStore();
  AccountsManager().Stop();
  Exec(
      "INSERT INTO Admin VALUES('admins', '{\"a\":\"old\"}');"
      "INSERT INTO Admin VALUES('Support', '{}');"
      "INSERT INTO Admin VALUES('ADMINS', '{\"a\":\"new\"}');"
      "INSERT INTO Admin VALUES('ÉQUIPE', '{\"e\":\"old\"}');"
      "INSERT INTO Admin VALUES('équipe', '{\"e\":\"new\"}')");
  Restart();
  LogData().ClearErrorLog();
  LoadStore();
  EXPECT_EQ(AdminRights().GetProfiles(), "ADMINS|Support|équipe");
  EXPECT_EQ(AdminRights().GetRights("admins"), "{\"a\":\"new\"}");
  EXPECT_EQ(AdminRights().GetRights("Équipe"), "{\"e\":\"new\"}");
  EXPECT_EQ(Errors(),
            (std::vector<std::string>{
                "Accounts.db: admin rights profile \"ADMINS\" is also stored as \"admins\"; "
                "\"ADMINS\", saved last, is used and \"admins\" ignored until the profile is "
                "next saved or deleted",
                "Accounts.db: admin rights profile \"équipe\" is also stored as "
                "\"ÉQUIPE\"; \"équipe\", saved last, is used and \"ÉQUIPE\" "
                "ignored until the profile is next saved or deleted"}));

  AdminRights().SetRights("Admins", "");
  AdminRights().SetRights("Équipe", "{\"e\":\"saved\"}");
  Drain();
  EXPECT_EQ(Query("SELECT Name, Value FROM Admin ORDER BY Name"),
            (Rows{{"Support", "{}"}, {"équipe", "{\"e\":\"saved\"}"}}));
  AccountsManager().Stop();
  Restart();
  LogData().ClearErrorLog();
  LoadStore();
  EXPECT_EQ(AdminRights().GetProfiles(), "Support|équipe");
  EXPECT_TRUE(Errors().empty());
}

// Producers, the console's vacuum and file lock, and the stop-time save all meet the writer.
using AccountsStoreConcurrencyTest = AccountsStoreTest;

TEST_F(AccountsStoreConcurrencyTest, WriterKeepsUpWithProducersVacuumAndLocks) {
  LoadStore();
  std::vector<std::shared_ptr<TAccountData>> accts;
  for (int i = 0; i < 20; ++i) accts.push_back(AddAccount("C" + std::to_string(i), C(50)));
  std::atomic<bool> done{false};
  std::vector<std::thread> producers;
  for (int t = 0; t < 4; ++t)
    producers.emplace_back([&, t] {
      for (int n = 0; n < 300; ++n) {
        auto& a = *accts[(t * 7 + n) % accts.size()];
        if (n % 2)
          a.IncBalance(C(1), "win");
        else
          a.DecBalance(C(2), "bet", negZero);
        a.SaveAccount();
      }
    });
  std::thread console([&] {
    while (!done) {
      EXPECT_EQ(AccountsManager().Vacuum().error, "");
      AccountsManager().LockDatabase(true);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      AccountsManager().LockDatabase(false);
      AccountsManager().SaveAccounts(true);
    }
  });
  for (auto& t : producers) t.join();
  done = true;
  console.join();
  AccountsManager().Stop();

  EXPECT_TRUE(Errors().empty());
  Rows want;
  for (auto& a : accts) want.push_back({a->Player(), FormatAmount(a->Balance())});
  std::sort(want.begin(), want.end());
  EXPECT_EQ(Query("SELECT Player, Balance FROM Players ORDER BY Player"), want);
}

}  // namespace
}  // namespace zr::test

namespace zr::test {
namespace {

// Money steps from several threads while the writer commits: every committed state of the
// file has players plus house at the same total, as a crash at any instant would find it.
TEST_F(AccountsStoreConcurrencyTest, EveryCommittedStateKeepsTheBooksWhole) {
  LoadStore();
  std::vector<std::shared_ptr<TAccountData>> accts;
  for (int i = 0; i < 8; ++i) {
    auto a = AddAccount("M" + std::to_string(i));
    TMoneyStep step;
    a->IncBalance(C(1000), "Admin");
    HouseAccounts().IncMasterBalance(-C(1000), "Admin");
    a->SaveAccount();
  }
  for (int i = 0; i < 8; ++i) accts.push_back(GetAccount("M" + std::to_string(i)).ptr());
  ASSERT_TRUE(AccountsManager().Flush());
  std::atomic<bool> done{false};
  std::vector<std::thread> tables;
  for (int t = 0; t < 4; ++t)
    tables.emplace_back([&, t] {
      for (int n = 0; n < 300; ++n) {
        auto& a = *accts[(t * 3 + n) % accts.size()];
        TMoneyStep step;
        if (n % 2) {
          a.IncBalance(C(3), "leave");
          HouseAccounts().IncRingBalance(-C(3), "leave");
        } else {
          a.DecBalance(C(3), "join", negAllow);
          HouseAccounts().IncRingBalance(C(3), "join");
        }
        a.SaveAccount();
        TStringList l;
        l.Add(a.Player() + "=" + std::to_string(n));
        AccountsManager().QueueCrashList("Ring-P-T" + std::to_string(t) + ".dat", l);
      }
    });
  int checks = 0;
  std::string bad;
  std::thread checker([&] {
    while (!done) {
      sqlite3* db = nullptr;
      if (sqlite3_open_v2(DbFile().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 1000);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        Currency sum = 0;
        bool read = true;
        for (const char* sql : {"SELECT Balance FROM Players",
                                "SELECT Value FROM House WHERE Name LIKE '%Account'"}) {
          sqlite3_stmt* st = nullptr;
          read = read && sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK;
          int rc;
          while (read && (rc = sqlite3_step(st)) == SQLITE_ROW)
            sum += ParseAmount(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), 0);
          read = read && rc == SQLITE_DONE;
          sqlite3_finalize(st);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        if (read) {
          ++checks;
          if (sum != 0 && bad.empty()) bad = "books off by " + FormatAmount(sum);
        }
      }
      sqlite3_close(db);
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
  });
  for (auto& t : tables) t.join();
  ASSERT_TRUE(AccountsManager().Flush());
  done = true;
  checker.join();
  EXPECT_EQ(bad, "");
  EXPECT_GT(checks, 0);
  EXPECT_EQ(Query("SELECT COUNT(*) FROM CrashLists"), (Rows{{"4"}}));
  EXPECT_TRUE(Errors().empty());
}

}  // namespace
}  // namespace zr::test
