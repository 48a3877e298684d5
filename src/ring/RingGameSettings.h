#pragma once
// A ring table's configuration as settings rows, and RingGames.db.
//
// TRingSettings is a short-lived working object: the console, the API, the loader and the
// game-server start make one, fill it (ResetDefaults for a new table, LoadFrom for an
// existing one, then the values received), Validate it, SaveTo the live table, SaveToDB,
// and free it. Rows hold text and never refuse a value; Validate answers the first error.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/GameTypes.h"
#include "foundation/SettingsRows.h"

namespace zr {

class TRingGame;

class TRingProp : public TPropRow {
 public:
  using TPropRow::TPropRow;
};

using TRingPropList = TPropListOf<TRingProp>;

// PropertyList: 49 stored rows; GridList: 49 console grid columns (no StartCode); APIList:
// all 50.
class TRingSettings : public TSettingsRows<TRingProp> {
 public:
  TRingSettings();

  // The table's live values into the rows, and Status from its state.
  void LoadFrom(const TRingGame& table);
  // The rows into the table's properties. An integer row that is not a whole number
  // raises std::invalid_argument (validate first).
  void SaveTo(TRingGame& table) const;
  // Stores the rows as the table's row of RingGames.db; false on any failure.
  bool SaveToDB() const;
  // The first error message, empty when valid. Strict also needs the table graphic file.
  std::string Validate(bool strict) const;

  // ResetDefaults, then every row whose list name the object holds takes its value
  // (other names are ignored).
  void FromJSON(std::string_view json);

#define ZR_RING_ROW(member, listName, adminKey, label, type, def, pick, grid, api, help) \
  TRingProp member;
#include "ring/RingGameSettingsRows.inc"
#undef ZR_RING_ROW
  TRingProp Status;  // filled by LoadFrom only; never stored
};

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
