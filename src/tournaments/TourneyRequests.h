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
// Binds TourneyTableHooks().Request, TableCount and the lobby's unregistration hooks.
void BindTourneyRequests();

}  // namespace zr
