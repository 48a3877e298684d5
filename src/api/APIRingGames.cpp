#include "api/APIRingGames.h"

#include "api/APIGameFamily.h"
#include "foundation/EventLog.h"
#include "foundation/Json.h"
#include "foundation/LangSettings.h"
#include "foundation/SysSettings.h"
#include "foundation/Text.h"
#include "foundation/TextUtils.h"
#include "ring/PlayerServices.h"
#include "ring/RingGameSettings.h"
#include "ring/RingGames.h"

namespace zr {

using namespace api_family;
using Reply = std::string;

namespace {

using F = TRingFamily;

ZRHold<TRingGame> FindTable(const TStringList& params) { return Find<F>(params); }

#define NOT_FOUND_OR(table)                            \
  if (!(table)) {                                      \
    reply = APIError(json, F::kAPINotFound);           \
    return;                                            \
  }

}  // namespace

void APIRingGamesAdd(const TStringList& params, const std::string& caller, bool json, Reply& reply) {
  if (!Add<F>(params, json, reply)) return;
  PlayerServices().SetRefreshRingGameList(true);
  Done(params, caller, json, reply);
}

void APIRingGamesEdit(const TStringList& params, const std::string& caller, bool json, Reply& reply) {
  if (Edit<F>(params, json, reply)) Done(params, caller, json, reply);
}

void APIRingGamesDelete(const TStringList& params, const std::string& caller, bool json, Reply& reply) {
  if (!Delete<F>(params, json, reply)) return;
  PlayerServices().SetRefreshRingGameList(true);
  Done(params, caller, json, reply);
}

void APIRingGamesEject(const TStringList& params, const std::string& caller, bool json, Reply& reply) {
  const std::string player = Trim(APIParam(params, "Player"));
  if (player.empty()) {
    reply = APIError(json, "Missing Player parameter");
    return;
  }
  ZRHold<TRingGame> table = FindTable(params);
  NOT_FOUND_OR(table);
  EngineCommand cmd;
  cmd.Player = player;
  if (table->WaitPosition(player) > 0) {
    cmd.Command = "Unregister";
  } else if (table->HoldsSeat(player)) {
    cmd.Command = "UnseatPlayer";
  } else {
    reply = APIError(json, "Player not found");
    return;
  }
  table->QueueAdd(std::move(cmd));
  Done(params, caller, json, reply);
}

void APIRingGamesGet(const TStringList& params, const std::string& caller, bool json, Reply& reply) {
  Get<F>(params, caller, json, reply);
}

void APIRingGamesList(const TStringList& params, const std::string& caller, bool json, Reply& reply) {
  List<F>(params, caller, json, reply);
}

void APIRingGamesMessage(const TStringList& params, const std::string& caller, bool json, Reply& reply) {
  Message<F>(params, caller, json, reply,
             [](const std::string& table, const std::string& color, const LanguageTexts& speaker,
                const LanguageTexts& text) {
               PlayerServices().SendTableChat(table, kRingType, color, false, text, speaker, "");
             });
}

void APIRingGamesOffline(const TStringList& params, const std::string& caller, bool json, Reply& reply) {
  ZRHold<TRingGame> table = FindTable(params);
  NOT_FOUND_OR(table);
  const bool now = LowerCase(APIParam(params, "Now")) == "yes";
  const TRingStatus status = table->GameStatus();
  if (status == rsClosed) {
    reply = APIError(json, "Ring game is already offline");
    return;
  }
  if (status == rsCloseNow) {
    reply = APIError(json, "Ring game is already closing.");
    return;
  }
  if (status == rsCloseHand && !now) {
    reply = APIError(json, "Ring game is already closing after current hand");
    return;
  }
  if (now) table->StopGameNow(kSource);
  else table->StopGameAfterHand(kSource);
  RingGamesGUIQueue().QueueAdd("Ref", table->GameID());
  PlayerServices().SetRefreshRingGameList(true);
  Done(params, caller, json, reply);
}

void APIRingGamesOnline(const TStringList& params, const std::string& caller, bool json, Reply& reply) {
  ZRHold<TRingGame> table = FindTable(params);
  NOT_FOUND_OR(table);
  if (!table->PrimaryCurrency() && !SysVar(vtSecondaryCurrency).bValue()) {
    reply = APIError(json, "Secondary currency setting not enabled");
    return;
  }
  RingGamesGUIQueue().QueueAdd("Ref", table->GameID());
  switch (table->GameStatus()) {
    case rsCloseNow:
    case rsCloseHand:
      reply = APIError(json, "Ring game is closing");
      return;
    case rsPaused:
      reply = APIError(json, "Ring game is paused");
      return;
    case rsRunning:
    case rsWaiting:
      reply = APIError(json, "Ring game is already running");
      return;
    case rsClosed:
      break;
  }
  std::string error;
  if (!table->StartGame(kSource, &error)) {
    // Refused by the table (its reason is logged), or opened by another request meanwhile.
    reply = APIError(json, error.empty() ? "Ring game is already running" : error);
    return;
  }
  PlayerServices().SetRefreshRingGameList(true);
  Done(params, caller, json, reply);
}

void APIRingGamesOpen(const TStringList& params, const std::string& caller, bool json, Reply& reply) {
  const std::string player = APIParam(params, "Player");
  if (player.empty()) {
    reply = APIError(json, "No player specified");
    return;
  }
  if (PlayerServices().FindPlayerSessionID(player).empty()) {
    reply = APIError(json, "Player " + player + " not logged in");
    return;
  }
  ZRHold<TRingGame> table = FindTable(params);
  NOT_FOUND_OR(table);
  PlayerServices().LoadPlayerTable(player, table->GameID(), kRingType, table->SmallestChip(),
                                   table->PrimaryCurrency(), table->AllowStraddle(),
                                   table->TableColorOff(), table->TableColorOn(),
                                   table->TableGraphic(), table->ShortMix(), table->ShortLimit(),
                                   table->ShortType());
  Done(params, caller, json, reply);
}

void APIRingGamesPause(const TStringList& params, const std::string& caller, bool json, Reply& reply) {
  ZRHold<TRingGame> table = FindTable(params);
  NOT_FOUND_OR(table);
  const bool atOnce = LowerCase(APIParam(params, "Now")) != "no";
  const std::string name = table->GameID();
  RingGamesGUIQueue().QueueAdd("Ref", name);
  switch (table->GameStatus()) {
    case rsClosed:
      reply = APIError(json, "Ring game is not running");
      return;
    case rsCloseNow:
      reply = APIError(json, "Ring game is closing");
      return;
    case rsPaused:
      reply = APIError(json, "Ring game is already paused");
      return;
    case rsWaiting:
      table->SetPauseAfter(true);
      break;
    case rsRunning:
    case rsCloseHand:
      if (!atOnce) table->SetPauseAfter(true);
      else if (!table->PauseNow()) {
        // The status moved under us; answer from where it is now.
        reply = APIError(json, table->GameStatus() == rsPaused ? "Ring game is already paused"
                                                                : "Ring game is not running");
        return;
      }
      break;
  }
  Done(params, caller, json, reply);
}

void APIRingGamesResume(const TStringList& params, const std::string& caller, bool json, Reply& reply) {
  ZRHold<TRingGame> table = FindTable(params);
  NOT_FOUND_OR(table);
  RingGamesGUIQueue().QueueAdd("Ref", table->GameID());
  if (!table->Resume()) {
    reply = APIError(json, "Ring game is not paused");
    return;
  }
  Done(params, caller, json, reply);
}

void APIRingGamesStart(const TStringList& params, const std::string& caller, bool json, Reply& reply) {
  ZRHold<TRingGame> table = FindTable(params);
  NOT_FOUND_OR(table);
  const std::string name = table->GameID();
  RingGamesGUIQueue().QueueAdd("Ref", name);
  if (table->GameStatus() != rsWaiting) {
    reply = APIError(json, "Ring game is not in wait mode");
    return;
  }
  // From waiting straight to play with the players present.
  table->SetGameStatus(rsRunning);
  table->SystemChat(lkDealerGameRestarted);
  PlayerServices().SendTableBanners(name, kRingType);
  Done(params, caller, json, reply);
}

void APIRingGamesPlaying(const TStringList& params, const std::string& caller, bool json, Reply& reply) {
  ZRHold<TRingGame> table = FindTable(params);
  NOT_FOUND_OR(table);
  const TStringList info(table->GetPlayerInfo());
  TStringList fields;
  if (!json) {
    for (const std::string& line : info) fields.Add(line);
  } else {
    const int count = StrToIntDef(info.Values("Count"), 0);
    APIAddField("Count", IntToStr(count), false, fields);
    static const char* kNames[] = {"Player", "Seat", "Chips", "Net", "Away"};
    for (const char* n : kNames) {
      std::string acc;
      for (int k = 1; k <= count; ++k) {
        if (!acc.empty()) acc += ',';
        const std::string v = info.Values(std::string(n) + IntToStr(k));
        acc += n == kNames[0] ? JSONString(v) : v;
      }
      fields.Add(std::string(n) + "=[" + acc + "]");
    }
  }
  reply = APIOk(json, fields);
  LogAPICall(params, caller);
}

void APIRingGamesWaiting(const TStringList& params, const std::string& caller, bool json, Reply& reply) {
  ZRHold<TRingGame> table = FindTable(params);
  NOT_FOUND_OR(table);
  const TStringList waiting(table->GetWaiting());
  std::vector<std::string> names;
  for (int i = 0; i < waiting.Count(); ++i) {
    const std::string name = waiting.Names(i).empty() ? waiting[i] : waiting.Names(i);
    if (!name.empty()) names.push_back(name);
  }
  WaitingReply(names, params, caller, json, reply);
}

}  // namespace zr
