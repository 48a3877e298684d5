#pragma once
// Per-administrator console view settings (which grid columns each administrator shows),
// kept in AdminData.db in the data folder: one flat JSON object per user name.
//
// TAdminData is the one owner of the file. Every statement, and a download of the file,
// runs under its lock, so a transfer never sees a half-written page.
#include <memory>
#include <string>
#include <string_view>

#include "foundation/Locks.h"
#include "foundation/Result.h"
#include "foundation/SQLite3Wrap.h"

namespace zr {

class TAdminData {
 public:
  TAdminData() = default;
  TAdminData(const TAdminData&) = delete;
  TAdminData& operator=(const TAdminData&) = delete;

  // Opens (creating when missing) folder + "AdminData.db". False, with one line in the
  // error log and the file and its write-ahead log left as they are, for anything wrong
  // with them (another version or none, a missing table, a damaged or unreadable file or
  // log); the console then works without stored view settings. Never raises.
  bool OpenDB(const std::string& folder);
  void CloseDB() noexcept;
  bool DBReady() const;

  // The user's object text, "{}" when there is none or the store cannot answer (a failed
  // read is logged).
  std::string GetSettings(std::string_view user) noexcept;
  // Replaces the user's row; false when not ready or the write failed.
  bool SaveSettings(std::string_view user, std::string_view value) noexcept;
  // Rewrites one key of the user's object, keeping the others; false, with an error line,
  // when the stored object cannot be read (it is left as it is) or the write failed.
  bool SaveSetting(std::string_view user, std::string_view key, std::string_view rawValue) noexcept;
  void DeleteSettings(std::string_view user) noexcept;
  TResult Vacuum() noexcept;
  // Held for the whole of a file download.
  void LockDatabase(bool lock);

 private:
  // The stored object, "{}" without a row; raises ESQLite3Error when it cannot be read.
  std::string ReadSettings(std::string_view user);

  mutable TCriticalSection lock_;
  TSQLite3Database db_;
  bool ready_ = false;
};

TAdminData& AdminData();

}  // namespace zr
