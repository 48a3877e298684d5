#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/SQLite3Utils.h"
#include "foundation/SQLite3Wrap.h"
#include "foundation/StoreHealth.h"
#include "support/GameStoreChecks.h"
#include "tournaments/TournamentTestSupport.h"

namespace zr::test {
namespace {

using TournamentsDBTest = TournamentTest;
using TournamentsDBConcurrencyTest = TournamentTest;

const GameStore kStore{"Tournaments.db", LoadTournaments, LockTournamentsDB};

class Db {
 public:
  explicit Db(const std::string& path) { db_.Open(path); }
  void Exec(const std::string& sql) { db_.Execute(sql); }
  std::string Text(const std::string& sql) {
    TSQLite3Statement q(db_, sql);
    return q.Step() == kSQLiteRow ? q.ColumnText(0) : "<none>";
  }

 private:
  TSQLite3Database db_;
};

TEST_F(TournamentsDBTest, MissingFileIsCreatedEmpty) {
  EXPECT_EQ(LoadTournaments(), "");
  EXPECT_EQ(TournamentList().Count(), 0);
  Db db(dir_ + "Tournaments.db");
  EXPECT_EQ(db.Text("SELECT Value FROM Meta WHERE Name = 'Version'"), "7.00");
  EXPECT_EQ(db.Text("SELECT COUNT(*) FROM Games"), "0");
  EXPECT_TRUE(Errors().empty());
}

TEST_F(TournamentsDBTest, RefusedFilesLoadNothingAndAreNotWritten) {
  {
    Db db(dir_ + "Tournaments.db");
    db.Exec("CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT)");
    db.Exec("CREATE TABLE Games (GameID TEXT PRIMARY KEY, Settings TEXT)");
    db.Exec("INSERT INTO Games VALUES ('T', '{}')");
  }
  EXPECT_EQ(LoadTournaments(), "Unknown Tournaments.db format found");
  EXPECT_EQ(TournamentList().Count(), 0);
  {
    Db db(dir_ + "Tournaments.db");
    db.Exec("INSERT INTO Meta VALUES ('Version', '6.00')");
  }
  EXPECT_EQ(LoadTournaments(), "Unexpected Tournaments.db version found: 6.00");
  EXPECT_EQ(TournamentList().Count(), 0);
  TTrnySettings s;
  Defaults(s, "T2");
  EXPECT_NE(s.SaveToDB(), "") << "a refused file is not written";
  EXPECT_EQ(Db(dir_ + "Tournaments.db").Text("SELECT COUNT(*) FROM Games"), "1");
}

TEST_F(TournamentsDBTest, UncreatableFileAnswersTheError) {
  ExpectUncreatableFileAnswersTheError(kStore, dir_);
}

// Stored rows load without creation events; missing members take defaults, unknown ones
// are ignored, names differing in case keep the first; a row that cannot be read is
// skipped with an error, one that reads but is not valid is kept, named, and never starts.
TEST_F(TournamentsDBTest, StoredRowsLoad) {
  TTrnySettings s;
  Defaults(s, "Alpha");
  s.Seats.Value = "6";
  s.MaxEntrants.Value = "60";
  s.BuyIn.Value = "10";
  ASSERT_EQ(s.SaveToDB(), "");
  Defaults(s, "Beta");
  s.Seats.Value = "14";  // reads, but not valid
  s.MaxEntrants.Value = "1400";
  ASSERT_EQ(s.SaveToDB(), "");
  Defaults(s, "Gamma");
  s.StartingChips.Value = "many";  // cannot be read
  ASSERT_EQ(s.SaveToDB(), "");
  {
    Db db(dir_ + "Tournaments.db");
    db.Exec(
        "INSERT INTO Games (GameID, Settings) VALUES ('Delta', "
        "'{\"GameID\":\"Other\",\"Bogus\":\"1\",\"GameType\":\"Limit Omaha\",\"Seats\":\"8\","
        "\"MaxEntrants\":\"16\"}')");
    db.Exec("INSERT INTO Games (GameID, Settings) VALUES ('ALPHA', '{\"Seats\":\"2\"}')");
  }
  LogData().ClearEventLog();
  LogData().ClearErrorLog();
  EXPECT_EQ(LoadTournaments(), "");
  EXPECT_EQ(TournamentList().GetKeyList(), "Alpha\r\nBeta\r\nDelta\r\n");

  ZRHold<TTournament> a = GetTournament("alpha");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->SeatsPerTable(), 6) << "the first of the two names";
  EXPECT_EQ(a->BuyIn(), 100000);
  EXPECT_EQ(a->GameStatus(), tsClosed);
  EXPECT_EQ(a->LoadProblem(), "");
  EXPECT_EQ(TournamentStartProblem(*a), "");

  ZRHold<TTournament> d = GetTournament("Delta");
  EXPECT_EQ(d->GameID(), "Delta") << "the name it is stored under";
  EXPECT_EQ(d->GameType(), "Limit Omaha");
  EXPECT_EQ(d->SeatsPerTable(), 8);
  EXPECT_TRUE(d->AutoStart()) << "missing members take their defaults";
  EXPECT_EQ(d->BuyIn(), 15000000);
  EXPECT_EQ(d->TurnClock(), 30);

  ZRHold<TTournament> b = GetTournament("Beta");
  EXPECT_EQ(b->LoadProblem(), "Seat count must be from 2 to 10");
  EXPECT_EQ(b->SeatsPerTable(), 10) << "seats kept within a table";
  EXPECT_EQ(b->MaxEntrants(), 1000) << "entrants kept within 100 tables";
  EXPECT_EQ(TournamentStartProblem(*b), "Seat count must be from 2 to 10")
      << "never started, although the kept values would pass";
  std::vector<std::string> held;
  EXPECT_EQ(ValidateAutoTournaments(held),
            "Error in tournament Beta: Seat count must be from 2 to 10");

  EXPECT_TRUE(Events().empty()) << "loading logs no creation";
  const std::vector<std::string> errors = Errors();
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[0],
            "Tournament Beta in Tournaments.db is not valid and will not start: Seat count must "
            "be from 2 to 10");
  EXPECT_EQ(errors[1].rfind("Error loading tournament Gamma from Tournaments.db: 'many'", 0), 0u)
      << errors[1];
  EXPECT_EQ(errors[2], "Tournament ALPHA in Tournaments.db is listed twice; skipped");
}

TEST_F(TournamentsDBTest, SavingAgainReplacesTheRow) {
  TTrnySettings s;
  Defaults(s, "T1");
  ASSERT_EQ(s.SaveToDB(), "");
  const std::string first = Db(dir_ + "Tournaments.db").Text("SELECT Settings FROM Games");
  EXPECT_EQ(first, s.ToJSON());
  s.Note.Value = "second";
  ASSERT_EQ(s.SaveToDB(), "");
  Db db(dir_ + "Tournaments.db");
  EXPECT_EQ(db.Text("SELECT COUNT(*) FROM Games"), "1");
  EXPECT_EQ(db.Text("SELECT Settings FROM Games"), s.ToJSON());
}

TEST_F(TournamentsDBTest, WriteFailuresAreLoggedOnceAndShownUntilAWriteSucceeds) {
  ExpectWriteFailuresLoggedOnce<TTrnySettings>(kStore, dir_, [this] { return Errors(); });
}

TEST_F(TournamentsDBTest, DeleteAndVacuum) {
  TTrnySettings s;
  Defaults(s, "T1");
  ASSERT_EQ(s.SaveToDB(), "");
  EXPECT_TRUE(DeleteTournamentGame("T1", "Admin"));
  EXPECT_TRUE(DeleteTournamentGame("Nobody", "*API*")) << "a name without a row";
  EXPECT_EQ(Events(),
            (std::vector<std::string>{"Table|T1 deleted (Admin)", "Table|Nobody deleted (*API*)"}));
  EXPECT_EQ(VacuumTournaments(), "");
  EXPECT_EQ(LoadTournaments(), "");
  EXPECT_EQ(TournamentList().Count(), 0);
}

TEST_F(TournamentsDBConcurrencyTest, TheCopyLockHoldsWriters) {
  ExpectCopyLockHoldsWriters<TTrnySettings>(kStore);
}

}  // namespace
}  // namespace zr::test
