#pragma once
// The players' tournament requests and the lobby's tournament questions, bound into the
// player side's hooks by BindTourneyRequests (at the tournaments' start-up).
#include <functional>
#include <string>

#include "players/Sessions.h"

namespace zr {

// "Register" (and "RegisterPay", which arrives as "Register" with IgnoreTicket "Yes"),
// "RegisterRequest", "Unregister", "StartCode", "StartNow"; every other request goes to
// TourneyTableRequest (the tournament tables' own requests).
void HandleTourneyRequest(TPlayerSession& s, const std::string& response, const ClientRequest& r);
// The tables' share of the tournament requests (OpenTable, AddChips, ...); unbound: ignored.
std::function<void(TPlayerSession&, const std::string&, const ClientRequest&)>&
TourneyTableRequest();
class TTournament;
class TTourneyTable;
// What a client needs to open a tournament table window ("LoadTable"), for a player's
// OpenTable and for the API's table opener alike.
TLoadTableArgs TourneyLoadTableArgs(TTournament& t, TTourneyTable& x, const std::string& table);
// The start's or a new round's table in the player's client: the table window, an empty
// table message, and the sit-out state he starts in.
void OpenTourneyTableFor(TTournament& t, const std::string& player, const std::string& table);
// Binds the tournaments' side of the player seam (TourneySide()).
void BindTourneyRequests();

}  // namespace zr
