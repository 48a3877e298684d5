#pragma once
// Live updates to the open consoles. Broadcasters build a packet once, add per-console
// values where rights differ, and hand it to every logged-in console whose view is open.
// They run on the caller's thread, walk a snapshot of the session ids and hold no lock of
// their own; each console's view section orders its initial list before any push.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "admin/AdminSession.h"
#include "foundation/StringList.h"

namespace zr {

class TSysVar;

// The view receiver: sends when the view is open and the console may read the view's
// extra rights (blacklist: acctBlacklist; e-mail lists: acctEmail and acctEmailList;
// error log: logError; event log: logEvent).
void ViewPush(TAdminSession& s, TAdminView view, const TStringList& packet);
// Runs send (which queues the full list) and opens the view, under the view's section.
void ViewInit(TAdminSession& s, TAdminView view, const std::function<void()>& send);

// One grid row of an object: caption, admin key, value.
struct TGridCell {
  std::string caption, adminKey, value;
};

void BroadcastAccountsUpdate(const std::string& player, const std::string& action);
void BroadcastAdminConnectionsUpdate(const std::string& id, const std::string& action);
void BroadcastConnectionsUpdate(const std::string& id, const std::string& action);
void BroadcastRingGamesUpdate(const std::string& table, const std::string& action);
void BroadcastTournamentsUpdate(const std::string& name, const std::string& action);
void BroadcastBlacklistUpdate(const std::string& key, const std::string& action);
void BroadcastEMailListsUpdate(const std::string& name, const std::string& action);
void BroadcastErrorLogAdd(const std::string& line);
void BroadcastEventLogAdd(const std::string& line);
void BroadcastRingGamesPlaying(const std::string& table, const TStringList& data);
void BroadcastRingGamesWaiting(const std::string& table, const TStringList& data);
void BroadcastTournamentsPlaying(const std::string& name, const TStringList& data);
void BroadcastTournamentsWaiting(const std::string& name, const TStringList& data);
void BroadcastStatusUpdate();
void BroadcastSystemUpdate(const TSysVar& setting);
void BroadcastLanguageStatus();
void BroadcastLanguageUpdate(const std::string& keysJSON, const std::string& valuesJSON, int slot);

TStringList BuildRingGamesPlaying(const std::string& table, const TStringList& data);
TStringList BuildRingGamesWaiting(const std::string& table, const TStringList& data);
TStringList BuildTournamentsPlaying(const std::string& name, const TStringList& data);
TStringList BuildTournamentsWaiting(const std::string& name, const TStringList& data);
TStringList BuildStatusUpdate();

// The console-session row: id, administrator, IP, proxy, connect, login (empty while
// zero), last action.
std::vector<std::string> AdminConnectionRow(const TAdminSession& s);
extern const char* const kAdminConnKeys[7];

// Binds the event and error log pushes and the network layer's console entry points
// (admin/ConsoleEntries.cpp).
void BindAdminConsole();

}  // namespace zr
