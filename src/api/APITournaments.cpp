#include "api/APITournaments.h"

#include <algorithm>
#include <vector>

#include "accounts/Accounts.h"
#include "accounts/BalanceBound.h"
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
  PlayerSessionsView().RefreshDirectory();
}

// What each command refuses at a tournament's status; other statuses go on.
constexpr TStateRefusal kPauseRefusals[] = {
    {StateBits(tsClosed), "Tournament is not running"},
    {StateBits(tsClosing), "Tournament is closing"},
    {StateBits(tsRegistering), "Tournament cannot be paused during registration"},
    {StateBits(tsPaused), "Tournament is already paused"},
    {StateBits(tsSync, tsBreak), "Tournament cannot be paused during rest break."},
};
constexpr TStateRefusal kOnlineRefusals[] = {
    {StateBits(tsClosing, tsPaused), "Tournament is paused"},
    {StateBits(tsRegistering, tsStarting, tsPlaying), "Tournament is already running"},
};
// Registering with fewer than two players also refuses.
constexpr TStateRefusal kStartRefusals[] = {
    {StateBits(tsClosed), "Tournament is not online"},
    {StateBits(tsClosing), "Tournament is closing"},
    {StateBits(tsStarting, tsPlaying), "Tournament is already running"},
    {StateBits(tsPaused), "Tournament is paused"},
    {StateBits(tsResetting), "Tournament is still resetting"},
};

}  // namespace

void APITournamentsAdd(const TStringList& params, const std::string& caller, bool json,
                       Reply& reply) {
  if (Add<F>(params, json, reply)) Done(params, caller, json, reply);
}

void APITournamentsEdit(const TStringList& params, const std::string& caller, bool json,
                        Reply& reply) {
  if (Edit<F>(params, json, reply)) Done(params, caller, json, reply);
}

void APITournamentsDelete(const TStringList& params, const std::string& caller, bool json,
                          Reply& reply) {
  if (Delete<F>(params, json, reply)) Done(params, caller, json, reply);
}

void APITournamentsGet(const TStringList& params, const std::string& caller, bool json,
                       Reply& reply) {
  Get<F>(params, caller, json, reply);
}

void APITournamentsList(const TStringList& params, const std::string& caller, bool json,
                        Reply& reply) {
  List<F>(params, caller, json, reply);
}

void APITournamentsPause(const TStringList& params, const std::string& caller, bool json,
                         Reply& reply) {
  ZRHold<TTournament> t = FindOrRefuse<F>(params, json, reply);
  if (!t) return;
  const bool atOnce = LowerCase(APIParam(params, "Now")) != "no";
  TournamentsGUIQueue().QueueAdd("Ref", t->GameID());
  const TTrnyStatus status = t->GameStatus();
  if (APIRefused(status, kPauseRefusals, json, reply)) return;
  if (status == tsStarting || status == tsPlaying) {
    if (atOnce) {
      t->SetGameStatus(tsPaused);
      t->SetPauseAfterHand(false);
      SystemChat(*t, lkDealerGamePaused);
    } else {
      t->SetPauseAfterHand(true);
    }
  }
  GameListManager().SetRefreshTournamentList(true);
  Done(params, caller, json, reply);
}

void APITournamentsResume(const TStringList& params, const std::string& caller, bool json,
                          Reply& reply) {
  ZRHold<TTournament> t = FindOrRefuse<F>(params, json, reply);
  if (!t) return;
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
  ZRHold<TTournament> t = FindOrRefuse<F>(params, json, reply);
  if (!t) return;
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

void APITournamentsWaiting(const TStringList& params, const std::string& caller, bool json,
                           Reply& reply) {
  ZRHold<TTournament> t = FindOrRefuse<F>(params, json, reply);
  if (!t) return;
  std::vector<std::string> names;
  {
    ReadGuard g(t->Lock());
    for (int i = 0; i < t->Waiting.Count(); ++i) names.push_back(t->Waiting.Names(i));
  }
  WaitingReply(names, params, caller, json, reply);
}

void APITournamentsOnline(const TStringList& params, const std::string& caller, bool json,
                          Reply& reply) {
  ZRHold<TTournament> t = FindForOnline<F>(params, json, reply);
  if (!t) return;
  PlayerSessionsView().RefreshDirectory();
  const TTrnyStatus status = t->GameStatus();
  if (APIRefused(status, kOnlineRefusals, json, reply)) return;
  std::string why;
  if (status == tsClosed && !StartGame(*t, kSource, &why)) {
    // Refused (a stored row that does not validate, no table), or opened meanwhile.
    reply = APIError(json, t->GameStatus() == tsClosed ? why : "Tournament is already running");
    return;
  }
  Done(params, caller, json, reply);
}

void APITournamentsOffline(const TStringList& params, const std::string& caller, bool json,
                           Reply& reply) {
  ZRHold<TTournament> t = FindOrRefuse<F>(params, json, reply);
  if (!t) return;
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

void APITournamentsStart(const TStringList& params, const std::string& caller, bool json,
                         Reply& reply) {
  ZRHold<TTournament> t = FindOrRefuse<F>(params, json, reply);
  if (!t) return;
  if (t->GameStatus() == tsResetting) {
    t->SetStopReset(true);
    SleepMs(100);  // the director leaves its reset wait
  }
  const TTrnyStatus status = t->GameStatus();
  if (APIRefused(status, kStartRefusals, json, reply)) return;
  if (status == tsRegistering) {
    if (t->WaitCount() < 2) {
      reply = APIError(json, "Tournament has less than 2 registered players");
      return;
    }
    t->SetStartReason(srAPI);
  }
  Done(params, caller, json, reply);
}

void APITournamentsRegister(const TStringList& params, const std::string& caller, bool json,
                            Reply& reply) {
  ZRHold<TTournament> t = FindOrRefuse<F>(params, json, reply);
  if (!t) return;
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
  if (t->BuyIn() + t->EntryFee() != 0 || !t->Ticket().empty())
    if (std::string closed = MoneyDoorError(); !closed.empty()) {
      reply = APIError(json, closed);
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
  ZRHold<TTournament> t = FindOrRefuse<F>(params, json, reply);
  if (!t) return;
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
  if (t->BuyIn() + t->EntryFee() != 0 || !t->Ticket().empty())
    if (std::string closed = MoneyDoorError(); !closed.empty()) {
      reply = APIError(json, closed);
      return;
    }
  TTourneyCommand c;
  c.Command = "Unregister";
  c.Player = listed;
  QueueTourneyCommand(*t, std::move(c));
  Done(params, caller, json, reply);
}

void APITournamentsOpen(const TStringList& params, const std::string& caller, bool json,
                        Reply& reply) {
  ZRHold<TPlayerSession> s;
  auto loggedIn = [&s](const std::string& p) {
    s = GetSession(FindPlayerSessionID(p));
    return static_cast<bool>(s);
  };
  if (PlayerToOpen(params, json, reply, loggedIn).empty()) return;
  ZRHold<TTournament> t = FindOrRefuse<F>(params, json, reply);
  if (!t) return;
  const int tables = GetTableCount(*t);
  const std::string tableID =
      t->GameID() + " - Table " +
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
void InfoReply(TTournament& t, const TStringList& info, bool json,
               std::vector<std::pair<std::string, bool>> arrays,
               const std::vector<std::string>& scalars, TStringList& fields) {
  APIAddField("Number", IntToStr(t.TourneyNumber()), false, fields);
  if (!json) {
    for (const std::string& line : info) fields.Add(line);
    return;
  }
  APIAddField("Time", info.Values("Time"), true, fields);
  for (const std::string& n : scalars) APIAddField(n, info.Values(n), false, fields);
  for (const auto& [name, quoted] : arrays)
    InfoArray(info, name, name == "Payout" ? "Payouts" : "Count", quoted, fields);
}

}  // namespace

void APITournamentsPlaying(const TStringList& params, const std::string& caller, bool json,
                           Reply& reply) {
  ZRHold<TTournament> t = FindOrRefuse<F>(params, json, reply);
  if (!t) return;
  const TStringList info(GetPlayerInfo(*t));
  TStringList fields;
  InfoReply(*t, info, json,
            {{"Player", true},
             {"Table", false},
             {"Seat", false},
             {"Chips", true},
             {"Rebuys", false},
             {"AddOns", false},
             {"Rank", false},
             {"NoShow", true},
             {"Away", false}},
            {"Count"}, fields);
  reply = APIOk(json, fields);
  LogAPICall(params, caller);
}

void APITournamentsStats(const TStringList& params, const std::string& caller, bool json,
                         Reply& reply) {
  ZRHold<TTournament> t = FindOrRefuse<F>(params, json, reply);
  if (!t) return;
  const TStringList info(GetStatusInfo(*t));
  TStringList fields;
  InfoReply(*t, info, json, {{"Payout", false}},
            {"LevelNumber", "LevelSeconds", "Entrants", "LateRegs", "Playing", "Removed", "Rebuys",
             "AddOns", "Smallest", "Average", "Largest", "Prizepool", "Payouts"},
            fields);
  reply = APIOk(json, fields);
  LogAPICall(params, caller);
}

void APITournamentsMessage(const TStringList& params, const std::string& caller, bool json,
                           Reply& reply) {
  const bool history = SysVar(vtHistoryChat).bValue() && SysVar(vtLogAdminChat).bValue();
  Message<F>(params, caller, json, reply,
             [history](const std::string& name, const std::string& color,
                       const LanguageTexts& speaker, const LanguageTexts& text) {
               SendTournamentChat(name, color, speaker, text, history);
             });
}

void APITournamentsResults(const TStringList& params, const std::string& caller, bool json,
                           Reply& reply) {
  APITourneyResults(params, caller, json, reply);
}

}  // namespace zr
