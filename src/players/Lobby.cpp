#include "players/Lobby.h"

#include <array>

#include "accounts/AccountHooks.h"
#include "accounts/CallbackQueue.h"
#include "accounts/PData.h"
#include "foundation/EventLog.h"
#include "foundation/Globals.h"
#include "foundation/Json.h"
#include "foundation/SysSettings.h"
#include "foundation/Text.h"
#include "players/PlayerLookups.h"
#include "players/Sessions.h"
#include "players/TablePackets.h"
#include "ring/RingGames.h"

namespace zr {

namespace {

const char* const kRingColumns[] = {"ID",        "Game",     "GameIndex", "Primary",  "Seats",
                                    "StartCode", "StakesLo", "StakesHi",  "Ante",     "BuyinMin",
                                    "BuyinMax",  "Players",  "Waiting",   "Password", "VisPerm"};
const char* const kTourneyColumns[] = {
    "ID",       "SnG",       "Shootout",  "Game",    "GameIndex", "Primary",  "Buyin",  "EntryFee",
    "Ticket",   "Rebuy",     "Reentry",   "TS",      "PreReg",    "Reg",      "Max",    "Starts",
    "StartMin", "StartTime", "StartCode", "Running", "Tables",    "Password", "VisPerm"};

// The first value of each column in a row of "Name=Value" lines (names case-insensitive, as
// TStringList::Values reads them). One pass per row: the full list is built for every
// session that logs in, a thousand rows at a time.
template <size_t N>
void RowValues(std::string_view row, const char* const (&columns)[N],
               std::array<std::string_view, N>& values) {
  std::array<bool, N> found{};
  size_t start = 0;
  while (start < row.size()) {
    size_t end = row.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = row.size();
    const std::string_view line = row.substr(start, end - start);
    start = end + (row.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view name = line.substr(0, eq);
    for (size_t c = 0; c < N; ++c) {
      if (found[c] || !SameText(name, columns[c])) continue;
      found[c] = true;
      values[c] = line.substr(eq + 1);
      break;
    }
  }
}

template <size_t N>
ClientPacket LobbyList(const char* command, const char* const (&columns)[N],
                       const std::vector<std::string>& rows, bool clear) {
  ClientPacket p;
  p.AddPair("Command", JSONString(command));
  p.AddPair("Clear", JSONString(clear ? "Yes" : "No"));
  p.AddPair("Count", IntToStr(static_cast<int64_t>(rows.size())));
  std::array<std::string, N> arrays;
  std::array<std::string_view, N> values;
  for (size_t r = 0; r < rows.size(); ++r) {
    values.fill({});
    RowValues(rows[r], columns, values);
    for (size_t c = 0; c < N; ++c) {
      if (r > 0) arrays[c] += ',';
      arrays[c] += values[c];
    }
  }
  for (size_t c = 0; c < N; ++c) p.AddPair(columns[c], "[" + arrays[c] + "]");
  return p;
}

template <size_t N>
std::string LobbyPacket(const char* command, const char* const (&columns)[N],
                        const std::vector<std::string>& rows, bool clear) {
  return LobbyList(command, columns, rows, clear).Text();
}

std::vector<std::string> SplitNames(std::string_view names) {
  std::vector<std::string> out;
  for (const std::string& n : TStringList(names))
    if (!n.empty()) out.push_back(n);
  return out;
}

std::vector<std::string> RingRows(int lang, std::string_view names) {
  std::vector<std::string> keys = SplitNames(names);
  if (names.empty()) keys = SplitNames(RingGameList().GetKeyList());
  std::vector<std::string> rows;
  for (const std::string& k : keys) {
    ZRHold<TRingGame> g = GetRingGame(k);
    if (!g || g->GameStatus() == rsClosed) continue;
    rows.push_back(g->GetLobbyPacket(lang));
  }
  return rows;
}

std::vector<std::string> TourneyRows(int lang, std::string_view names) {
  return TourneySide().LobbyRows(SplitNames(names), lang);
}

void SendTableList(TPlayerSession& s, bool sitting) {
  ClientPacket p;
  p.AddPair("Command", sitting ? "\"TablesSitting\"" : "\"TablesWaiting\"");
  p.AddPair("Tables", JSONArray(sitting ? s.SittingTables() : s.WaitingTables(), true));
  s.SendPacket(p);
}

void ChangeTableList(const std::string& player, const std::string& table, const std::string& type,
                     bool sitting, bool add) {
  ZRHold<TPlayerSession> s = FindPlayerSession(player);
  if (!s) return;
  const auto list = sitting ? TPlayerSession::tlSitting : TPlayerSession::tlWaiting;
  if (add)
    s->AddTable(list, type + table);
  else
    s->RemoveTable(list, type + table);
  SendTableList(*s, sitting);
}

void SendOneMessage(const std::string& player, const char* command, const std::string& msg,
                    const std::string& table, const std::string& type) {
  ZRHold<TPlayerSession> s = FindPlayerSession(player);
  if (!s) return;
  ClientPacket p;
  p.AddPair("Command", JSONString(command));
  p.AddPair("Title", JSONString(s->Text(lkDialogMessage)));
  p.AddPair("Text", JSONString(msg));
  p.AddPair("Table", JSONString(table));
  p.AddPair("Type", JSONString(type));
  s->SendPacket(p);
}

int Slot(int lang) { return lang < 0 || lang >= LanguageSlotCount ? 0 : lang; }

}  // namespace

ZR_DEFINE_SEAM(ILobbyChatFilter, TNullLobbyChatFilter, LobbyChatFilter, BindLobbyChatFilter);

std::vector<std::string> SessionKeys() { return SplitNames(SessionList().GetKeyList()); }

std::string BuildLobbyPacket(const char* command, const std::vector<std::string>& rows,
                             bool clear) {
  if (std::string_view(command) == "TournamentLobby")
    return LobbyPacket(command, kTourneyColumns, rows, clear);
  return LobbyPacket(command, kRingColumns, rows, clear);
}

namespace {

// The ring and tournament lobby lists of a language slot: every row when names is empty
// (with "Clear"), else the named rows.
ClientPacket RingLobby(int lang, std::string_view names) {
  return LobbyList("RingGameLobby", kRingColumns, RingRows(Slot(lang), names), names.empty());
}

ClientPacket TourneyLobby(int lang, std::string_view names) {
  return LobbyList("TournamentLobby", kTourneyColumns, TourneyRows(Slot(lang), names),
                   names.empty());
}

}  // namespace

std::string BuildRingGameLobby(int lang, std::string_view names) {
  return RingLobby(lang, names).Text();
}

std::string BuildTournamentLobby(int lang, std::string_view names) {
  return TourneyLobby(lang, names).Text();
}

// The whole lists to one session, sent as built (not through the line text).
void SendRingGameLobby(TPlayerSession& s) {
  s.SendShared(SharedPacketText(RingLobby(s.Language(), "")));
}

void SendTournamentLobby(TPlayerSession& s) {
  s.SendShared(SharedPacketText(TourneyLobby(s.Language(), "")));
}

namespace {

template <class Build>
void BroadcastLobby(Build build) {
  // One text per language slot, shared by every session's queue.
  std::array<TSharedText, LanguageSlotCount> packets;
  for (int i = 0; i < LanguageSlotCount; ++i)
    packets[static_cast<size_t>(i)] = SharedPacketText(build(i));
  const bool lurkers = SysVar(vtAllowLurkers).bValue();
  for (const ZRHold<TPlayerSession>& s : AllSessions()) {
    if (!lurkers && s->Player().empty()) continue;
    s->SendShared(packets[static_cast<size_t>(Slot(s->Language()))]);
  }
}

}  // namespace

void BroadcastRingGameLobby(std::string_view names) {
  BroadcastLobby([&](int lang) { return RingLobby(lang, names); });
}

void BroadcastTournamentLobby(std::string_view names) {
  BroadcastLobby([&](int lang) { return TourneyLobby(lang, names); });
}

std::string GetGamePlayerPacket(const std::string& game, const std::string& type) {
  if (type == "R") {
    ZRHold<TRingGame> g = GetRingGame(game);
    return g ? g->GetPlayerPacket() : std::string();
  }
  return TourneySide().PlayerPacket(game);
}

std::string GetGameWaitPacket(const std::string& game, const std::string& type) {
  if (type == "R") {
    ZRHold<TRingGame> g = GetRingGame(game);
    return g ? g->GetWaitPacket() : std::string();
  }
  return TourneySide().WaitPacket(game);
}

namespace {

void BroadcastSelected(const std::string& game, const std::string& type, const std::string& text) {
  if (type != "R" && type != "T") return;
  const ClientPacket packet(text);
  if (packet.Empty()) return;
  std::vector<ZRHold<TPlayerSession>> sessions = SessionsSelecting(game, type);
  if (sessions.empty()) return;
  const TSharedText shared = SharedPacketText(packet);
  for (const ZRHold<TPlayerSession>& s : sessions) {
    const bool selected = type == "R"
                              ? s->CurrentRingGame() == game
                              : s->CurrentTournament() == game || s->CurrentSitNGo() == game;
    if (selected) s->SendShared(shared);
  }
}

}  // namespace

void BroadcastGamePlayers(const std::string& game, const std::string& type) {
  BroadcastSelected(game, type, GetGamePlayerPacket(game, type));
}

void BroadcastGameWaiters(const std::string& game, const std::string& type) {
  BroadcastSelected(game, type, GetGameWaitPacket(game, type));
}

void SendTableChat(const std::string& table, const std::string& type, const std::string& color,
                   const std::string& title, const LanguageTexts& players,
                   const LanguageTexts& texts, bool chips) {
  const std::string& speaker = players[0];
  const bool history =
      !speaker.empty() && SysVar(vtHistoryChat).bValue() &&
      speaker != LangVar(lkReservedDealer).Value(0) &&
      speaker != LangVar(lkReservedSystem).Value(0) &&
      (speaker != LangVar(lkReservedAdmin).Value(0) || SysVar(vtLogAdminChat).bValue());
  if (history) {
    const std::string line = speaker + ": \"" + texts[0] + "\"";
    if (type == "R") {
      if (ZRHold<TRingGame> g = GetRingGame(table)) g->HandHistory(line);
    } else {
      TourneySide().HandHistory(table, line);
    }
  }
  ClientPacket p;
  p.AddPair("Command", "\"Chat\"");
  p.AddPair("Table", JSONString(table));
  p.AddPair("Type", JSONString(type));
  p.AddPair("Color", JSONString(color));
  p.AddPair("Title", JSONString(title));
  p.AddPair("Chips", JSONString(chips ? "Yes" : "No"));
  // The table's viewers come from the viewer index (ID order, open list re-tested).
  std::array<TSharedText, LanguageSlotCount> built;
  for (const ZRHold<TPlayerSession>& s : TableViewers(table, type)) {
    const size_t lang = static_cast<size_t>(Slot(s->Language()));
    if (!built[lang]) {
      p.SetValue("Player", JSONString(players[lang]));
      p.SetValue("Text", JSONString(texts[lang]));
      built[lang] = SharedPacketText(p);
    }
    s->SendShared(built[lang]);
  }
}

void SendTournamentChat(const std::string& tournament, const std::string& color,
                        const LanguageTexts& players, const LanguageTexts& texts,
                        bool writeHistory) {
  ITourneySide& h = TourneySide();
  const int count = h.TableCount(tournament);
  if (count <= 0) return;
  if (writeHistory) {
    const std::string line = players[0] + ": \"" + texts[0] + "\"";
    for (int t = 1; t <= count; ++t) {
      const std::string table = tournament + " - Table " + IntToStr(t);
      if (h.TablePlayers(table) > 0) h.HandHistory(table, line);
    }
  }
  ClientPacket p;
  p.AddPair("Command", "\"Chat\"");
  p.AddPair("Type", "\"T\"");
  p.AddPair("Color", JSONString(color));
  for (int t = 1; t <= count; ++t) {
    const std::string table = tournament + " - Table " + IntToStr(t);
    p.SetValue("Table", JSONString(table));
    std::array<TSharedText, LanguageSlotCount> built;
    for (const ZRHold<TPlayerSession>& s : TableViewers(table, "T")) {
      const size_t lang = static_cast<size_t>(Slot(s->Language()));
      if (!built[lang]) {
        p.SetValue("Player", JSONString(players[lang]));
        p.SetValue("Text", JSONString(texts[lang]));
        built[lang] = SharedPacketText(p);
      }
      s->SendShared(built[lang]);
    }
  }
}

void SendLobbyChat(const std::string& player, const std::string& text, const std::string& color,
                   const std::string& title) {
  ClientPacket p;
  p.AddPair("Command", "\"LobbyChat\"");
  p.AddPair("Player", JSONString(player));
  p.AddPair("Text", JSONString(text));
  p.AddPair("Color", JSONString(color));
  p.AddPair("Title", JSONString(title));
  for (const ZRHold<TPlayerSession>& s : AllSessions()) {
    if (s->Player().empty()) continue;
    if (player == "*Admin*")
      p.SetValue("Player", JSONString(s->Text(lkReservedAdmin)));
    else if (player == "*System*")
      p.SetValue("Player", JSONString(s->Text(lkReservedSystem)));
    s->SendPacket(p);
  }
  if (SysVar(vtCallbackEnable).bValue() && SysVar(vtCallbackLobbyChat).bValue() &&
      LobbyChatFilter().Matches(text)) {
    CallbackQueue().QueueAdd(
        {{"Event", "LobbyChat"}, {"Player", player}, {"Title", title}, {"Chat", text}});
  }
}

void SendPlayerMessage(const std::string& player, const std::string& msg, const std::string& table,
                       const std::string& type) {
  SendOneMessage(player, "Message", msg, table, type);
}

void SendMessageAddon(const std::string& player, const std::string& msg, const std::string& table,
                      const std::string& type) {
  SendOneMessage(player, "MessageAddon", msg, table, type);
}

void SendPacketToPlayer(const std::string& player, const TStringList& packet) {
  if (ZRHold<TPlayerSession> s = FindPlayerSession(player)) s->SendPacket(packet);
}

void SendPermissions(const std::string& player, const std::string& perms) {
  if (!Globals().Running()) return;
  ZRHold<TPlayerSession> s = FindPlayerSession(player);
  if (!s) return;
  ClientPacket p;
  p.AddPair("Command", "\"Permissions\"");
  p.AddPair("Perms", JSONString(perms));
  s->SendPacket(p);
  SendRingGameLobby(*s);
  SendTournamentLobby(*s);
}

void SendPlayerNotes(TPlayerSession& s) {
  std::string subject = "[]", color = "[]", chat = "[]", note = "[]";
  // An empty list the client would take for the player's notes, and save over them.
  if (PlayerData().GetNotes(s.Player(), subject, color, chat, note) < 0) {
    s.SendMessage(s.Text(lkDialogMessage), kPlayerDataUnreadableText, "", "");
    return;
  }
  ClientPacket p;
  p.AddPair("Command", "\"PlayerNotes\"");
  p.AddPair("Subject", subject);
  p.AddPair("Color", color);
  p.AddPair("Chat", chat);
  p.AddPair("Note", note);
  s.SendPacket(p);
}

void AddPlayerSitting(const std::string& player, const std::string& table,
                      const std::string& type) {
  ChangeTableList(player, table, type, true, true);
}
void RemovePlayerSitting(const std::string& player, const std::string& table,
                         const std::string& type) {
  ChangeTableList(player, table, type, true, false);
}
void AddPlayerWaiting(const std::string& player, const std::string& table,
                      const std::string& type) {
  ChangeTableList(player, table, type, false, true);
}
void RemovePlayerWaiting(const std::string& player, const std::string& table,
                         const std::string& type) {
  ChangeTableList(player, table, type, false, false);
}

}  // namespace zr
