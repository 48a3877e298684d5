#include "admin/AdminPushes.h"

#include <mutex>

#include "accounts/AccountSettings.h"
#include "accounts/Accounts.h"
#include "accounts/Blacklist.h"
#include "accounts/EMails.h"
#include "admin/ConnectSettings.h"
#include "admin/PlayerConnections.h"
#include "foundation/DateText.h"
#include "foundation/EventLog.h"
#include "foundation/Globals.h"
#include "foundation/Json.h"
#include "foundation/LangSettings.h"
#include "foundation/SysSettings.h"
#include "foundation/SystemDB.h"
#include "foundation/TextUtils.h"
#include "ring/RingGameSettings.h"
#include "ring/RingGames.h"
#include "tournaments/TournamentSettings.h"
#include "tournaments/Tournaments.h"

namespace zr {

const char* const kAdminConnKeys[7] = {"aconnID",        "aconnAdmin",   "aconnIP",
                                       "aconnProxy",     "aconnCreated", "aconnLoggedIn",
                                       "aconnLastAction"};

namespace {

void Add(TStringList& p, std::string_view name, std::string_view json) {
  p.Add(std::string(name) + "=" + std::string(json));
}

TStringList Head(std::string_view command) {
  TStringList p;
  Add(p, "Command", JSONString(command));
  return p;
}

// Every logged-in session, opened one at a time.
template <class F>
void ForEachLoggedIn(F f) {
  for (const std::string& id : AdminSessionIDs()) {
    ZRHold<TAdminSession> s = FindAdminSession(id);
    if (s && !s->UserName().empty()) f(*s);
  }
}

bool IsBulk(const std::string& action) {
  return action == "Del" || action == "Pause" || action == "Resume";
}

std::string Time16(TDateTime t) { return t == 0 ? "0000-00-00 00:00" : FormatDateTimeText(16, t); }

void GridUpdate(TAdminView view, std::string_view command, std::string_view idName,
                const std::string& key, const std::string& action,
                bool (*canRead)(const TAdminSession&, const std::string&),
                const std::function<bool(std::string&, std::vector<TGridCell>&)>& load) {
  if (AdminSessionList().Count() == 0) return;
  TStringList base = Head(command);
  Add(base, idName, JSONString(key));
  Add(base, "Action", JSONString(action));
  if (IsBulk(action)) {
    ForEachLoggedIn([&](TAdminSession& s) { ViewPush(s, view, base); });
    return;
  }
  std::string creator;
  std::vector<TGridCell> cells;
  if (!load(creator, cells)) return;
  ForEachLoggedIn([&](TAdminSession& s) {
    if (!canRead(s, creator)) return;
    std::string values = "{";
    for (size_t i = 0; i < cells.size(); ++i) {
      if (i) values += ",";
      values += JSONString(cells[i].caption) + ":" +
                JSONString(s.AdminRead(cells[i].adminKey) ? cells[i].value : "?");
    }
    TStringList p = base;
    Add(p, "Values", values + "}");
    ViewPush(s, view, p);
  });
}

void SendToAll(TAdminView view, const TStringList& p) {
  ForEachLoggedIn([&](TAdminSession& s) { ViewPush(s, view, p); });
}

// Row pushes: values masked per console by the column keys.
void RowUpdate(TAdminView view, std::string_view command, const std::string& id,
               const std::string& action, const std::vector<std::string>& values,
               const char* const* keys) {
  TStringList base = Head(command);
  Add(base, "ID", JSONString(id));
  Add(base, "Action", JSONString(action));
  if (action == "Del") {
    SendToAll(view, base);
    return;
  }
  ForEachLoggedIn([&](TAdminSession& s) {
    TStringList row;
    for (size_t i = 0; i < values.size(); ++i) row.Add(s.AdminRead(keys[i]) ? values[i] : "?");
    TStringList p = base;
    Add(p, "Values", JSONArray(row, true));
    ViewPush(s, view, p);
  });
}

// Detail pushes go to consoles watching that table; built only when one does.
void DetailPush(bool ring, const std::string& name, const std::function<TStringList()>& build) {
  TStringList packet;
  bool built = false;
  ForEachLoggedIn([&](TAdminSession& s) {
    if (!SameText(ring ? s.RingView() : s.TrnyView(), name)) return;
    if (!built) {
      packet = build();
      built = true;
    }
    s.SendPacket(packet);
  });
}

int CountOf(const TStringList& data) {
  try {
    return std::max(0, std::stoi(data.Values("Count")));
  } catch (...) {
    return 0;
  }
}

TStringList Column(const TStringList& data, std::string_view prefix, int count) {
  TStringList l;
  for (int i = 1; i <= count; ++i) l.Add(data.Values(std::string(prefix) + std::to_string(i)));
  return l;
}

TStringList Waiting(std::string_view command, const std::string& name, const TStringList& data) {
  TStringList players;
  for (int i = 0; i < data.Count(); ++i) players.Add(data.Names(i));
  TStringList p = Head(command);
  Add(p, "Table", JSONString(name));
  Add(p, "Count", std::to_string(players.Count()));
  Add(p, "Players", JSONArray(players, true));
  return p;
}

}  // namespace

void ViewPush(TAdminSession& s, TAdminView view, const TStringList& packet) {
  CSGuard g(s.ViewCS(view));
  if (!s.ViewOk(view)) return;
  switch (view) {
    case avBlacklist:
      if (!s.AdminRead("acctBlacklist")) return;
      break;
    case avEMailLists:
      if (!s.AdminRead("acctEmail") || !s.AdminRead("acctEmailList")) return;
      break;
    case avErrors:
      if (!s.AdminRead("logError")) return;
      break;
    case avEvents:
      if (!s.AdminRead("logEvent")) return;
      break;
    default:
      break;
  }
  s.SendPacket(packet);
}

void ViewInit(TAdminSession& s, TAdminView view, const std::function<void()>& send) {
  CSGuard g(s.ViewCS(view));
  send();
  s.SetViewOk(view, true);
}

void BroadcastAccountsUpdate(const std::string& player, const std::string& action) {
  GridUpdate(
      avAccounts, "AccountsUpdate", "ID", player, action,
      [](const TAdminSession& s, const std::string& c) { return s.CanReadAcct(c); },
      [&](std::string& creator, std::vector<TGridCell>& cells) {
        ZRHold<TAccountData> acct = AccountList().GetKey<TAccountData>(player);
        if (!acct) return false;
        TAcctSettings rows;
        rows.LoadFrom(*acct, false);
        creator = acct->Creator();
        acct.Release();
        for (const auto& [caption, row] : rows.GridList.Items)
          cells.push_back({caption, row->AdminKey, row->Value});
        return true;
      });
}

void BroadcastRingGamesUpdate(const std::string& table, const std::string& action) {
  GridUpdate(
      avRingGames, "RingGamesUpdate", "GameID", table, action,
      [](const TAdminSession& s, const std::string& c) { return s.CanReadRing(c); },
      [&](std::string& creator, std::vector<TGridCell>& cells) {
        ZRHold<TRingGame> game = RingGameList().GetKey<TRingGame>(table);
        if (!game) return false;
        TRingSettings rows;
        rows.LoadFrom(*game);
        creator = game->Creator();
        game.Release();
        for (const auto& [caption, row] : rows.GridList)
          cells.push_back({caption, row->AdminKey, row->Value});
        return true;
      });
}

void BroadcastTournamentsUpdate(const std::string& name, const std::string& action) {
  GridUpdate(
      avTournaments, "TournamentsUpdate", "GameID", name, action,
      [](const TAdminSession& s, const std::string& c) { return s.CanReadTrny(c); },
      [&](std::string& creator, std::vector<TGridCell>& cells) {
        ZRHold<TTournament> game = TournamentList().GetKey<TTournament>(name);
        if (!game) return false;
        TTrnySettings rows;
        rows.LoadFrom(*game);
        creator = game->Creator();
        game.Release();
        for (const auto& [caption, row] : rows.GridList)
          cells.push_back({caption, row->AdminKey, row->Value});
        return true;
      });
}

std::vector<std::string> AdminConnectionRow(const TAdminSession& s) {
  const TDateTime login = s.LoggedIn();
  return {s.ID(),
          s.UserName(),
          s.IP(),
          s.ProxyIP(),
          Time16(s.Created()),
          login == 0 ? "" : Time16(login),
          Time16(s.LastAction())};
}

void BroadcastAdminConnectionsUpdate(const std::string& id, const std::string& action) {
  if (AdminSessionList().Count() == 0) return;
  std::vector<std::string> values;
  if (action != "Del") {
    ZRHold<TAdminSession> s = FindAdminSession(id);
    if (!s) return;
    values = AdminConnectionRow(*s);
  }
  RowUpdate(avAdminConnections, "AdminConnectionsUpdate", id, action, values, kAdminConnKeys);
}

void BroadcastConnectionsUpdate(const std::string& id, const std::string& action) {
  if (AdminSessionList().Count() == 0) return;
  std::vector<std::string> values;
  if (action != "Del") {
    TPlayerConnRow row;
    if (!PlayerSessionsView().Row(id, row)) return;
    values.assign(row.values.begin(), row.values.end());
  }
  RowUpdate(avConnections, "ConnectionsUpdate", id, action, values, kConnKeys);
}

void BroadcastBlacklistUpdate(const std::string& key, const std::string& action) {
  if (AdminSessionList().Count() == 0) return;
  TStringList p = Head("BlacklistUpdate");
  Add(p, "ID", JSONString(key));
  Add(p, "Action", JSONString(action));
  if (action == "Add" || action == "Ref") {
    ZRHold<TBlacklistData> e = BlacklistEntries().GetKey<TBlacklistData>(key);
    if (!e) return;
    Add(p, "Player", JSONString(e->Player()));
    Add(p, "Date", JSONString(e->Date()));
    Add(p, "IP", JSONString(e->IP()));
    Add(p, "PC", JSONString(e->PC()));
    Add(p, "Match", JSONString(e->Match()));
    Add(p, "Note", JSONString(e->Note()));
  }
  SendToAll(avBlacklist, p);
}

void BroadcastEMailListsUpdate(const std::string& name, const std::string& action) {
  if (AdminSessionList().Count() == 0) return;
  TStringList p = Head("EMailListsUpdate");
  Add(p, "Name", JSONString(name));
  Add(p, "Action", JSONString(action));
  if (action == "Add" || action == "Ref") {
    ZRHold<TEMailData> e = EMailLists().GetKey<TEMailData>(name);
    if (!e) return;
    TStringList addresses;
    addresses.SetText(e->EList());
    Add(p, "List", JSONArray(addresses, true));
  }
  SendToAll(avEMailLists, p);
}

void BroadcastErrorLogAdd(const std::string& line) {
  if (AdminSessionList().Count() == 0) return;
  TStringList p = Head("ErrorLogAdd");
  Add(p, "Log", JSONString(line));
  SendToAll(avErrors, p);
}

void BroadcastEventLogAdd(const std::string& line) {
  if (AdminSessionList().Count() == 0) return;
  TStringList p = Head("EventLogAdd");
  Add(p, "Log", JSONString(line));
  SendToAll(avEvents, p);
}

TStringList BuildRingGamesPlaying(const std::string& table, const TStringList& data) {
  const int n = CountOf(data);
  TStringList p = Head("RingGamesPlaying");
  Add(p, "Table", JSONString(table));
  Add(p, "Count", std::to_string(n));
  Add(p, "Players", JSONArray(Column(data, "Player", n), true));
  Add(p, "Chips", JSONArray(Column(data, "Chips", n), false));
  Add(p, "Nets", JSONArray(Column(data, "Net", n), false));
  return p;
}

TStringList BuildRingGamesWaiting(const std::string& table, const TStringList& data) {
  return Waiting("RingGamesWaiting", table, data);
}

TStringList BuildTournamentsPlaying(const std::string& name, const TStringList& data) {
  const int n = CountOf(data);
  TStringList p = Head("TournamentsPlaying");
  Add(p, "Table", JSONString(name));
  Add(p, "Count", std::to_string(n));
  Add(p, "Players", JSONArray(Column(data, "Player", n), true));
  Add(p, "NoShows", JSONArray(Column(data, "NoShow", n), true));
  Add(p, "Tables", JSONArray(Column(data, "Table", n), true));
  Add(p, "Chips", JSONArray(Column(data, "Chips", n), true));
  Add(p, "Ranks", JSONArray(Column(data, "Rank", n), true));
  return p;
}

TStringList BuildTournamentsWaiting(const std::string& name, const TStringList& data) {
  return Waiting("TournamentsWaiting", name, data);
}

void BroadcastRingGamesPlaying(const std::string& table, const TStringList& data) {
  DetailPush(true, table, [&] { return BuildRingGamesPlaying(table, data); });
}
void BroadcastRingGamesWaiting(const std::string& table, const TStringList& data) {
  DetailPush(true, table, [&] { return BuildRingGamesWaiting(table, data); });
}
void BroadcastTournamentsPlaying(const std::string& name, const TStringList& data) {
  DetailPush(false, name, [&] { return BuildTournamentsPlaying(name, data); });
}
void BroadcastTournamentsWaiting(const std::string& name, const TStringList& data) {
  DetailPush(false, name, [&] { return BuildTournamentsWaiting(name, data); });
}

TStringList BuildStatusUpdate() {
  TGlobalVar& g = Globals();
  TStringList p = Head("StatusUpdate");
  Add(p, "Running", JSONString(YesNo(g.Running())));
  Add(p, "Logins", std::to_string(g.Logins()));
  Add(p, "FilledSeats", std::to_string(g.FilledSeats()));
  Add(p, "RunningRing", std::to_string(g.RunningRing()));
  Add(p, "RunningTrny", std::to_string(g.RunningTrny()));
  Add(p, "Memory", std::to_string(g.Memory()));
  Add(p, "Threads", std::to_string(g.Threads()));
  Add(p, "CPU", FormatFloatDecimals(1, g.CPUPercent()));
  Add(p, "UpSeconds", std::to_string(g.UpSeconds()));
  Add(p, "UpTime", JSONString(g.UpTime()));
  Add(p, "LogProblem", JSONString(LogData().EventWriteProblem()));
  return p;
}

void BroadcastStatusUpdate() {
  if (AdminSessionList().Count() == 0) return;
  const TStringList p = BuildStatusUpdate();
  ForEachLoggedIn([&](TAdminSession& s) { s.SendPacket(p); });
}

void BroadcastSystemUpdate(const TSysVar& setting) {
  if (AdminSessionList().Count() == 0) return;
  TStringList p = Head("SystemUpdate");
  Add(p, "Key", JSONString(setting.Key()));
  Add(p, "Value", JSONString(SettingDisplayValue(setting)));
  ForEachLoggedIn([&](TAdminSession& s) {
    if (s.AdminRead("sys" + setting.Key())) s.SendPacket(p);
  });
}

void BroadcastLanguageStatus() {
  if (AdminSessionList().Count() == 0) return;
  TStringList enable;
  for (int slot = 0; slot <= 5; ++slot) enable.Add(YesNo(LanguageEnabled(slot)));
  TStringList p = Head("LanguageStatus");
  Add(p, "Enable", JSONArray(enable, true));
  ForEachLoggedIn([&](TAdminSession& s) { s.SendPacket(p); });
}

void BroadcastLanguageUpdate(const std::string& keysJSON, const std::string& valuesJSON, int slot) {
  if (AdminSessionList().Count() == 0) return;
  TStringList p = Head("LanguageUpdate");
  Add(p, "Keys", keysJSON);
  Add(p, "Values", valuesJSON);
  Add(p, "Language", std::to_string(slot));
  ForEachLoggedIn([&](TAdminSession& s) {
    if (s.AdminRead("lang" + std::to_string(slot))) s.SendPacket(p);
  });
}

}  // namespace zr
