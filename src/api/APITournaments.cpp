#include "api/APITournaments.h"

#include <algorithm>
#include <vector>

#include "accounts/Accounts.h"
#include "admin/GameFamilies.h"
#include "admin/PlayerConnections.h"
#include "api/APIDispatch.h"
#include "api/APIGameStore.h"
#include "api/APILogs.h"
#include "foundation/EventLog.h"
#include "foundation/Json.h"
#include "foundation/LangSettings.h"
#include "foundation/SysSettings.h"
#include "foundation/SystemDB.h"
#include "foundation/Text.h"
#include "foundation/TextUtils.h"
#include "platform/Clock.h"
#include "players/GameList.h"
#include "players/Lobby.h"
#include "players/PlayerLookups.h"
#include "players/Sessions.h"
#include "tournaments/TRCache.h"
#include "tournaments/TournamentSettings.h"
#include "tournaments/Tournaments.h"
#include "tournaments/TourneyDirector.h"
#include "tournaments/TourneyRequests.h"
#include "tournaments/TourneyTable.h"

namespace zr {

namespace {

constexpr const char* kSource = "*API*";

using Reply = std::string;

ZRHold<TTournament> FindTourney(const TStringList& params) {
  return TournamentList().GetKey<TTournament>(APIParam(params, "Name"));
}

void TakeSettings(const TStringList& params, TTrnySettings& st) {
  ApplySettingsValues(RowRefs(st.APIList), params,
                      [&st](const TGridRowRef& r) { return r.row != &st.Status && r.row != &st.GameID; }, false);
}

void Done(const TStringList& params, const std::string& caller, bool json, Reply& reply) {
  reply = APIOk(json);
  LogAPICall(params, caller);
}

// The system speaker's line at every table of the tournament.
void SystemChat(TTournament& t, TLangKey key) {
  LanguageTexts speaker, text;
  FillLanguageSlotsFromVar(speaker, lkReservedSystem);
  FillLanguageSlotsFromVar(text, key);
  SendTournamentChat(t.GameID(), SysVar(vtChatColorSystem).sValue(), speaker, text, false);
}

// The lobby's whole tournament list at its next broadcast, and the directory listing.
void RefreshLists() {
  GameListManager().SetRefreshTournamentList(true);
  PlayerSessionsView()->RefreshDirectory();
}

#define NOT_FOUND_OR(t, text)         \
  if (!(t)) {                         \
    reply = APIError(json, text);     \
    return;                           \
  }

}  // namespace

void APITournamentsAdd(const TStringList& params, const std::string& caller, bool json, Reply& reply) {
  TTrnySettings st;
  st.ResetDefaults();
  TakeSettings(params, st);
  st.GameID.Value = APIParam(params, "Name");
  std::string error = ValidateGameSettings<TTrnyFamily>(st, false);
  if (!error.empty()) {
    reply = APIError(json, error);
    return;
  }
  if (!APIGameStored(CreateTournament(st, kSource, &error), "Tournament already exists", error, json,
                     reply))
    return;
  Done(params, caller, json, reply);
}

void APITournamentsEdit(const TStringList& params, const std::string& caller, bool json, Reply& reply) {
  ZRHold<TTournament> t = FindTourney(params);
  NOT_FOUND_OR(t, "Tournament not found");
  if (t->GameStatus() != tsClosed) {
    reply = APIError(json, "Tournament is online");
    return;
  }
  const bool renamed = HasAPIParam(params, "NewName");
  const std::string newName = renamed ? APIParam(params, "NewName") : APIParam(params, "Name");
  if (renamed && TournamentList().IsObject(newName)) {
    reply = APIError(json, "Tournament already exists");
    return;
  }
  TTrnySettings st;
  st.LoadFrom(*t);
  TakeSettings(params, st);
  st.GameID.Value = newName;
  std::string error = ValidateGameSettings<TTrnyFamily>(st, false);
  if (!error.empty()) {
    reply = APIError(json, error);
    return;
  }
  if (!APIGameStored(StoreTournamentEdit(*t, st, kSource, &error), "Tournament already exists", error, json,
                     reply))
    return;
  Done(params, caller, json, reply);
}

void APITournamentsDelete(const TStringList& params, const std::string& caller, bool json, Reply& reply) {
  ZRHold<TTournament> t = FindTourney(params);
  NOT_FOUND_OR(t, "Tournament game not found");
  if (t->GameStatus() != tsClosed) {
    reply = APIError(json, "Tournament is online");
    return;
  }
  const std::string name = t->GameID();
  if (!TournamentList().RemoveObject(t.get())) {
    reply = APIError(json, "Could not delete tournament");
    return;
  }
  TournamentsGUIQueue().QueueAdd("Del", name);
  DeleteTournamentGame(name, kSource);
  Done(params, caller, json, reply);
}

void APITournamentsGet(const TStringList& params, const std::string& caller, bool json, Reply& reply) {
  TTrnySettings st;
  if (!TTrnyFamily::Load(APIParam(params, "Name"), st)) {
    reply = APIError(json, "Tournament not found");
    return;
  }
  TStringList fields;
  for (const auto& [name, row] : st.APIList) APIAddField(name, row->Value, json && row->isStr(), fields);
  reply = APIOk(json, fields);
  LogAPICall(params, caller);
}

void APITournamentsList(const TStringList& params, const std::string& caller, bool json, Reply& reply) {
  const std::string chosen = APIParam(params, "Fields");
  TTrnySettings names;
  std::vector<std::string> wanted;
  for (const auto& [name, row] : names.APIList)
    if (APIFieldChosen(chosen, name)) wanted.push_back(name);
  std::vector<std::string> acc(wanted.size());
  TStringList lines;
  int count = 0;
  for (const std::string& key : TTrnyFamily::Keys()) {
    TTrnySettings st;
    if (!TTrnyFamily::Load(key, st)) continue;
    ++count;
    for (size_t i = 0; i < wanted.size(); ++i) {
      TTrnyProp* row = st.APIList.Find(wanted[i]);
      APIListValue(json, wanted[i], count, row->Value, row->isStr(), acc[i], lines);
    }
  }
  reply = APIOk(json, APIListFields(json, "Tournaments", count, wanted, acc, lines));
  LogAPICall(params, caller);
}

void APITournamentsPause(const TStringList& params, const std::string& caller, bool json, Reply& reply) {
  ZRHold<TTournament> t = FindTourney(params);
  NOT_FOUND_OR(t, "Tournament not found");
  const bool atOnce = LowerCase(APIParam(params, "Now")) != "no";
  TournamentsGUIQueue().QueueAdd("Ref", t->GameID());
  switch (t->GameStatus()) {
    case tsClosed:
      reply = APIError(json, "Tournament is not running");
      return;
    case tsClosing:
      reply = APIError(json, "Tournament is closing");
      return;
    case tsRegistering:
      reply = APIError(json, "Tournament cannot be paused during registration");
      return;
    case tsPaused:
      reply = APIError(json, "Tournament is already paused");
      return;
    case tsSync:
    case tsBreak:
      reply = APIError(json, "Tournament cannot be paused during rest break.");
      return;
    case tsResetting:
      break;
    case tsStarting:
    case tsPlaying:
      if (atOnce) {
        t->SetGameStatus(tsPaused);
        t->SetPauseAfterHand(false);
        SystemChat(*t, lkDealerGamePaused);
      } else {
        t->SetPauseAfterHand(true);
      }
      break;
  }
  GameListManager().SetRefreshTournamentList(true);
  Done(params, caller, json, reply);
}

void APITournamentsResume(const TStringList& params, const std::string& caller, bool json, Reply& reply) {
  ZRHold<TTournament> t = FindTourney(params);
  NOT_FOUND_OR(t, "Tournament not found");
  TournamentsGUIQueue().QueueAdd("Ref", t->GameID());
  if (t->GameStatus() != tsPaused) {
    reply = APIError(json, "Tournment is not paused");
    return;
  }
  t->SetPauseAfterHand(false);
  t->SetGameStatus(tsPlaying);
  SystemChat(*t, lkDealerGameRestarted);
  GameListManager().SetRefreshTournamentList(true);
  Done(params, caller, json, reply);
}

void APITournamentsRemoveNoShows(const TStringList& params, const std::string& caller, bool json,
                                 Reply& reply) {
  ZRHold<TTournament> t = FindTourney(params);
  NOT_FOUND_OR(t, "Tournament not found");
  const int remaining = t->PlayersRemaining();
  if (remaining == 0) {
    reply = APIError(json, "No players seated");
    return;
  }
  int places = 0;
  {
    ReadGuard g(t->Lock());
    places = t->PrizePlaces;
  }
  if (remaining <= places) {
    reply = APIError(json, "Already in the money");
    return;
  }
  t->SetEjectNoShows(true);
  Done(params, caller, json, reply);
}

void APITournamentsWaiting(const TStringList& params, const std::string& caller, bool json, Reply& reply) {
  ZRHold<TTournament> t = FindTourney(params);
  NOT_FOUND_OR(t, "Tournament not found");
  std::vector<std::string> names;
  {
    ReadGuard g(t->Lock());
    for (int i = 0; i < t->Waiting.Count(); ++i) names.push_back(t->Waiting.Names(i));
  }
  TStringList fields;
  std::string acc;
  int n = 0;
  APIAddField("Count", IntToStr(static_cast<int>(names.size())), false, fields);
  for (const std::string& name : names) APIListValue(json, "Wait", ++n, name, true, acc, fields);
  APIListEnd(json, "Wait", acc, fields);
  reply = APIOk(json, fields);
  LogAPICall(params, caller);
}

void APITournamentsOnline(const TStringList& params, const std::string& caller, bool json, Reply& reply) {
  ZRHold<TTournament> t = FindTourney(params);
  NOT_FOUND_OR(t, "Tournament not found");
  if (!t->PrimaryCurrency() && !SysVar(vtSecondaryCurrency).bValue()) {
    reply = APIError(json, "Secondary currency setting not enabled");
    return;
  }
  TournamentsGUIQueue().QueueAdd("Ref", t->GameID());
  PlayerSessionsView()->RefreshDirectory();
  switch (t->GameStatus()) {
    case tsClosing:
    case tsPaused:
      reply = APIError(json, "Tournament is paused");
      return;
    case tsRegistering:
    case tsStarting:
    case tsPlaying:
      reply = APIError(json, "Tournament is already running");
      return;
    case tsSync:
    case tsBreak:
    case tsResetting:
      break;
    case tsClosed: {
      std::string why;
      if (!StartGame(*t, kSource, &why)) {
        // Refused (a stored row that does not validate, no table), or opened meanwhile.
        reply = APIError(json, t->GameStatus() == tsClosed ? why : "Tournament is already running");
        return;
      }
      break;
    }
  }
  Done(params, caller, json, reply);
}

void APITournamentsOffline(const TStringList& params, const std::string& caller, bool json, Reply& reply) {
  ZRHold<TTournament> t = FindTourney(params);
  NOT_FOUND_OR(t, "Tournament not found");
  const TTrnyStatus status = t->GameStatus();
  if (status == tsClosed) {
    reply = APIError(json, "Tournament is already offline");
    return;
  }
  const bool now = LowerCase(APIParam(params, "Now")) == "yes";
  if (now || status == tsClosing || status == tsRegistering || status == tsResetting) {
    StopGame(*t, kSource);
  } else {
    // A second call clears the mark; setting it refunds the next run's registrants.
    const bool last = !t->LastGame();
    t->SetLastGame(last);
    if (last) UnregisterPlayers(*t);
  }
  TournamentsGUIQueue().QueueAdd("Ref", t->GameID());
  RefreshLists();
  Done(params, caller, json, reply);
}

void APITournamentsStart(const TStringList& params, const std::string& caller, bool json, Reply& reply) {
  ZRHold<TTournament> t = FindTourney(params);
  NOT_FOUND_OR(t, "Tournament not found");
  if (t->GameStatus() == tsResetting) {
    t->SetStopReset(true);
    SleepMs(100);  // the director leaves its reset wait
  }
  const char* refusal = nullptr;
  switch (t->GameStatus()) {
    case tsClosed:
      refusal = "Tournament is not online";
      break;
    case tsClosing:
      refusal = "Tournament is closing";
      break;
    case tsRegistering:
      if (t->WaitCount() < 2) refusal = "Tournament has less than 2 registered players";
      else t->SetStartReason(srAPI);
      break;
    case tsStarting:
    case tsPlaying:
      refusal = "Tournament is already running";
      break;
    case tsPaused:
      refusal = "Tournament is paused";
      break;
    case tsResetting:
      refusal = "Tournament is still resetting";
      break;
    case tsSync:
    case tsBreak:
      break;
  }
  if (refusal) {
    reply = APIError(json, refusal);
    return;
  }
  Done(params, caller, json, reply);
}

void APITournamentsRegister(const TStringList& params, const std::string& caller, bool json, Reply& reply) {
  ZRHold<TTournament> t = FindTourney(params);
  NOT_FOUND_OR(t, "Tournament not found");
  const TTrnyStatus status = t->GameStatus();
  if (status == tsClosed || status == tsClosing) {
    reply = APIError(json, "Tournament is offline");
    return;
  }
  if (t->PreRegistration()) {
    reply = APIError(json, "Registration period not open");
    return;
  }
  std::string player;
  {
    ZRHold<TAccountData> a = GetAccount(APIParam(params, "Player"));
    if (!a) {
      reply = APIError(json, "Player account not found");
      return;
    }
    player = a->Player();
  }
  if (WaitPosition(*t, player) > 0) {
    reply = APIError(json, "Player already registered");
    return;
  }
  const std::string negative = LowerCase(APIParam(params, "Negative"));
  const bool allowed = negative == "allow"  ? true
                       : negative == "skip" ? false
                                            : NegativeAllowed(t->PrimaryCurrency());
  if (!CanBuyIn(*t, player, allowed)) {
    reply = APIError(json, "Player cannot meet the buy-in requirement");
    return;
  }
  TTourneyCommand c;
  c.Command = "Register";
  c.Player = player;
  c.Negative = allowed ? "Yes" : "No";
  QueueTourneyCommand(*t, std::move(c));
  Done(params, caller, json, reply);
}

void APITournamentsUnregister(const TStringList& params, const std::string& caller, bool json,
                              Reply& reply) {
  ZRHold<TTournament> t = FindTourney(params);
  NOT_FOUND_OR(t, "Tournament not found");
  std::string listed;
  {
    ReadGuard g(t->Lock());
    const int i = t->Waiting.IndexOfName(APIParam(params, "Player"));
    if (i >= 0) listed = t->Waiting.Names(i);
  }
  if (listed.empty()) {
    reply = APIError(json, "Player not registered");
    return;
  }
  TTourneyCommand c;
  c.Command = "Unregister";
  c.Player = listed;
  QueueTourneyCommand(*t, std::move(c));
  Done(params, caller, json, reply);
}

void APITournamentsOpen(const TStringList& params, const std::string& caller, bool json, Reply& reply) {
  const std::string player = APIParam(params, "Player");
  if (player.empty()) {
    reply = APIError(json, "No player specified");
    return;
  }
  ZRHold<TPlayerSession> s = GetSession(FindPlayerSessionID(player));
  if (!s) {
    reply = APIError(json, "Player " + player + " not logged in");
    return;
  }
  ZRHold<TTournament> t = FindTourney(params);
  NOT_FOUND_OR(t, "Tournament not found");
  const int tables = GetTableCount(*t);
  const std::string tableID = t->GameID() + " - Table " +
                              IntToStr(std::clamp(StrToIntDef(APIParam(params, "Table"), 1), 1, std::max(tables, 1)));
  TTourneyTablePtr x = tables > 0 ? FindTourneyTable(tableID) : nullptr;
  if (!x) {
    reply = APIError(json, "Tournament has no tables");
    return;
  }
  s->LoadTable(TourneyLoadTableArgs(*t, *x, tableID));
  Done(params, caller, json, reply);
}

namespace {

// Number, then the prepared lines: as they stand (text), or the JSON fields with the
// per-player values gathered into arrays (quoted: JSON strings).
void InfoReply(TTournament& t, const TStringList& info, bool json, std::vector<std::pair<std::string, bool>> arrays,
               const std::vector<std::string>& scalars, TStringList& fields) {
  APIAddField("Number", IntToStr(t.TourneyNumber()), false, fields);
  if (!json) {
    for (const std::string& line : info) fields.Add(line);
    return;
  }
  APIAddField("Time", info.Values("Time"), true, fields);
  for (const std::string& n : scalars) APIAddField(n, info.Values(n), false, fields);
  for (const auto& [name, quoted] : arrays) {
    const std::string countKey = name == "Payout" ? "Payouts" : "Count";
    const int count = StrToIntDef(info.Values(countKey), 0);
    std::string acc;
    for (int k = 1; k <= count; ++k) {
      if (!acc.empty()) acc += ',';
      const std::string v = info.Values(name + IntToStr(k));
      acc += quoted ? JSONString(v) : v;
    }
    fields.Add(name + "=[" + acc + "]");
  }
}

}  // namespace

void APITournamentsPlaying(const TStringList& params, const std::string& caller, bool json, Reply& reply) {
  ZRHold<TTournament> t = FindTourney(params);
  NOT_FOUND_OR(t, "Tournament not found");
  const TStringList info(GetPlayerInfo(*t));
  TStringList fields;
  InfoReply(*t, info, json,
            {{"Player", true}, {"Table", false}, {"Seat", false}, {"Chips", true}, {"Rebuys", false},
             {"AddOns", false}, {"Rank", false}, {"NoShow", true}, {"Away", false}},
            {"Count"}, fields);
  reply = APIOk(json, fields);
  LogAPICall(params, caller);
}

void APITournamentsStats(const TStringList& params, const std::string& caller, bool json, Reply& reply) {
  ZRHold<TTournament> t = FindTourney(params);
  NOT_FOUND_OR(t, "Tournament not found");
  const TStringList info(GetStatusInfo(*t));
  TStringList fields;
  InfoReply(*t, info, json, {{"Payout", false}},
            {"LevelNumber", "LevelSeconds", "Entrants", "LateRegs", "Playing", "Removed", "Rebuys", "AddOns",
             "Smallest", "Average", "Largest", "Prizepool", "Payouts"},
            fields);
  reply = APIOk(json, fields);
  LogAPICall(params, caller);
}

void APITournamentsMessage(const TStringList& params, const std::string& caller, bool json, Reply& reply) {
  const std::string message = Trim(APIParam(params, "Message"));
  if (message.empty()) {
    reply = APIError(json, "Message parameter missing");
    return;
  }
  const std::string name = APIParam(params, "Name");
  std::vector<std::string> names;
  if (name == "*") {
    for (const std::string& key : TStringList(TournamentList().GetKeyList()))
      if (!key.empty()) names.push_back(key);
  } else {
    ZRHold<TTournament> t = FindTourney(params);
    NOT_FOUND_OR(t, "Tournament not found");
    names.push_back(t->GameID());
  }
  LanguageTexts speaker, text;
  FillLanguageSlotsFromVar(speaker, lkReservedAdmin);
  text.fill(message);
  const std::string color = SysVar(vtChatColorAdmin).sValue();
  const bool history = SysVar(vtHistoryChat).bValue() && SysVar(vtLogAdminChat).bValue();
  for (const std::string& n : names) SendTournamentChat(n, color, speaker, text, history);
  Done(params, caller, json, reply);
}

void APITournamentsResults(const TStringList& params, const std::string& caller, bool json, Reply& reply) {
  APITourneyResults(params, caller, json, reply);
}

}  // namespace zr
