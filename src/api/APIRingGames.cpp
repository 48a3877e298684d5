#include "api/APIRingGames.h"

#include "admin/GameFamilies.h"
#include "api/APIDispatch.h"
#include "api/APIGameStore.h"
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

namespace {

constexpr const char* kSource = "*API*";

using Reply = std::string;

ZRHold<TRingGame> FindTable(const TStringList& params) {
  return RingGameList().GetKey<TRingGame>(APIParam(params, "Name"));
}

// Every setting the request names (the table name and run-time status excepted).
void TakeSettings(const TStringList& params, TRingSettings& st) {
  ApplySettingsValues(RowRefs(st.APIList), params,
                      [&st](const TGridRowRef& r) { return r.row != &st.Status && r.row != &st.GameID; }, false);
}

void Done(const TStringList& params, const std::string& caller, bool json, Reply& reply) {
  reply = APIOk(json);
  LogAPICall(params, caller);
}

#define NOT_FOUND_OR(table)                            \
  if (!(table)) {                                      \
    reply = APIError(json, "Ring game not found");     \
    return;                                            \
  }

}  // namespace

void APIRingGamesAdd(const TStringList& params, const std::string& caller, bool json, Reply& reply) {
  TRingSettings st;
  st.ResetDefaults();
  TakeSettings(params, st);
  st.GameID.Value = APIParam(params, "Name");
  std::string error = ValidateGameSettings<TRingFamily>(st, false);
  if (!error.empty()) {
    reply = APIError(json, error);
    return;
  }
  if (!APIGameStored(CreateRingGame(st, kSource, &error), "Ring game already exists", error, json,
                     reply))
    return;
  PlayerServices().SetRefreshRingGameList(true);
  Done(params, caller, json, reply);
}

void APIRingGamesEdit(const TStringList& params, const std::string& caller, bool json, Reply& reply) {
  ZRHold<TRingGame> table = FindTable(params);
  NOT_FOUND_OR(table);
  if (table->GameStatus() != rsClosed) {
    reply = APIError(json, "Ring game is online");
    return;
  }
  const bool renamed = HasAPIParam(params, "NewName");
  const std::string newName = renamed ? APIParam(params, "NewName") : APIParam(params, "Name");
  if (renamed && RingGameList().IsObject(newName)) {
    reply = APIError(json, "Ring game already exists");
    return;
  }
  TRingSettings st;
  st.LoadFrom(*table);
  TakeSettings(params, st);
  st.GameID.Value = newName;
  std::string error = ValidateGameSettings<TRingFamily>(st, false);
  if (!error.empty()) {
    reply = APIError(json, error);
    return;
  }
  if (!APIGameStored(StoreRingGameEdit(*table, st, kSource, &error), "Ring game already exists", error, json,
                     reply))
    return;
  Done(params, caller, json, reply);
}

void APIRingGamesDelete(const TStringList& params, const std::string& caller, bool json, Reply& reply) {
  ZRHold<TRingGame> table = FindTable(params);
  NOT_FOUND_OR(table);
  if (table->GameStatus() != rsClosed) {
    reply = APIError(json, "Ring game is online");
    return;
  }
  const std::string name = table->GameID();
  if (!RingGameList().RemoveObject(table.get())) {
    reply = APIError(json, "Could not delete ring game");
    return;
  }
  RingGamesGUIQueue().QueueAdd("Del", name);
  DeleteRingGame(name, kSource);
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
  TRingSettings st;
  if (!TRingFamily::Load(APIParam(params, "Name"), st)) {
    reply = APIError(json, "Ring game not found");
    return;
  }
  TStringList fields;
  for (const auto& [name, row] : st.APIList)
    APIAddField(name, row->Value, json && row->isStr(), fields);
  reply = APIOk(json, fields);
  LogAPICall(params, caller);
}

void APIRingGamesList(const TStringList& params, const std::string& caller, bool json, Reply& reply) {
  const std::string chosen = APIParam(params, "Fields");
  TRingSettings names;
  std::vector<std::string> wanted;
  for (const auto& [name, row] : names.APIList)
    if (APIFieldChosen(chosen, name)) wanted.push_back(name);
  std::vector<std::string> acc(wanted.size());
  TStringList lines;
  int count = 0;
  for (const std::string& key : TRingFamily::Keys()) {
    TRingSettings st;
    if (!TRingFamily::Load(key, st)) continue;
    ++count;
    for (size_t i = 0; i < wanted.size(); ++i) {
      TRingProp* row = st.APIList.Find(wanted[i]);
      APIListValue(json, wanted[i], count, row->Value, row->isStr(), acc[i], lines);
    }
  }
  reply = APIOk(json, APIListFields(json, "RingGames", count, wanted, acc, lines));
  LogAPICall(params, caller);
}

void APIRingGamesMessage(const TStringList& params, const std::string& caller, bool json, Reply& reply) {
  const std::string message = Trim(APIParam(params, "Message"));
  if (message.empty()) {
    reply = APIError(json, "Message parameter missing");
    return;
  }
  const std::string name = APIParam(params, "Name");
  std::vector<std::string> tables;
  if (name == "*") {
    for (const std::string& key : TStringList(RingGameList().GetKeyList()))
      if (!key.empty()) tables.push_back(key);
  } else {
    ZRHold<TRingGame> table = FindTable(params);
    NOT_FOUND_OR(table);
    tables.push_back(table->GameID());
  }
  LanguageTexts speaker, text;
  FillLanguageSlotsFromVar(speaker, lkReservedAdmin);
  text.fill(message);
  const std::string color = SysVar(vtChatColorAdmin).sValue();
  for (const std::string& t : tables)
    PlayerServices().SendTableChat(t, kRingType, color, false, text, speaker, "");
  Done(params, caller, json, reply);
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
  TStringList fields;
  std::string acc;
  int n = 0;
  std::vector<std::string> names;
  for (int i = 0; i < waiting.Count(); ++i) {
    const std::string name = waiting.Names(i).empty() ? waiting[i] : waiting.Names(i);
    if (!name.empty()) names.push_back(name);
  }
  APIAddField("Count", IntToStr(static_cast<int>(names.size())), false, fields);
  for (const std::string& name : names) APIListValue(json, "Wait", ++n, name, true, acc, fields);
  APIListEnd(json, "Wait", acc, fields);
  reply = APIOk(json, fields);
  LogAPICall(params, caller);
}

}  // namespace zr
