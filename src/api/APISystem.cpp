#include "api/APISystem.h"

#include <spawn.h>
#include <sys/statvfs.h>
#include <sys/wait.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "accounts/Accounts.h"
#include "accounts/BalanceBound.h"
#include "admin/SettingEffects.h"
#include "api/APIDispatch.h"
#include "api/APIHost.h"
#include "api/Callbacks.h"
#include "foundation/ChatFilters.h"
#include "foundation/DateText.h"
#include "foundation/EventLog.h"
#include "foundation/Globals.h"
#include "foundation/Money.h"
#include "foundation/SettingValidation.h"
#include "foundation/SysSettings.h"
#include "foundation/SystemDB.h"
#include "foundation/Text.h"
#include "net/Listeners.h"
#include "platform/ProcessInfo.h"

extern char** environ;

namespace zr {

namespace {

std::atomic<bool> gRebootAllowed{false};

// Marks an Amount that is missing or not a number.
constexpr Currency kAmountMarker = -99999999999990000;

std::string SpawnSystemctlReboot() {
  const char* argv[] = {"systemctl", "reboot", nullptr};
  pid_t pid = 0;
  const int rc =
      posix_spawnp(&pid, "systemctl", nullptr, nullptr, const_cast<char* const*>(argv), environ);
  if (rc != 0) return std::string("cannot run systemctl: ") + std::strerror(rc);
  int status = 0;
  pid_t w;
  do w = waitpid(pid, &status, 0);
  while (w < 0 && errno == EINTR);
  if (w < 0) return std::string("waiting for systemctl: ") + std::strerror(errno);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return "systemctl reboot exited with status " +
           IntToStr(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  return {};
}

bool FindHouseBalance(std::string_view name, bool primary, THouseBalance& out) {
  static constexpr struct {
    const char* name;
    THouseBalance primary, secondary;
  } kNames[] = {{"Master", hbMaster, hbMaster2},
                {"Ring", hbRing, hbRing2},
                {"Rake", hbRake, hbRake2},
                {"Tourney", hbTourney, hbTourney2},
                {"EntryFee", hbFee, hbFee2}};
  for (const auto& n : kNames) {
    const std::string want = primary ? std::string(n.name) : std::string(n.name) + "2";
    if (SameText(name, want)) {
      out = primary ? n.primary : n.secondary;
      return true;
    }
  }
  return false;
}

void SystemAccount(const TStringList& params, const std::string& caller, bool json,
                   std::string& reply, bool primary) {
  THouseBalance account;
  if (!FindHouseBalance(APIParam(params, "Account"), primary, account)) {
    reply = APIError(json, "Invalid Account parameter");
    return;
  }
  const std::string action = LowerCase(APIParam(params, "Action"));
  if (action != "get" && action != "set" && action != "inc" && action != "dec") {
    reply = APIError(json, "Invalid Action parameter");
    return;
  }
  Currency amount = 0;
  if (action != "get") {
    amount = ParseAmount(APIParam(params, "Amount"), kAmountMarker);
    if (amount == kAmountMarker) {
      reply = APIError(json, "Invalid Amount parameter");
      return;
    }
  }
  THouseAccounts& house = HouseAccounts();
  if (action != "get") {
    if (std::string closed = MoneyDoorError(); !closed.empty()) {
      reply = APIError(json, closed);
      return;
    }
    const std::string bound = action == "set" ? (InBalanceBound(amount) ? "" : BalanceBoundError())
                              : action == "inc" ? HouseChangeError(account, amount)
                                                : HouseChangeError(account, -amount);
    if (!bound.empty()) {
      reply = APIError(json, bound);
      return;
    }
  }
  Currency balance = 0, change = 0;
  if (action == "get") {
    balance = house.Balance(account);
  } else if (action == "set") {
    change = house.SetBalance(account, amount, "API");
    balance = amount;
  } else if (action == "inc") {
    balance = house.IncBalance(account, amount, "API");
    change = amount;
  } else {
    balance = house.IncBalance(account, -amount, "API");
    change = -amount;
  }
  TStringList fields;
  APIAddField("Balance", FormatAmount(balance), false, fields);
  APIAddField("Change", FormatAmount(change), false, fields);
  reply = APIOk(json, fields);
  LogAPICall(params, caller);
}

void SystemBalance(const TStringList& params, const std::string& caller, bool json,
                   std::string& reply, bool primary) {
  const THouseAccounts& house = HouseAccounts();
  const std::string s = primary ? "" : "2";
  struct Row {
    const char* name;
    THouseBalance b;
  };
  const Row rows[] = {{"Master", primary ? hbMaster : hbMaster2},
                      {"Ring", primary ? hbRing : hbRing2},
                      {"Rake", primary ? hbRake : hbRake2},
                      {"Tourney", primary ? hbTourney : hbTourney2},
                      {"EntryFee", primary ? hbFee : hbFee2}};
  TStringList fields;
  Currency sum = 0;
  for (const Row& r : rows) {
    const Currency v = house.Balance(r.b);
    sum += v;
    APIAddField(r.name + s, FormatAmount(v), false, fields);
  }
  APIAddField("House" + s, FormatAmount(sum), false, fields);
  APIAddField("Players" + s, FormatAmount(primary ? house.PlayerBalance() : house.PlayerBalance2()),
              false, fields);
  reply = APIOk(json, fields);
  LogAPICall(params, caller);
}

// SiteDescription: one line of at most 500 characters (UTF-16 units, whole code points).
std::string OneLineDescription(std::string_view text) {
  const std::string line = StringReplace(text, "\r\n", " ");
  std::string out;
  size_t units = 0;
  for (char32_t cp : DecodeUtf8(line)) {
    const size_t w = cp > 0xFFFF ? 2 : 1;
    if (units + w > 500) break;
    units += w;
    out += EncodeUtf8(cp);
  }
  return out;
}

}  // namespace

std::string RunSystemctlReboot() { return SpawnSystemctlReboot(); }

ZR_DEFINE_SEAM(IAPIHost, TNullAPIHost, APIHost, BindAPIHost);

void SetSystemRebootAllowed(bool allowed) { gRebootAllowed.store(allowed); }

std::string APISettingValue(const TSysVar& setting) {
  const std::string value = setting.sValue();
  if (SecretSetting(setting) && !value.empty()) return SettingDisplayValue(setting);
  return value;
}

void APISystemAccount(const TStringList& p, const std::string& c, bool json, std::string& r) {
  SystemAccount(p, c, json, r, true);
}
void APISystemAccount2(const TStringList& p, const std::string& c, bool json, std::string& r) {
  SystemAccount(p, c, json, r, false);
}
void APISystemBalance(const TStringList& p, const std::string& c, bool json, std::string& r) {
  SystemBalance(p, c, json, r, true);
}
void APISystemBalance2(const TStringList& p, const std::string& c, bool json, std::string& r) {
  SystemBalance(p, c, json, r, false);
}

void APISystemGet(const TStringList& params, const std::string& caller, bool json,
                  std::string& reply) {
  const std::string property = Trim(APIParam(params, "Property"));
  if (property.empty()) {
    reply = APIError(json, "Invalid System Property");
    return;
  }
  TStringList fields;
  if (property == "*") {
    for (const TSysVar* v : SysVarList())
      if (!v->IsHeader()) APIAddField(v->Key(), APISettingValue(*v), json, fields);
  } else {
    const TSysVar* v = FindSysVar(property);
    if (!v) {
      reply = APIError(json, "Invalid System Property");
      return;
    }
    APIAddField("Value", APISettingValue(*v), json, fields);
  }
  reply = APIOk(json, fields);
  LogAPICall(params, caller);
}

void APISystemSet(const TStringList& params, const std::string& caller, bool json,
                  std::string& reply) {
  const std::string property = Trim(APIParam(params, "Property"));
  if (property.empty()) {
    reply = APIError(json, "Invalid System Property");
    return;
  }
  if (!HasAPIParam(params, "Value")) {
    reply = APIError(json, "Value parameter missing");
    return;
  }
  TSysVar* v = FindSysVar(property);
  if (!v) {
    reply = APIError(json, "Invalid System Property");
    return;
  }
  if (!APIWritable(*v)) {
    reply = APIError(json, "Property is read-only from API");
    return;
  }
  if (!RemoteEditable(*v) || !OnlineEditable(*v)) {
    reply = APIError(json, "Property is read-only");
    return;
  }
  std::string value = APIParam(params, "Value");
  if (v->VarType() == vtSiteDescription) value = OneLineDescription(value);
  if (v->VarType() == vtChatFilter) value = NormalizeFilterList(value);
  if (v->EditType() == etHash && !value.empty()) value = MakeAPIHash(value);
  std::string error = ValidateSetting(*v, value);
  if (!error.empty()) {
    reply = APIError(json, error);
    return;
  }
  const bool wasEnabled = v->VarType() == vtCallbackEnable && v->bValue();
  if (error = v->SaveValue(value); !error.empty()) {
    reply = APIError(json, error);
    return;
  }
  if (v->VarType() == vtCallbackEnable && !wasEnabled && v->bValue())
    CallbackManager().SetReset(true);
  ApplySettingEffects(*v);
  reply = APIOk(json);
  LogAPICall(params, caller);
}

void APISystemLobbyMessage(const TStringList& params, const std::string& caller, bool json,
                           std::string& reply) {
  const std::string message = Trim(APIParam(params, "Message"));
  if (message.empty()) {
    reply = APIError(json, "Missing Message Property");
    return;
  }
  const std::string given = Trim(APIParam(params, "Player"));
  std::string speaker = "*Admin*", title, color = SysVar(vtChatColorAdmin).sValue();
  if (!given.empty()) {
    ZRHold<TAccountData> account = GetAccount(given);
    if (!account) {
      reply = APIError(json, "Account not found for " + given);
      return;
    }
    speaker = account->Player();
    if (SysVar(vtChatTitle).bValue()) title = Trim(account->Title());
    color = Trim(account->ChatColor1()).empty() ? SysVar(vtChatColorPlayer).sValue()
                                                : account->ChatColor1();
  }
  if (SysVar(vtLobbyChatSave).bValue() && SysVar(vtLogAdminChat).bValue())
    LogData().AddChat("", speaker, message);
  // The lobby sender raises the LobbyChat callback for every door.
  APIHost().SendLobbyChat(speaker, title, color, message);
  reply = APIOk(json);
  LogAPICall(params, caller);
}

void APISystemReboot(const TStringList& params, const std::string& caller, bool json,
                     std::string& reply) {
  reply = APIOk(json);
  LogAPICall(params, caller);
  if (!gRebootAllowed.load()) {
    LogData().AddError("SystemReboot requested from " + caller +
                       " is disabled (AllowSystemReboot is not Yes in the registry file)");
    return;
  }
  const std::string refused = APIHost().Reboot();
  if (!refused.empty()) LogData().AddError("SystemReboot refused: " + refused);
}

void APISystemStats(const TStringList& params, const std::string& caller, bool json,
                    std::string& reply) {
  const TGlobalVar& g = Globals();
  uint64_t diskFree = 0;
  struct statvfs fs {};
  if (::statvfs(g.DataFolder().c_str(), &fs) == 0)
    diskFree = static_cast<uint64_t>(fs.f_bavail) * static_cast<uint64_t>(fs.f_frsize);
  char cpu[32];
  std::snprintf(cpu, sizeof cpu, "%.1f", g.CPUPercent());
  TStringList fields;
  APIAddField("Logins", IntToStr(g.Logins()), false, fields);
  APIAddField("FilledSeats", IntToStr(g.FilledSeats()), false, fields);
  APIAddField("RunningRing", IntToStr(g.RunningRing()), false, fields);
  APIAddField("RunningTrny", IntToStr(g.RunningTrny()), false, fields);
  APIAddField("Memory", std::to_string(ProcessResidentBytes()), false, fields);
  APIAddField("Threads", IntToStr(g.Threads()), false, fields);
  APIAddField("CPU", cpu, false, fields);
  APIAddField("UpSeconds", IntToStr(g.UpSeconds()), false, fields);
  APIAddField("UpTime", g.UpTime(), json, fields);
  APIAddField("LocalTime", FormatDateTimeText(19, Now()), json, fields);
  APIAddField("UTCTime", FormatDateTimeText(19, UTCNow()), json, fields);
  APIAddField("DiskFree", std::to_string(diskFree), false, fields);
  APIAddField("Version", "7.29", json, fields);
  reply = APIOk(json, fields);
  LogAPICall(params, caller);
}

}  // namespace zr
