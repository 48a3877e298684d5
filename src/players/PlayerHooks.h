#pragma once
// The player side's seams toward parts that land later: the who-is-online broadcaster,
// the lobby lists and notes builders, the session table views and the housekeeping
// thread's directory flag. Each is bound by its owner at start-up; an unbound hook is
// skipped (or answers empty), so the login and session sequences keep their order
// whether or not the later parts are there.
#include <functional>
#include <string>
#include <vector>

#include "foundation/StringList.h"
#include "foundation/Types.h"

namespace zr {

class TPlayerSession;

struct TPlayerHooks {
  // TLoginsManager.NewLogin (sets LogStage 1) and NewLogout (player).
  std::function<void(TPlayerSession& s)> NewLogin;
  std::function<void(const std::string& player)> NewLogout;
  // The cached full who-is-online packet (GetLoginList); sent to lurkers.
  std::function<void(TPlayerSession& s)> SendLoginList;
  // TLoginsManager.RefreshLogins (at most once per 60 s per session).
  std::function<void(TPlayerSession& s)> RefreshLogins;
  // The whole ring-game and tournament lobby lists in the session's language.
  std::function<void(TPlayerSession& s)> SendRingGameLobby;
  std::function<void(TPlayerSession& s)> SendTournamentLobby;
  // The player's notes packet (BuildPlayerNotes).
  std::function<void(TPlayerSession& s)> SendPlayerNotes;
  // Session table views: InitSitWait and LoadSeated.
  std::function<void(TPlayerSession& s)> InitSitWait;
  std::function<void(TPlayerSession& s)> LoadSeated;
  // The housekeeping thread's RefreshDirectoryOn flag.
  std::function<void()> RefreshDirectoryOn;
};

// Bind at start-up (or in a test's set-up) before connections are served.
TPlayerHooks& PlayerHooks();

}  // namespace zr
