#include "accounts/AdminRights.h"

#include <utility>

#include "foundation/EventLog.h"
#include "foundation/SQLite3Utils.h"
#include "foundation/SQLite3Wrap.h"
#include "foundation/SysSettings.h"

namespace zr {

namespace {

struct Fixed {
  const char* key;
  const char* label;
};

constexpr Fixed kSysFixed[] = {
    {"sysDataFolder", "Browse: Data folder"}, {"sysAllFolders", "Browse: All folders"},
    {"sysDownload", "Browse: Download"},      {"sysStartButton", "Toolbar: Start"},
    {"sysStopButton", "Toolbar: Stop"},       {"sysAdminButton", "Toolbar: Admin"},
    {"sysMessageButton", "Toolbar: Message"}, {"sysThreads", "Show Threads"},
    {"VacuumDB", "Vacuum Databases"},
};

// Shared by the ring and tournament areas, with "ring" or "trny" before each key.
constexpr Fixed kGameFixed[] = {
    {"NonCreator", "NonCreator Access"},   {"ViewButton", "Toolbar: View"},
    {"AddButton", "Toolbar: Add"},         {"CloneButton", "Toolbar: Clone"},
    {"EditButton", "Toolbar: Edit"},       {"DeleteButton", "Toolbar: Delete"},
    {"ImportButton", "Toolbar: Import"},   {"ExportButton", "Toolbar: Export"},
    {"MessageButton", "Toolbar: Message"}, {"ActionButton", "Toolbar: Action"},
};

constexpr Fixed kAcctFixed[] = {
    {"acctNonCreator", "NonCreator Access"},
    {"acctAddButton", "Toolbar: Add"},
    {"acctCloneButton", "Toolbar: Clone"},
    {"acctEditButton", "Toolbar: Edit"},
    {"acctDeleteButton", "Toolbar: Delete"},
    {"acctImportButton", "Toolbar: Import"},
    {"acctExportButton", "Toolbar: Export"},
    {"acctHouseButton", "Toolbar: House"},
    {"acctChipsRegister", "Toolbar: Chips|Register"},
    {"acctEmailList", "Toolbar: Lists|Email"},
    {"acctBlacklist", "Toolbar: Lists|Blacklist"},
    {"acctTransactionsButton", "Toolbar: Transactions"},
};

constexpr Fixed kConnFixed[] = {
    {"connSearchButton", "Toolbar: Search"},
    {"connMessageButton", "Toolbar: Message"},
    {"connTerminateButton", "Toolbar: Terminate"},
    {"connDebugButton", "Toolbar: Debug"},
};

constexpr Fixed kConnGrid[] = {
    {"connID", "SessionID"},
    {"connStatus", "Status"},
    {"connPlayer", "Player"},
    {"connLanguage", "Lang"},
    {"connPC", "PC"},
    {"connIP", "IP"},
    {"connProxyIP", "Proxy"},
    {"connCreated", "Connect"},
    {"connLoggedIn", "Login"},
    {"connLastAction", "LastAct"},
    {"connPacketsIn", "PacketsIn"},
    {"connPacketsOut", "PacketsOut"},
};

constexpr Fixed kAdminConn[] = {
    {"aconnMessageButton", "Toolbar: Admin Message"},
    {"aconnTerminateButton", "Toolbar: Admin Terminate"},
    {"aconnID", "Admin SessionID"},
    {"aconnAdmin", "Admin Name"},
    {"aconnIP", "Admin IP"},
    {"aconnProxy", "Admin Proxy"},
    {"aconnCreated", "Admin Connect"},
    {"aconnLoggedIn", "Admin Login"},
    {"aconnLastAction", "Admin LastAct"},
};

void AddPair(TStringList& keys, TStringList& props, std::string key, std::string label) {
  keys.Add(std::move(key));
  props.Add(std::move(label));
}

template <size_t N>
void AddFixed(TStringList& keys, TStringList& props, const Fixed (&rows)[N],
              std::string_view prefix = {}) {
  for (const Fixed& f : rows) AddPair(keys, props, std::string(prefix) + f.key, f.label);
}

void AddRows(TStringList& keys, TStringList& props, const TRightsRows& rows) {
  for (const TRightsRow& r : rows) AddPair(keys, props, r.Key, r.Label);
}

}  // namespace

TRightsRows ConnGridRightsRows() {
  TRightsRows rows;
  for (const Fixed& f : kConnGrid) rows.push_back({f.key, f.label});
  return rows;
}

TRightsRows SysSettingsRightsRows() {
  TRightsRows rows;
  for (const TSysVar* v : SysVarList())
    rows.push_back({v->IsHeader() ? std::string() : v->Key(), v->Desc()});
  return rows;
}

ZR_DEFINE_SEAM(IRightsRows, TNullRightsRows, RingRightsRows, BindRingRightsRows);
ZR_DEFINE_SEAM(IRightsRows, TNullRightsRows, TrnyRightsRows, BindTrnyRightsRows);
ZR_DEFINE_SEAM(IRightsRows, TNullRightsRows, AcctRightsRows, BindAcctRightsRows);

TAdminRights::TAdminRights(TRightsRowsSource sysRows) : sysRows_(std::move(sysRows)) {}

void TAdminRights::LoadProfiles(TSQLite3Database& db) {
  // In the order written: of two spellings of one profile (earlier builds stored both) the
  // one saved last is the profile. The other row stays until the profile's next save or
  // deletion, which replaces every spelling.
  auto st = db.Prepare("SELECT Name, Value FROM Admin ORDER BY rowid");
  std::map<std::string, std::string, TextLess> loaded;
  while (NextRow(*st, "Accounts.db")) {
    const std::string name = st->ColumnText(0);
    if (auto it = loaded.find(name); it != loaded.end()) {
      LogData().AddError("Accounts.db: admin rights profile \"" + name + "\" is also stored as \"" +
                         it->first + "\"; \"" + name + "\", saved last, is used and \"" +
                         it->first + "\" ignored until the profile is next saved or deleted");
      loaded.erase(it);
    }
    loaded.emplace(name, st->ColumnText(1));
  }
  WriteGuard g(lock_);
  profiles_ = std::move(loaded);
}

bool TAdminRights::ProfileExists(std::string_view profile) {
  ReadGuard g(lock_);
  return profiles_.find(profile) != profiles_.end();
}

std::string TAdminRights::GetProfiles() {
  ReadGuard g(lock_);
  std::string out;
  for (const auto& [name, rights] : profiles_) {
    if (!out.empty()) out += '|';
    out += name;
  }
  return out;
}

std::string TAdminRights::GetRights(std::string_view profile) {
  ReadGuard g(lock_);
  auto it = profiles_.find(profile);
  return it == profiles_.end() ? std::string() : it->second;
}

void TAdminRights::SetRights(std::string_view profile, std::string_view rights) {
  if (profile.empty()) return;  // the console never names an empty profile
  std::string name(profile);
  const std::string text(rights);
  WriteGuard g(lock_);
  // Profiles match without regard to case here, but the Admin table's key compares with
  // case: an existing profile keeps the spelling it is stored under, or a deletion would
  // miss its row (and the profile come back at the next start) and an update add a second.
  if (auto it = profiles_.find(name); it != profiles_.end()) {
    name = it->first;
    profiles_.erase(it);
  }
  if (!text.empty()) profiles_.emplace(name, text);
  if (writer_) writer_(text.empty(), name, text);
  LogData().AddEvent("System", std::string(text.empty() ? "Delete" : "Edit") +
                                   " admin rights profile \"" + name + "\"");
}

void TAdminRights::SetWriter(TRightsWriter writer) {
  WriteGuard g(lock_);
  writer_ = std::move(writer);
}

TRightsRows TAdminRights::Rows(TRightsArea area) {
  switch (area) {
    case raSys:
      return sysRows_();
    case raRing:
      return RingRightsRows().Rows();
    case raTrny:
      return TrnyRightsRows().Rows();
    case raAcct:
      return AcctRightsRows().Rows();
    case raConn:
      return ConnGridRightsRows();
  }
  return {};
}

void TAdminRights::InitKeys() {
  // The sources build settings objects of other subsystems: call them before locking.
  const TRightsRows sys = Rows(raSys), ring = Rows(raRing), trny = Rows(raTrny),
                    acct = Rows(raAcct), conn = Rows(raConn);

  WriteGuard g(lock_);
  for (TStringList* l :
       {&sysKey_, &sysProp_, &ringKey_, &ringProp_, &trnyKey_, &trnyProp_, &acctKey_, &acctProp_,
        &connKey_, &connProp_, &logKey_, &logProp_, &langKey_, &langProp_}) {
    l->Clear();
  }

  AddFixed(sysKey_, sysProp_, kSysFixed);
  std::string caption;
  for (const TRightsRow& r : sys) {
    if (r.Key.empty()) {
      caption = r.Label;
    } else {
      AddPair(sysKey_, sysProp_, "sys" + r.Key, caption + ": " + r.Label);
    }
  }

  AddFixed(ringKey_, ringProp_, kGameFixed, "ring");
  AddRows(ringKey_, ringProp_, ring);
  AddFixed(trnyKey_, trnyProp_, kGameFixed, "trny");
  AddRows(trnyKey_, trnyProp_, trny);
  AddFixed(acctKey_, acctProp_, kAcctFixed);
  AddRows(acctKey_, acctProp_, acct);
  AddFixed(connKey_, connProp_, kConnFixed);
  AddRows(connKey_, connProp_, conn);
  AddFixed(connKey_, connProp_, kAdminConn);

  AddPair(logKey_, logProp_, "logError", "Error Log");
  AddPair(logKey_, logProp_, "logEvent", "Event Log");

  AddPair(langKey_, langProp_, "langImportButton", "Toolbar: Import");
  AddPair(langKey_, langProp_, "langExportButton", "Toolbar: Export");
  for (int i = 1; i <= 5; ++i) {
    AddPair(langKey_, langProp_, "lang" + std::to_string(i), "Language " + std::to_string(i));
  }
}

TAdminRights& AdminRights() {
  static TAdminRights* rights = new TAdminRights;  // lives to program end
  return *rights;
}

}  // namespace zr
