#include "admin/AdminData.h"

#include "foundation/EventLog.h"
#include "foundation/Json.h"
#include "foundation/SQLite3Utils.h"
#include "foundation/StringList.h"

namespace zr {

namespace {
constexpr std::string_view kFile = "AdminData.db";
}

bool TAdminData::OpenDB(const std::string& folder) {
  CSGuard g(lock_);
  if (ready_) return true;
  TStoreOpenResult r = OpenStoreDatabase(
      db_, folder, kFile, {"CREATE TABLE Settings (Admin TEXT PRIMARY KEY, Value TEXT)"});
  if (!r.ready) {
    LogData().AddError(r.error);
    return false;
  }
  if (!r.created) {
    RequireStoreTables(db_, kFile, {"Settings"});
    // A damaged file is left as it is, and the start goes on without it.
    try {
      CheckStoreIntact(StorePath(folder, kFile), kFile);
    } catch (const ESQLite3Error& e) {
      db_.Close();
      LogData().AddError(std::string(e.what()) +
                         "; the console works without stored view settings");
      return false;
    }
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
