// The player-connection and console-session views: lists, messages, terminate, debug and
// search.
#include <mutex>

#include "accounts/AccountHooks.h"
#include "accounts/CallbackQueue.h"
#include "admin/AdminCommandsInternal.h"
#include "admin/AdminPushes.h"
#include "admin/ConnectSettings.h"
#include "admin/JsonCheck.h"
#include "admin/PlayerConnections.h"
#include "foundation/EventLog.h"
#include "foundation/Json.h"
#include "foundation/LangSettings.h"
#include "foundation/SysSettings.h"
#include "foundation/Text.h"
#include "foundation/TextUtils.h"

namespace zr {

const char* const kConnCaptions[12] = {"SessionID", "Status",  "Player",    "Lang",
                                       "PC",        "IP",      "Proxy",     "Connect",
                                       "Login",     "LastAct", "PacketsIn", "PacketsOut"};
const char* const kConnKeys[12] = {"connID",         "connStatus",    "connPlayer",
                                   "connLanguage",   "connPC",        "connIP",
                                   "connProxyIP",    "connCreated",   "connLoggedIn",
                                   "connLastAction", "connPacketsIn", "connPacketsOut"};
const bool kConnNumeric[12] = {false, false, false, true,  false, false,
                               false, false, false, false, true,  true};

namespace {

void Add(TStringList& p, std::string_view name, std::string_view json) {
  p.Add(std::string(name) + "=" + std::string(json));
}

std::string Text(std::string_view key, int slot, std::string_view def) {
  TLangVar* v = FindLangVar(key);
  return v ? v->Value(slot) : std::string(def);
}

// A "Connections" field: a JSON array of ids (a single bare id is taken as one).
TStringList IdList(const TStringList& p) {
  const std::string raw = Trim(p.Values("Connections"));
  if (!raw.empty() && raw.front() == '[') return ParseJSONArray(raw);
  TStringList one;
  if (!raw.empty()) one.Add(raw);
  return one;
}

void SendList(TAdminSession& s, std::string_view command, const std::vector<std::string>& captions,
              const std::vector<bool>& numeric, const char* const* keys,
              const std::string& separator,
              const std::function<bool(const std::string&, std::vector<std::string>&)>& row,
              const std::vector<std::string>& ids) {
  auto join = [&](const std::vector<std::string>& items) {
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i) out += (i ? separator : "") + JSONString(items[i]);
    return out + "]";
  };
  TStringList p;
  Add(p, "Command", JSONString(command));
  Add(p, "Headers", join(captions));
  std::vector<std::string> nums;
  for (bool n : numeric) nums.push_back(YesNo(n));
  Add(p, "Numbers", join(nums));
  int count = 0;
  for (const std::string& id : ids) {
    std::vector<std::string> values;
    if (!row(id, values)) continue;
    TStringList masked;
    for (size_t i = 0; i < values.size(); ++i) masked.Add(s.AdminRead(keys[i]) ? values[i] : "?");
    Add(p, "Values" + std::to_string(++count), JSONArray(masked, true));
  }
  Add(p, "Count", std::to_string(count));
  s.SendPacket(p);
}

}  // namespace

ZR_DEFINE_SEAM(TPlayerSessionsView, TNullPlayerSessionsView, PlayerSessionsView,
               BindPlayerSessionsView);

void CmdConnectionsInit(TAdminSession& s, const TStringList&) {
  TPlayerSessionsView& view = PlayerSessionsView();
  ViewInit(s, avConnections, [&] {
    SendList(
        s, "ConnectionsInit",
        std::vector<std::string>(std::begin(kConnCaptions), std::end(kConnCaptions)),
        std::vector<bool>(std::begin(kConnNumeric), std::end(kConnNumeric)), kConnKeys, ",",
        [&](const std::string& id, std::vector<std::string>& values) {
          TPlayerConnRow row;
          if (!view.Row(id, row)) return false;
          values.assign(row.values.begin(), row.values.end());
          return true;
        },
        view.SessionIDs());
  });
}

void CmdAdminConnectionsInit(TAdminSession& s, const TStringList&) {
  ViewInit(s, avAdminConnections, [&] {
    SendList(
        s, "AdminConnectionsInit",
        {"SessionID", "Admin", "IP", "Proxy", "Connect", "Login", "LastAct"},
        std::vector<bool>(7, false), kAdminConnKeys, ", ",
        [](const std::string& id, std::vector<std::string>& values) {
          ZRHold<TAdminSession> other = FindAdminSession(id);
          if (!other) return false;
          values = AdminConnectionRow(*other);
          return true;
        },
        AdminSessionIDs());
  });
}

void CmdConnectionsMessage(TAdminSession& s, const TStringList& p) {
  TPlayerSessionsView& view = PlayerSessionsView();
  const std::string message = p.Values("Message");
  TStringList ids = IdList(p);
  for (int i = 0; i < ids.Count(); ++i) {
    TPlayerConnRow row;
    if (!view.Row(ids[i], row)) continue;
    view.SendMessage(ids[i], Text("DialogMessage", row.language, "Message"),
                     Text("MessageFromAdmin", row.language, "Message from Administrator") +
                         ":<br><br>" + message);
  }
  s.AdminMessage("Message sent");
}

void CmdConnectionsTerminate(TAdminSession&, const TStringList& p) {
  TPlayerSessionsView& view = PlayerSessionsView();
  TStringList ids = IdList(p);
  for (int i = 0; i < ids.Count(); ++i) {
    const std::string id = ids[i];
    view.WithSessionLock(id, [&] {
      TPlayerConnRow row;
      if (!view.Row(id, row)) return;
      std::string name;
      if (!row.player.empty()) {
        view.LogoutPlayer(id, row.player);
        if (SysVar(vtCallbackEnable).bValue() && SysVar(vtCallbackLogout).bValue())
          CallbackQueue().QueueAdd({{"Event", "Logout"}, {"Player", row.player}});
        name = row.player;
      } else {
        name = IPWithProxy(row.values[5], row.values[6]);
      }
      if (TGUIUpdate* q = view.ConnectionsQueue()) q->QueueAdd("Del", id);
      LogData().AddEvent("Logout", name + " logged out session " + id + ", PC " + row.pc);
      view.RefreshDirectory();
      if (row.disconnected)
        view.RemoveSession(id);
      else
        view.SendKillMessage(
            id, Text("MessageTerminated", row.language, "Connection terminated by Administrator"));
    });
  }
}

void CmdConnectionsDebug(TAdminSession& s, const TStringList& p) {
  const std::string id = p.Values("Connection");
  if (!PlayerSessionsView().SendDebugRequest(id, s.ID()))
    s.AdminMessage("Session ID not found: " + id);
}

void CmdConnectionsSearch(TAdminSession& s, const TStringList& p) {
  const std::string player = Trim(p.Values("Player"));
  if (player.empty()) return;
  std::string report = PlayerSessionsView().SearchReport(player);
  report = StringReplace(report, "<b>", "", true, true);
  report = StringReplace(report, "</b>", "", true, true);
  report = StringReplace(report, "<br>", "\n", true, true);
  s.AdminMessage(report);
}

void CmdAdminConnectionsMessage(TAdminSession& s, const TStringList& p) {
  const std::string text = "Message from " + s.UserName() + ":\r\r" + p.Values("Message");
  TStringList ids = IdList(p);
  for (int i = 0; i < ids.Count(); ++i)
    if (ZRHold<TAdminSession> other = FindAdminSession(ids[i])) other->AdminMessage(text);
  s.AdminMessage("Message sent");
}

void CmdAdminConnectionsTerminate(TAdminSession& s, const TStringList& p) {
  TStringList ids = IdList(p);
  for (int i = 0; i < ids.Count(); ++i) {
    ZRHold<TAdminSession> other = FindAdminSession(ids[i]);
    if (!other) continue;
    TStringList out;
    Add(out, "Command", JSONString("AdminLogout"));
    Add(out, "Message", JSONString("Your session has been terminated by " + s.UserName()));
    other->SendPacket(out);
    other->Logout();  // logged out here, whether or not its console obeys
  }
}

// Called by the player side when a client answers a debug request.
void SendConnectionsDebug(const std::string& adminID, const std::string& playerID,
                          const std::string& info) {
  ZRHold<TAdminSession> s = FindAdminSession(adminID);
  if (!s) return;
  TStringList p;
  Add(p, "Command", JSONString("ConnectionsDebug"));
  Add(p, "ID", JSONString(playerID));
  Add(p, "Info", IsJSONText(info) ? Trim(info) : JSONString(info));
  s->SendPacket(p);
}

}  // namespace zr
