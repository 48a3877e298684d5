#include "admin/GameFamilies.h"

#include <stdexcept>

#include "admin/AdminPushes.h"
#include "admin/TournamentControl.h"

namespace zr {

namespace {

std::vector<std::string> KeysOf(ZRObjectList& list) {
  std::vector<std::string> keys;
  for (const std::string& key : TStringList(list.GetKeyList()))
    if (!key.empty()) keys.push_back(key);
  return keys;
}

void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

}  // namespace

void TRingFamily::SetView(TAdminSession& s, const std::string& name) { s.SetRingView(name); }
void TTrnyFamily::SetView(TAdminSession& s, const std::string& name) { s.SetTrnyView(name); }

void TRingFamily::ViewLists(Object& game, TStringList& info, TStringList& waiting) {
  info = TStringList(game.GetPlayerInfo());
  waiting = TStringList(game.GetWaiting());
}

void TTrnyFamily::ViewLists(Object& game, TStringList& info, TStringList& waiting) {
  ReadGuard g(game.Lock());
  info = game.PlayerInfo;
  waiting = game.Waiting;
}

TStringList TRingFamily::PlayingPacket(const std::string& name, const TStringList& info) {
  return BuildRingGamesPlaying(name, info);
}
TStringList TRingFamily::WaitingPacket(const std::string& name, const TStringList& waiting) {
  return BuildRingGamesWaiting(name, waiting);
}
TStringList TTrnyFamily::PlayingPacket(const std::string& name, const TStringList& info) {
  return BuildTournamentsPlaying(name, info);
}
TStringList TTrnyFamily::WaitingPacket(const std::string& name, const TStringList& waiting) {
  return BuildTournamentsWaiting(name, waiting);
}

std::vector<std::string> TRingFamily::Keys() { return KeysOf(RingGameList()); }
std::vector<std::string> TTrnyFamily::Keys() { return KeysOf(TournamentList()); }

bool TRingFamily::Load(const std::string& key, Settings& st) {
  ZRHold<TRingGame> game = RingGameList().GetKey<TRingGame>(key);
  if (!game) return false;
  st.LoadFrom(*game);
  return true;
}

bool TTrnyFamily::Load(const std::string& key, Settings& st) {
  ZRHold<TTournament> game = TournamentList().GetKey<TTournament>(key);
  if (!game) return false;
  st.LoadFrom(*game);
  return true;
}

void ApplySettingsValues(const std::vector<TGridRowRef>& rows, const TStringList& pairs,
                         const TRowWritable& writable, bool absentEmpty) {
  for (const TGridRowRef& r : rows) {
    if (!writable(r)) continue;
    const int i = pairs.IndexOfName(r.name);
    if (i >= 0)
      r.row->Value = pairs.ValueFromIndex(i);
    else if (absentEmpty)
      r.row->Value.clear();
  }
}

namespace {

// A new definition is filed before it is stored, so the name is reserved meanwhile, and
// taken out again when the store refuses its row: nothing was announced (no view, packets
// or event), so the refusal changes nothing.
template <class Object, class Settings, class Status>
TGameStoreResult CreateGameObject(const Settings& st, std::string_view source, std::string* error,
                                  ZRObjectList& list, Status offline) {
  const std::string name = st.GameID.Value;
  if (list.IsObject(name)) return gsNameTaken;
  std::shared_ptr<Object> game = Object::Create(name, "");
  try {
    st.SaveTo(*game);
  } catch (const std::exception& e) {
    SetError(error, e.what());
    return gsRefused;
  }
  game->SetGameStatus(offline);
  if (!list.AddKeyObject(name, game)) return gsNameTaken;
  if (std::string failed = st.SaveToDB(); !failed.empty()) {
    list.RemoveObject(game.get());
    SetError(error, failed);
    return gsRefused;
  }
  LogData().AddEvent("Table", name + " created (" + std::string(source) + ")");
  return gsStored;
}

}  // namespace

TGameStoreResult CreateRingGame(const TRingSettings& st, std::string_view source,
                                std::string* error) {
  const TGameStoreResult r =
      CreateGameObject<TRingGame>(st, source, error, RingGameList(), rsClosed);
  if (r != gsStored) return r;
  RingGamesGUIQueue().QueueAdd("Add", st.GameID.Value);
  if (ZRHold<TRingGame> table = RingGameList().GetKey<TRingGame>(st.GameID.Value))
    table->UpdatePackets();
  return r;
}

TGameStoreResult CreateTournament(const TTrnySettings& st, std::string_view source,
                                  std::string* error) {
  const TGameStoreResult r =
      CreateGameObject<TTournament>(st, source, error, TournamentList(), tsClosed);
  if (r != gsStored) return r;
  TournamentsGUIQueue().QueueAdd("Add", st.GameID.Value);
  if (ZRHold<TTournament> t = TournamentList().GetKey<TTournament>(st.GameID.Value))
    TournamentControl().UpdatePackets(*t);
  return r;
}

namespace {

template <class Object, class Settings>
TGameStoreResult StoreEdit(Object& game, const Settings& st, std::string_view source,
                           std::string* error, ZRObjectList& list, TGUIUpdate& queue,
                           bool (*deleteRow)(std::string_view, std::string_view),
                           void (*rebuild)(Object&)) {
  const std::string oldName = game.GameID();
  const std::string newName = st.GameID.Value;
  if (newName != oldName && !list.ResortObject(&game, newName)) return gsNameTaken;
  // The object is offline, so only the views read it meanwhile: a row the store refuses
  // puts the values and the name back as they were.
  Settings before;
  before.LoadFrom(game);
  try {
    st.SaveTo(game);
  } catch (const std::exception& e) {
    if (newName != oldName) list.ResortObject(&game, oldName);
    SetError(error, e.what());
    return gsRefused;
  }
  if (std::string failed = st.SaveToDB(); !failed.empty()) {
    before.SaveTo(game);
    if (newName != oldName) list.ResortObject(&game, oldName);
    SetError(error, failed);
    return gsRefused;
  }
  std::string event;
  if (newName != oldName) {
    deleteRow(oldName, source);
    queue.QueueAdd("Del", oldName);
    queue.QueueAdd("Add", newName);
    event = newName + " created from " + oldName;
  } else {
    queue.QueueAdd("Ref", newName);
    event = newName + " edited";
  }
  rebuild(game);
  LogData().AddEvent("Table", event + " (" + std::string(source) + ")");
  return gsStored;
}

}  // namespace

TGameStoreResult StoreRingGameEdit(TRingGame& game, const TRingSettings& st,
                                   std::string_view source, std::string* error) {
  return StoreEdit(
      game, st, source, error, RingGameList(), RingGamesGUIQueue(), &DeleteRingGame,
      +[](TRingGame& g) { g.UpdatePackets(); });
}

TGameStoreResult StoreTournamentEdit(TTournament& game, const TTrnySettings& st,
                                     std::string_view source, std::string* error) {
  return StoreEdit(
      game, st, source, error, TournamentList(), TournamentsGUIQueue(), &DeleteTournamentGame,
      +[](TTournament& g) { TournamentControl().UpdatePackets(g); });
}

}  // namespace zr
