#include "foundation/GameRowsStore.h"

#include <exception>

#include "foundation/EventLog.h"
#include "foundation/Globals.h"
#include "foundation/SQLite3Utils.h"
#include "foundation/StoreHealth.h"

namespace zr {

std::string SaveGameRow(std::string_view file, const std::vector<std::string>& createSQL,
                        const std::string& gameID, const std::string& json) {
  std::string failure;
  try {
    TSQLite3Database db;
    const TStoreOpenResult r = OpenStoreDatabase(db, Globals().DataFolder(), file, createSQL);
    if (!r.ready)  // refused at start-up and logged then
      return r.error.empty() ? std::string(file) + " was refused at start-up" : r.error;
    {
      TSQLite3Statement st(db, "REPLACE INTO Games (GameID, Settings) VALUES (?, ?)");
      st.BindText(1, gameID);
      st.BindText(2, json);
      if (!WriteStepOK(st.StepAndReset())) failure = db.ErrorMessage();
    }
    db.Close();
  } catch (const std::exception& e) {
    failure = e.what();
  }
  NoteStoreWrite(file, failure);
  return failure.empty() ? failure : std::string(file) + " cannot be written: " + failure;
}

std::string ReadGameRows(std::string_view file, const std::vector<std::string>& createSQL,
                         std::vector<std::pair<std::string, std::string>>& rows) {
  rows.clear();
  const std::string folder = Globals().DataFolder();
  const std::string path = StorePath(folder, file);
  const bool existed = !StoreFileMissing(path);
  TSQLite3Database db;
  TStoreOpenResult r;
  try {
    r = OpenStoreDatabase(db, folder, file, createSQL);
  } catch (const ESQLite3Error&) {
    if (!existed) return "Error creating database file: " + path;
    throw;
  }
  if (!r.ready) return r.error;
  if (r.created) return {};
  // The load scans the table and never meets its primary-key index, which a later save
  // would: the whole file is looked at first.
  CheckStoreIntact(path, file);
  {
    TSQLite3Statement st(db, "SELECT GameID, Settings FROM Games");
    while (NextRow(st, file)) rows.emplace_back(st.ColumnText(0), st.ColumnText(1));
  }
  db.Close();
  return {};
}

bool DeleteGameRow(std::string_view file, const std::vector<std::string>& createSQL,
                   std::string_view gameID) {
  bool ok = false;
  std::string failure;
  try {
    TSQLite3Database db;
    const TStoreOpenResult r = OpenStoreDatabase(db, Globals().DataFolder(), file, createSQL);
    if (r.ready) {
      {
        TSQLite3Statement st(db, "DELETE FROM Games WHERE GameID = ?");
        st.BindText(1, gameID);
        if (!WriteStepOK(st.StepAndReset())) failure = db.ErrorMessage();
      }
      db.Close();
      ok = failure.empty();
    }
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (!failure.empty() || ok) NoteStoreWrite(file, failure);
  return ok;
}

std::string VacuumGameRows(std::string_view file, const std::vector<std::string>& createSQL) {
  TSQLite3Database db;
  const TStoreOpenResult r = OpenStoreDatabase(db, Globals().DataFolder(), file, createSQL);
  if (!r.ready) return r.error;
  std::string answer = VacuumStore(db, file).error;
  db.Close();
  return answer;
}

namespace {
const std::vector<std::string> kCreateSQL = {
    "CREATE TABLE Games (GameID TEXT PRIMARY KEY, Settings TEXT)"};
}  // namespace

std::string TGameRowsFile::Save(const std::string& gameID, const std::string& json) {
  CSGuard g(lock_);
  return SaveGameRow(file_, kCreateSQL, gameID, json);
}

std::string TGameRowsFile::Read(std::vector<std::pair<std::string, std::string>>& rows) {
  return ReadGameRows(file_, kCreateSQL, rows);
}

bool TGameRowsFile::Delete(std::string_view gameID, std::string_view source) {
  bool ok;
  {
    CSGuard g(lock_);
    ok = DeleteGameRow(file_, kCreateSQL, gameID);
  }
  if (ok)
    LogData().AddEvent("Table", std::string(gameID) + " deleted (" + std::string(source) + ")");
  return ok;
}

std::string TGameRowsFile::Vacuum() {
  CSGuard g(lock_);
  return VacuumGameRows(file_, kCreateSQL);
}

void TGameRowsFile::Lock(bool lock) {
  if (lock)
    lock_.Enter();
  else
    lock_.Leave();
}

}  // namespace zr
