#pragma once
// The API commands that read and change definitions the same way for ring tables and
// tournaments, written once over a family (admin/GameFamilies.h). Each command file keeps
// what its family does differently: the lobby refresh, the chat it sends, the run-time
// actions.
#include <string>
#include <vector>

#include "admin/GameFamilies.h"
#include "api/APIDispatch.h"
#include "api/APIGameStore.h"
#include "foundation/Json.h"
#include "foundation/LangSettings.h"
#include "foundation/SysSettings.h"
#include "foundation/Text.h"

namespace zr::api_family {

inline constexpr const char* kSource = "*API*";

template <class F>
ZRHold<typename F::Object> Find(const TStringList& params) {
  return F::List().template GetKey<typename F::Object>(APIParam(params, "Name"));
}

// The named definition, or nothing and reply refuses with the family's "not found".
template <class F>
ZRHold<typename F::Object> FindOrRefuse(const TStringList& params, bool json, std::string& reply) {
  ZRHold<typename F::Object> game = Find<F>(params);
  if (!game) reply = APIError(json, F::kAPINotFound);
  return game;
}

// The named definition for "Online", its view row refreshed; nothing, and reply refuses,
// when it is not found or plays for the secondary currency while that is off.
template <class F>
ZRHold<typename F::Object> FindForOnline(const TStringList& params, bool json, std::string& reply) {
  ZRHold<typename F::Object> game = FindOrRefuse<F>(params, json, reply);
  if (!game) return {};
  if (!game->PrimaryCurrency() && !SysVar(vtSecondaryCurrency).bValue()) {
    reply = APIError(json, "Secondary currency setting not enabled");
    return {};
  }
  F::Queue().QueueAdd("Ref", game->GameID());
  return game;
}

// The "Player" of an Open; empty, and reply refuses, when none is named or
// loggedIn(player) is false.
template <class LoggedIn>
std::string PlayerToOpen(const TStringList& params, bool json, std::string& reply,
                         LoggedIn loggedIn) {
  const std::string player = APIParam(params, "Player");
  if (player.empty()) {
    reply = APIError(json, "No player specified");
    return {};
  }
  if (!loggedIn(player)) {
    reply = APIError(json, "Player " + player + " not logged in");
    return {};
  }
  return player;
}

inline void Done(const TStringList& params, const std::string& caller, bool json,
                 std::string& reply) {
  reply = APIOk(json);
  LogAPICall(params, caller);
}

// Every setting the request names (the name and run-time status excepted).
template <class F>
void TakeSettings(const TStringList& params, typename F::Settings& st) {
  ApplySettingsValues(
      RowRefs(st.APIList), params,
      [&st](const TGridRowRef& r) { return r.row != &st.Status && r.row != &st.GameID; }, false);
}

// False when refused (reply set). The graphic files are checked as the console's editor and
// the game server's start check them: a definition the start would refuse is refused here.
template <class F>
bool Validated(const typename F::Settings& st, bool json, std::string& reply) {
  const std::string error = ValidateGameSettings<F>(st, true);
  if (error.empty()) return true;
  reply = APIError(json, error);
  return false;
}

// The named definition when it is offline; otherwise nothing, and reply refuses.
template <class F>
ZRHold<typename F::Object> FindOffline(const TStringList& params, const char* notFound, bool json,
                                       std::string& reply) {
  ZRHold<typename F::Object> game = Find<F>(params);
  if (!game) {
    reply = APIError(json, notFound);
    return {};
  }
  if (!F::Offline(*game)) {
    reply = APIError(json, F::kAPIOnline);
    return {};
  }
  return game;
}

// A new offline definition from the request; true when stored (nothing answered yet).
template <class F>
bool Add(const TStringList& params, bool json, std::string& reply) {
  typename F::Settings st;
  st.ResetDefaults();
  TakeSettings<F>(params, st);
  st.GameID.Value = APIParam(params, "Name");
  if (!Validated<F>(st, json, reply)) return false;
  std::string error;
  return APIGameStored(CreateGame<F>(st, kSource, &error), F::kAPIExists, error, json, reply);
}

// An offline definition changed and renamed by "NewName"; true when stored.
template <class F>
bool Edit(const TStringList& params, bool json, std::string& reply) {
  ZRHold<typename F::Object> game = FindOffline<F>(params, F::kAPINotFound, json, reply);
  if (!game) return false;
  const bool renamed = HasAPIParam(params, "NewName");
  const std::string newName = renamed ? APIParam(params, "NewName") : APIParam(params, "Name");
  if (renamed && F::List().IsObject(newName)) {
    reply = APIError(json, F::kAPIExists);
    return false;
  }
  typename F::Settings st;
  st.LoadFrom(*game);
  TakeSettings<F>(params, st);
  st.GameID.Value = newName;
  if (!Validated<F>(st, json, reply)) return false;
  std::string error;
  return APIGameStored(StoreGameEdit<F>(*game, st, kSource, &error), F::kAPIExists, error, json,
                       reply);
}

// An offline definition removed with its stored row; true when deleted.
template <class F>
bool Delete(const TStringList& params, bool json, std::string& reply) {
  ZRHold<typename F::Object> game = FindOffline<F>(params, F::kAPIDelNotFound, json, reply);
  if (!game) return false;
  const std::string name = game->GameID();
  // The row goes first: one the store keeps would bring the definition back at a restart.
  if (!F::DeleteRow(name, kSource) || !F::List().RemoveObject(game.get())) {
    reply = APIError(json, F::kAPIDelFailed);
    return false;
  }
  F::Queue().QueueAdd("Del", name);
  return true;
}

// Every API field of the named definition.
template <class F>
void Get(const TStringList& params, const std::string& caller, bool json, std::string& reply) {
  typename F::Settings st;
  if (!F::Load(APIParam(params, "Name"), st)) {
    reply = APIError(json, F::kAPINotFound);
    return;
  }
  TStringList fields;
  for (const auto& [name, row] : st.APIList)
    APIAddField(name, row->Value, json && row->isStr(), fields);
  reply = APIOk(json, fields);
  LogAPICall(params, caller);
}

// The chosen fields ("Fields") of every definition.
template <class F>
void List(const TStringList& params, const std::string& caller, bool json, std::string& reply) {
  const std::string chosen = APIParam(params, "Fields");
  typename F::Settings names;
  std::vector<std::string> wanted;
  for (const auto& [name, row] : names.APIList)
    if (APIFieldChosen(chosen, name)) wanted.push_back(name);
  std::vector<std::string> acc(wanted.size());
  TStringList lines;
  int count = 0;
  for (const std::string& key : F::Keys()) {
    typename F::Settings st;
    if (!F::Load(key, st)) continue;
    ++count;
    for (size_t i = 0; i < wanted.size(); ++i) {
      const auto* row = st.APIList.Find(wanted[i]);
      APIListValue(json, wanted[i], count, row->Value, row->isStr(), acc[i], lines);
    }
  }
  reply = APIOk(json, APIListFields(json, F::kAPIList, count, wanted, acc, lines));
  LogAPICall(params, caller);
}

// The administrator's chat line at the named definition's tables, or at all ("*"):
// send(name, color, speaker, text) for each.
template <class F, class Send>
void Message(const TStringList& params, const std::string& caller, bool json, std::string& reply,
             Send send) {
  const std::string message = Trim(APIParam(params, "Message"));
  if (message.empty()) {
    reply = APIError(json, "Message parameter missing");
    return;
  }
  const std::string name = APIParam(params, "Name");
  std::vector<std::string> names;
  if (name == "*") {
    for (const std::string& key : TStringList(F::List().GetKeyList()))
      if (!key.empty()) names.push_back(key);
  } else {
    ZRHold<typename F::Object> game = Find<F>(params);
    if (!game) {
      reply = APIError(json, F::kAPINotFound);
      return;
    }
    names.push_back(game->GameID());
  }
  LanguageTexts speaker, text;
  FillLanguageSlotsFromVar(speaker, lkReservedAdmin);
  text.fill(message);
  const std::string color = SysVar(vtChatColorAdmin).sValue();
  for (const std::string& n : names) send(n, color, speaker, text);
  Done(params, caller, json, reply);
}

// The per-player values of info (name + "1" .. name + N, N the value of countKey) as the
// JSON array field name=[...]; quoted: as JSON strings.
inline void InfoArray(const TStringList& info, const std::string& name, const std::string& countKey,
                      bool quoted, TStringList& fields) {
  const int count = StrToIntDef(info.Values(countKey), 0);
  std::string acc;
  for (int k = 1; k <= count; ++k) {
    if (!acc.empty()) acc += ',';
    const std::string v = info.Values(name + IntToStr(k));
    acc += quoted ? JSONString(v) : v;
  }
  fields.Add(name + "=[" + acc + "]");
}

// The registration list ("Waiting"): its count and the names.
inline void WaitingReply(const std::vector<std::string>& names, const TStringList& params,
                         const std::string& caller, bool json, std::string& reply) {
  TStringList fields;
  std::string acc;
  int n = 0;
  APIAddField("Count", IntToStr(static_cast<int>(names.size())), false, fields);
  for (const std::string& name : names) APIListValue(json, "Wait", ++n, name, true, acc, fields);
  APIListEnd(json, "Wait", acc, fields);
  reply = APIOk(json, fields);
  LogAPICall(params, caller);
}

}  // namespace zr::api_family
