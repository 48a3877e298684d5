#include "api/APITournaments.h"

#include <algorithm>
#include <vector>

#include "accounts/Accounts.h"
#include "admin/PlayerConnections.h"
#include "api/APIGameFamily.h"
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

using namespace api_family;
using Reply = std::string;

namespace {

using F = TTrnyFamily;

ZRHold<TTournament> FindTourney(const TStringList& params) { return Find<F>(params); }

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
  if (Add<F>(params, json, reply)) Done(params, caller, json, reply);
}

void APITournamentsEdit(const TStringList& params, const std::string& caller, bool json, Reply& reply) {
  if (Edit<F>(params, json, reply)) Done(params, caller, json, reply);
}

void APITournamentsDelete(const TStringList& params, const std::string& caller, bool json, Reply& reply) {
  if (Delete<F>(params, json, reply)) Done(params, caller, json, reply);
}

void APITournamentsGet(const TStringList& params, const std::string& caller, bool json, Reply& reply) {
  Get<F>(params, caller, json, reply);
}

void APITournamentsList(const TStringList& params, const std::string& caller, bool json, Reply& reply) {
  List<F>(params, caller, json, reply);
}

void APITournamentsPause(const TStringList& params, const std::string& caller, bool json, Reply& reply) {
  ZRHold<TTournament> t = FindTourney(params);
  NOT_FOUND_OR(t, F::kAPINotFound);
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
  NOT_FOUND_OR(t, F::kAPINotFound);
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
  NOT_FOUND_OR(t, F::kAPINotFound);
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
  NOT_FOUND_OR(t, F::kAPINotFound);
  std::vector<std::string> names;
  {
    ReadGuard g(t->Lock());
    for (int i = 0; i < t->Waiting.Count(); ++i) names.push_back(t->Waiting.Names(i));
  }
  WaitingReply(names, params, caller, json, reply);
}

void APITournamentsOnline(const TStringList& params, const std::string& caller, bool json, Reply& reply) {
  ZRHold<TTournament> t = FindTourney(params);
  NOT_FOUND_OR(t, F::kAPINotFound);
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
  NOT_FOUND_OR(t, F::kAPINotFound);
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
  NOT_FOUND_OR(t, F::kAPINotFound);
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
  NOT_FOUND_OR(t, F::kAPINotFound);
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
  NOT_FOUND_OR(t, F::kAPINotFound);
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
  NOT_FOUND_OR(t, F::kAPINotFound);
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
  NOT_FOUND_OR(t, F::kAPINotFound);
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
  NOT_FOUND_OR(t, F::kAPINotFound);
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
  const bool history = SysVar(vtHistoryChat).bValue() && SysVar(vtLogAdminChat).bValue();
  Message<F>(params, caller, json, reply,
             [history](const std::string& name, const std::string& color, const LanguageTexts& speaker,
                       const LanguageTexts& text) { SendTournamentChat(name, color, speaker, text, history); });
}

void APITournamentsResults(const TStringList& params, const std::string& caller, bool json, Reply& reply) {
  APITourneyResults(params, caller, json, reply);
}

}  // namespace zr
