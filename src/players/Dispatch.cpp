// The closed table of client request names and their handlers. A name outside it is
// answered with nothing (no reply, no log line).
#include <array>

#include "players/Sessions.h"

namespace zr {

namespace {

struct TRequestEntry {
  const char* name;
  TRequestHandler handler;
};

using S = TPlayerSession;

const std::array<TRequestEntry, 54> kRequests = {{
    // session start and reconnect, login
    {"Session", &S::ProcessSession},
    {"Reconnect", &S::ProcessReconnect},
    {"Login", &S::ProcessLogin},
    // account requests
    {"NewAccount", &S::ProcessNewAccount},
    {"ChangeAccount", &S::ProcessChangeAccount},
    {"ResendValCode", &S::ProcessResendValCode},
    {"ResetPassword", &S::ProcessResetPassword},
    {"LoginRequest", &S::ProcessLoginRequest},
    // table requests (the table side of sessions)
    {"AddChips", &S::ProcessAddChips},
    {"Button", &S::ProcessButton},
    {"CloseTable", &S::ProcessCloseTable},
    {"EndBreakRequest", &S::ProcessEndBreakRequest},
    {"ICMChopRequest", &S::ProcessICMChopRequest},
    {"ICMChopSelect", &S::ProcessICMChopSelect},
    {"LeaveSeat", &S::ProcessLeaveSeat},
    {"MixedChoice", &S::ProcessMixedChoice},
    {"OpenTable", &S::ProcessOpenTable},
    {"RSVP", &S::ProcessRSVP},
    {"RequestSeat", &S::ProcessRequestSeat},
    {"ResignTournament", &S::ProcessResignTournament},
    {"RunItTwice", &S::ProcessRunItTwice},
    {"SitOut", &S::ProcessSitOut},
    {"Straddle", &S::ProcessStraddle},
    // registration and start requests
    {"Register", &S::ProcessRegister},
    {"RegisterPay", &S::ProcessRegisterPay},
    {"RegisterRequest", &S::ProcessRegisterRequest},
    {"StartCode", &S::ProcessStartCode},
    {"StartNow", &S::ProcessStartNow},
    {"Unregister", &S::ProcessUnregister},
    // chat
    {"Chat", &S::ProcessChat},
    {"LobbyChat", &S::ProcessLobbyChat},
    // money
    {"Balance", &S::ProcessBalance},
    {"BalanceReset", &S::ProcessBalanceReset},
    {"Transactions", &S::ProcessTransactions},
    {"Transfer", &S::ProcessTransfer},
    // lobby, information and logout
    {"Debug", &S::ProcessDebug},
    {"FAQ", &S::ProcessFAQ},
    {"GameSelected", &S::ProcessGameSelected},
    {"Logins", &S::ProcessLogins},
    {"Logout", &S::ProcessLogout},
    {"LogoutRequest", &S::ProcessLogoutRequest},
    {"News", &S::ProcessNews},
    {"PlayerSearch", &S::ProcessPlayerSearch},
    {"RefreshLists", &S::ProcessRefreshLists},
    {"RingGameLobby", &S::ProcessRingGameLobby},
    {"TableInfo", &S::ProcessTableInfo},
    {"TableSelect", &S::ProcessTableSelect},
    {"TournamentLobby", &S::ProcessTournamentLobby},
    // account menu
    {"Permissions", &S::ProcessPermissions},
    {"PlayerNote", &S::ProcessPlayerNote},
    {"PlayerSettings", &S::ProcessPlayerSettings},
    {"Suspend", &S::ProcessSuspend},
    {"Tickets", &S::ProcessTickets},
    // keep-alive answer: refreshes LastAction only
    {"Pong", &S::ProcessPong},
}};

char AsciiFold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool SameRequestName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiFold(a[i]) != AsciiFold(b[i])) return false;
  return true;
}

TRequestHandler FindRequestHandler(std::string_view response) {
  for (const TRequestEntry& e : kRequests)
    if (SameRequestName(e.name, response)) return e.handler;
  return nullptr;
}

int RequestNameCount() { return static_cast<int>(kRequests.size()); }

const char* RequestName(int i) { return kRequests.at(static_cast<size_t>(i)).name; }

}  // namespace zr
