#pragma once
// Ending sessions: the player's logout, the expiry sweep of dead and idle sessions, the
// logout of everyone when the game server stops, and the removals from tables and
// tournaments that ending a logged-in session queues.
#include <functional>
#include <string>

#include "platform/SeamSlot.h"

namespace zr {

// Queues Unregister (waiting list) and UnseatPlayer (seat) on every ring table.
void RemoveFromRingGames(const std::string& player);
// Queues Unregister on every tournament where the player is registered and that asks for
// it at logout (all: every tournament).
void RemoveFromTournaments(const std::string& player, bool all);
// The timer thread's sweep, once a minute while the game server runs.
void KillInactiveSessions();
// The game-server stop: every session logged out, each on its own.
void LogoutAllSessions();
// The game-server start: the registry emptied and the ID counter restarted.
void ClearSessions();

// The console's debug probe: an administrator's session asked this player session for its
// debug answer; only such an answer is forwarded, once.
void RecordDebugProbe(const std::string& sessionID, const std::string& adminID);
// Where a client's debug answer goes: the console's SendConnectionsDebug, bound by
// BindSessionsView.
class IConnectionsDebug {
 public:
  virtual ~IConnectionsDebug() = default;
  // infoJSON: the answer's "Info" as a JSON value.
  virtual void Send(const std::string& adminID, const std::string& sessionID,
                    const std::string& infoJSON) = 0;
};
// No console: the answer goes nowhere.
class TNullConnectionsDebug : public IConnectionsDebug {
 public:
  void Send(const std::string&, const std::string&, const std::string&) override {}
};
IConnectionsDebug& ConnectionsDebug();
void BindConnectionsDebug(IConnectionsDebug* debug);
using ScopedConnectionsDebug =
    TScopedSeam<IConnectionsDebug, ConnectionsDebug, BindConnectionsDebug>;

// Binds the session steps this side provides (who-is-online, lobby lists, notes, table views).
void BindLobbyPlayerHooks();

}  // namespace zr
