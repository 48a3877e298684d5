#pragma once
// The console command handlers, by the file that holds them. Only the command table
// (AdminCommands.cpp) and tests call them.
#include <string>
#include "admin/AdminSession.h"
#include "foundation/StringList.h"

namespace zr {

// AccountFiles.cpp
void CmdAccountsExport(TAdminSession& s, const TStringList& p);
void CmdAccountsExportEmails(TAdminSession& s, const TStringList& p);
void CmdAccountsExportNotes(TAdminSession& s, const TStringList& p);
void CmdAccountsImport(TAdminSession& s, const TStringList& p);
void CmdAccountsImportNotes(TAdminSession& s, const TStringList& p);

// AdminLogin.cpp
void CmdAdminLoginRequest(TAdminSession& s, const TStringList& p);
void CmdAdminLogin(TAdminSession& s, const TStringList& p);
void CmdAdminReconnect(TAdminSession& s, const TStringList& p);
void CmdAdminRightsInit(TAdminSession& s, const TStringList& p);
void CmdAdminRightsProfiles(TAdminSession& s, const TStringList& p);
void CmdAdminRightsSet(TAdminSession& s, const TStringList& p);

// ConnectionViews.cpp
void CmdAdminConnectionsInit(TAdminSession& s, const TStringList& p);
void CmdAdminConnectionsMessage(TAdminSession& s, const TStringList& p);
void CmdAdminConnectionsTerminate(TAdminSession& s, const TStringList& p);
void CmdConnectionsDebug(TAdminSession& s, const TStringList& p);
void CmdConnectionsInit(TAdminSession& s, const TStringList& p);
void CmdConnectionsMessage(TAdminSession& s, const TStringList& p);
void CmdConnectionsSearch(TAdminSession& s, const TStringList& p);
void CmdConnectionsTerminate(TAdminSession& s, const TStringList& p);

// ServerCommands.cpp
void CmdServerInfo(TAdminSession& s, const TStringList& p);
void CmdStatusUpdate(TAdminSession& s, const TStringList& p);

// GameFiles.cpp
void CmdRingGamesExport(TAdminSession& s, const TStringList& p);
void CmdRingGamesImport(TAdminSession& s, const TStringList& p);
void CmdTournamentsExport(TAdminSession& s, const TStringList& p);
void CmdTournamentsImport(TAdminSession& s, const TStringList& p);

// LanguageCommands.cpp
void CmdLanguageCopy(TAdminSession& s, const TStringList& p);
void CmdLanguageDelete(TAdminSession& s, const TStringList& p);
void CmdLanguageEdit(TAdminSession& s, const TStringList& p);
void CmdLanguageExport(TAdminSession& s, const TStringList& p);
void CmdLanguageImport(TAdminSession& s, const TStringList& p);
void CmdLanguageInit(TAdminSession& s, const TStringList& p);

// ListCommands.cpp
void CmdBlacklistAction(TAdminSession& s, const TStringList& p);
void CmdBlacklistInit(TAdminSession& s, const TStringList& p);
void CmdEMailListsAction(TAdminSession& s, const TStringList& p);
void CmdEMailListsInit(TAdminSession& s, const TStringList& p);
void CmdEMailListsSend(TAdminSession& s, const TStringList& p);
void CmdErrorLogInit(TAdminSession& s, const TStringList& p);
void CmdEventLogInit(TAdminSession& s, const TStringList& p);
void CmdLobbyMessage(TAdminSession& s, const TStringList& p);

// StructureFiles.cpp
void CmdBlindsExport(TAdminSession& s, const TStringList& p);
void CmdBlindsImport(TAdminSession& s, const TStringList& p);
void CmdPayoutExport(TAdminSession& s, const TStringList& p);
void CmdPayoutImport(TAdminSession& s, const TStringList& p);

// SystemCommands.cpp
class TSysVar;
// The settings editor's gate: "" or the refusal (modify: a change, not only the dialog).
std::string SystemEditCheck(const TAdminSession& s, const TSysVar* v, bool modify);
void CmdServerStart(TAdminSession& s, const TStringList& p);
void CmdServerStop(TAdminSession& s, const TStringList& p);
void CmdSystemColorTheme(TAdminSession& s, const TStringList& p);
void CmdSystemEdit(TAdminSession& s, const TStringList& p);
void CmdSystemEditRequest(TAdminSession& s, const TStringList& p);
void CmdSystemInit(TAdminSession& s, const TStringList& p);
void CmdSystemThreads(TAdminSession& s, const TStringList& p);
void CmdVacuumDatabases(TAdminSession& s, const TStringList& p);

// ServerFiles.cpp
void CmdSystemBrowseDownload(TAdminSession& s, const TStringList& p);
void CmdSystemBrowseStart(TAdminSession& s, const TStringList& p);
void CmdSystemEditBrowse(TAdminSession& s, const TStringList& p);

// RingGameCommands.cpp
void CmdRingGamesAction(TAdminSession& s, const TStringList& p);
void CmdRingGamesMessage(TAdminSession& s, const TStringList& p);
void CmdRingGamesUnregister(TAdminSession& s, const TStringList& p);
void CmdRingGamesUnseat(TAdminSession& s, const TStringList& p);
void CmdRingGamesView(TAdminSession& s, const TStringList& p);

// TournamentCommands.cpp
void CmdTournamentsAction(TAdminSession& s, const TStringList& p);
void CmdTournamentsMessage(TAdminSession& s, const TStringList& p);
void CmdTournamentsPick(TAdminSession& s, const TStringList& p);
void CmdTournamentsRegister(TAdminSession& s, const TStringList& p);
void CmdTournamentsRemoveNoShows(TAdminSession& s, const TStringList& p);
void CmdTournamentsUnregister(TAdminSession& s, const TStringList& p);
void CmdTournamentsView(TAdminSession& s, const TStringList& p);

// AccountCommands.cpp
void CmdAccountsDelete(TAdminSession& s, const TStringList& p);
void CmdAccountsEdit(TAdminSession& s, const TStringList& p);
void CmdAccountsEditRequest(TAdminSession& s, const TStringList& p);
void CmdAccountsGrid(TAdminSession& s, const TStringList& p);
void CmdAccountsInit(TAdminSession& s, const TStringList& p);

// AccountMoneyCommands.cpp
void CmdAccountsBalance(TAdminSession& s, const TStringList& p);
void CmdAccountsCalcTotal(TAdminSession& s, const TStringList& p);
void CmdAccountsLogBalance(TAdminSession& s, const TStringList& p);
void CmdAccountsPermission(TAdminSession& s, const TStringList& p);
void CmdAccountsTicket(TAdminSession& s, const TStringList& p);
void CmdAccountsTransactions(TAdminSession& s, const TStringList& p);
void CmdHouseAction(TAdminSession& s, const TStringList& p);

}  // namespace zr
