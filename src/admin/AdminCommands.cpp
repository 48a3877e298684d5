#include "admin/AdminCommands.h"

#include <algorithm>
#include <climits>

#include "admin/AdminCommandsInternal.h"
#include "admin/GameEditor.h"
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

// Rights several commands share.
constexpr TAdminRight kAcctExport =
    WriteRight("acctExportButton", "You do not have write access to the Export feature");
constexpr TAdminRight kAcctImport =
    WriteRight("acctImportButton", "You do not have write access to the Import feature");
constexpr TAdminRight kTrnyExport =
    WriteRight("trnyExportButton", "You do not have write access to the Export feature");
constexpr TAdminRight kTrnyImport =
    WriteRight("trnyImportButton", "You do not have write access to the Import feature");
constexpr TAdminRight kEMailListWrite =
    WriteRight("acctEmailList", "You do not have write access to email list functions");
constexpr TAdminRight kRingViewWrite =
    WriteRight("ringViewButton", "You do not have write access for the View feature");
constexpr TAdminRight kTrnyViewWrite =
    WriteRight("trnyViewButton", "You do not have write access for the View feature");

// Closed, sorted as LessAscii searches it: a name outside the table is logged as unknown.
constexpr TAdminCommand kCommands[] = {
    {"AccountsBalance", CmdAccountsBalance},
    {"AccountsCalcTotal", CmdAccountsCalcTotal},
    {"AccountsDelete", CmdAccountsDelete,
     WriteRight("acctDeleteButton", "You do not have write access to the Delete feature")},
    {"AccountsEdit", CmdAccountsEdit,
     WriteRight("acct*Button", "You do not have write access to the * feature")},
    {"AccountsEditRequest", CmdAccountsEditRequest,
     ReadRight("acct*Button", "You do not have access rights to the * feature")},
    {"AccountsExport", CmdAccountsExport, kAcctExport},
    {"AccountsExportEmails", CmdAccountsExportEmails, kAcctExport},
    {"AccountsExportNotes", CmdAccountsExportNotes, kAcctExport},
    {"AccountsGrid", CmdAccountsGrid},
    {"AccountsImport", CmdAccountsImport, kAcctImport},
    {"AccountsImportNotes", CmdAccountsImportNotes, kAcctImport},
    {"AccountsInit", CmdAccountsInit},
    {"AccountsLogBalance", CmdAccountsLogBalance},
    {"AccountsPermission", CmdAccountsPermission,
     ReadRight("acctPermissions", "You do not have access to account permissions", "Find"),
     WriteRight("acctPermissions", "You do not have write access to account permissions",
                "Add|Set|Remove")},
    {"AccountsTicket", CmdAccountsTicket,
     ReadRight("acctTickets", "You do not have access to account tickets", "Find"),
     WriteRight("acctTickets", "You do not have write access to account tickets",
                "Add|Set|RemoveOne|RemoveAll")},
    {"AccountsTransactions", CmdAccountsTransactions},
    {"AdminConnectionsInit", CmdAdminConnectionsInit},
    {"AdminConnectionsMessage", CmdAdminConnectionsMessage,
     WriteRight("aconnMessageButton", "You do not have write access to the Admin Message feature")},
    {"AdminConnectionsTerminate", CmdAdminConnectionsTerminate,
     WriteRight("aconnTerminateButton",
                "You do not have write access to the Admin Terminate feature")},
    {"AdminLogin", CmdAdminLogin},
    {"AdminLoginRequest", CmdAdminLoginRequest},
    {"AdminReconnect", CmdAdminReconnect},
    {"AdminRightsInit", CmdAdminRightsInit},
    {"AdminRightsProfiles", CmdAdminRightsProfiles,
     ReadRight("sysAdminButton", "You do not have access rights to the Admin feature")},
    {"AdminRightsSet", CmdAdminRightsSet},
    {"BlacklistAction", CmdBlacklistAction,
     WriteRight("acctBlacklist", "You do not have write access to the Blacklist feature")},
    {"BlacklistInit", CmdBlacklistInit},
    {"BlindsExport", CmdBlindsExport, kTrnyExport},
    {"BlindsImport", CmdBlindsImport, kTrnyImport},
    {"ConnectionsDebug", CmdConnectionsDebug,
     ReadRight("connDebugButton", "You do not have read access to the Debug feature")},
    {"ConnectionsInit", CmdConnectionsInit},
    {"ConnectionsMessage", CmdConnectionsMessage,
     WriteRight("connMessageButton", "You do not have write access to the Message feature")},
    {"ConnectionsSearch", CmdConnectionsSearch,
     ReadRight("connSearchButton", "You do not have access to the Search feature")},
    {"ConnectionsTerminate", CmdConnectionsTerminate,
     WriteRight("connTerminateButton", "You do not have write access to the Terminate feature")},
    {"EMailListsAction", CmdEMailListsAction, kEMailListWrite},
    {"EMailListsInit", CmdEMailListsInit},
    {"EMailListsSend", CmdEMailListsSend,
     ReadRight("acctEmail", "You do not have access to account email addresses"), kEMailListWrite},
    {"ErrorLogInit", CmdErrorLogInit},
    {"EventLogInit", CmdEventLogInit},
    {"HouseAction", CmdHouseAction,
     ReadRight("acctHouseButton", "You do not have access to the House feature"),
     WriteRight("acctHouseButton", "You do not have write to the House feature",
                "!LogBalances|UpdateBalances")},
    {"LanguageCopy", CmdLanguageCopy},
    {"LanguageDelete", CmdLanguageDelete},
    {"LanguageEdit", CmdLanguageEdit},
    {"LanguageExport", CmdLanguageExport,
     WriteRight("langExportButton", "You do not have write access to Export function")},
    {"LanguageImport", CmdLanguageImport,
     WriteRight("langImportButton", "You do not have write access to Import function")},
    {"LanguageInit", CmdLanguageInit},
    {"LobbyMessage", CmdLobbyMessage,
     WriteRight("sysMessageButton", "You do not have write access to the Message feature")},
    {"PayoutExport", CmdPayoutExport, kTrnyExport},
    {"PayoutImport", CmdPayoutImport, kTrnyImport},
    {"RingGamesAction", CmdRingGamesAction,
     WriteRight("ringActionButton", "You do not have write access to the Action feature")},
    {"RingGamesDelete", GameDeleteCommand<TRingFamily>,
     WriteRight("ringDeleteButton", "You do not have write access to the Delete feature")},
    {"RingGamesEdit", GameEditCommand<TRingFamily>,
     WriteRight("ring*Button", "You do not have write access to the * feature")},
    {"RingGamesEditRequest", GameEditRequestCommand<TRingFamily>,
     ReadRight("ring*Button", "You do not have access rights to the * feature")},
    {"RingGamesExport", CmdRingGamesExport,
     WriteRight("ringExportButton", "You do not have write access to the Export feature")},
    {"RingGamesGrid", GridLayoutCommand<TRingFamily>},
    {"RingGamesImport", CmdRingGamesImport,
     WriteRight("ringImportButton", "You do not have write access to the Import feature")},
    {"RingGamesInit", GridInitCommand<TRingFamily>},
    {"RingGamesMessage", CmdRingGamesMessage,
     WriteRight("ringMessageButton", "You do not have write access to the Message feature")},
    {"RingGamesUnregister", CmdRingGamesUnregister, kRingViewWrite},
    {"RingGamesUnseat", CmdRingGamesUnseat, kRingViewWrite},
    {"RingGamesView", CmdRingGamesView,
     ReadRight("ringViewButton", "You do not have access rights to the View feature", "Open")},
    {"ServerInfo", CmdServerInfo},
    {"ServerStart", CmdServerStart},
    {"ServerStop", CmdServerStop},
    {"StatusUpdate", CmdStatusUpdate},
    {"SystemBrowseDownload", CmdSystemBrowseDownload,
     ReadRight("sysDownload", "You do not have download rights on the server")},
    {"SystemBrowseStart", CmdSystemBrowseStart},
    {"SystemColorTheme", CmdSystemColorTheme},
    {"SystemEdit", CmdSystemEdit},
    {"SystemEditBrowse", CmdSystemEditBrowse},
    {"SystemEditRequest", CmdSystemEditRequest},
    {"SystemInit", CmdSystemInit},
    {"SystemThreads", CmdSystemThreads,
     ReadRight("sysThreads", "You do not have access to show threads")},
    {"TournamentsAction", CmdTournamentsAction,
     WriteRight("trnyActionButton", "You do not have write access to the Action feature")},
    {"TournamentsDelete", GameDeleteCommand<TTrnyFamily>,
     WriteRight("trnyDeleteButton", "You do not have write access to the Delete feature")},
    {"TournamentsEdit", GameEditCommand<TTrnyFamily>,
     WriteRight("trny*Button", "You do not have write access to the * feature")},
    {"TournamentsEditRequest", GameEditRequestCommand<TTrnyFamily>,
     ReadRight("trny*Button", "You do not have access rights to the * feature")},
    {"TournamentsExport", CmdTournamentsExport, kTrnyExport},
    {"TournamentsGrid", GridLayoutCommand<TTrnyFamily>},
    {"TournamentsImport", CmdTournamentsImport, kTrnyImport},
    {"TournamentsInit", GridInitCommand<TTrnyFamily>},
    {"TournamentsMessage", CmdTournamentsMessage,
     WriteRight("trnyMessageButton", "You do not have write access to the Message feature")},
    {"TournamentsPick", CmdTournamentsPick},
    {"TournamentsRegister", CmdTournamentsRegister,
     WriteRight("acctChipsRegister",
                "You do not have write access for the Chips|Register feature")},
    {"TournamentsRemoveNoShows", CmdTournamentsRemoveNoShows, kTrnyViewWrite},
    {"TournamentsUnregister", CmdTournamentsUnregister, kTrnyViewWrite},
    {"TournamentsView", CmdTournamentsView,
     ReadRight("trnyViewButton", "You do not have access rights to the View feature", "Open")},
    {"VacuumDatabases", CmdVacuumDatabases,
     WriteRight("VacuumDB", "You do not have write access to the Vacuum Databases feature")},
};

// Whether the right applies to this "Action".
bool AppliesTo(const TAdminRight& right, std::string_view action) {
  std::string_view list = right.actions;
  if (list.empty()) return true;
  const bool except = list.front() == '!';
  if (except) list.remove_prefix(1);
  bool listed = false;
  while (!listed) {
    const size_t bar = list.find('|');
    listed = list.substr(0, bar) == action;
    if (bar == std::string_view::npos) break;
    list.remove_prefix(bar + 1);
  }
  return listed != except;
}

// The pattern with each '*' replaced by the action.
std::string WithAction(std::string_view pattern, std::string_view action) {
  std::string out;
  for (char c : pattern) {
    if (c == '*')
      out += action;
    else
      out += c;
  }
  return out;
}

bool LoginCommand(std::string_view name) {
  return name == "AdminLoginRequest" || name == "AdminLogin" || name == "AdminReconnect";
}

std::string SessionIDOf(TAdminLink& link) {
  TConnectRec* rec = link.Context().ConnectRec();
  return rec ? rec->ID() : std::string();
}

}  // namespace

std::span<const TAdminCommand> AdminCommands() { return kCommands; }

bool AdminRightsAllow(const TAdminCommand& command, TAdminSession& session,
                      const TStringList& packet) {
  const std::string action = packet.Values("Action");
  for (const TAdminRight* right : {&command.right, &command.right2}) {
    if (right->access == aaNone || !AppliesTo(*right, action)) continue;
    const std::string key = WithAction(right->key, action);
    if (right->access == aaRead ? session.AdminRead(key) : session.AdminWrite(key)) continue;
    session.AdminMessage(WithAction(right->refusal, action));
    return false;
  }
  return true;
}

const TAdminCommand* FindAdminCommand(std::string_view name) {
  auto it = std::lower_bound(
      std::begin(kCommands), std::end(kCommands), name,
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
  LogData().AddEvent("Admin",
                     command + " from " + session.ID() + (user.empty() ? "" : " (" + user + ")"));
  session.SetLastAction(Now());
  if (AdminRightsAllow(*c, session, packet)) c->handler(session, packet);
  AdminSessionsGUIQueue().QueueAdd("Ref", session.ID());
}

void AdminConnect(TAdminLink& link, const std::string& ip, const std::string& proxyIP) {
  const std::string id = Globals().NextAdminID();
  NameCurrentThread("WebSocket Admin (" + id + " - " + IPWithProxy(ip, proxyIP) + ")");
  auto session = std::make_shared<TAdminSession>(&link, proxyIP, ip, id);
  AdminSessionList().AddKeyObject(id, session);
  TConnectRec::Create(link.Context(), id, ip, proxyIP, false, true);
  AdminSessionsGUIQueue().QueueAdd("Add", id);
  LogData().AddEvent("Admin",
                     "Admin connection " + id + " accepted from IP " + IPWithProxy(ip, proxyIP));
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
  link.RequestStepBy(
      session->QueueCount() > 0 ? now : now + (idle > kAdminPingMs ? 0 : kAdminPingMs + 1 - idle));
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
