// The lobby's read-only requests, the debug answer, and the two steps of logging out.
#include <map>
#include <mutex>

#include "accounts/AccountHooks.h"
#include "accounts/CallbackQueue.h"
#include "foundation/ClientLogGate.h"
#include "foundation/EventLog.h"
#include "foundation/Json.h"
#include "foundation/SysSettings.h"
#include "foundation/Text.h"
#include "foundation/TextUtils.h"
#include "players/Lobby.h"
#include "players/Logins.h"
#include "players/PlayerHooks.h"
#include "players/PlayerLookups.h"
#include "players/SessionEnd.h"
#include "players/Sessions.h"
#include "players/TourneySide.h"
#include "ring/RingGames.h"

namespace zr {

namespace {

// A debug answer larger than this is dropped.
constexpr size_t kDebugInfoMax = 64 * 1024;

std::mutex probeLock;
std::map<std::string, std::string> probes;  // session ID -> administrator's session ID

void SendSiteText(TPlayerSession& s, const char* command, TVarType setting, TLangKey none) {
  if (s.Player().empty() && !SysVar(vtAllowLurkers).bValue()) return;
  const std::string text = SysVar(setting).sValue();
  ClientPacket p;
  if (text.empty()) {
    p.AddPair("Command", "\"Message\"");
    p.AddPair("Text", JSONString(s.Text(none)));
  } else {
    p.AddPair("Command", JSONString(command));
    p.AddPair("Text", JSONString(StringReplace(text, "\n", "<br>")));
  }
  s.SendPacket(p);
}

}  // namespace

void RecordDebugProbe(const std::string& sessionID, const std::string& adminID) {
  std::lock_guard<std::mutex> g(probeLock);
  probes[sessionID] = adminID;
}

ZR_DEFINE_SEAM(IConnectionsDebug, TNullConnectionsDebug, ConnectionsDebug, BindConnectionsDebug);

void TPlayerSession::ProcessRingGameLobby(const ClientRequest&) { SendRingGameLobby(*this); }

void TPlayerSession::ProcessTournamentLobby(const ClientRequest&) { SendTournamentLobby(*this); }

void TPlayerSession::ProcessRefreshLists(const ClientRequest&) {
  SendShared(LoginsManager().LoginListText());
  SetLogStage(2);
  SendRingGameLobby(*this);
  SendTournamentLobby(*this);
}

void TPlayerSession::ProcessLogins(const ClientRequest&) { LoginsManager().RefreshLogins(this); }

void TPlayerSession::ProcessGameSelected(const ClientRequest& packet) {
  const std::string table = packet.Values("Table"), type = packet.Values("Type");
  if (type == "R")
    SetCurrentRingGame(table);
  else if (type == "T" && packet.Values("SnG") == "Yes")
    SetCurrentSitNGo(table);
  else if (type == "T")
    SetCurrentTournament(table);
  SendPacket(ClientPacket(GetGamePlayerPacket(table, type)));
  SendPacket(ClientPacket(GetGameWaitPacket(table, type)));
}

void TPlayerSession::ProcessTableInfo(const ClientRequest& packet) {
  std::string table = packet.Values("Table");
  const std::string type = packet.Values("Type");
  std::string info;
  if (type == "R") {
    if (ZRHold<TRingGame> g = GetRingGame(table)) info = g->GetInfoPacket(Language());
  } else {
    if (type == "T") table += " - Table 1";
    info = TourneySide().InfoPacket(table, Language());
  }
  ClientPacket p(info);
  if (p.Empty()) {
    LogTableNotFound("TableInfo", table, type);
    return;
  }
  p.AddPair("Target", "\"Lobby\"");
  SendPacket(p);
}

void TPlayerSession::ProcessTableSelect(const ClientRequest& packet) {
  const std::string lines = TourneySide().TableSelectLines(packet.Values("Table"));
  if (lines.empty()) return;
  ClientPacket p;
  p.AddPair("Command", "\"TableSelect\"");
  p.Append(ClientPacket(lines));
  SendPacket(p);
}

void TPlayerSession::ProcessFAQ(const ClientRequest&) {
  SendSiteText(*this, "FAQ", vtSiteFAQ, lkFAQNone);
}

void TPlayerSession::ProcessNews(const ClientRequest&) {
  SendSiteText(*this, "News", vtSiteNews, lkNewsNone);
}

void TPlayerSession::ProcessPlayerSearch(const ClientRequest& packet) {
  SendMessage(Text(lkSearchTitle), PlayerSearchReport(packet.Values("Player"), Language()),
              packet.Values("Table"), packet.Values("TT"));
}

void TPlayerSession::ProcessDebug(const ClientRequest& packet) {
  const std::string admin = packet.Values("AdminID");
  {
    // Only the answer to a probe that administrator sent to this session, and only once.
    std::lock_guard<std::mutex> g(probeLock);
    auto it = probes.find(ID());
    if (it == probes.end() || it->second != admin) return;
    probes.erase(it);
  }
  const std::string info = packet.Values("Info");
  if (info.size() > kDebugInfoMax) return;
  // Written again as JSON: the client's text never reaches the console raw.
  const TStringList parsed = ParseJSONObject(info, true);
  std::string json;
  if (parsed.Empty()) {
    json = JSONString(info);
  } else {
    json = "{";
    for (int i = 0; i < parsed.Count(); ++i)
      json += (i ? "," : "") + JSONString(parsed.Names(i)) + ":" + parsed.ValueFromIndex(i);
    json += "}";
  }
  ConnectionsDebug().Send(admin, ID(), json);
}

void TPlayerSession::ProcessLogoutRequest(const ClientRequest&) {
  const std::string player = Player();
  std::string lines;
  if (!player.empty()) {
    for (ZRHold<TRingGame>& g : RingGameList().Snapshot<TRingGame>()) {
      const std::string name = XMLEscape(g->GameID());
      if (g->WaitPosition(player) > 0)
        lines += FillPlaceholders(Text(lkSearchWaiting), {name}) + "<br>";
      if (g->PlayerToSeat(player) > 0)
        lines += FillPlaceholders(Text(lkSearchSeated), {name}) + "<br>";
    }
    for (const TTourneyPlace& t : TourneySide().TourneyPlaces(player)) {
      if (t.Registered)
        lines += FillPlaceholders(Text(lkSearchWaiting), {XMLEscape(t.GameID)}) + "<br>";
      if (!t.SeatedTable.empty())
        lines += FillPlaceholders(Text(lkSearchSeated), {XMLEscape(t.SeatedTable)}) + "<br>";
    }
  }
  ClientPacket p;
  p.AddPair("Command", "\"LogoutRequest\"");
  p.AddPair("Message", JSONString(lines.empty() ? std::string("Ok")
                                                : Text(lkMessageLogout) + "<br><br>" + lines));
  SendPacket(p);
}

void TPlayerSession::ProcessLogout(const ClientRequest&) {
  CSGuard g(PlayerLock());
  const std::string player = Player();
  std::string name = player;
  if (!player.empty()) {
    if (UnregOnLogout()) {
      RemoveFromRingGames(player);
      RemoveFromTournaments(player, false);
    }
    SetLogStage(0);
    LoginsManager().NewLogout(player);
  } else {
    name = "IP " + IPWithProxy(IP(), ProxyIP());
  }
  ConnectionsGUIQueue().QueueAdd("Del", ID());
  LogData().AddEvent("Logout",
                     name + " logged out session " + ID() + ", PC " + ClientLogText(PC()));
  PlayerHost().RefreshDirectoryOn();
  if (!player.empty() && SysVar(vtCallbackEnable).bValue() && SysVar(vtCallbackLogout).bValue())
    CallbackQueue().QueueAdd({{"Event", "Logout"}, {"Player", player}});
  SessionList().RemoveKey(ID());
  try {
    if (std::shared_ptr<TPlayerConnection> c = Connection()) c->CloseSocket();
  } catch (...) {
    // Closing a socket that is already gone changes nothing.
  }
}

namespace {

class TSessionSteps final : public ISessionSteps {
 public:
  void NewLogin(TPlayerSession& s) override { LoginsManager().NewLogin(&s); }
  void NewLogout(const std::string& player) override { LoginsManager().NewLogout(player); }
  void SendLoginList(TPlayerSession& s) override { s.SendShared(LoginsManager().LoginListText()); }
  void RefreshLogins(TPlayerSession& s) override { LoginsManager().RefreshLogins(&s); }
  void SendRingGameLobby(TPlayerSession& s) override { zr::SendRingGameLobby(s); }
  void SendTournamentLobby(TPlayerSession& s) override { zr::SendTournamentLobby(s); }
  void SendPlayerNotes(TPlayerSession& s) override { zr::SendPlayerNotes(s); }
  void InitSitWait(TPlayerSession& s) override { s.InitSitWait(); }
  void LoadSeated(TPlayerSession& s) override { s.LoadSeated(); }
};

}  // namespace

void BindLobbyPlayerHooks() {
  static TSessionSteps steps;
  BindSessionSteps(&steps);
}

}  // namespace zr
