#include "players/SessionEnd.h"

#include <memory>
#include <stdexcept>
#include <vector>

#include "accounts/AccountHooks.h"
#include "accounts/CallbackQueue.h"
#include "foundation/ClientLogGate.h"
#include "foundation/DateText.h"
#include "foundation/EventLog.h"
#include "foundation/Globals.h"
#include "foundation/Json.h"
#include "foundation/StackTraceLog.h"
#include "foundation/SysSettings.h"
#include "foundation/Text.h"
#include "foundation/TextUtils.h"
#include "players/Lobby.h"
#include "players/Logins.h"
#include "players/PlayerHooks.h"
#include "players/Sessions.h"
#include "players/TourneySide.h"
#include "ring/RingGames.h"

namespace zr {

namespace {

void LogoutCallback(const std::string& player) {
  if (player.empty() || !SysVar(vtCallbackEnable).bValue() || !SysVar(vtCallbackLogout).bValue())
    return;
  CallbackQueue().QueueAdd({{"Event", "Logout"}, {"Player", player}});
}

void RefreshDirectory() { PlayerHost().RefreshDirectoryOn(); }

// A connected session that is to be closed after the one shared wait.
struct TPendingKill {
  ZRHold<TPlayerSession> session;
  std::shared_ptr<TPlayerConnection> connection;
};

// Writes the kill message now; the close follows after the shared wait.
bool StartKill(TPlayerSession& s, const std::string& msg) {
  std::shared_ptr<TPlayerConnection> c = s.Connection();
  if (s.Disconnected() != 0 || !c) return false;
  s.SendString(std::string(R"({"Command":"Message","Text":)") + JSONString(msg) +
               R"(,"Disconnect":"Yes"})");
  return true;
}

// One wait for every kill message, then every socket closed.
void FinishKills(std::vector<TPendingKill>& pending) {
  if (pending.empty()) return;
  SleepMs(1000);
  for (TPendingKill& k : pending) {
    SessionList().RemoveObject(k.session.get());
    if (k.connection) k.connection->CloseSocket();
  }
  pending.clear();
}

}  // namespace

void RemoveFromRingGames(const std::string& player) {
  for (ZRHold<TRingGame>& g : RingGameList().Snapshot<TRingGame>()) {
    if (g->WaitPosition(player) > 0) {
      EngineCommand c;
      c.Command = "Unregister";
      c.Player = player;
      c.Lang = g->WaitLanguage(player);
      g->QueueAdd(c);
    }
    if (g->PlayerToSeat(player) > 0) {
      EngineCommand c;
      c.Command = "UnseatPlayer";
      c.Player = player;
      g->QueueAdd(c);
    }
  }
}

void RemoveFromTournaments(const std::string& player, bool all) {
  ITourneySide& h = TourneySide();
  for (const TTourneyPlace& t : h.TourneyPlaces(player)) {
    if (!t.Registered) continue;
    if (all || h.UnregLogout(t.GameID)) h.QueueUnregister(t.GameID, player);
  }
}

void KillInactiveSessions() {
  const TDateTime now = Now();
  const TDateTime disconLimit = now - SysVar(vtMaxDisconMinutes).iValue() / 1440.0;
  const int idleMinutes = SysVar(vtMaxIdleMinutes).iValue();
  const bool idleOn = idleMinutes != 0;
  const TDateTime idleLimit = now - idleMinutes / 1440.0;
  std::vector<TPendingKill> pending;
  for (const std::string& key : SessionKeys()) {
    ZRHold<TPlayerSession> s = GetSession(key);
    if (!s) continue;
    CSGuard g(s->PlayerLock());
    try {
      const TDateTime discon = s->Disconnected();
      const bool idle = idleOn && s->LastAction() < idleLimit;
      const bool gone = discon != 0 && discon < disconLimit;
      if (!idle && !gone) continue;
      const std::string player = s->Player();
      if (!player.empty()) {
        RemoveFromRingGames(player);
        RemoveFromTournaments(player, false);
      }
      ConnectionsGUIQueue().QueueAdd("Del", s->ID());
      std::string event = "Connection " + s->ID() + " expired";
      if (idle) event += " (max idle)";
      event +=
          " for " + (player.empty() ? "IP " + s->IP() : player) + ", PC " + ClientLogText(s->PC());
      LogoutCallback(player);
      LogData().AddEvent("Connect", event);
      RefreshDirectory();
      if (discon != 0) {
        SessionList().RemoveObject(s.get());
      } else if (StartKill(*s, s->Text(lkMessageSessionExpired))) {
        pending.push_back({GetSession(key), s->Connection()});
      } else {
        SessionList().RemoveObject(s.get());
      }
      s->SetLogStage(0);
      LoginsManager().NewLogout(player);
    } catch (const std::exception& e) {
      LogData().AddError(std::string("KillInactiveSessions error: ") + e.what());
      LogStackTrace("KillInactiveSessions");
    }
  }
  FinishKills(pending);
}

void LogoutAllSessions() {
  std::vector<TPendingKill> pending;
  for (const std::string& key : SessionKeys()) {
    ZRHold<TPlayerSession> s = GetSession(key);
    if (!s) continue;
    CSGuard g(s->PlayerLock());
    try {
      const std::string player = s->Player();
      std::string name = player;
      if (!player.empty()) {
        RemoveFromRingGames(player);
        RemoveFromTournaments(player, false);
        s->SetLogStage(0);
        LoginsManager().NewLogout(player);
        LogoutCallback(player);
      } else {
        name = IPWithProxy(s->IP(), s->ProxyIP());
      }
      ConnectionsGUIQueue().QueueAdd("Del", s->ID());
      LogData().AddEvent(
          "Logout", name + " logged out session " + s->ID() + ", PC " + ClientLogText(s->PC()));
      RefreshDirectory();
      if (s->Disconnected() == 0 && StartKill(*s, s->Text(lkMessageTerminated)))
        pending.push_back({GetSession(key), s->Connection()});
      else
        SessionList().RemoveObject(s.get());
    } catch (const std::exception& e) {
      // One session's failure must not keep the others logged in through a stop.
      LogData().AddError(std::string("LogoutAllSessions error: ") + e.what());
    }
  }
  FinishKills(pending);
}

void ClearSessions() {
  SessionList().Clear(true);
  Globals().ResetSessionID();
}

}  // namespace zr
