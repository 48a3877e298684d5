// "Login": blacklist and failed-login guard, the account, suspension, the one-time key or
// the rotating password proof, the older session of the same player, duplicate rules, the
// validation code, then the session is filled and the client gets what follows a login.
#include <cctype>

#include "accounts/AccountHooks.h"
#include "accounts/AccountSettings.h"
#include "accounts/Accounts.h"
#include "accounts/CallbackQueue.h"
#include "accounts/PData.h"
#include "accounts/PWHack.h"
#include "cards/PRNG.h"
#include "crash/CrashServices.h"
#include "foundation/ClientLogGate.h"
#include "foundation/DateText.h"
#include "foundation/EventLog.h"
#include "foundation/Json.h"
#include "foundation/Secrets.h"
#include "foundation/SysSettings.h"
#include "foundation/Text.h"
#include "foundation/TextUtils.h"
#include "platform/Clock.h"
#include "players/ClientSettings.h"
#include "players/PlayerHooks.h"
#include "players/PlayerLookups.h"
#include "players/Sessions.h"

namespace zr {

namespace {

bool IsHex(std::string_view s, bool upperOnly) {
  for (char c : s) {
    bool digit = c >= '0' && c <= '9';
    bool upper = c >= 'A' && c <= 'F';
    bool lower = c >= 'a' && c <= 'f';
    if (!(digit || upper || (lower && !upperOnly))) return false;
  }
  return true;
}

// Logs the given session out because its player logged in elsewhere: no message to it.
void LogOutOlderSession(TPlayerSession& older, const std::string& name) {
  std::shared_ptr<TPlayerConnection> c;
  bool connected;
  {
    CSGuard g(older.PlayerLock());
    const std::string id = older.ID();
    ConnectionsGUIQueue().QueueAdd("Del", id);
    older.SetLogStage(0);
    SessionSteps().NewLogout(name);
    LogData().AddEvent("Logout",
                       name + " logged out session " + id + ", PC " + ClientLogText(older.PC()));
    PlayerHost().RefreshDirectoryOn();
    if (SysVar(vtCallbackEnable).bValue() && SysVar(vtCallbackLogout).bValue())
      CallbackQueue().QueueAdd({{"Event", "Logout"}, {"Player", name}});
    SessionList().RemoveObject(&older);
    c = older.Connection();
    connected = older.Disconnected() == 0;
  }
  if (connected && c) c->CloseSocket();
}

// The first other session (in ID order) where a player of that name is logged in. The
// player index, not a walk of every session: logins come by the thousand.
ZRHold<TPlayerSession> FindOtherSession(const std::string& name, const TPlayerSession& self) {
  for (ZRHold<TPlayerSession>& s : SessionsOfPlayer(name))
    if (s.get() != &self && SameRequestName(s->Player(), name)) return std::move(s);
  return {};
}

}  // namespace

bool IsStoredHashForm(std::string_view hash) {
  return hash.size() == 73 && hash[8] == '-' && IsHex(hash.substr(0, 8), false) &&
         IsHex(hash.substr(9), true);
}

bool TPlayerSession::IsDupeIP() const {
  const std::string ip = IP();
  if (ip == "127.0.0.1" || ip == "0:0:0:0:0:0:0:1") return false;
  const std::string whitelist = SysVar(vtDupeIPWhitelist).sValue();
  if (!whitelist.empty()) {
    TStringList entries(StringReplace(whitelist, ", ", "\n", true));
    for (const std::string& e : entries)
      if (IPMatches(ip, e)) return false;
  }
  // One consistent set of sessions: the walk holds the registry from start to end.
  const ZRObjectList::TReadHold hold(SessionList());
  for (const auto& e : hold.Entries()) {
    auto* s = static_cast<TPlayerSession*>(e.obj.get());
    if (s->IP() == ip && !s->Player().empty()) return true;
  }
  return false;
}

bool TPlayerSession::IsDupePC() const {
  const std::string pc = PC();
  const ZRObjectList::TReadHold hold(SessionList());
  for (const auto& e : hold.Entries()) {
    auto* s = static_cast<TPlayerSession*>(e.obj.get());
    if (s->PC() == pc && !s->Player().empty()) return true;
  }
  return false;
}

void TPlayerSession::ProcessLogin(const ClientRequest& packet) {
  const std::string n = packet.Values("Player");
  const std::string a = IPWithProxy(IP(), ProxyIP());
  // One player per session: a second login would leave the first player's tables and
  // lists attached to the session.
  if (!Player().empty()) {
    SendLoginError(FillPlaceholders(Text(lkAccountLogged), {Player()}));
    return;
  }
  // 1-2: blacklist and failed-login guard.
  if (IsBlacklisted(n, IP(), PC())) {
    LogData().AddEvent("Login", "Login denied to " + ClientLogText(n) + " due to blacklisting");
    SendLoginError(Text(lkAccountBanned));
    return;
  }
  if (InvalidLogins().IsBlocked(IP())) {
    LogData().AddEvent(
        "Login", "Login denied to " + ClientLogText(n) + " due to bad password max from IP " + a);
    SendLoginError(Text(lkMessageMaxLoginAttempts));
    return;
  }
  // 3: the account.
  ZRHold<TAccountData> acct = GetAccount(n);
  if (!acct) {
    SendLoginError(FillPlaceholders(Text(lkMessageUnknownPlayer), {XMLEscape(n)}));
    return;
  }
  // 4: suspension.
  const std::string suspend = acct->Suspend();
  if (suspend == "9999-99-99 99:99") {
    acct.Release();
    SendLoginError(Text(lkAccountSuspended));
    return;
  }
  if (!suspend.empty() && suspend != "0000-00-00 00:00") {
    TDateTime end = TextToDateTime(suspend);
    int64_t ms = end == 0 ? 0 : LocalToUnixMs(end) - Clock().UnixMs();
    if (ms > 0) {
      int64_t m = ms / 60000;
      int64_t days = m / 1440, hours = (m / 60) % 24, minutes = m % 60;
      if (days == 0 && hours == 0 && minutes == 0) minutes = 1;
      acct.Release();
      SendLoginError(FillPlaceholders(
          Text(lkAccountSuspendedUntil),
          {LocalToUTCText(suspend, 16), IntToStr(days), IntToStr(hours), IntToStr(minutes)}));
      return;
    }
  }
  // 5-6: the one-time key or the password proof.
  const std::string v = AsciiUpper(Trim(packet.Values("ValCode")));
  const std::string k = packet.Values("SessionKey");
  if (!k.empty()) {
    if (!SameSecret(k, acct->SessionKey())) {
      acct.Release();
      SendLoginError(Text(lkAccountKeyExpired));
      return;
    }
    acct->SetSessionKey("");  // a key works once
  } else if (SysVar(vtRequireSessionKeys).bValue()) {
    acct.Release();
    SendLoginError(Text(lkAccountNoKey));
    return;
  } else {
    bool waived = false;
    if (acct->ValCode().find('P') != std::string::npos) {
      if (SysVar(vtAllowPasswordRecovery).bValue()) {
        waived = SameSecret(v, acct->ValCode());
      } else {
        acct->SetValCode("");
        acct->SaveAccount();
      }
    }
    const std::string next = packet.Values("NextHash");
    // A NextHash that is not a stored hash would lock the account out for good.
    if (next.empty() || !IsStoredHashForm(next)) {
      acct.Release();
      SendLoginError(Text(lkAccountBadPW));
      return;
    }
    if (!waived) {
      const std::string stored = acct->PasswordHash();
      std::string salt, hash;
      if (!IsStoredHashForm(stored) || !SplitSaltHash(stored, salt, hash) ||
          !SameSecret(SHA256Hex(packet.Values("Hash")), hash)) {
        InvalidLogins().AddIP(IP());
        acct.Release();
        SendLoginError(Text(lkAccountBadPW));
        SleepMs(1000);
        return;
      }
    }
    acct->SetPasswordHash(next);
    if (acct->ValCode().find('P') != std::string::npos) {
      acct->SetValCode("");
      acct->SaveAccount();
    }
  }
  // 7: an older session of the same player.
  if (ZRHold<TPlayerSession> older = FindOtherSession(n, *this)) LogOutOlderSession(*older, n);
  // 8: duplicates.
  if (!SysVar(vtAllowDupeIPs).bValue() && IsDupeIP()) {
    acct.Release();
    SendLoginError(Text(lkAccountDupeIP));
    return;
  }
  if (!SysVar(vtAllowDupePCs).bValue() && IsDupePC()) {
    acct.Release();
    SendLoginError(Text(lkAccountDupePC));
    return;
  }
  // 9: a pending validation code.
  const std::string valCode = acct->ValCode();
  if (!valCode.empty()) {
    if (SysVar(vtValidateEmails).bValue()) {
      if (v.empty() || v != valCode) {
        acct.Release();
        SendLoginError(Text(v.empty() ? lkAccountNoVal : lkAccountBadVal));
        return;
      }
    }
    acct->SetValCode("");
    acct->SaveAccount();
  }
  // 10-11: the session.
  const std::string previousLogin = acct->LastLogin();
  SetRealName(acct->RealName());
  SetLocation(acct->Location());
  SetSeed(k.empty() ? acct->PasswordHash() : k);
  SetLoggedIn(Now());
  SetPlayerKey(RandomHex(10));
  SetPlayer(acct->Player());
  QueueConsoleRef();
  // 12: the account and the reply.
  const std::string loginText = FormatDateTimeText(16, LoggedIn());
  acct->SetLastLogin(loginText);
  const std::string first = acct->FirstLogin();
  if (first.empty() || first == "0000-00-00 00:00") acct->SetFirstLogin(loginText);
  acct->IncLogins();
  acct->SetLoggedIn(true);
  ClientPacket reply;
  reply.AddPair("Command", "\"Login\"");
  reply.AddPair("Status", "\"Ok\"");
  reply.AddPair("Player", JSONString(acct->Player()));
  reply.AddPair("PlayerKey", JSONString(PlayerKey()));
  reply.AddPair("Avatar", IntToStr(acct->Avatar()));
  const std::string avatarFile = Trim(acct->AvatarFile());
  reply.AddPair("AvatarFile", JSONString(YesNo(!avatarFile.empty())));
  const std::string crc = AvatarCrcText(avatarFile);
  reply.AddPair("AvatarCrc", JSONString(crc.empty() ? "00000000" : crc));
  reply.AddPair("Permissions", JSONString(acct->Permissions()));
  if (SysVar(vtGenderEnable).bValue()) reply.AddPair("Gender", JSONString(acct->Gender()));
  if (SysVar(vtLocationEnable).bValue()) reply.AddPair("Location", JSONString(acct->Location()));
  if (SysVar(vtRealNameEnable).bValue()) reply.AddPair("RealName", JSONString(acct->RealName()));
  reply.AddPair("Email", JSONString(acct->Email()));
  const TVarType custom[] = {vtCustomField1, vtCustomField2, vtCustomField3, vtCustomField4,
                             vtCustomField5};
  for (int i = 0; i < 5; ++i)
    if (!Trim(SysVar(custom[i]).sValue()).empty())
      reply.AddPair("Custom" + IntToStr(i + 1), JSONString(acct->Custom(i + 1)));
  acct->SaveAccount();
  AccountsGUIQueue().QueueAdd("Ref", acct->Player());
  acct.Release();
  SendPacket(reply);
  // 13: client settings.
  const std::string player = Player();
  std::string settings = PlayerData().GetSettings(player);
  {
    // Settings stored damaged (before values were checked) would break the client's login
    // frame: the damaged members are dropped and the rest stored again.
    bool clean = false;
    TStringList list = ReadClientSettings(settings, clean);
    if (!clean) {
      for (int i = list.Count() - 1; i >= 0; --i)
        if (list.ValueFromIndex(i).empty()) list.Delete(i);
      list.Sort();
      settings = ClientSettingsJSON(list);
      PlayerData().SaveSettings(player, settings);
      LogData().AddError("Damaged client settings of " + player + " repaired, " +
                         IntToStr(list.Count()) + " kept");
    }
    SetClientSettings(list);
  }
  ClientPacket ps;
  ps.AddPair("Command", "\"PlayerSettings\"");
  ps.AddPair("Settings", settings);
  SendPacket(ps);
  // 14: notes, table lists, lobbies.
  ISessionSteps& steps = SessionSteps();
  steps.SendPlayerNotes(*this);
  steps.InitSitWait(*this);
  ClientPacket sitting;
  sitting.AddPair("Command", "\"TablesSitting\"");
  sitting.AddPair("Tables", JSONArray(SittingTables(), true));
  SendPacket(sitting);
  ClientPacket waiting;
  waiting.AddPair("Command", "\"TablesWaiting\"");
  waiting.AddPair("Tables", JSONArray(WaitingTables(), true));
  SendPacket(waiting);
  steps.SendRingGameLobby(*this);
  steps.SendTournamentLobby(*this);
  // 15: announce.
  steps.NewLogin(*this);
  LogData().AddEvent("Login", player + " logged into session " + ID() + " from IP " + a + ", PC " +
                                  ClientLogText(PC()));
  PlayerHost().RefreshDirectoryOn();
  steps.LoadSeated(*this);
  if (SysVar(vtCallbackEnable).bValue() && SysVar(vtCallbackLogin).bValue())
    CallbackQueue().QueueAdd({{"Event", "Login"}, {"Player", player}, {"SessionID", ID()}});
  // 16: news.
  const std::string news = SysVar(vtSiteNews).sValue();
  const std::string show = SysVar(vtSiteNewsShow).sValue();
  if (!news.empty() && show != "No" &&
      (show == "Yes" || SysVar(vtSiteNewsDate).sValue() > previousLogin)) {
    ClientPacket p;
    p.AddPair("Command", "\"News\"");
    p.AddPair("Text", JSONString(StringReplace(news, "\n", "<br>", true)));
    SendPacket(p);
  }
  // 17.
  RegisterThreadName(CurrentThreadId(),
                     "WebSocket Player (" + player + " - " + ID() + " - " + a + ")");
}

}  // namespace zr
