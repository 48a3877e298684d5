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

// What each command refuses at a table's status; other statuses go on.
constexpr TStateRefusal kOfflineRefusals[] = {
    {StateBits(rsClosed), "Ring game is already offline"},
    {StateBits(rsCloseNow), "Ring game is already closing."},
};
constexpr TStateRefusal kOnlineRefusals[] = {
    {StateBits(rsCloseNow, rsCloseHand), "Ring game is closing"},
    {StateBits(rsPaused), "Ring game is paused"},
    {StateBits(rsRunning, rsWaiting), "Ring game is already running"},
};
constexpr TStateRefusal kPauseRefusals[] = {
    {StateBits(rsClosed), "Ring game is not running"},
    {StateBits(rsCloseNow), "Ring game is closing"},
    {StateBits(rsPaused), "Ring game is already paused"},
};

}  // namespace

void APIRingGamesAdd(const TStringList& params, const std::string& caller, bool json,
                     Reply& reply) {
  if (!Add<F>(params, json, reply)) return;
  PlayerServices().SetRefreshRingGameList(true);
  Done(params, caller, json, reply);
}

void APIRingGamesEdit(const TStringList& params, const std::string& caller, bool json,
                      Reply& reply) {
  if (Edit<F>(params, json, reply)) Done(params, caller, json, reply);
}

void APIRingGamesDelete(const TStringList& params, const std::string& caller, bool json,
                        Reply& reply) {
  if (!Delete<F>(params, json, reply)) return;
  PlayerServices().SetRefreshRingGameList(true);
  Done(params, caller, json, reply);
}

void APIRingGamesEject(const TStringList& params, const std::string& caller, bool json,
                       Reply& reply) {
  const std::string player = Trim(APIParam(params, "Player"));
  if (player.empty()) {
    reply = APIError(json, "Missing Player parameter");
    return;
  }
  ZRHold<TRingGame> table = FindOrRefuse<F>(params, json, reply);
  if (!table) return;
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

void APIRingGamesGet(const TStringList& params, const std::string& caller, bool json,
                     Reply& reply) {
  Get<F>(params, caller, json, reply);
}

void APIRingGamesList(const TStringList& params, const std::string& caller, bool json,
                      Reply& reply) {
  List<F>(params, caller, json, reply);
}

void APIRingGamesMessage(const TStringList& params, const std::string& caller, bool json,
                         Reply& reply) {
  Message<F>(params, caller, json, reply,
             [](const std::string& table, const std::string& color, const LanguageTexts& speaker,
                const LanguageTexts& text) {
               PlayerServices().SendTableChat(table, kRingType, color, false, text, speaker, "");
             });
}

void APIRingGamesOffline(const TStringList& params, const std::string& caller, bool json,
                         Reply& reply) {
  ZRHold<TRingGame> table = FindOrRefuse<F>(params, json, reply);
  if (!table) return;
  const bool now = LowerCase(APIParam(params, "Now")) == "yes";
  const TRingStatus status = table->GameStatus();
  if (APIRefused(status, kOfflineRefusals, json, reply)) return;
  if (status == rsCloseHand && !now) {
    reply = APIError(json, "Ring game is already closing after current hand");
    return;
  }
  if (now)
    table->StopGameNow(kSource);
  else
    table->StopGameAfterHand(kSource);
  RingGamesGUIQueue().QueueAdd("Ref", table->GameID());
  PlayerServices().SetRefreshRingGameList(true);
  Done(params, caller, json, reply);
}

void APIRingGamesOnline(const TStringList& params, const std::string& caller, bool json,
                        Reply& reply) {
  ZRHold<TRingGame> table = FindForOnline<F>(params, json, reply);
  if (!table) return;
  if (APIRefused(table->GameStatus(), kOnlineRefusals, json, reply)) return;
  std::string error;
  if (!table->StartGame(kSource, &error)) {
    // Refused by the table (its reason is logged), or opened by another request meanwhile.
    reply = APIError(json, error.empty() ? "Ring game is already running" : error);
    return;
  }
  PlayerServices().SetRefreshRingGameList(true);
  Done(params, caller, json, reply);
}

void APIRingGamesOpen(const TStringList& params, const std::string& caller, bool json,
                      Reply& reply) {
  const std::string player = PlayerToOpen(params, json, reply, [](const std::string& p) {
    return !PlayerServices().FindPlayerSessionID(p).empty();
  });
  if (player.empty()) return;
  ZRHold<TRingGame> table = FindOrRefuse<F>(params, json, reply);
  if (!table) return;
  PlayerServices().LoadPlayerTable(
      player, table->GameID(), kRingType, table->SmallestChip(), table->PrimaryCurrency(),
      table->AllowStraddle(), table->TableColorOff(), table->TableColorOn(), table->TableGraphic(),
      table->ShortMix(), table->ShortLimit(), table->ShortType());
  Done(params, caller, json, reply);
}

void APIRingGamesPause(const TStringList& params, const std::string& caller, bool json,
                       Reply& reply) {
  ZRHold<TRingGame> table = FindOrRefuse<F>(params, json, reply);
  if (!table) return;
  const bool atOnce = LowerCase(APIParam(params, "Now")) != "no";
  const std::string name = table->GameID();
  RingGamesGUIQueue().QueueAdd("Ref", name);
  const TRingStatus status = table->GameStatus();
  if (APIRefused(status, kPauseRefusals, json, reply)) return;
  if (status == rsWaiting || !atOnce) {
    table->SetPauseAfter(true);
  } else if (!table->PauseNow()) {
    // The status moved under us; answer from where it is now.
    reply = APIError(json, table->GameStatus() == rsPaused ? "Ring game is already paused"
                                                           : "Ring game is not running");
    return;
  }
  Done(params, caller, json, reply);
}

void APIRingGamesResume(const TStringList& params, const std::string& caller, bool json,
                        Reply& reply) {
  ZRHold<TRingGame> table = FindOrRefuse<F>(params, json, reply);
  if (!table) return;
  RingGamesGUIQueue().QueueAdd("Ref", table->GameID());
  if (!table->Resume()) {
    reply = APIError(json, "Ring game is not paused");
    return;
  }
  Done(params, caller, json, reply);
}

void APIRingGamesStart(const TStringList& params, const std::string& caller, bool json,
                       Reply& reply) {
  ZRHold<TRingGame> table = FindOrRefuse<F>(params, json, reply);
  if (!table) return;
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

void APIRingGamesPlaying(const TStringList& params, const std::string& caller, bool json,
                         Reply& reply) {
  ZRHold<TRingGame> table = FindOrRefuse<F>(params, json, reply);
  if (!table) return;
  const TStringList info(table->GetPlayerInfo());
  TStringList fields;
  if (!json) {
    for (const std::string& line : info) fields.Add(line);
  } else {
    APIAddField("Count", IntToStr(StrToIntDef(info.Values("Count"), 0)), false, fields);
    for (const char* n : {"Player", "Seat", "Chips", "Net", "Away"})
      InfoArray(info, n, "Count", std::string_view(n) == "Player", fields);
  }
  reply = APIOk(json, fields);
  LogAPICall(params, caller);
}

void APIRingGamesWaiting(const TStringList& params, const std::string& caller, bool json,
                         Reply& reply) {
  ZRHold<TRingGame> table = FindOrRefuse<F>(params, json, reply);
  if (!table) return;
  const TStringList waiting(table->GetWaiting());
  std::vector<std::string> names;
  for (int i = 0; i < waiting.Count(); ++i) {
    const std::string name = waiting.Names(i).empty() ? waiting[i] : waiting.Names(i);
    if (!name.empty()) names.push_back(name);
  }
  WaitingReply(names, params, caller, json, reply);
}

}  // namespace zr
