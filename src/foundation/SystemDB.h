#pragma once
// System.db: the stored value of every system setting, one Settings row (Property, Value)
// per key, and the rules the console and the API apply before they change a setting.
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "foundation/Locks.h"
#include "foundation/Result.h"
#include "foundation/SQLite3Wrap.h"
#include "foundation/SysSettings.h"
#include "foundation/Text.h"

namespace zr {

// Sends a System.db error line to StoreErrors() (foundation/StoreErrors.h).
void ReportSystemDBError(const std::string& text);

class TSystemDB {
 public:
  TSystemDB() = default;
  TSystemDB(const TSystemDB&) = delete;
  TSystemDB& operator=(const TSystemDB&) = delete;

  // Opens dataFolder + "System.db", creating it with its tables when missing, and reads
  // the stored rows. Answers "" when ready, "Unknown System.db format found" or
  // "Unexpected System.db version found: " + version for a refused file (left untouched).
  // SQLite failures raise ESQLite3Error. Does nothing once loaded.
  std::string LoadSettings(const std::string& dataFolder);

  // The stored value of a key (an exact-case row first, then one in other letter case);
  // for a key the file lacks, saves def and answers it.
  std::string ReadSetting(std::string_view key, const std::string& def);

  // Writes one row. True when saved; false for an empty key, before a successful load or
  // on failure. A failure text goes to *error when given, else to the error reporter.
  bool SaveSetting(std::string_view key, std::string_view value, std::string* error = nullptr);

  // One transaction around many writes (used while all settings are bound at load).
  void PauseUpdates();
  void ResumeUpdates();

  // Compacts the file; refuses with "System.db not open" before a load, else the error.
  TResult Vacuum();

  // true takes the write side of the lock (no save or vacuum changes the file meanwhile,
  // e.g. while the console copies it); false releases it, on the same thread.
  void LockDatabase(bool dbLock);

  bool DBReady() const;
  std::string FileName() const;  // the full path once loaded

  // Closes the file and forgets the stored rows; settings keep their values in memory.
  void Close();

 private:
  mutable TMREWSync lock_;
  TSQLite3Database db_;
  std::map<std::string, std::string> rawExact_;  // the Settings rows as read at load
  std::multimap<std::string, std::string, TextLess> rawAnyCase_;
  bool ready_ = false;
  // A step failed inside the paused updates' transaction: its error is the one reported.
  bool stepFailed_ = false;
  std::string fileName_;
};

TSystemDB& SystemDB();

// Start-up: loads System.db and binds every setting to its stored value, saving the
// defaults of the keys the file lacks in one transaction. "" on success; a refusal text
// leaves every setting at its default and writes nothing. Raises ESQLite3Error.
std::string LoadSystemSettings(const std::string& dataFolder);

// Who may change a setting: neither console nor API may change the fifteen manager
// settings; the API may not change LogAPI and LogAPIExempt; 22 settings change only while
// the game server is stopped.
bool RemoteEditable(const TSysVar& v);
bool APIWritable(const TSysVar& v);
bool OnlineEditable(const TSysVar& v);
// True when a change of the setting must reach the directory listing now.
bool ListingChange(const TSysVar& v, bool serverRunning);

// The settings whose values never leave the server, for console and API alike: every
// stored-hash setting and the named passwords.
bool SecretSetting(const TSysVar& v);
// The console's text for the value: secrets masked, long texts as their length.
std::string SettingDisplayValue(const TSysVar& v);

// SiteNewsDate := now (local, to the minute); called after every change of SiteNews.
bool StampSiteNewsDate();

// Per-currency selectors (primary: true for the primary currency).
bool NegativeAllowed(bool primary);
bool TransfersAllowed(bool primary);
template <class TAccount>
bool AccountChipsTransfer(const TAccount& a, bool primary) {
  return primary ? a.ChipsTransfer() : a.ChipsTransfer2();
}
template <class TAccount>
bool AccountChipsAccept(const TAccount& a, bool primary) {
  return primary ? a.ChipsAccept() : a.ChipsAccept2();
}
template <class TAccount>
Currency AccountBalance(const TAccount& a, bool primary) {
  return primary ? a.Balance() : a.Balance2();
}

}  // namespace zr
