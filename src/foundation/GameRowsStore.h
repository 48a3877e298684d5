#pragma once
// RingGames.db and Tournaments.db keep one Games(GameID, Settings) row per game, its
// settings as JSON text. The caller holds the store's own lock.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zr {

// Writes (or replaces) one row; true when it was stored. A store refused at start-up is
// left alone (false, nothing logged again); a failed write is noted for the status.
bool SaveGameRow(std::string_view file, const std::vector<std::string>& createSQL,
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

}  // namespace zr
