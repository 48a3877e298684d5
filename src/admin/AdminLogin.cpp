// Console login, reconnect, rights editor and the access helpers.
#include <arpa/inet.h>
#include <openssl/rand.h>

#include <map>
#include <mutex>

#include "accounts/Accounts.h"
#include "accounts/AdminRights.h"
#include "accounts/BalanceBound.h"
#include "accounts/PWHack.h"
#include "admin/AdminAccess.h"
#include "admin/AdminCommandsInternal.h"
#include "admin/AdminData.h"
#include "crash/Threads.h"
#include "foundation/DateText.h"
#include "foundation/EventLog.h"
#include "foundation/Json.h"
#include "foundation/Secrets.h"
#include "foundation/SysSettings.h"
#include "foundation/Text.h"
#include "foundation/TextUtils.h"
#include "platform/Clock.h"
#include "platform/RegistryKey.h"

namespace zr {

namespace {

constexpr const char* kAdministrator = "Administrator";

// A user's token and the session that holds it: the token lives only as long as that
// session stays logged in (a broken connection keeps it; a logout ends it).
struct TReconnectToken {
  std::string token;
  std::string session;
};
std::mutex gTokenLock;
std::map<std::string, TReconnectToken>& Tokens() {
  static auto* tokens = new std::map<std::string, TReconnectToken>();
  return *tokens;
}

void DropTokensOfLocked(std::string_view sessionId) {
  std::erase_if(Tokens(), [&](const auto& t) { return t.second.session == sessionId; });
}

std::mutex gRegistryLock;
std::string& RegistryFile() {
  static auto* file = new std::string(DefaultRegistryFile);
  return *file;
}

std::string SecureHex(int bytes) {
  std::string raw(static_cast<size_t>(bytes), '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), bytes) != 1)
    throw std::runtime_error("No random bytes for a console secret");
  static const char* digits = "0123456789ABCDEF";
  std::string hex;
  for (unsigned char c : raw) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

// "[::1]" and "::ffff:1.2.3.4" forms reduced to what the address list is written in.
std::string PlainAddress(std::string_view ip) {
  std::string a(ip);
  if (a.size() > 2 && a.front() == '[' && a.back() == ']') a = a.substr(1, a.size() - 2);
  in6_addr v6{};
  if (inet_pton(AF_INET6, a.c_str(), &v6) == 1 && IN6_IS_ADDR_V4MAPPED(&v6)) {
    char buf[INET_ADDRSTRLEN];
    if (inet_ntop(AF_INET, &v6.s6_addr[12], buf, sizeof buf)) return buf;
  }
  return a;
}

struct TLoginUser {
  std::string user;     // the stored spelling
  std::string profile;  // empty for the Administrator
  std::string stored;   // salt-hash
  ZRHold<TAccountData> account;
};

bool SuspendedNow(const TAccountData& acct) {
  const std::string s = acct.Suspend();
  if (s == "9999-99-99 99:99") return true;
  if (!ValidDateTimeText(s) || s.rfind("0000", 0) == 0) return false;
  return s > FormatDateTimeText(16, Now());
}

// Step 3 of the login: the user and its stored hash. False (nothing answered) for an
// unknown or profile-less account; a suspended one is told so when tell is set.
bool FindLoginUser(TAdminSession& s, std::string_view name, TLoginUser& u, bool tell) {
  if (SameText(name, kAdministrator)) {
    u.user = kAdministrator;
    u.stored = SysVar(vtAdminHash).sValue();
    return true;
  }
  u.account = AccountList().GetKey<TAccountData>(Trim(name));
  if (!u.account) return false;
  u.profile = Trim(u.account->AdminProfile());
  if (u.profile.empty()) return false;
  if (SuspendedNow(*u.account)) {
    if (tell) s.AdminMessage(u.account->Player() + " is suspended.");
    return false;
  }
  u.user = u.account->Player();
  u.stored = u.account->PasswordHash();
  return true;
}

bool CheckWhitelist(TAdminSession& s) {
  if (AdminAddressAllowed(s.IP())) return true;
  LogData().AddError("Failed Admin Console login attempt from " + s.IP() + " (not in whitelist)");
  s.AdminMessage("Your IP (" + s.IP() + ") is not whitelisted for admin console access");
  return false;
}

std::string IPText(const TAdminSession& s) { return IPWithProxy(s.IP(), s.ProxyIP()); }

void AddPair(TStringList& p, std::string_view name, std::string_view jsonValue) {
  p.Add(std::string(name) + "=" + std::string(jsonValue));
}

void ApplyViewSettings(TAdminSession& s, const std::string& user) {
  TStringList settings = ParseJSONObject(AdminData().GetSettings(user), true);
  for (const char* key : {"AcctFields", "RingFields", "TrnyFields"})
    if (settings.HasName(key)) s.SetGridFields(key, settings.Values(key));
}

}  // namespace

bool IsLoopbackAddress(std::string_view ip) {
  std::string a(ip);
  if (a.size() > 2 && a.front() == '[' && a.back() == ']') a = a.substr(1, a.size() - 2);
  in_addr v4{};
  if (inet_pton(AF_INET, a.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, a.c_str(), &v6) != 1) return false;
  if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
  return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
}

bool AdminAddressAllowed(std::string_view ip) {
  const std::string list = SysVar(vtAdminWhitelist).sValue();
  if (Trim(list).empty() || IsLoopbackAddress(ip)) return true;
  const std::string plain = PlainAddress(ip);
  std::string entry;
  auto matches = [&](std::string e) {
    e = Trim(e);
    return !e.empty() && (IPMatches(ip, e) || IPMatches(plain, e));
  };
  size_t i = 0;
  while (i <= list.size()) {
    size_t end = list.size();
    size_t sep = 1;
    for (size_t j = i; j < list.size(); ++j) {
      if (list[j] == '\r' || list[j] == '\n') {
        end = j;
        break;
      }
      if (list[j] == ',' && j + 1 < list.size() && list[j + 1] == ' ') {
        end = j;
        sep = 2;
        break;
      }
    }
    if (matches(list.substr(i, end - i))) return true;
    i = end + sep;
  }
  return false;
}

void SetAdminRegistryFile(std::string path) {
  std::lock_guard g(gRegistryLock);
  RegistryFile() = std::move(path);
}

void AdminHashUpdate() {
  std::lock_guard g(gRegistryLock);
  TRegistryKey key(RegistryFile());
  key.WriteString("AdminHash", SysVar(vtAdminHash).sValue());
}

std::string MakeAdminStoredHash(std::string_view password) {
  const std::string salt = SecureHex(4);
  return salt + "-" + SHA256Hex(SHA256Hex(std::string(password) + salt));
}

std::string IssueReconnectToken(const std::string& user, const std::string& sessionId) {
  std::string token = SecureHex(16);
  std::lock_guard g(gTokenLock);
  DropTokensOfLocked(sessionId);  // the session's earlier user is logged out by this login
  Tokens()[user] = {token, sessionId};
  return token;
}

bool TakeReconnectToken(const std::string& user, std::string_view token,
                        const std::string& sessionId) {
  if (user.empty() || token.empty()) return false;
  std::lock_guard g(gTokenLock);
  auto it = Tokens().find(user);
  if (it == Tokens().end() || !SameSecret(it->second.token, token)) return false;
  it->second.session = sessionId;
  return true;
}

void DropReconnectToken(std::string_view sessionId) {
  std::lock_guard g(gTokenLock);
  DropTokensOfLocked(sessionId);
}

void ClearReconnectTokens() {
  std::lock_guard g(gTokenLock);
  Tokens().clear();
}

void KillDuplicates(TAdminSession& session) {
  const std::string user = session.UserName();
  if (user.empty()) return;
  for (const std::string& id : AdminSessionIDs()) {
    if (id == session.ID()) continue;
    ZRHold<TAdminSession> other = FindAdminSession(id);
    if (!other || other->UserName() != user) continue;
    TStringList p;
    p.Add("Command=\"AdminLogout\"");
    AddPair(p, "Message",
            JSONString("Your session has been terminated. Another user with this ID (" + user +
                       ") has logged in from another location."));
    other->SendPacket(p);
    other->Logout();
  }
}

void LogoutIdleAdmins() {
  const int minutes = SysVar(vtAdminTimeout).iValue();
  if (minutes <= 0) return;
  const TDateTime limit = Now() - minutes * 60.0 / 86400.0;
  for (const std::string& id : AdminSessionIDs()) {
    ZRHold<TAdminSession> s = FindAdminSession(id);
    if (!s || s->LastAction() >= limit) continue;
    s->QueueAdd(
        "{\"Command\":\"AdminLogout\",\"Message\":\"Session exceeded idle timeout limit\"}");
    s->Logout();  // the server does not wait for the console to obey
  }
}

void CmdAdminLoginRequest(TAdminSession& s, const TStringList& p) {
  std::string name = Trim(p.Values("UserName"));
  if (name.empty()) {
    s.AdminMessage("No user name specified");
    return;
  }
  if (!CheckWhitelist(s)) return;
  std::string salt, hash;
  if (SameText(name, kAdministrator)) {
    if (!SplitSaltHash(SysVar(vtAdminHash).sValue(), salt, hash)) {
      s.AdminMessage("Administrator account is currently disabled");
      return;
    }
    name = kAdministrator;
  } else {
    ZRHold<TAccountData> acct = AccountList().GetKey<TAccountData>(name);
    if (!acct) {
      s.AdminMessage("User name " + name + " not found");
      SleepMs(1000);
      return;
    }
    if (Trim(acct->AdminProfile()).empty()) {
      s.AdminMessage(name + " is not authorized for admin access.");
      return;
    }
    if (SuspendedNow(*acct)) {
      s.AdminMessage(acct->Player() + " is suspended.");
      return;
    }
    name = acct->Player();
    SplitSaltHash(acct->PasswordHash(), salt, hash);
  }
  TStringList r;
  r.Add("Command=\"AdminLoginSalt\"");
  AddPair(r, "SessionID", JSONString(s.ID()));
  AddPair(r, "UserName", JSONString(name));
  AddPair(r, "Salt", JSONString(salt));
  s.SendPacket(r);
}

void CmdAdminLogin(TAdminSession& s, const TStringList& p) {
  const std::string name = Trim(p.Values("UserName"));
  if (InvalidLogins().IsBlocked(s.IP())) {
    LogData().AddEvent("Admin",
                       "Login denied to " + name + " due to bad password max from IP " + IPText(s));
    s.AdminMessage("Bad password maximum reached. Try again after 5 minutes.");
    return;
  }
  if (!CheckWhitelist(s)) return;
  const std::string proof = p.Values("Hash");
  const std::string next = StoredHashValue(p.Values("NextHash"));
  if (proof.empty() || next.empty()) {
    s.AdminMessage("Invalid password hash");
    return;
  }
  TLoginUser u;
  if (!FindLoginUser(s, name, u, true)) return;
  std::string salt, hash;
  if (!SplitSaltHash(u.stored, salt, hash)) return;
  if (!SameSecret(UpperCase(SHA256Hex(proof)), UpperCase(hash))) {
    InvalidLogins().AddIP(s.IP());
    s.AdminMessage("Password is incorrect");
    SleepMs(1000);
    return;
  }
  if (u.account) {
    u.account->SetPasswordHash(next);
    u.account->SaveAccount();
  } else {
    SysVar(vtAdminHash).SetsValue(next);
    try {
      AdminHashUpdate();
    } catch (const std::exception& e) {
      LogData().AddError(std::string("AdminHash could not be written to the registry file: ") +
                         e.what());
    }
  }
  if (u.profile.empty())
    s.ClearRights();
  else
    s.LoadRights(u.profile);
  s.SetUserName(u.user);
  s.SetLoggedIn(Now());
  ApplyViewSettings(s, u.user);
  TStringList r;
  r.Add("Command=\"AdminLogin\"");
  AddPair(r, "UserName", JSONString(u.user));
  AddPair(r, "Token", JSONString(IssueReconnectToken(u.user, s.ID())));
  s.SendPacket(r);
  AdminSessionsGUIQueue().QueueAdd("Ref", s.ID());
  LogData().AddEvent("Admin", u.user + " logged into session " + s.ID() + " from IP " + IPText(s));
  KillDuplicates(s);
  NameCurrentThread("WebSocket Admin (" + u.user + " - " + s.ID() + " - " + IPText(s) + ")");
}

void CmdAdminReconnect(TAdminSession& s, const TStringList& p) {
  const std::string name = Trim(p.Values("UserName"));
  if (InvalidLogins().IsBlocked(s.IP())) {
    LogData().AddEvent(
        "Admin", "Reconnect denied to " + name + " due to bad password max from IP " + IPText(s));
    return;
  }
  if (!AdminAddressAllowed(s.IP())) {
    LogData().AddError("Failed Admin Console login attempt from " + s.IP() + " (not in whitelist)");
    return;
  }
  TLoginUser u;
  if (!FindLoginUser(s, name, u, false)) return;  // a failed reconnect answers nothing
  std::string salt, hash;
  if (!SplitSaltHash(u.stored, salt, hash)) return;
  if (!TakeReconnectToken(u.user, p.Values("Hash"), s.ID())) {
    InvalidLogins().AddIP(s.IP());
    LogData().AddEvent("Admin",
                       s.UserName() + " hash mismatch on reconnect attempt from IP " + IPText(s));
    return;
  }
  s.QueueClear();
  for (int v = 0; v < kAdminViewCount; ++v) s.SetViewOk(static_cast<TAdminView>(v), true);
  if (u.profile.empty())
    s.ClearRights();
  else
    s.LoadRights(u.profile);
  s.SetUserName(u.user);
  // The new session behind a resumed console gets the administrator's saved grid columns.
  ApplyViewSettings(s, u.user);
  TStringList r;
  r.Add("Command=\"AdminReconnect\"");
  AddPair(r, "SessionID", JSONString(s.ID()));
  AddPair(r, "UserName", JSONString(u.user));
  s.SendPacket(r);
  LogData().AddEvent("Admin",
                     u.user + " reconnects into session " + s.ID() + " from IP " + IPText(s));
  KillDuplicates(s);
}

void CmdAdminRightsInit(TAdminSession& s, const TStringList&) {
  TAdminRights& r = AdminRights();
  TStringList p;
  p.Add("Command=\"AdminRightsInit\"");
  AddPair(p, "SysKey", JSONArray(r.GetSysKey(), true));
  AddPair(p, "SysProp", JSONArray(r.GetSysProp(), true));
  AddPair(p, "RingKey", JSONArray(r.GetRingKey(), true));
  AddPair(p, "RingProp", JSONArray(r.GetRingProp(), true));
  AddPair(p, "TrnyKey", JSONArray(r.GetTrnyKey(), true));
  AddPair(p, "TrnyProp", JSONArray(r.GetTrnyProp(), true));
  AddPair(p, "AcctKey", JSONArray(r.GetAcctKey(), true));
  AddPair(p, "AcctProp", JSONArray(r.GetAcctProp(), true));
  AddPair(p, "ConnKey", JSONArray(r.GetConnKey(), true));
  AddPair(p, "ConnProp", JSONArray(r.GetConnProp(), true));
  AddPair(p, "LogKey", JSONArray(r.GetLogKey(), true));
  AddPair(p, "LogProp", JSONArray(r.GetLogProp(), true));
  AddPair(p, "LangKey", JSONArray(r.GetLangKey(), true));
  AddPair(p, "LangProp", JSONArray(r.GetLangProp(), true));
  s.SendPacket(p);
}

void CmdAdminRightsProfiles(TAdminSession& s, const TStringList&) {
  s.SetAdminMessageOk(true);
  TStringList names;
  const std::string joined = AdminRights().GetProfiles();
  size_t i = 0;
  while (!joined.empty() && i <= joined.size()) {
    size_t end = joined.find('|', i);
    if (end == std::string::npos) end = joined.size();
    names.Add(joined.substr(i, end - i));
    i = end + 1;
  }
  TStringList p;
  p.Add("Command=\"AdminRightsProfiles\"");
  AddPair(p, "Profiles", JSONArray(names, true));
  for (int k = 0; k < names.Count(); ++k) {
    std::string rights = AdminRights().GetRights(names[k]);
    if (Trim(rights).empty()) rights = "{}";
    AddPair(p, "Rights" + std::to_string(k), rights);
  }
  s.SendPacket(p);
}

void CmdAdminRightsSet(TAdminSession& s, const TStringList& p) {
  if (!s.AdminWrite("sysAdminButton")) {
    if (s.AdminMessageOk()) s.AdminMessage("You do not have write access to the Admin feature");
    s.SetAdminMessageOk(false);
    return;
  }
  const std::string profile = Trim(p.Values("Profile"));
  if (profile.empty()) return;
  // Profiles live in Accounts.db: one it cannot keep would be back as it was after a restart.
  if (std::string closed = AccountDoorError(); !closed.empty()) {
    if (s.AdminMessageOk()) s.AdminMessage(closed);
    s.SetAdminMessageOk(false);
    return;
  }
  // Stored as a flat object of texts, so a profile can never break the packets that carry it.
  const std::string raw = Trim(p.Values("Rights"));
  std::string rights;
  if (!raw.empty()) {
    TStringList pairs = ParseJSONObject(raw);
    rights = "{";
    for (int i = 0; i < pairs.Count(); ++i)
      rights +=
          (i ? "," : "") + JSONString(pairs.Names(i)) + ":" + JSONString(pairs.ValueFromIndex(i));
    rights += "}";
  }
  AdminRights().SetRights(profile, rights);
}

}  // namespace zr
