// The console's accounts view: grid, the account editor (add, clone, edit one or several)
// and deletion. The grid is the shared one; the editor differs from the tables' in its
// rows (no plain password, a hash never shown), its checks and its money rules.
#include "accounts/AccountHooks.h"
#include "accounts/AccountSettings.h"
#include "accounts/Accounts.h"
#include "accounts/AccountsStore.h"
#include "accounts/AdminRights.h"
#include "accounts/BalanceBound.h"
#include "accounts/CallbackQueue.h"
#include "accounts/NewAccount.h"
#include "accounts/PData.h"
#include "admin/AdminCommandsInternal.h"
#include "admin/GameFamilies.h"
#include "foundation/EventLog.h"
#include "foundation/Globals.h"
#include "foundation/SysSettings.h"
#include "foundation/TextUtils.h"

namespace zr {

namespace {

// What a console is shown instead of a stored password hash.
constexpr const char* kHiddenHash = "?";

std::string CustomCaption(int n) {
  const std::string v = SysVar(static_cast<TVarType>(vtCustomField1 + n - 1)).sValue();
  const size_t colon = v.find(':');
  return colon == std::string::npos ? std::string() : v.substr(0, colon);
}

struct TAcctFamily {
  using Settings = TAcctSettings;
  static constexpr TAdminView kView = avAccounts;
  static constexpr const char* kFieldsKey = "AcctFields";
  static constexpr const char* kInitCommand = "AccountsInit";
  static constexpr const char* kGridCommand = "AccountsGrid";

  static std::vector<TGridRowRef> GridRows(const Settings& st) { return RowRefs(st.GridList); }
  static std::vector<std::string> Keys() {
    std::vector<std::string> keys;
    for (const std::string& key : TStringList(AccountList().GetKeyList()))
      if (!key.empty()) keys.push_back(key);
    return keys;
  }
  static bool Load(const std::string& key, Settings& st) {
    ZRHold<TAccountData> acct = GetAccount(key);
    if (!acct) return false;
    st.LoadFrom(*acct, false);
    st.Password.Value.clear();
    st.PasswordHash.Value = kHiddenHash;
    return true;
  }
  static std::string Creator(const Settings& st) { return st.Creator.Value; }
  static bool CanRead(const TAdminSession& s, const std::string& c) { return s.CanReadAcct(c); }
  static void ExtraGridLines(TStringList& p) {
    TStringList captions;
    for (int n = 1; n <= 5; ++n) captions.Add(CustomCaption(n));
    AddGridLine(p, "Custom", JSONArray(captions, true));
  }
};

std::string Source(const TAdminSession& s) { return "Admin: " + s.UserName(); }

// The editor's rows: every edit row but the plain password.
std::vector<TGridRowRef> EditorRows(const TAcctSettings& st) {
  std::vector<TGridRowRef> rows;
  for (const TGridRowRef& r : RowRefs(st.EditList))
    if (r.row != &st.Password) rows.push_back(r);
  return rows;
}

// A submitted hash: "?" or empty keeps the stored one (false, no error); otherwise it must
// have the stored form, kept with its salt as sent and its hash digits upper-cased.
bool TakeSubmittedHash(TAcctSettings& st, const std::string& sent, std::string& error) {
  if (sent.empty() || sent == kHiddenHash) return false;
  st.PasswordHash.Value = sent;
  if (!st.HashOK()) {
    error = "Invalid password hash";
    return false;
  }
  st.PasswordHash.Value = sent.substr(0, 9) + AsciiUpper(sent.substr(9));
  return true;
}

std::string ValidateAccount(TAcctSettings& st, bool checkName) {
  st.BlankFreeText();
  std::string error = st.Validate1(checkName, false);
  if (error.empty()) error = st.Validate2();
  if (error.empty() && st.PasswordHash.Value.empty()) error = "No password specified";
  return error;
}

void EditOk(TAdminSession& s) { s.SendPacket(GridPacket("AccountsEditOk")); }

// Applies the pairs to a loaded account's rows the administrator may write (never the
// name, which keys the registry), marking them for the save. "" or the error.
std::string ApplyToExisting(const TAdminSession& s, TAcctSettings& st, const TStringList& pairs,
                            const TAccountData& acct) {
  for (const TGridRowRef& r : RowRefs(st.EditList)) static_cast<TAcctProp*>(r.row)->canEdit = false;
  std::string error;
  for (const TGridRowRef& r : EditorRows(st)) {
    if (r.row == &st.Player || !s.AdminWrite(r.row->AdminKey)) continue;
    const int i = pairs.IndexOfName(r.name);
    if (i < 0) continue;
    if (r.row == &st.PasswordHash) {
      if (TakeSubmittedHash(st, pairs.ValueFromIndex(i), error)) st.PasswordHash.canEdit = true;
      if (!error.empty()) return error;
      continue;
    }
    r.row->Value = pairs.ValueFromIndex(i);
    static_cast<TAcctProp*>(r.row)->canEdit = true;
  }
  error = ValidateAccount(st, false);
  if (error.empty()) error = BalanceRowsError(st, &acct, false);
  return error.empty() ? AccountDoorError() : error;
}

// Saves an edited account: event, marked rows (balances through the house), store, row.
void SaveEdited(const TAdminSession& s, TAccountData& acct, TAcctSettings& st) {
  const std::string player = acct.Player();
  LogData().AddEvent("Account", player + " edited (" + s.UserName() + ")");
  st.SaveTo(acct, false, Source(s), "");
  acct.SaveAccount();
  AccountsGUIQueue().QueueAdd("Ref", player);
}

void AddAccount(TAdminSession& s, const TStringList& pairs) {
  TAcctSettings st;
  st.ResetDefaults();
  ApplySettingsValues(
      EditorRows(st), pairs,
      [&](const TGridRowRef& r) {
        return r.row != &st.PasswordHash && s.AdminWrite(r.row->AdminKey);
      },
      true);
  if (!s.AdminWrite(st.Creator.AdminKey)) st.Creator.Value = s.UserName();
  st.Player.Value = Trim(pairs.Values("Player"));
  std::string error;
  st.PasswordHash.Value.clear();
  if (s.AdminWrite(st.PasswordHash.AdminKey))
    TakeSubmittedHash(st, pairs.Values("PasswordHash"), error);
  if (error.empty()) error = ValidateAccount(st, true);
  if (error.empty()) error = BalanceRowsError(st, nullptr, true);
  if (error.empty()) error = AccountDoorError();
  if (!error.empty()) {
    s.AdminMessage(error);
    return;
  }
  const std::string player = st.Player.Value;
  if (!AddNewAccount(player, std::make_shared<TAccountData>(player))) {
    s.AdminMessage("Player " + player + " already exists");
    return;
  }
  ZRHold<TAccountData> acct = GetAccount(player);
  if (!acct) {
    s.AdminMessage("Player " + player + " already exists");
    return;
  }
  PlayerData().DeleteTransactions(player);
  EditOk(s);
  // The starting balances leave the house Master balances through the balance rows.
  st.SaveTo(*acct, true, Source(s), "");
  acct->SaveAccount();
  acct.Release();
  AccountsGUIQueue().QueueAdd("Add", player);
  if (Globals().Running() && SysVar(vtCallbackEnable).bValue() &&
      SysVar(vtCallbackNewAccount).bValue())
    CallbackQueue().QueueAdd({{"Event", "NewAccount"}, {"Player", player}, {"Source", "Admin"}});
  LogData().AddEvent("Account", "New account created for " + player);
}

}  // namespace

void CmdAccountsInit(TAdminSession& s, const TStringList& p) { GridInitCommand<TAcctFamily>(s, p); }
void CmdAccountsGrid(TAdminSession& s, const TStringList& p) {
  GridLayoutCommand<TAcctFamily>(s, p);
}

void CmdAccountsEditRequest(TAdminSession& s, const TStringList& p) {
  const std::string action = p.Values("Action");
  TAcctSettings st;
  if (action == "Add") {
    st.ResetDefaults();
    st.Creator.Value = s.UserName();
  } else if (action == "Clone") {
    const std::string name = p.Values("Account");
    if (!TAcctFamily::Load(name, st)) {
      s.AdminMessage("Account not found: " + name);
      return;
    }
    if (!s.CanReadAcct(st.Creator.Value)) return;
    st.Player.Value.clear();
    st.Creator.Value = s.UserName();
  } else if (action == "Edit") {
    const TStringList names = ParseJSONArray(p.Values("Accounts"));
    if (names.Count() == 0) {
      s.AdminMessage("No accounts selected");
      return;
    }
    for (const std::string& name : names) {
      ZRHold<TAccountData> acct = GetAccount(name);
      if (!acct) {
        s.AdminMessage("Account not found: " + name);
        return;
      }
      if (!s.CanReadAcct(acct->Creator())) return;
    }
    if (names.Count() < 2) {
      if (!TAcctFamily::Load(names[0], st)) {
        s.AdminMessage("Account not found: " + names[0]);
        return;
      }
    } else {
      st.ResetDefaults();
    }
  } else {
    return;
  }
  if (action == "Add" || (action == "Edit" && ParseJSONArray(p.Values("Accounts")).Count() >= 2))
    st.PasswordHash.Value.clear();
  TStringList packet = GridPacket("AccountsEditRequest");
  AddGridLine(packet, "Action", JSONString(action));
  if (action == "Edit") AddGridLine(packet, "Accounts", p.Values("Accounts"));
  const std::string profiles = AdminRights().GetProfiles();
  AddEditRowArrays(packet, s, EditorRows(st), [&](const TGridRowRef& r, TEditRowView& v) {
    if (r.row == &st.AdminProfile) v.pick = profiles;
    for (int n = 1; n <= 5; ++n) {
      if (!SameText(r.name, "Custom" + std::to_string(n))) continue;
      const std::string caption = CustomCaption(n);
      if (!caption.empty()) v.label += " (" + caption + ")";
    }
  });
  s.SendPacket(packet);
}

void CmdAccountsEdit(TAdminSession& s, const TStringList& p) {
  const std::string action = p.Values("Action");
  const TStringList pairs = EditPairs(p);
  if (action == "Add" || action == "Clone") {
    AddAccount(s, pairs);
    return;
  }
  if (action != "Edit") return;
  const TStringList names = ParseJSONArray(p.Values("Accounts"));
  if (names.Count() == 1) {
    const std::string name = names[0];
    ZRHold<TAccountData> acct = GetAccount(name);
    if (!acct) {
      s.AdminMessage("Error locating account data for " + name);
      return;
    }
    if (!s.CanWriteAcct(acct->Creator())) {
      s.AdminMessage("NonCreator write access denied for: " + name);
      return;
    }
    TAcctSettings st;
    st.LoadFrom(*acct, false);
    const std::string error = ApplyToExisting(s, st, pairs, *acct);
    if (!error.empty()) {
      s.AdminMessage(error);
      return;
    }
    EditOk(s);
    SaveEdited(s, *acct, st);
    return;
  }
  std::string notes, errors;
  AccountsGUIQueue().QueueAdd("Pause", "*");
  for (const std::string& name : names) {
    ZRHold<TAccountData> acct = GetAccount(name);
    if (!acct) {
      AddReplyLine(notes, name + " not found");
      continue;
    }
    if (!s.CanWriteAcct(acct->Creator())) {
      AddReplyLine(notes, "NonCreator write access denied for: " + name);
      continue;
    }
    TAcctSettings st;
    st.LoadFrom(*acct, false);
    const std::string error = ApplyToExisting(s, st, pairs, *acct);
    if (!error.empty()) {
      AddReplyLine(errors, error);
      continue;
    }
    SaveEdited(s, *acct, st);
  }
  AccountsGUIQueue().QueueAdd("Resume", "*");
  if (!errors.empty()) {
    s.AdminMessage(errors);
    return;
  }
  EditOk(s);
  if (!notes.empty()) s.AdminMessage(notes);
}

void CmdAccountsDelete(TAdminSession& s, const TStringList& p) {
  std::string reply;
  int count = 0;
  AccountsGUIQueue().QueueAdd("Pause", "*");
  const auto mayDelete = [&s](const TAccountData& acct) { return s.CanWriteAcct(acct.Creator()); };
  for (const std::string& name : ParseJSONArray(p.Values("Accounts"))) {
    // DeleteAccount adds " " + player to the source of its house bookings.
    switch (DeleteAccount(name, Source(s) + ", Player:", mayDelete)) {
      case daDeleted:
        ++count;
        break;
      case daLoggedIn:
        AddReplyLine(reply, name + " is currently logged in (delete failed)");
        break;
      case daSeated:
        AddReplyLine(reply, name + " is currently seated at one or more tables (delete failed)");
        break;
      case daNotFound:
        AddReplyLine(reply, name + " account not found (delete failed)");
        break;
      case daDenied:
        AddReplyLine(reply, "NonCreator write access denied for: " + name);
        break;
      case daNotSaved:
        AddReplyLine(reply, name + ": " + kMoneyNotSavedText + " (delete failed)");
        break;
    }
  }
  AccountsGUIQueue().QueueAdd("Resume", "*");
  AddReplyLine(reply, "Account deleted: " + std::to_string(count));
  s.AdminMessage(reply);
}

}  // namespace zr
