#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "accounts/PData.h"
#include "foundation/DateText.h"
#include "foundation/EventLog.h"
#include "foundation/Globals.h"
#include "foundation/SQLite3Wrap.h"
#include "foundation/SysSettings.h"
#include "platform/Clock.h"
#include "support/FullStore.h"

namespace zr {
namespace {

namespace fs = std::filesystem;
using test::ScopedFullStore;

std::string ReadFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Waits for the writer thread; the limit only guards against a hang.
bool WaitUntil(const std::function<bool()>& done) {
  for (int i = 0; i < 1000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

class PlayerDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/pdataXXXXXX";
    dir_ = mkdtemp(tmpl);
    Globals().SetDataFolder(dir_.string() + "/");
    SysVar(vtDBTransLog).SetbValue(true);
    SysVar(vtDBTransDays).SetiValue(0);
    dupes_ = SysVar(vtLogErrorDupes).iValue();
    SysVar(vtLogErrorDupes).SetiValue(0);  // each test sees its own error lines
    LogData().ClearErrorLog();
    pd_ = std::make_unique<TPlayerData>();
  }
  void TearDown() override {
    pd_.reset();
    LogData().CloseLogFiles();
    Globals().SetDataFolder("");
    fs::remove_all(dir_);
    SysVar(vtDBTransLog).SetbValue(true);
    SysVar(vtDBTransDays).SetiValue(0);
    SysVar(vtLogErrorDupes).SetiValue(dupes_);
  }
  fs::path File() const { return dir_ / "PlayerData.db"; }
  // A restart: everything queued is written, then the file is opened again.
  void Restart() {
    pd_->Shutdown();
    ASSERT_TRUE(pd_->OpenDB());
  }
  void Exec(const std::string& sql) {
    TSQLite3Database db;
    db.Open(File().string());
    db.Execute(sql);
  }
  int Transactions(std::string_view account, std::string& players, std::string& dates) {
    std::string cur, chg, bal, src;
    return pd_->GetTransactions("0000-00-00 00:00:00", "9999-12-31 23:59:59", account, false, dates,
                                players, cur, chg, bal, src);
  }

  int dupes_ = 0;
  VirtualClock clock_;  // outlives the writer, which may glimpse it
  fs::path dir_;
  std::unique_ptr<TPlayerData> pd_;
};

TEST_F(PlayerDataTest, InertUntilOpened) {
  pd_->AddTransaction("bob", "Primary", "5", "5", "x");
  pd_->SaveSettings("bob", "{\"a\":1}");
  EXPECT_EQ(pd_->QueueCount(), 0);
  EXPECT_EQ(pd_->GetSettings("bob"), "{}");
  std::string s, c, ch, n;
  EXPECT_EQ(pd_->GetNotes("bob", s, c, ch, n), 0);
  EXPECT_EQ(s + c + ch + n, "[][][][]");
  EXPECT_EQ(pd_->Vacuum().error, "PlayerData.db not open");
  EXPECT_FALSE(fs::exists(File()));
}

// A file of this version without its tables is refused at open, as the stores that read
// their tables at open refuse it, instead of starting with a writer that fails for good.
TEST_F(PlayerDataTest, FileWithOnlyItsMetaTableRaisesAtOpen) {
  Exec(
      "CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT);"
      "INSERT INTO Meta VALUES('Version', '7.00');"
      "CREATE TABLE Settings (Player PRIMARY KEY, Value);");
  const std::string before = ReadFile(File());
  pd_ = std::make_unique<TPlayerData>();
  try {
    pd_->OpenDB();
    ADD_FAILURE() << "opened";
  } catch (const ESQLite3Error& e) {
    EXPECT_EQ(std::string(e.what()), "PlayerData.db lacks its Notes table");
  }
  EXPECT_FALSE(pd_->DBReady());
  EXPECT_EQ(ReadFile(File()), before);
}

TEST_F(PlayerDataTest, StoreConventionTable) {
  struct Case {
    const char* name;
    const char* setup;  // nullptr: no file
    bool ready;
    const char* error;
  } cases[] = {
      {"fresh folder", nullptr, true, ""},
      {"current version",
       "CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT);"
       "INSERT INTO Meta VALUES('Version', '7.00');"
       "CREATE TABLE Notes (Author, Subject, Color, Chat, Note, PRIMARY KEY (Author, Subject));"
       "CREATE TABLE Settings (Player PRIMARY KEY, Value);"
       "CREATE TABLE Transactions (Date, Player, Currency, Change, Balance, Source);",
       true, ""},
      {"older version",
       "CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT);"
       "INSERT INTO Meta VALUES('Version', '6.00');",
       false, "Unexpected PlayerData.db version found: 6.00"},
      {"no version", "CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT);", false,
       "Unknown PlayerData.db format found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pd_ = std::make_unique<TPlayerData>();
    fs::remove(File());
    LogData().ClearErrorLog();
    if (c.setup) Exec(c.setup);
    const std::string before = c.setup ? ReadFile(File()) : "";
    EXPECT_EQ(pd_->OpenDB(), c.ready);
    EXPECT_EQ(pd_->DBReady(), c.ready);
    const std::string errors = LogData().GetAllErrors();
    if (*c.error) {
      EXPECT_NE(errors.find(std::string("|") + c.error + "\r\n"), std::string::npos) << errors;
      pd_->SaveSettings("bob", "{}");
      pd_->Shutdown();
      EXPECT_EQ(ReadFile(File()), before) << "a refused file is never written";
      EXPECT_EQ(pd_->Vacuum().error, "PlayerData.db not open");
    } else {
      EXPECT_EQ(errors, "");
      EXPECT_TRUE(pd_->OpenDB());  // again: already open
      EXPECT_EQ(pd_->Vacuum().error, "");
      if (!c.setup) {
        EXPECT_EQ(fs::status(File()).permissions() & (fs::perms::group_all | fs::perms::others_all),
                  fs::perms::none);
      }
    }
  }
}

TEST_F(PlayerDataTest, TransactionsAndTheAccountFilter) {
  ASSERT_TRUE(pd_->OpenDB());
  pd_->AddTransaction("bob", "Primary", "10", "110", "Deposit");
  pd_->AddTransaction("BOB", "Ticket", "+TOKEN1", "", "Tourney X");
  pd_->AddTransaction("alice", "Secondary", "-2.50", "7.50", "Ring Table 1");
  pd_->AddTransaction("Ölaf", "Primary", "1", "1", "x");
  SysVar(vtDBTransLog).SetbValue(false);
  pd_->AddTransaction("bob", "Primary", "1", "111", "not logged");
  SysVar(vtDBTransLog).SetbValue(true);
  Restart();

  std::string players, dates;
  EXPECT_EQ(Transactions(" Bob ", players, dates), 2);
  EXPECT_TRUE(players == "[\"bob\",\"BOB\"]" || players == "[\"BOB\",\"bob\"]") << players;
  EXPECT_EQ(Transactions("", players, dates), 4);
  EXPECT_EQ(Transactions("öLAF", players, dates), 1);
  EXPECT_EQ(Transactions("nobody", players, dates), 0);
  EXPECT_EQ(players, "[]");

  std::string d, p, cur, chg, bal, src;
  ASSERT_EQ(pd_->GetTransactions("0000", "9999", "alice", false, d, p, cur, chg, bal, src), 1);
  EXPECT_EQ(cur, "[\"Secondary\"]");
  EXPECT_EQ(chg, "[\"-2.50\"]");
  EXPECT_EQ(bal, "[\"7.50\"]");
  EXPECT_EQ(src, "[\"Ring Table 1\"]");
  const std::string local = d.substr(2, 19);
  EXPECT_TRUE(ValidDateTimeText(local.substr(0, 16)) && local[16] == ':') << d;
  pd_->GetTransactions("0000", "9999", "alice", true, d, p, cur, chg, bal, src);
  EXPECT_EQ(d, "[\"" + LocalToUTCText(local, 19) + "\"]");
  // The range is inclusive at both ends and compared as text.
  EXPECT_EQ(pd_->GetTransactions(local, local, "alice", false, d, p, cur, chg, bal, src), 1);
  EXPECT_EQ(
      pd_->GetTransactions("0000", "2000-01-01 00:00:00", "", false, d, p, cur, chg, bal, src), 0);

  pd_->DeleteTransactions("bob");  // the stored spelling only
  Restart();
  EXPECT_EQ(Transactions("bob", players, dates), 1);
}

TEST_F(PlayerDataTest, ExpiryAtTheCutOff) {
  ASSERT_TRUE(pd_->OpenDB());
  const int64_t now = LocalToUnixMs(EncodeDateTime(2026, 3, 1, 10, 15, 0));
  pd_->LockDatabase(true);  // the writer waits while the clock is moved
  {
    ScopedClock scoped(clock_);
    for (int64_t offset : {-1000, 0, 1000}) {
      clock_.SetUnix(now - 30LL * 86400000 + offset);
      pd_->AddTransaction("bob", "Primary", std::to_string(offset), "0", "");
    }
    clock_.SetUnix(now);
    SysVar(vtDBTransDays).SetiValue(0);
    pd_->ExpireTransactions();  // 0 keeps everything
    EXPECT_EQ(pd_->QueueCount(), 3);
    SysVar(vtDBTransDays).SetiValue(30);
    pd_->ExpireTransactions();
  }
  pd_->LockDatabase(false);
  Restart();
  std::string d, p, cur, chg, bal, src;
  ASSERT_EQ(pd_->GetTransactions("0000", "9999", "", false, d, p, cur, chg, bal, src), 2);
  EXPECT_EQ(chg, "[\"0\",\"1000\"]");  // dated at the cut-off or after it
  EXPECT_EQ(d, "[\"2026-01-30 10:15:00\",\"2026-01-30 10:15:01\"]");
}

// The console holding the file (its copy) blocks readers and the writer, never a table
// queueing a transaction.
TEST_F(PlayerDataTest, RequestsQueueWhileTheDatabaseIsHeld) {
  ASSERT_TRUE(pd_->OpenDB());
  std::promise<void> held, release;
  std::thread console([&] {
    pd_->LockDatabase(true);
    held.set_value();
    release.get_future().wait();
    pd_->LockDatabase(false);
  });
  held.get_future().wait();
  auto queued =
      std::async(std::launch::async, [&] { pd_->AddTransaction("bob", "Primary", "1", "1", "x"); });
  const bool prompt = queued.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  release.set_value();
  console.join();
  queued.wait();
  EXPECT_TRUE(prompt) << "the producer waited for the database";
  Restart();
  std::string d, p, cur, chg, bal, src;
  EXPECT_EQ(pd_->GetTransactions("0000", "9999", "bob", false, d, p, cur, chg, bal, src), 1);
}

// A list read before the writer commits shows what the commit will store: queued rows in
// order, queued deletions and expiry applied.
TEST_F(PlayerDataTest, QueuedTransactionsReadAsTheyWillBeStored) {
  ASSERT_TRUE(pd_->OpenDB());
  pd_->AddTransaction("bob", "Primary", "1", "1", "stored");
  Restart();
  const int64_t now = LocalToUnixMs(EncodeDateTime(2026, 3, 1, 10, 15, 0));
  pd_->LockDatabase(true);  // the writer waits
  {
    ScopedClock scoped(clock_);
    clock_.SetUnix(now - 40LL * 86400000);
    pd_->AddTransaction("ann", "Primary", "-5", "0", "old");
    clock_.SetUnix(now);
    pd_->AddTransaction("ann", "Primary", "-3", "2", "Transfer to bob");
    pd_->AddTransaction("bob", "Primary", "3", "4", "Transfer from ann");
    pd_->AddTransaction("carl", "Primary", "9", "9", "x");
    pd_->DeleteTransactions("carl");
    SysVar(vtDBTransDays).SetiValue(30);
    pd_->ExpireTransactions();
  }
  const auto read = [&] {
    std::string d, p, cur, chg, bal, src;
    pd_->GetTransactions("0000", "9999", "", false, d, p, cur, chg, bal, src);
    return p + src;
  };
  const std::string queued = read();
  // In date order: the stored row is today's, the queued ones are dated in March.
  EXPECT_EQ(queued,
            "[\"ann\",\"bob\",\"bob\"][\"Transfer to bob\",\"Transfer from ann\",\"stored\"]");
  pd_->LockDatabase(false);
  Restart();
  EXPECT_EQ(read(), queued);
}

TEST_F(PlayerDataTest, NotesAreStoredScrambledAndReadInClear) {
  ASSERT_TRUE(pd_->OpenDB());
  std::string longNote;
  while (longNote.size() < 200) longNote += "line with ümlaut\r\n";
  longNote.resize(200);
  pd_->SaveNote("amy", "bob", "3", "No", "abc", true);
  pd_->SaveNote("amy", "carl", "0", "Yes", longNote, true);
  pd_->SaveNote("amy", "dave", "1", "Yes", "plain", false);
  pd_->SaveNote("amy", std::string(kLabelsSubject), "0", "Yes", "[\"red\",\"blue\"]", true);
  pd_->SaveNote("zed", "amy", "2", "Yes", "about amy", true);
  Restart();

  TStringList subj, color, chat, note, labels;
  ASSERT_EQ(pd_->GetNotesAPI("amy", subj, color, chat, note, labels), 3);
  EXPECT_EQ(subj.CommaText(), "bob,carl,dave");
  EXPECT_EQ(note[0], "YGBg");  // stored form
  EXPECT_EQ(note[2], "plain");
  EXPECT_EQ(labels.CommaText(), "red,blue");

  std::string s, c, ch, n;
  ASSERT_EQ(pd_->GetNotes("amy", s, c, ch, n), 4);
  EXPECT_EQ(s, "[\"*labels*\",\"bob\",\"carl\",\"dave\"]");
  EXPECT_EQ(c, "[\"0\",\"3\",\"0\",\"1\"]");
  EXPECT_EQ(ch, "[\"Yes\",\"No\",\"Yes\",\"Yes\"]");
  EXPECT_NE(n.find("\"abc\""), std::string::npos);
  EXPECT_NE(n.find("\"[\\\"red\\\",\\\"blue\\\"]\""), std::string::npos);
  EXPECT_EQ(n.find("plain"), std::string::npos) << "a note stored plain does not read back";

  // The long note with its line breaks comes back whole.
  std::string carl;
  {
    TStringList s2, c2, ch2, n2, l2;
    pd_->GetNotesAPI("amy", s2, c2, ch2, n2, l2);
    carl = NoteDecrypt(n2[1]);
  }
  EXPECT_EQ(carl, longNote);

  // A label list handed over plain is stored scrambled too, and reads the same.
  pd_->SaveNote("amy", std::string(kLabelsSubject), "0", "Yes", "[\"green\"]", false);
  pd_->SaveNote("amy", "bob", "0", "Yes", "", true);  // back at its defaults: deleted
  Restart();
  subj.Clear(), color.Clear(), chat.Clear(), note.Clear(), labels.Clear();
  EXPECT_EQ(pd_->GetNotesAPI("amy", subj, color, chat, note, labels), 2);
  EXPECT_EQ(labels.CommaText(), "green");

  pd_->DeleteNotes("amy", false);
  Restart();
  EXPECT_EQ(pd_->GetNotes("amy", s, c, ch, n), 0);
  EXPECT_EQ(pd_->GetNotes("zed", s, c, ch, n), 1);
  pd_->DeleteNotes("amy", true);  // also the notes about amy
  Restart();
  EXPECT_EQ(pd_->GetNotes("zed", s, c, ch, n), 0);
}

// The label list reads the same in every stored form: the JSON array and the "|" text
// older clients saved.
TEST_F(PlayerDataTest, LabelsReadAlikeInEveryStoredForm) {
  ASSERT_TRUE(pd_->OpenDB());
  const struct {
    std::string stored;
    bool scramble;
    std::string labels;
  } cases[] = {
      {"[\"\",\"Fish\",\"\",\"Shark, big\"]", true, ",Fish,,\"Shark, big\""},
      {"[\"\",\"Fish\"]", false, ",Fish"},
      {"Fish||Shark, big", true, ",Fish,,\"Shark, big\",,,,,,,"},
      {"Fish", true, ",Fish,,,,,,,,,"},
  };
  for (const auto& c : cases) {
    pd_->SaveNote("amy", std::string(kLabelsSubject), "0", "Yes", c.stored, c.scramble);
    Restart();
    TStringList subj, color, chat, note, labels;
    EXPECT_EQ(pd_->GetNotesAPI("amy", subj, color, chat, note, labels), 0) << c.stored;
    EXPECT_EQ(labels.CommaText(), c.labels) << c.stored;
  }
}

// The label list has one stored form, scrambled, whatever the door's Encrypted says: its
// plain JSON array is names, never a stored form. A list earlier builds stored plain still
// reaches the player's client in clear.
TEST_F(PlayerDataTest, LabelListIsStoredScrambledAndAPlainRowReadsInClear) {
  ASSERT_TRUE(pd_->OpenDB());
  const std::string list = LabelsNote(TStringList("Nit\r\nManiac"));
  EXPECT_EQ(list, "[\"\",\"Nit\",\"Maniac\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"]");
  EXPECT_EQ(LabelsNote(TStringList()), "");
  for (const bool scramble : {true, false}) {
    pd_->SaveNote("amy", std::string(kLabelsSubject), "0", "Yes", list, scramble);
    Restart();
    TSQLite3Database db;
    db.Open(File().string());
    auto st = db.Prepare("SELECT Note FROM Notes WHERE Author = 'amy'");
    ASSERT_EQ(st->Step(), kSQLiteRow);
    EXPECT_EQ(st->ColumnText(0), NoteEncrypt(list)) << scramble;
  }
  Exec("UPDATE Notes SET Note = '[\"\",\"Plain\"]' WHERE Author = 'amy'");
  std::string s, c, ch, n;
  ASSERT_EQ(pd_->GetNotes("amy", s, c, ch, n), 1);
  EXPECT_EQ(n, "[\"[\\\"\\\",\\\"Plain\\\"]\"]");
  TStringList subj, color, chat, note, labels;
  pd_->GetNotesAPI("amy", subj, color, chat, note, labels);
  EXPECT_EQ(labels.CommaText(), ",Plain");
}

// Notes and settings read while their writes wait read as the commit will store them: an
// author reads back what he has just saved, deletions included.
TEST_F(PlayerDataTest, QueuedNotesAndSettingsReadAsTheyWillBeStored) {
  ASSERT_TRUE(pd_->OpenDB());
  pd_->SaveNote("amy", "bob", "3", "No", "old", false);
  pd_->SaveNote("amy", "carl", "1", "Yes", "stays", false);
  pd_->SaveNote("amy", "dave", "2", "Yes", "goes", false);
  pd_->SaveNote("zed", "amy", "2", "Yes", "about amy", false);
  pd_->SaveSettings("amy", "{\"Deck\":\"1\"}");
  Restart();
  const auto read = [&] {
    TStringList subj, color, chat, note, labels;
    const int count = pd_->GetNotesAPI("amy", subj, color, chat, note, labels);
    std::string s, c, ch, n;
    pd_->GetNotes("zed", s, c, ch, n);
    return std::to_string(count) + " " + subj.CommaText() + " " + note.CommaText() + " " +
           labels.CommaText() + " | " + s + " | " + pd_->GetSettings("amy") +
           pd_->GetSettings("zed");
  };
  pd_->LockDatabase(true);  // the writer waits
  pd_->SaveNote("amy", "bob", "4", "No", "new", false);
  pd_->SaveNote("amy", "eve", "0", "Yes", "added", false);
  pd_->SaveNote("amy", "dave", "0", "Yes", "", false);  // back at its defaults: deleted
  pd_->SaveNote("amy", std::string(kLabelsSubject), "0", "Yes", "[\"red\"]", false);
  pd_->DeleteNotes("zed", false);
  pd_->SaveNote("zed", "amy", "1", "Yes", "again", false);
  pd_->SaveSettings("amy", "{\"Deck\":\"2\"}");
  pd_->SaveSettings("zed", "{\"Deck\":\"3\"}");
  pd_->DeleteSettings("zed");
  const std::string queued = read();
  EXPECT_EQ(queued, "3 bob,carl,eve new,stays,added red | [\"amy\"] | {\"Deck\":\"2\"}{}");
  pd_->LockDatabase(false);
  Restart();
  EXPECT_EQ(read(), queued);
}

TEST_F(PlayerDataTest, ClientSettings) {
  ASSERT_TRUE(pd_->OpenDB());
  EXPECT_EQ(pd_->GetSettings("bob"), "{}");
  pd_->SaveSettings("bob", "{\"Sound\":\"Yes\",\n\"Deck\":\"4\"}");
  pd_->SaveSettings("bob", "{\"Sound\":\"No\"}");
  Restart();
  EXPECT_EQ(pd_->GetSettings("bob"), "{\"Sound\":\"No\"}");
  EXPECT_EQ(pd_->GetSettings("BOB"), "{}");
  pd_->DeleteSettings("bob");
  Restart();
  EXPECT_EQ(pd_->GetSettings("bob"), "{}");
}

// Under a virtual clock time moves only by the writer's own waits, so the clock counts its
// passes: an idle writer must not move it (a 100 ms poll moved it on without end), and a
// request is written after one collecting cycle.
TEST_F(PlayerDataTest, IdleWriterSleepsUntilARequestArrives) {
  ASSERT_TRUE(pd_->OpenDB());
  ScopedClock scoped(clock_);
  for (int round = 0; round < 2; ++round) {
    const int64_t t0 = clock_.MonotonicMs();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(clock_.MonotonicMs(), t0) << "an idle writer does not wake";
    const std::string value = "{\"n\":" + std::to_string(round) + "}";
    // Virtual cycles take no real time: the lock makes both requests arrive within one.
    pd_->LockDatabase(true);
    pd_->SaveSettings("bob", value);
    pd_->AddTransaction("bob", "Primary", "1", "1", "x");
    pd_->LockDatabase(false);
    ASSERT_TRUE(WaitUntil([&] { return pd_->QueueCount() == 0; }));
    EXPECT_EQ(clock_.MonotonicMs(), t0 + 100) << "one cycle writes both requests";
    EXPECT_EQ(pd_->GetSettings("bob"), value);
  }
  pd_->Shutdown();
  EXPECT_FALSE(pd_->WriterFailed());
}

TEST_F(PlayerDataTest, FailedWriteEndsTheWriterAndKeepsTheRest) {
  ASSERT_TRUE(pd_->OpenDB());
  pd_->Shutdown();
  Exec(
      "CREATE TRIGGER refuse BEFORE INSERT ON Transactions WHEN NEW.Player = 'bad' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  ASSERT_TRUE(pd_->OpenDB());

  pd_->LockDatabase(true);  // one batch of three
  pd_->AddTransaction("good", "Primary", "1", "1", "");
  pd_->AddTransaction("bad", "Primary", "2", "2", "");
  pd_->AddTransaction("late", "Primary", "3", "3", "");
  pd_->LockDatabase(false);
  ASSERT_TRUE(WaitUntil([&] { return pd_->WriterFailed(); }));
  EXPECT_EQ(pd_->QueueCount(), 2) << "the failing request stays first";
  pd_->SaveSettings("bob", "{}");  // still queued, never written
  EXPECT_EQ(pd_->QueueCount(), 3);

  const std::string errors = LogData().GetAllErrors();
  EXPECT_NE(errors.find("|FATAL DATABASE ERROR - Restart Server: PlayerData.db write error, code "
                        "19 (refused)\r\n"),
            std::string::npos)
      << errors;
  std::string players, dates;
  EXPECT_EQ(Transactions("", players, dates), 1);  // reads still work
  EXPECT_EQ(players, "[\"good\"]");
  EXPECT_EQ(pd_->Vacuum().error, "");
  EXPECT_EQ(pd_->GetSettings("bob"), "{}");
}

// A full disk is named as the write that failed, not as the commit after it, and the
// request stays queued.
TEST_F(PlayerDataTest, AFullDiskIsReportedAsTheWriteThatFailed) {
  ASSERT_TRUE(pd_->OpenDB());
  pd_->Shutdown();
  ScopedFullStore full("PlayerData.db");
  ASSERT_TRUE(pd_->OpenDB());
  pd_->SaveSettings("bob", "{\"x\":\"" + std::string(256 * 1024, 'x') + "\"}");
  ASSERT_TRUE(WaitUntil([&] { return pd_->WriterFailed(); }));
  const std::string errors = LogData().GetAllErrors();
  EXPECT_NE(
      errors.find("|FATAL DATABASE ERROR - Restart Server: PlayerData.db write error, code 13 "
                  "(database or disk is full)\r\n"),
      std::string::npos)
      << errors;
  EXPECT_EQ(errors.find("commit error"), std::string::npos) << errors;
  EXPECT_EQ(pd_->QueueCount(), 1);
}

// A commit that fails (another connection holds the file) keeps the whole batch queued:
// nothing is dropped before it is stored.
TEST_F(PlayerDataTest, FailedCommitKeepsTheBatchQueued) {
  ASSERT_TRUE(pd_->OpenDB());
  sqlite3* reader = nullptr;
  ASSERT_EQ(sqlite3_open(File().c_str(), &reader), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  // A write lock: the writer cannot commit (a reader would not stop a write-ahead log).
  ASSERT_EQ(sqlite3_exec(reader, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_prepare_v2(reader, "SELECT * FROM Meta", -1, &st, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);

  pd_->LockDatabase(true);
  pd_->AddTransaction("ann", "Primary", "1", "1", "");
  pd_->AddTransaction("bob", "Primary", "2", "2", "");
  pd_->LockDatabase(false);
  ASSERT_TRUE(WaitUntil([&] { return pd_->WriterFailed(); }));
  EXPECT_EQ(pd_->QueueCount(), 2) << "both requests wait for a commit that succeeds";
  sqlite3_finalize(st);
  sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(reader);
}

TEST(PlayerDataConcurrencyTest, ProducersReadersAndTheWriter) {
  char tmpl[] = "/tmp/pdataXXXXXX";
  const fs::path dir = mkdtemp(tmpl);
  Globals().SetDataFolder(dir.string() + "/");
  SysVar(vtDBTransLog).SetbValue(true);
  {
    TPlayerData pd;
    ASSERT_TRUE(pd.OpenDB());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&pd, t] {
        const std::string name = "p" + std::to_string(t);
        for (int i = 0; i < 200; ++i) {
          pd.AddTransaction(name, "Primary", std::to_string(i), "0", "load");
          if (i % 50 == 0) {
            std::string d, p, c, ch, b, s;
            pd.GetTransactions("0000", "9999", name, false, d, p, c, ch, b, s);
            pd.SaveSettings(name, "{}");
            pd.GetSettings(name);
          }
        }
      });
    }
    for (auto& th : threads) th.join();
    pd.Shutdown();
    ASSERT_TRUE(pd.OpenDB());
    std::string d, p, c, ch, b, s;
    EXPECT_EQ(pd.GetTransactions("0000", "9999", "", false, d, p, c, ch, b, s), 800);
    EXPECT_FALSE(pd.WriterFailed());
  }
  Globals().SetDataFolder("");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace zr
