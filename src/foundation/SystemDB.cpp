#include "foundation/SystemDB.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <cstdio>
#include <mutex>
#include <vector>

#include "foundation/DateText.h"
#include "foundation/SQLite3Utils.h"
#include "foundation/StoreErrors.h"

namespace zr {

namespace {

const char* const kFile = "System.db";

// IPv4 addresses of the machine's interfaces, loopback left out (shown separately).
std::vector<std::string> LocalAddresses() {
  std::vector<std::string> out;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return out;
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
    char buf[INET_ADDRSTRLEN];
    const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
    if (!inet_ntop(AF_INET, &in->sin_addr, buf, sizeof buf)) continue;
    std::string s(buf);
    if (s.rfind("127.", 0) == 0) continue;
    bool seen = false;
    for (const auto& o : out) seen = seen || o == s;
    if (!seen) out.push_back(s);
  }
  freeifaddrs(list);
  return out;
}

}  // namespace

void ReportSystemDBError(const std::string& text) { StoreErrors().Report(text); }

// ---- TSystemDB

std::string TSystemDB::LoadSettings(const std::string& dataFolder) {
  WriteGuard g(lock_);
  if (ready_) return std::string();
  TStoreOpenResult r = OpenStoreDatabase(
      db_, dataFolder, kFile, {"CREATE TABLE Settings (Property TEXT PRIMARY KEY, Value TEXT)"});
  if (!r.ready) return r.error;
  rawExact_.clear();
  rawAnyCase_.clear();
  if (!r.created) {
    try {
      // The read scans the table and never meets its primary-key index, which every save
      // does: the whole file is looked at first.
      CheckStoreIntact(StorePath(dataFolder, kFile), kFile);
      TSQLite3Statement q(db_, "SELECT Property, Value FROM Settings");
      while (NextRow(q, kFile)) {
        std::string key = q.ColumnText(0);
        std::string value = q.ColumnText(1);
        rawAnyCase_.emplace(key, value);
        rawExact_.emplace(std::move(key), std::move(value));
      }
    } catch (...) {
      db_.Close();
      rawExact_.clear();
      rawAnyCase_.clear();
      throw;
    }
  }
  fileName_ = StorePath(dataFolder, kFile);
  ready_ = true;
  return std::string();
}

std::string TSystemDB::ReadSetting(std::string_view key, const std::string& def) {
  {
    ReadGuard g(lock_);
    // Saves always use the setting's own key, so an exact-case row is the newest one.
    auto exact = rawExact_.find(std::string(key));
    if (exact != rawExact_.end()) return exact->second;
    auto any = rawAnyCase_.find(key);
    if (any != rawAnyCase_.end()) return any->second;
  }
  SaveSetting(key, def);
  return def;
}

bool TSystemDB::SaveSetting(std::string_view key, std::string_view value, std::string* error) {
  if (key.empty()) return false;
  std::string text;
  {
    WriteGuard g(lock_);
    if (!ready_) return false;
    try {
      TSQLite3Statement s(db_, "REPLACE INTO Settings (Property, Value) VALUES(?, ?)");
      s.BindText(1, key);
      s.BindText(2, value);
      int rc = s.Step();
      if (WriteStepOK(rc)) return true;
      text = StepErrorText(kFile, "step", rc, StepErrorMessage(db_, rc));
      stepFailed_ = stepFailed_ || db_.TransactionOpen();
    } catch (const std::exception& e) {
      text = std::string("System.db save error: ") + e.what();
    }
  }
  if (error) {
    *error = text;
  } else {
    ReportSystemDBError(text);
  }
  return false;
}

void TSystemDB::PauseUpdates() {
  WriteGuard g(lock_);
  if (!ready_) return;
  db_.BeginTransaction();
  stepFailed_ = false;
}

void TSystemDB::ResumeUpdates() {
  std::string text;
  {
    WriteGuard g(lock_);
    if (!ready_ || !db_.TransactionOpen()) return;
    text = CommitStoreTransaction(db_, kFile).error;
    // The failed step was reported; a commit failing after it (a full disk ends the
    // transaction) only repeats it less clearly.
    if (stepFailed_) text.clear();
  }
  if (!text.empty()) ReportSystemDBError(text);
}

TResult TSystemDB::Vacuum() {
  WriteGuard g(lock_);
  if (!ready_) return {"System.db not open"};
  return VacuumStore(db_, kFile);
}

void TSystemDB::LockDatabase(bool dbLock) {
  if (dbLock) {
    lock_.BeginWrite();
  } else if (lock_.IsWriter()) {
    lock_.EndWrite();
  }
}

bool TSystemDB::DBReady() const {
  ReadGuard g(lock_);
  return ready_;
}

std::string TSystemDB::FileName() const {
  ReadGuard g(lock_);
  return fileName_;
}

void TSystemDB::Close() {
  WriteGuard g(lock_);
  db_.Close();
  rawExact_.clear();
  rawAnyCase_.clear();
  ready_ = false;
  fileName_.clear();
}

// Never destroyed: a setting may be written by any thread up to the end of the process.
TSystemDB& SystemDB() {
  static TSystemDB* db = new TSystemDB();
  return *db;
}

std::string LoadSystemSettings(const std::string& dataFolder) {
  TSystemDB& sdb = SystemDB();
  if (sdb.DBReady()) return std::string();  // bound already; the stored rows are stale now
  std::string out = sdb.LoadSettings(dataFolder);
  if (!out.empty()) return out;
  sdb.PauseUpdates();
  try {
    for (TSysVar* v : AllSysVars()) {
      if (v->EditType() == etNone) continue;
      v->BindValue(sdb.ReadSetting(v->Key(), v->Default()));
    }
  } catch (...) {
    sdb.Close();  // rolls the open transaction back
    throw;
  }
  sdb.ResumeUpdates();
  return std::string();
}

// ---- access rules

bool RemoteEditable(const TSysVar& v) {
  switch (v.VarType()) {
    case vtAdminHash:
    case vtAdminPath:
    case vtAdminTimeout:
    case vtAdminWhitelist:
    case vtHTTPPort:
    case vtHTTPSPort:
    case vtLocalIP:
    case vtSSL:
    case vtSSLCert:
    case vtSSLKey:
    case vtSSLPassword:
    case vtSSLRedirect:
    case vtSSLRoot:
    case vtWSPort:
    case vtWSSPort:
      return false;
    default:
      return true;
  }
}

bool APIWritable(const TSysVar& v) {
  return v.VarType() != vtLogAPI && v.VarType() != vtLogAPIExempt;
}

bool OnlineEditable(const TSysVar& v) {
  switch (v.VarType()) {
    case vtAPIPath:
    case vtAvatarCount:
    case vtAvatarGraphic:
    case vtBGLogoFile:
    case vtCardGraphic1:
    case vtCardGraphic2:
    case vtCardGraphic3:
    case vtCardGraphic4:
    case vtChipGraphic:
    case vtFormatPrimary:
    case vtFormatSecondary:
    case vtLanguage1:
    case vtLanguage2:
    case vtLanguage3:
    case vtLanguage4:
    case vtLanguage5:
    case vtLoaderGraphic:
    case vtMobileIcon:
    case vtSecondaryCurrency:
    case vtSitAndGoTab:
    case vtTableGraphic:
    case vtTableGraphicFinal:
      return false;
    default:
      return true;
  }
}

bool ListingChange(const TSysVar& v, bool serverRunning) {
  if (!serverRunning) return false;
  if (v.VarType() == vtDirListing) return true;
  if (!SysVar(vtDirListing).bValue()) return false;
  switch (v.VarType()) {
    case vtAllowNewAccounts:
    case vtAppendPort:
    case vtInternetURL:
    case vtMaxSessions:
    case vtSiteDescription:
    case vtSiteName:
    case vtSitePassword:
      return true;
    default:
      return false;
  }
}

bool SecretSetting(const TSysVar& v) {
  switch (v.VarType()) {
    case vtCallbackPassword:
    case vtSitePassword:
    case vtSMTPPassword:
    case vtSSLPassword:
      return true;
    default:
      return v.EditType() == etHash;
  }
}

std::string SettingDisplayValue(const TSysVar& v) {
  if (v.Key().empty()) return std::string();
  std::string value = v.sValue();
  if (value.empty()) return value;
  if (SecretSetting(v)) return "**********";
  switch (v.VarType()) {
    case vtChatEmoticons:
    case vtChatFilter:
    case vtSiteDescription:
    case vtSiteFAQ:
    case vtSiteNews:
    case vtWebBottomHTML:
    case vtWebHeadHTML:
    case vtWebLeftHTML:
    case vtWebRightHTML:
    case vtWebTopHTML:
      return "Chars: " + IntToStr(static_cast<int64_t>(Utf16Length(value)));
    case vtLocalIP:
      if (value == "All") {
        std::string text = "All (127.0.0.1";
        for (const std::string& a : LocalAddresses()) text += ", " + a;
        return text + ")";
      }
      return value;
    default:
      return value;
  }
}

bool StampSiteNewsDate() { return SysVar(vtSiteNewsDate).SetsValue(FormatDateTimeText(16, Now())); }

bool NegativeAllowed(bool primary) {
  return SysVar(primary ? vtBalanceNegative : vtBalanceNegative2).bValue();
}

bool TransfersAllowed(bool primary) {
  return SysVar(primary ? vtAllowTransfers : vtAllowTransfers2).bValue();
}

}  // namespace zr
