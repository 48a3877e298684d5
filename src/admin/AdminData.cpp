#include "admin/AdminData.h"

#include <sqlite3.h>

#include "foundation/EventLog.h"
#include "foundation/Json.h"
#include "foundation/SQLite3Utils.h"
#include "foundation/StringList.h"
#include "foundation/WriteAheadLog.h"

namespace zr {

namespace {
constexpr std::string_view kFile = "AdminData.db";
constexpr std::string_view kWithout = "; the console works without stored view settings";

// True when the file is an SQLite database without a Meta table: a format of its own, not
// damage.
bool LacksMetaTable(const std::string& path) noexcept {
  try {
    TSQLite3Database db;
    db.Open(path, SQLITE_OPEN_READONLY);
    TSQLite3Statement q(
        db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'Meta'");
    return NextRow(q, kFile) && q.ColumnText(0) == "0";
  } catch (...) {
    return false;
  }
}

// The one line for a file that could not be opened: the store's own words where it names
// itself, SQLite's otherwise.
std::string OpenFailureLine(const std::string& path, std::string_view why) {
  if (LacksMetaTable(path)) return "Unknown " + std::string(kFile) + " format found";
  std::string line(why);
  constexpr std::string_view kSQLite = "SQLite3 error: ";
  if (line.starts_with(kSQLite))
    line = std::string(kFile) + " is damaged: " + line.substr(kSQLite.size());
  else if (!line.starts_with(kFile))
    line = std::string(kFile) + " is damaged: " + line;
  return line + std::string(kWithout);
}
}  // namespace

bool TAdminData::OpenDB(const std::string& folder) {
  CSGuard g(lock_);
  if (ready_) return true;
  // Nothing wrong with this file stops the start: it is said in one line, left as it is
  // (its log too: the store is not opened over a log that cannot be read), and the
  // console works without stored view settings.
  if (const TResult log = CheckWriteAheadLog(folder, kFile); !log.Ok()) {
    LogData().AddError(log.error + std::string(kWithout));
    return false;
  }
  const std::string path = StorePath(folder, kFile);
  try {
    TStoreOpenResult r = OpenStoreDatabase(
        db_, folder, kFile, {"CREATE TABLE Settings (Admin TEXT PRIMARY KEY, Value TEXT)"});
    if (!r.ready) {
      LogData().AddError(r.error);
      return false;
    }
    if (!r.created) {
      RequireStoreTables(db_, kFile, {"Settings"});
      CheckStoreIntact(path, kFile);
    }
  } catch (const std::exception& e) {
    db_.Close();
    LogData().AddError(OpenFailureLine(path, e.what()));
    return false;
  }
  ready_ = true;
  return true;
}

void TAdminData::CloseDB() noexcept {
  CSGuard g(lock_);
  db_.Close();
  ready_ = false;
}

bool TAdminData::DBReady() const {
  CSGuard g(lock_);
  return ready_;
}

std::string TAdminData::ReadSettings(std::string_view user) {
  TSQLite3Statement st(db_, "SELECT Value FROM Settings WHERE Admin = ?");
  st.BindText(1, user);
  // Only the end of the read means "no row": a damaged page answers an error, and "{}"
  // taken from it would be saved over the stored object by the next layout change.
  return NextRow(st, kFile) ? st.ColumnText(0) : "{}";
}

std::string TAdminData::GetSettings(std::string_view user) noexcept {
  try {
    CSGuard g(lock_);
    if (!ready_) return "{}";
    return ReadSettings(user);
  } catch (const std::exception& e) {
    LogData().AddError(std::string("AdminData.GetSettings error: ") + e.what());
    return "{}";
  }
}

bool TAdminData::SaveSettings(std::string_view user, std::string_view value) noexcept {
  try {
    CSGuard g(lock_);
    if (!ready_) return false;
    TSQLite3Statement st(db_, "REPLACE INTO Settings (Admin, Value) VALUES(?, ?)");
    st.BindText(1, user);
    st.BindText(2, value);
    return WriteStepOK(st.Step());
  } catch (const std::exception& e) {
    LogData().AddError(std::string("AdminData.SaveSettings error: ") + e.what());
    return false;
  }
}

bool TAdminData::SaveSetting(std::string_view user, std::string_view key,
                             std::string_view rawValue) noexcept {
  try {
    CSGuard g(lock_);  // recursive: the read and the write form one step
    if (!ready_) return false;
    std::string stored;
    try {
      stored = ReadSettings(user);
    } catch (const std::exception& e) {
      // The other keys could not be kept: the stored object stays as it is.
      LogData().AddError("AdminData.SaveSetting error: " + std::string(e.what()) + "; " +
                         std::string(key) + " of " + std::string(user) + " is not saved");
      return false;
    }
    TStringList pairs = ParseJSONObject(stored, true);
    TStringList out;
    bool replaced = false;
    for (int i = 0; i < pairs.Count(); ++i) {
      const std::string name = pairs.Names(i);
      std::string v = pairs.ValueFromIndex(i);
      if (name == key) {
        v = std::string(rawValue);
        replaced = true;
      }
      out.Add(JSONString(name) + "=" + v);
    }
    if (!replaced) out.Add(JSONString(key) + "=" + std::string(rawValue));
    std::string obj = "{";
    for (int i = 0; i < out.Count(); ++i) {
      if (i) obj += ",";
      obj += out.Names(i) + ":" + out.ValueFromIndex(i);
    }
    return SaveSettings(user, obj + "}");
  } catch (const std::exception& e) {
    LogData().AddError(std::string("AdminData.SaveSetting error: ") + e.what());
    return false;
  } catch (...) {
    return false;
  }
}

void TAdminData::DeleteSettings(std::string_view user) noexcept {
  try {
    CSGuard g(lock_);
    if (!ready_) return;
    TSQLite3Statement st(db_, "DELETE FROM Settings WHERE Admin = ?");
    st.BindText(1, user);
    st.Step();
  } catch (...) {
  }
}

TResult TAdminData::Vacuum() noexcept {
  CSGuard g(lock_);
  if (!ready_) return {"AdminData.db not open"};
  return VacuumStore(db_, kFile);
}

void TAdminData::LockDatabase(bool lock) {
  if (lock)
    lock_.Enter();
  else
    lock_.Leave();
}

TAdminData& AdminData() {
  static TAdminData* data = new TAdminData();  // lives to the end of the process
  return *data;
}

}  // namespace zr
