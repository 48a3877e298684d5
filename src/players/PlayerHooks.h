#pragma once
// The player side's seams. The steps a session's start, login and reconnect take in other
// parts of the player side (who-is-online, the lobby lists, the notes, the session's table
// views) are bound by BindLobbyPlayerHooks, so tests can watch their order; the
// housekeeping thread's directory flag is the service's, bound by it at start-up.
#include <string>

#include "platform/SeamSlot.h"

namespace zr {

class TPlayerSession;

class ISessionSteps {
 public:
  virtual ~ISessionSteps() = default;
  // TLoginsManager.NewLogin (sets LogStage 1) and NewLogout (player).
  virtual void NewLogin(TPlayerSession& s) = 0;
  virtual void NewLogout(const std::string& player) = 0;
  // The cached full who-is-online packet (GetLoginList); sent to lurkers.
  virtual void SendLoginList(TPlayerSession& s) = 0;
  // TLoginsManager.RefreshLogins (at most once per 60 s per session).
  virtual void RefreshLogins(TPlayerSession& s) = 0;
  // The whole ring-game and tournament lobby lists in the session's language.
  virtual void SendRingGameLobby(TPlayerSession& s) = 0;
  virtual void SendTournamentLobby(TPlayerSession& s) = 0;
  // The player's notes packet (SendPlayerNotes).
  virtual void SendPlayerNotes(TPlayerSession& s) = 0;
  // Session table views: InitSitWait and LoadSeated.
  virtual void InitSitWait(TPlayerSession& s) = 0;
  virtual void LoadSeated(TPlayerSession& s) = 0;
};

// No other parts: a session gets only its own packets.
class TNullSessionSteps : public ISessionSteps {
 public:
  void NewLogin(TPlayerSession&) override {}
  void NewLogout(const std::string&) override {}
  void SendLoginList(TPlayerSession&) override {}
  void RefreshLogins(TPlayerSession&) override {}
  void SendRingGameLobby(TPlayerSession&) override {}
  void SendTournamentLobby(TPlayerSession&) override {}
  void SendPlayerNotes(TPlayerSession&) override {}
  void InitSitWait(TPlayerSession&) override {}
  void LoadSeated(TPlayerSession&) override {}
};

// The bound steps; the null ones until BindSessionSteps. Bind before connections are served.
ISessionSteps& SessionSteps();
// Binds an implementation (nullptr restores the null one); the caller keeps it alive.
void BindSessionSteps(ISessionSteps* steps);
using ScopedSessionSteps = TScopedSeam<ISessionSteps, SessionSteps, BindSessionSteps>;

// What the player side asks of the service host.
class IPlayerHost {
 public:
  virtual ~IPlayerHost() = default;
  // The housekeeping thread's RefreshDirectoryOn flag.
  virtual void RefreshDirectoryOn() = 0;
};

// No service host: the directory is not refreshed.
class TNullPlayerHost : public IPlayerHost {
 public:
  void RefreshDirectoryOn() override {}
};

// The bound host; the null one until BindPlayerHost.
IPlayerHost& PlayerHost();
// Binds an implementation (nullptr restores the null one); the caller keeps it alive.
void BindPlayerHost(IPlayerHost* host);
using ScopedPlayerHost = TScopedSeam<IPlayerHost, PlayerHost, BindPlayerHost>;

}  // namespace zr
