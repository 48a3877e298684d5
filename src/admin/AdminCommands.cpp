#include "admin/AdminCommands.h"

#include <algorithm>
#include <climits>

#include "admin/AdminCommandsInternal.h"
#include "crash/Threads.h"
#include "foundation/DateText.h"
#include "foundation/EventLog.h"
#include "foundation/Globals.h"
#include "foundation/Json.h"
#include "foundation/TextUtils.h"
#include "platform/Clock.h"

namespace zr {

namespace {

// ASCII letters only: command names are ASCII, and the table is searched in this order.
bool LessAscii(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto low = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    return low(x) < low(y);
  });
}

// Closed: a command of a later feature joins here when it exists.
constexpr TAdminCommand kCommands[] = {
    {"AccountsBalance", CmdAccountsBalance},
    {"AccountsCalcTotal", CmdAccountsCalcTotal},
    {"AccountsDelete", CmdAccountsDelete},
    {"AccountsEdit", CmdAccountsEdit},
    {"AccountsEditRequest", CmdAccountsEditRequest},
    {"AccountsExport", CmdAccountsExport},
    {"AccountsExportEmails", CmdAccountsExportEmails},
    {"AccountsExportNotes", CmdAccountsExportNotes},
    {"AccountsGrid", CmdAccountsGrid},
    {"AccountsImport", CmdAccountsImport},
    {"AccountsImportNotes", CmdAccountsImportNotes},
    {"AccountsInit", CmdAccountsInit},
    {"AccountsLogBalance", CmdAccountsLogBalance},
    {"AccountsPermission", CmdAccountsPermission},
    {"AccountsTicket", CmdAccountsTicket},
    {"AccountsTransactions", CmdAccountsTransactions},
    {"AdminConnectionsInit", CmdAdminConnectionsInit},
    {"AdminConnectionsMessage", CmdAdminConnectionsMessage},
    {"AdminConnectionsTerminate", CmdAdminConnectionsTerminate},
    {"AdminLogin", CmdAdminLogin},
    {"AdminLoginRequest", CmdAdminLoginRequest},
    {"AdminReconnect", CmdAdminReconnect},
    {"AdminRightsInit", CmdAdminRightsInit},
    {"AdminRightsProfiles", CmdAdminRightsProfiles},
    {"AdminRightsSet", CmdAdminRightsSet},
    {"BlacklistAction", CmdBlacklistAction},
    {"BlacklistInit", CmdBlacklistInit},
    {"BlindsExport", CmdBlindsExport},
    {"BlindsImport", CmdBlindsImport},
    {"ConnectionsDebug", CmdConnectionsDebug},
    {"ConnectionsInit", CmdConnectionsInit},
    {"ConnectionsMessage", CmdConnectionsMessage},
    {"ConnectionsSearch", CmdConnectionsSearch},
    {"ConnectionsTerminate", CmdConnectionsTerminate},
    {"EMailListsAction", CmdEMailListsAction},
    {"EMailListsInit", CmdEMailListsInit},
    {"EMailListsSend", CmdEMailListsSend},
    {"ErrorLogInit", CmdErrorLogInit},
    {"EventLogInit", CmdEventLogInit},
    {"HouseAction", CmdHouseAction},
    {"LanguageCopy", CmdLanguageCopy},
    {"LanguageDelete", CmdLanguageDelete},
    {"LanguageEdit", CmdLanguageEdit},
    {"LanguageExport", CmdLanguageExport},
    {"LanguageImport", CmdLanguageImport},
    {"LanguageInit", CmdLanguageInit},
    {"LobbyMessage", CmdLobbyMessage},
    {"PayoutExport", CmdPayoutExport},
    {"PayoutImport", CmdPayoutImport},
    {"RingGamesAction", CmdRingGamesAction},
    {"RingGamesDelete", CmdRingGamesDelete},
    {"RingGamesEdit", CmdRingGamesEdit},
    {"RingGamesEditRequest", CmdRingGamesEditRequest},
    {"RingGamesExport", CmdRingGamesExport},
    {"RingGamesGrid", CmdRingGamesGrid},
    {"RingGamesImport", CmdRingGamesImport},
    {"RingGamesInit", CmdRingGamesInit},
    {"RingGamesMessage", CmdRingGamesMessage},
    {"RingGamesUnregister", CmdRingGamesUnregister},
    {"RingGamesUnseat", CmdRingGamesUnseat},
    {"RingGamesView", CmdRingGamesView},
    {"ServerInfo", CmdServerInfo},
    {"ServerStart", CmdServerStart},
    {"ServerStop", CmdServerStop},
    {"StatusUpdate", CmdStatusUpdate},
    {"SystemBrowseDownload", CmdSystemBrowseDownload},
    {"SystemBrowseStart", CmdSystemBrowseStart},
    {"SystemColorTheme", CmdSystemColorTheme},
    {"SystemEdit", CmdSystemEdit},
    {"SystemEditBrowse", CmdSystemEditBrowse},
    {"SystemEditRequest", CmdSystemEditRequest},
    {"SystemInit", CmdSystemInit},
    {"SystemThreads", CmdSystemThreads},
    {"TournamentsAction", CmdTournamentsAction},
    {"TournamentsDelete", CmdTournamentsDelete},
    {"TournamentsEdit", CmdTournamentsEdit},
    {"TournamentsEditRequest", CmdTournamentsEditRequest},
    {"TournamentsExport", CmdTournamentsExport},
    {"TournamentsGrid", CmdTournamentsGrid},
    {"TournamentsImport", CmdTournamentsImport},
    {"TournamentsInit", CmdTournamentsInit},
    {"TournamentsMessage", CmdTournamentsMessage},
    {"TournamentsPick", CmdTournamentsPick},
    {"TournamentsRegister", CmdTournamentsRegister},
    {"TournamentsRemoveNoShows", CmdTournamentsRemoveNoShows},
    {"TournamentsUnregister", CmdTournamentsUnregister},
    {"TournamentsView", CmdTournamentsView},
    {"VacuumDatabases", CmdVacuumDatabases},
};

bool LoginCommand(std::string_view name) {
  return name == "AdminLoginRequest" || name == "AdminLogin" || name == "AdminReconnect";
}

std::string SessionIDOf(TAdminLink& link) {
  TConnectRec* rec = link.Context().ConnectRec();
  return rec ? rec->ID() : std::string();
}

}  // namespace

std::span<const TAdminCommand> AdminCommands() { return kCommands; }

const TAdminCommand* FindAdminCommand(std::string_view name) {
  auto it = std::lower_bound(std::begin(kCommands), std::end(kCommands), name,
                             [](const TAdminCommand& c, std::string_view n) { return LessAscii(c.name, n); });
  if (it == std::end(kCommands) || LessAscii(name, it->name)) return nullptr;
  return it;
}

TWSRead ReadPacket(TAdminLink& link) { return ReadWSMessage(link, kAdminMaxPayload); }

bool ReleasePacket(TAdminSession& session, TAdminLink& link) {
  std::string text;
  session.QueueNext(text);
  const uint32_t now = GetTickCount();
  if (text.empty()) {
    if (static_cast<uint32_t>(now - session.Ping()) <= kAdminPingMs) return false;
    text = "{\"Command\":\"Ping\"}";
  }
  session.SetPing(now);
  try {
    link.Write(WSFrameHeader(text.size()) + text);
  } catch (...) {
    return false;  // the text is lost with the connection
  }
  return true;
}

void ProcessPacket(TAdminSession& session, const TStringList& packet) {
  const std::string command = packet.Values("Command");
  const std::string sessionID = packet.Values("SessionID");
  std::string user = session.UserName();
  if ((user.empty() || sessionID != session.ID()) && !LoginCommand(command)) return;
  const TAdminCommand* c = FindAdminCommand(command);
  if (!c) {
    // The name is the client's: one line of bounded length in the log.
    std::string shown = command.substr(0, 100);
    for (char& ch : shown)
      if (static_cast<unsigned char>(ch) < 0x20) ch = '?';
    LogData().AddError(user + " (" + session.ID() + ") unknown command: " + shown);
    return;
  }
  LogData().AddEvent("Admin", command + " from " + session.ID() + (user.empty() ? "" : " (" + user + ")"));
  session.SetLastAction(Now());
  c->handler(session, packet);
  AdminSessionsGUIQueue().QueueAdd("Ref", session.ID());
}

void AdminConnect(TAdminLink& link, const std::string& ip, const std::string& proxyIP) {
  const std::string id = Globals().NextAdminID();
  NameCurrentThread("WebSocket Admin (" + id + " - " + IPWithProxy(ip, proxyIP) + ")");
  auto session = std::make_shared<TAdminSession>(&link, proxyIP, ip, id);
  AdminSessionList().AddKeyObject(id, session);
  TConnectRec::Create(link.Context(), id, ip, proxyIP, false, true);
  AdminSessionsGUIQueue().QueueAdd("Add", id);
  LogData().AddEvent("Admin", "Admin connection " + id + " accepted from IP " + IPWithProxy(ip, proxyIP));
}

void AdminExecute(TAdminLink& link) {
  ZRHold<TAdminSession> session = FindAdminSession(SessionIDOf(link));
  if (!session) return;
  for (int sent = 0; sent < kAdminFramesPerStep && ReleasePacket(*session, link);) ++sent;
  TWSRead read;
  try {
    read = ReadPacket(link);
    if (!read.text.empty()) ProcessPacket(*session, ParseJSONObject(read.text));
  } catch (const ENetError&) {
    throw;
  } catch (const std::exception& e) {
    LogData().AddError(std::string("AdminExecute error: ") + e.what());
    throw;
  }
  // An idle console still gets its ping on time; a long queue its next hundred soon.
  const uint32_t idle = GetTickCount() - session->Ping();
  const int64_t now = Clock().MonotonicMs();
  link.RequestStepBy(session->QueueCount() > 0 ? now : now + (idle > kAdminPingMs ? 0 : kAdminPingMs + 1 - idle));
  session.Release();
  if (read.closeCode != 0) {
    // The console learns why before the pause and the close.
    try {
      link.Write(WSCloseFrame(read.closeCode));
    } catch (const ENetError&) {
    }
    SleepMs(1000);
    link.Close();
  }
}

void AdminDisconnect(TAdminLink& link) {
  const std::string id = SessionIDOf(link);
  std::string ip = "?", user = "?";
  if (ZRHold<TAdminSession> s = FindAdminSession(id)) {
    ip = IPWithProxy(s->IP(), s->ProxyIP());
    user = s->UserName();
    s->SetConnection(nullptr);  // pushes from other threads no longer reach the link
  }
  AdminSessionList().RemoveKey(id);
  AdminSessionsGUIQueue().QueueAdd("Del", id);
  LogData().AddEvent("Admin", user + " disconnects/logged out session " + id + " from IP " + ip);
}

}  // namespace zr
