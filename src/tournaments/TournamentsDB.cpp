// Tournaments.db: one row per tournament, its name and its 75 stored settings as one JSON
// object. Every operation opens its own connection and closes it before it returns.
#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

#include "foundation/EventLog.h"
#include "foundation/Globals.h"
#include "foundation/Locks.h"
#include "foundation/SQLite3Utils.h"
#include "foundation/StoreHealth.h"
#include "tournaments/TournamentSettings.h"
#include "tournaments/Tournaments.h"

namespace zr {

namespace {

constexpr std::string_view kFile = "Tournaments.db";

const std::vector<std::string> kCreateSQL = {
    "CREATE TABLE Games (GameID TEXT PRIMARY KEY, Settings TEXT)"};

TCriticalSection& TournamentsDBLock() {
  static TCriticalSection lock;
  return lock;
}

// Seats index a table's seats and entrants its tables and places: a stored row can hold
// any number, so the live tournament keeps them within what a run can hold.
void ClampArrayBounds(TTournament& t) {
  const int seats = std::clamp(t.SeatsPerTable(), 2, 10);
  if (seats != t.SeatsPerTable()) t.SetSeatsPerTable(seats);
  const int entrants = std::clamp(t.MaxEntrants(), 0, kTrnyMaxTables * seats);
  if (entrants != t.MaxEntrants()) t.SetMaxEntrants(entrants);
}

}  // namespace

bool TTrnySettings::SaveToDB() const {
  CSGuard g(TournamentsDBLock());
  std::string failure;
  try {
    TSQLite3Database db;
    const TStoreOpenResult r = OpenStoreDatabase(db, Globals().DataFolder(), kFile, kCreateSQL);
    if (!r.ready) return false;  // refused at start-up and logged then
    {
      TSQLite3Statement st(db, "REPLACE INTO Games (GameID, Settings) VALUES (?, ?)");
      st.BindText(1, GameID.Value);
      st.BindText(2, ToJSON());
      if (!WriteStepOK(st.StepAndReset())) failure = db.ErrorMessage();
    }
    db.Close();
  } catch (const std::exception& e) {
    failure = e.what();
  }
  NoteStoreWrite(kFile, failure);
  return failure.empty();
}

std::string LoadTournaments() {
  const std::string folder = Globals().DataFolder();
  const std::string path = StorePath(folder, kFile);
  const bool existed = !StoreFileMissing(path);
  TSQLite3Database db;
  TStoreOpenResult r;
  try {
    r = OpenStoreDatabase(db, folder, kFile, kCreateSQL);
  } catch (const ESQLite3Error&) {
    if (!existed) return "Error creating database file: " + path;
    throw;
  }
  if (!r.ready) return r.error;
  if (r.created) return {};
  std::vector<std::pair<std::string, std::string>> rows;
  {
    TSQLite3Statement st(db, "SELECT GameID, Settings FROM Games");
    while (st.Step() == kSQLiteRow) rows.emplace_back(st.ColumnText(0), st.ColumnText(1));
  }
  db.Close();
  TTrnySettings settings;
  for (const auto& [id, json] : rows) {
    // One unreadable row must not keep the other tournaments from loading. The new
    // tournament is filed only once it holds the whole row.
    try {
      settings.FromJSON(json);
      settings.GameID.Value = id;  // the name the row is stored and filed under
      const std::string problem = settings.Validate(false);
      TTournamentPtr t = TTournament::Create(id, "");
      settings.SaveTo(*t);
      ClampArrayBounds(*t);
      t->SetLoadProblem(problem);
      // (The prepared packets are built here once the packet builders exist.)
      if (!TournamentList().AddKeyObject(id, t))
        LogData().AddError("Tournament " + id + " in Tournaments.db is listed twice; skipped");
      else if (!problem.empty())
        LogData().AddError("Tournament " + id +
                           " in Tournaments.db is not valid and will not start: " + problem);
    } catch (const std::exception& e) {
      LogData().AddError("Error loading tournament " + id + " from Tournaments.db: " + e.what());
    }
  }
  return {};
}

void LockTournamentsDB(bool lock) {
  if (lock)
    TournamentsDBLock().Enter();
  else
    TournamentsDBLock().Leave();
}

bool DeleteTournamentGame(std::string_view name, std::string_view source) {
  bool ok = false;
  {
    CSGuard g(TournamentsDBLock());
    std::string failure;
    try {
      TSQLite3Database db;
      const TStoreOpenResult r = OpenStoreDatabase(db, Globals().DataFolder(), kFile, kCreateSQL);
      if (r.ready) {
        {
          TSQLite3Statement st(db, "DELETE FROM Games WHERE GameID = ?");
          st.BindText(1, name);
          if (!WriteStepOK(st.StepAndReset())) failure = db.ErrorMessage();
        }
        db.Close();
        ok = failure.empty();
      }
    } catch (const std::exception& e) {
      failure = e.what();
    }
    if (!failure.empty() || ok) NoteStoreWrite(kFile, failure);
  }
  if (ok) LogData().AddEvent("Table", std::string(name) + " deleted (" + std::string(source) + ")");
  return ok;
}

std::string VacuumTournaments() {
  CSGuard g(TournamentsDBLock());
  TSQLite3Database db;
  const TStoreOpenResult r = OpenStoreDatabase(db, Globals().DataFolder(), kFile, kCreateSQL);
  if (!r.ready) return r.error;
  std::string answer = VacuumStore(db, kFile);
  db.Close();
  return answer;
}

}  // namespace zr
