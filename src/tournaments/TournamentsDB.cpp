// Tournaments.db: one row per tournament, its name and its 75 stored settings as one JSON
// object. Every operation opens its own connection and closes it before it returns.
#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

#include "foundation/EventLog.h"
#include "foundation/GameRowsStore.h"
#include "foundation/Globals.h"
#include "foundation/Locks.h"
#include "foundation/SQLite3Utils.h"
#include "foundation/StoreHealth.h"
#include "tournaments/TournamentSettings.h"
#include "tournaments/Tournaments.h"
#include "tournaments/TourneyDirector.h"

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

template <>
bool TTrnySettings::SaveToDB() const {
  CSGuard g(TournamentsDBLock());
  return SaveGameRow(kFile, kCreateSQL, GameID.Value, ToJSON());
}

std::string LoadTournaments() {
  std::vector<std::pair<std::string, std::string>> rows;
  if (std::string error = ReadGameRows(kFile, kCreateSQL, rows); !error.empty()) return error;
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
      if (!TournamentList().AddKeyObject(id, t)) {
        LogData().AddError("Tournament " + id + " in Tournaments.db is listed twice; skipped");
        continue;
      }
      // The lobby and the information window read prepared packets: an offline tournament
      // shows its own from the start, not only after an edit or its opening.
      UpdatePackets(*t);
      RebuildTableInfo(*t);
      if (!problem.empty())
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
  bool ok;
  {
    CSGuard g(TournamentsDBLock());
    ok = DeleteGameRow(kFile, kCreateSQL, name);
  }
  if (ok) LogData().AddEvent("Table", std::string(name) + " deleted (" + std::string(source) + ")");
  return ok;
}

std::string VacuumTournaments() {
  CSGuard g(TournamentsDBLock());
  return VacuumGameRows(kFile, kCreateSQL);
}

}  // namespace zr
