#pragma once
// Administrator rights profiles and the catalogue of rights keys the console's rights
// editor is built from.
//
// A profile is a JSON object text mapping rights keys to "ReadWrite", another non-empty
// value (read only) or nothing. The store keeps the text exactly as the console sent it;
// the console parses it when a session loads its rights.
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Locks.h"
#include "foundation/StringList.h"
#include "foundation/Text.h"
#include "platform/SeamSlot.h"

namespace zr {

class TSQLite3Database;

// One catalogue row: a rights key and its label.
struct TRightsRow {
  std::string Key;
  std::string Label;
};
using TRightsRows = std::vector<TRightsRow>;
using TRightsRowsSource = std::function<TRightsRows()>;

// Where rows of the catalogue come from that are defined elsewhere (several in higher
// layers): the system settings in list order, where a row with an empty key is a group
// header whose label captions the rows after it; and the settings rows of ring tables,
// tournaments and accounts and the connection grid columns, each as admin key and label
// in display order, the status (or logged-in) row last.
enum TRightsArea { raSys, raRing, raTrny, raAcct, raConn };

// The rows of an area whose settings live elsewhere: the ring tables' (bound by
// BindRingGameServices), the tournaments' (BindTournamentServices) and the accounts'
// (BindAccountServices).
class IRightsRows {
 public:
  virtual ~IRightsRows() = default;
  virtual TRightsRows Rows() = 0;
};
// No settings rows: the area lists its fixed rows only.
class TNullRightsRows : public IRightsRows {
 public:
  TRightsRows Rows() override { return {}; }
};
IRightsRows& RingRightsRows();
void BindRingRightsRows(IRightsRows* rows);
IRightsRows& TrnyRightsRows();
void BindTrnyRightsRows(IRightsRows* rows);
IRightsRows& AcctRightsRows();
void BindAcctRightsRows(IRightsRows* rows);
using ScopedRingRightsRows = TScopedSeam<IRightsRows, RingRightsRows, BindRingRightsRows>;
using ScopedTrnyRightsRows = TScopedSeam<IRightsRows, TrnyRightsRows, BindTrnyRightsRows>;
using ScopedAcctRightsRows = TScopedSeam<IRightsRows, AcctRightsRows, BindAcctRightsRows>;

// The settings list in console order, group headers with an empty key.
TRightsRows SysSettingsRightsRows();
// The twelve player-connection grid columns as the console defines them.
TRightsRows ConnGridRightsRows();

// Receives each profile change for Accounts.db ("AdminUpdate" with the rights text, or
// "AdminDelete"). Called while the rights lock is held, so stored rows follow the order
// of the changes.
using TRightsWriter =
    std::function<void(bool deleted, const std::string& profile, const std::string& rights)>;

class TAdminRights {
 public:
  // sysRows: the system settings' rows (tests give their own).
  explicit TAdminRights(TRightsRowsSource sysRows = SysSettingsRightsRows);
  TAdminRights(const TAdminRights&) = delete;
  TAdminRights& operator=(const TAdminRights&) = delete;

  // Refills the profiles from "SELECT Name, Value FROM Admin"; raises ESQLite3Error.
  void LoadProfiles(TSQLite3Database& db);
  bool ProfileExists(std::string_view profile);
  // Profile names in order (letter case ignored) joined by "|".
  std::string GetProfiles();
  // The profile's rights text; empty (no rights) for an unknown profile.
  std::string GetRights(std::string_view profile);
  // Stores a profile; an empty rights text deletes it. Queues the change and logs it.
  void SetRights(std::string_view profile, std::string_view rights);

  // Builds the catalogue from the fixed entries and the areas' rows; run once at start-up
  // after every store is open.
  void InitKeys();
  void SetWriter(TRightsWriter writer);

  TStringList GetSysKey() const { return Get(sysKey_); }
  TStringList GetSysProp() const { return Get(sysProp_); }
  TStringList GetRingKey() const { return Get(ringKey_); }
  TStringList GetRingProp() const { return Get(ringProp_); }
  TStringList GetTrnyKey() const { return Get(trnyKey_); }
  TStringList GetTrnyProp() const { return Get(trnyProp_); }
  TStringList GetAcctKey() const { return Get(acctKey_); }
  TStringList GetAcctProp() const { return Get(acctProp_); }
  TStringList GetConnKey() const { return Get(connKey_); }
  TStringList GetConnProp() const { return Get(connProp_); }
  TStringList GetLogKey() const { return Get(logKey_); }
  TStringList GetLogProp() const { return Get(logProp_); }
  TStringList GetLangKey() const { return Get(langKey_); }
  TStringList GetLangProp() const { return Get(langProp_); }

 private:
  TStringList Get(const TStringList& l) const {
    ReadGuard g(lock_);
    return l;
  }
  TRightsRows Rows(TRightsArea area);

  mutable TMREWSync lock_;
  std::map<std::string, std::string, TextLess> profiles_;
  TStringList sysKey_, sysProp_, ringKey_, ringProp_, trnyKey_, trnyProp_, acctKey_, acctProp_,
      connKey_, connProp_, logKey_, logProp_, langKey_, langProp_;
  const TRightsRowsSource sysRows_;
  TRightsWriter writer_;
};

TAdminRights& AdminRights();

}  // namespace zr
