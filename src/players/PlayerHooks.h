#pragma once
// The player side's seams toward parts that land later: the who-is-online broadcaster,
// the lobby lists and notes builders, the session table views, the housekeeping thread's
// directory flag and the tournaments. Each is bound by its owner at start-up; an unbound
// hook is skipped (or answers empty), so the login and session sequences keep their order
// whether or not the later parts are there.
#include <functional>
#include <string>
#include <vector>

#include "foundation/StringList.h"
#include "foundation/Types.h"

namespace zr {

class TPlayerSession;

// One tournament as the player look-ups see it for one player.
struct TTourneyPlace {
  std::string GameID;
  bool Registered = false;   // on the registration list
  std::string SeatedTable;   // the table where the player sits; empty when not seated
  bool Primary = true;       // plays for the primary currency
  bool Paid = false;         // paid in money (not with a ticket)
  Currency BuyInAndFee = 0;  // BuyIn + EntryFee
};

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
  // Every tournament's view of one player, in tournament key order.
  std::function<std::vector<TTourneyPlace>(const std::string& player)> TourneyPlaces;
};

// Bind at start-up (or in a test's set-up) before connections are served.
TPlayerHooks& PlayerHooks();

}  // namespace zr
