#pragma once
// RingGames.db and Tournaments.db keep one Games(GameID, Settings) row per game, its
// settings as JSON text. TGameRowsFile is one such file with its lock; the free functions
// below are its steps (the caller holds the lock).
#include <exception>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/EventLog.h"
#include "foundation/Locks.h"

namespace zr {

// Writes (or replaces) one row; empty when it was stored, else why not: a store refused at
// start-up is left alone (its refusal, not logged again); a failed write is noted for the
// status and answered as file + " cannot be written: " + reason.
std::string SaveGameRow(std::string_view file, const std::vector<std::string>& createSQL,
                        const std::string& gameID, const std::string& json);

// Opens the store in the data folder (creating it when missing) and reads every row.
// Answers "" with rows filled (none for a new store), or the refusal or creation error
// text; damage raises as OpenStoreDatabase says.
std::string ReadGameRows(std::string_view file, const std::vector<std::string>& createSQL,
                         std::vector<std::pair<std::string, std::string>>& rows);

// Removes one row; true when it was removed (a refused store: false, nothing noted).
bool DeleteGameRow(std::string_view file, const std::vector<std::string>& createSQL,
                   std::string_view gameID);

// VACUUM of the store: "" or the error text (the refusal text for a refused store).
std::string VacuumGameRows(std::string_view file, const std::vector<std::string>& createSQL);

// A family's definitions file in the data folder. Writes, deletes and the vacuum take its
// lock, which the console's copy of the file holds too; reading at start-up does not.
class TGameRowsFile {
 public:
  explicit TGameRowsFile(std::string_view file) : file_(file) {}
  TGameRowsFile(const TGameRowsFile&) = delete;
  TGameRowsFile& operator=(const TGameRowsFile&) = delete;

  // SaveGameRow's answer.
  std::string Save(const std::string& gameID, const std::string& json);
  std::string Read(std::vector<std::pair<std::string, std::string>>& rows);
  // Start-up: each stored row read into one Settings object (the stored name as its GameID)
  // and handed to fileRow(id, settings). A row that raises is logged ("Error loading " +
  // what + " " + id + " from " + file + ": " + reason) and the others still load. The
  // answer is Read's.
  template <class Settings, class FileRow>
  std::string Load(std::string_view what, FileRow fileRow) {
    std::vector<std::pair<std::string, std::string>> rows;
    if (std::string error = Read(rows); !error.empty()) return error;
    Settings settings;
    for (const auto& [id, json] : rows) {
      try {
        settings.FromJSON(json);
        settings.GameID.Value = id;  // the name the row is stored and filed under
        fileRow(id, settings);
      } catch (const std::exception& e) {
        LogData().AddError("Error loading " + std::string(what) + " " + id + " from " +
                           std::string(file_) + ": " + e.what());
      }
    }
    return {};
  }
  // On success logs the table event name + " deleted (" + source + ")".
  bool Delete(std::string_view gameID, std::string_view source);
  std::string Vacuum();
  // The console's copy: true takes the lock, false releases it (on the same thread).
  void Lock(bool lock);

 private:
  std::string_view file_;
  TCriticalSection lock_;
};

}  // namespace zr
