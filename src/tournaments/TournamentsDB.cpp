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

TGameRowsFile& TournamentsFile() {
  static TGameRowsFile file(kFile);
  return file;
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
std::string TTrnySettings::SaveToDB() const {
  return TournamentsFile().Save(GameID.Value, ToJSON());
}

std::string LoadTournaments() {
  // One unreadable row must not keep the other tournaments from loading. The new
  // tournament is filed only once it holds the whole row.
  return TournamentsFile().Load<TTrnySettings>(
      "tournament", [](const std::string& id, const TTrnySettings& settings) {
        const std::string problem = settings.Validate(false);
        TTournamentPtr t = TTournament::Create(id, "");
        settings.SaveTo(*t);
        ClampArrayBounds(*t);
        t->SetLoadProblem(problem);
        if (!TournamentList().AddKeyObject(id, t)) {
          LogData().AddError("Tournament " + id + " in Tournaments.db is listed twice; skipped");
          return;
        }
        // The lobby and the information window read prepared packets: an offline tournament
        // shows its own from the start, not only after an edit or its opening.
        UpdatePackets(*t);
        RebuildTableInfo(*t);
        if (!problem.empty())
          LogData().AddError("Tournament " + id +
                             " in Tournaments.db is not valid and will not start: " + problem);
      });
}

void LockTournamentsDB(bool lock) { TournamentsFile().Lock(lock); }

bool DeleteTournamentGame(std::string_view name, std::string_view source) {
  return TournamentsFile().Delete(name, source);
}

std::string VacuumTournaments() { return TournamentsFile().Vacuum(); }

}  // namespace zr
