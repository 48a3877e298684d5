#pragma once
// A tournament's definition as settings rows, its validation, and Tournaments.db.
//
// TTrnySettings is a short-lived working object: the loader, the console, the API, the
// director (a recurring start time) and the game-server start make one, fill it
// (ResetDefaults, LoadFrom a tournament, or values received), Validate it, SaveTo the live
// tournament, SaveToDB, and free it. Rows hold text and never refuse a value; Validate
// answers the first error. It belongs to the thread that made it.
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/GameTypes.h"
#include "foundation/SettingsRows.h"

namespace zr {

class TTournament;

// The rows of a tournament. PropertyList: the 75 stored rows; GridList and APIList: all 76.
// SaveTo writes GameType before MixedList and clears the tournament's LoadProblem.
struct TTrnyRows : TGameRows<TTrnyRows, TTournament> {
  static constexpr const char* kStatusKey = "trnyGameStatus";
#define ZR_SETTINGS_ROW ZR_ROW_MEMBER
#include "tournaments/TournamentSettingsRows.inc"
#undef ZR_SETTINGS_ROW
};
ZR_GAME_SETTINGS(TTrnySettings, TTrnyRows)

// The most seats a table of the game may have (a single game, not "Mixed"): 10, or the
// smaller limit the validation sets for stud, Omaha-6, Omaha-5 and Courchevel.
int TourneySeatLimit(const std::string& game);

// The status row's text for a tournament's state.
std::string TournamentStatusText(const TTournament& game);

// What keeps a tournament from starting: the problem its stored row loaded with, else the
// first error of its current settings (strict). Empty when it may start.
std::string TournamentStartProblem(const TTournament& game);

// ---- game-server start ----

// "Error in tournament " + name + ": " + the problem of the first auto-start tournament
// (registry order) that may not start; empty when all may. One whose only fault is a
// missing graphic file is left offline instead (HoldBackFromStart): its name goes to
// heldBack.
std::string ValidateAutoTournaments(std::vector<std::string>& heldBack);
// Auto-start tournaments whose start time is set and lies before the current minute.
int CountExpiredStartTimes();
// The same against a given minute ("yyyy-mm-dd hh:mm").
int CountExpiredStartTimes(std::string_view now);

// ---- Tournaments.db (in the data folder) ----

// Service start: creates the file when missing, otherwise files one tournament per stored
// row in TournamentList. A row whose whole numbers cannot be read is logged and skipped; a
// row that reads but is not valid is logged, kept with its LoadProblem and never started;
// seats and entrants are kept within the bounds the run's tables and prizes rely on. The
// answer is the problem the loader handled ("Unknown Tournaments.db format found", ...),
// empty on success. Other SQLite failures raise ESQLite3Error.
std::string LoadTournaments();
// The console's database copy: true takes the Tournaments.db lock, false releases it (on
// the same thread).
void LockTournamentsDB(bool lock);
// Deletes the tournament's row; on success logs name + " deleted (" + source + ")".
bool DeleteTournamentGame(std::string_view name, std::string_view source);
// Empty on success, else the error text.
std::string VacuumTournaments();

}  // namespace zr
