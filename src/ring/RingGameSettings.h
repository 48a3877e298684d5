#pragma once
// A ring table's configuration as settings rows, and RingGames.db.
//
// TRingSettings is a short-lived working object: the console, the API, the loader and the
// game-server start make one, fill it (ResetDefaults for a new table, LoadFrom for an
// existing one, then the values received), Validate it, SaveTo the live table, SaveToDB,
// and free it. Rows hold text and never refuse a value; Validate answers the first error.
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/GameTypes.h"
#include "foundation/SettingsRows.h"

namespace zr {

class TRingGame;

// The rows of a ring table. PropertyList: 49 stored rows; GridList: 49 console grid
// columns (no StartCode); APIList: all 50. SaveTo clears the table's InvalidReason.
struct TRingRows : TGameRows<TRingRows, TRingGame> {
  static constexpr const char* kStatusKey = "ringGameStatus";
#define ZR_SETTINGS_ROW ZR_ROW_MEMBER
#include "ring/RingGameSettingsRows.inc"
#undef ZR_SETTINGS_ROW
};
ZR_GAME_SETTINGS(TRingSettings, TRingRows)

// ---- RingGames.db (in the data folder) ----

// Service start: creates the file when missing, otherwise files one table per stored row
// in RingGameList (no validation; a row that cannot be read is logged and skipped). The
// answer is the problem the loader handled ("Unknown RingGames.db format found", ...),
// empty on success. Other SQLite failures raise ESQLite3Error.
std::string LoadRingGames();
// The console's database copy: true takes the RingGames.db lock, false releases it (on the
// same thread).
void LockRingGamesDB(bool lock);
// Deletes the table's row; on success logs name + " deleted (" + source + ")".
bool DeleteRingGame(std::string_view name, std::string_view source);
// Empty on success, else the error text.
std::string VacuumRingGames();

}  // namespace zr
