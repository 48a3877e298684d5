#pragma once
// The stores a killed program left, checked once it has stopped: `PRAGMA integrity_check` of
// every store (.db) of a data folder, the two write-ahead ones (Accounts.db, PlayerData.db)
// above all, as a kill lands mid-commit.
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/SQLite3Wrap.h"

namespace zr::tools {

// "Name.db: answer" for each store whose check does not answer "ok" (or cannot be run).
inline std::vector<std::string> DamagedStores(const std::string& folder) {
  std::vector<std::string> damaged;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    if (it->path().extension() != ".db") continue;
    std::string answer;
    try {
      TSQLite3Database db;
      db.Open(it->path().string());
      auto st = db.Prepare("PRAGMA integrity_check");
      while (st->Step() == kSQLiteRow) answer += (answer.empty() ? "" : "; ") + st->ColumnText(0);
    } catch (const std::exception& e) {
      answer = e.what();
    }
    if (answer != "ok") damaged.push_back(it->path().filename().string() + ": " + answer);
  }
  return damaged;
}

}  // namespace zr::tools
