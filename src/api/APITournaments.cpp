#include "api/APITournaments.h"

#include <vector>

#include "admin/GameFamilies.h"
#include "api/APIDispatch.h"
#include "api/APILogs.h"
#include "foundation/EventLog.h"
#include "foundation/Json.h"
#include "foundation/Text.h"
#include "foundation/TextUtils.h"
#include "tournaments/TRCache.h"
#include "tournaments/TournamentSettings.h"
#include "tournaments/Tournaments.h"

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
  switch (CreateTournament(st, kSource, &error)) {
    case gsNameTaken:
      reply = APIError(json, "Tournament already exists");
      return;
    case gsRefused:
      reply = APIError(json, error);
      return;
    case gsStored:
      break;
  }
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
  switch (StoreTournamentEdit(*t, st, kSource, &error)) {
    case gsNameTaken:
      reply = APIError(json, "Tournament already exists");
      return;
    case gsRefused:
      reply = APIError(json, error);
      return;
    case gsStored:
      break;
  }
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
      } else {
        t->SetPauseAfterHand(true);
      }
      break;
  }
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

void APITournamentsResults(const TStringList& params, const std::string& caller, bool json, Reply& reply) {
  APITourneyResults(params, caller, json, reply);
}

}  // namespace zr
