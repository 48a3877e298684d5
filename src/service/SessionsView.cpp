#include "service/SessionsView.h"

#include "accounts/AccountHooks.h"
#include "accounts/CallbackQueue.h"
#include "api/APIHost.h"
#include "api/APISystem.h"
#include "foundation/DateText.h"
#include "foundation/EventLog.h"
#include "foundation/Json.h"
#include "foundation/LangSettings.h"
#include "foundation/Locks.h"
#include "foundation/SysSettings.h"
#include "foundation/Text.h"
#include "foundation/TextUtils.h"
#include "players/Lobby.h"
#include "players/Logins.h"
#include "players/PlayerLookups.h"
#include "players/SessionEnd.h"
#include "players/Sessions.h"
#include "service/Housekeeping.h"

namespace zr {

namespace {

std::string Time16(TDateTime t) { return t == 0 ? "0000-00-00 00:00" : FormatDateTimeText(16, t); }

class TSessionsView : public TPlayerSessionsView {
 public:
  std::vector<std::string> SessionIDs() override { return SessionKeys(); }

  bool Row(const std::string& id, TPlayerConnRow& row) override {
    ZRHold<TPlayerSession> s = GetSession(id);
    if (!s) return false;
    row.player = s->Player();
    row.pc = s->PC();
    row.language = s->Language();
    row.disconnected = s->Disconnected() != 0;
    row.values = {s->ID(),
                  s->Status(),
                  row.player,
                  std::to_string(row.language),
                  row.pc,
                  s->IP(),
                  s->ProxyIP(),
                  Time16(s->Created()),
                  Time16(s->LoggedIn()),
                  Time16(s->LastAction()),
                  std::to_string(s->PacketsIn()),
                  std::to_string(s->PacketsOut())};
    return true;
  }

  bool WithSessionLock(const std::string& id, const std::function<void()>& fn) override {
    ZRHold<TPlayerSession> s = GetSession(id);
    if (!s) return false;
    CSGuard g(s->PlayerLock());
    fn();
    return true;
  }

  void SendMessage(const std::string& id, const std::string& title,
                   const std::string& text) override {
    if (ZRHold<TPlayerSession> s = GetSession(id)) s->SendMessage(title, text, "", "");
  }

  bool SendDebugRequest(const std::string& id, const std::string& adminID) override {
    ZRHold<TPlayerSession> s = GetSession(id);
    if (!s) return false;
    // Recorded first: the answer may come back before SendPacket returns.
    RecordDebugProbe(id, adminID);
    ClientPacket p;
    p.AddPair("Command", "\"Debug\"");
    p.AddPair("AdminID", JSONString(adminID));
    s->SendPacket(p);
    return true;
  }

  void LogoutPlayer(const std::string& id, const std::string& player) override {
    RemoveFromRingGames(player);
    RemoveFromTournaments(player, false);
    if (ZRHold<TPlayerSession> s = GetSession(id)) s->SetLogStage(0);
    LoginsManager().NewLogout(player);
  }

  void RemoveSession(const std::string& id) override { SessionList().RemoveKey(id); }

  void SendKillMessage(const std::string& id, const std::string& text) override {
    if (ZRHold<TPlayerSession> s = GetSession(id)) s->SendKillMessage(text);
  }

  void RefreshDirectory() override { RequestDirectoryOn(); }

  std::string SearchReport(const std::string& player) override {
    return PlayerSearchReport(player, 0);
  }

  TGUIUpdate* ConnectionsQueue() override { return &ConnectionsGUIQueue(); }
};

std::string ClientText(std::string_view key, int slot, std::string_view def) {
  TLangVar* v = FindLangVar(key);
  return v ? v->Value(slot) : std::string(def);
}

}  // namespace

bool TerminatePlayerSession(const std::string& id) {
  TSessionsView view;
  bool found = false;
  view.WithSessionLock(id, [&] {
    TPlayerConnRow row;
    if (!view.Row(id, row)) return;
    found = true;
    std::string name;
    if (!row.player.empty()) {
      view.LogoutPlayer(id, row.player);
      if (SysVar(vtCallbackEnable).bValue() && SysVar(vtCallbackLogout).bValue())
        CallbackQueue().QueueAdd({{"Event", "Logout"}, {"Player", row.player}});
      name = row.player;
    } else {
      name = IPWithProxy(row.values[5], row.values[6]);
    }
    ConnectionsGUIQueue().QueueAdd("Del", id);
    LogData().AddEvent("Logout", name + " logged out session " + id + ", PC " + row.pc);
    view.RefreshDirectory();
    if (row.disconnected)
      view.RemoveSession(id);
    else
      view.SendKillMessage(id, ClientText("MessageTerminated", row.language,
                                          "Connection terminated by Administrator"));
  });
  return found;
}

namespace {

// The player sessions and the reboot service, as the API reaches them.
class TAPIHost final : public IAPIHost {
 public:
  void SendLobbyChat(const std::string& player, const std::string& title, const std::string& color,
                     const std::string& text) override {
    ::zr::SendLobbyChat(player, text, color, title);
  }
  // A "Message" packet titled with DialogMessage in the session's own language.
  bool SendMessage(const std::string& id, const std::string& message) override {
    ZRHold<TPlayerSession> s = SessionList().GetKey<TPlayerSession>(id);
    if (!s) return false;
    s->SendMessage(s->Text(lkDialogMessage), message, "", "");
    return true;
  }
  bool Terminate(const std::string& id) override { return TerminatePlayerSession(id); }
  // The key the player's logged-in session was issued at login.
  bool SessionClientKey(const std::string& player, std::string& key) override {
    const std::string id = FindPlayerSessionID(player);
    if (id.empty()) return false;
    auto session = GetSession(id);
    if (!session) return false;
    key = session->PlayerKey();
    return true;
  }
  std::string Reboot() override { return RunSystemctlReboot(); }
};

// A client's debug answer goes to the console that asked.
class TConsoleDebug final : public IConnectionsDebug {
 public:
  void Send(const std::string& adminID, const std::string& sessionID,
            const std::string& infoJSON) override {
    SendConnectionsDebug(adminID, sessionID, infoJSON);
  }
};

}  // namespace

void BindSessionsView() {
  static TSessionsView view;
  BindPlayerSessionsView(&view);
  static TAPIHost host;
  BindAPIHost(&host);
  static TConsoleDebug debug;
  BindConnectionsDebug(&debug);
}

}  // namespace zr
