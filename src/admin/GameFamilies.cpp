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

TGameStoreResult CreateRingGame(const TRingSettings& st, std::string_view source,
                                std::string* error) {
  const std::string name = st.GameID.Value;
  if (RingGameList().IsObject(name)) return gsNameTaken;
  std::shared_ptr<TRingGame> table = TRingGame::Create(name, source);
  try {
    st.SaveTo(*table);
  } catch (const std::exception& e) {
    SetError(error, e.what());
    return gsRefused;
  }
  table->SetGameStatus(rsClosed);
  if (!RingGameList().AddKeyObject(name, table)) return gsNameTaken;
  st.SaveToDB();  // a failure is in the error log; the table stays
  RingGamesGUIQueue().QueueAdd("Add", name);
  table->UpdatePackets();
  return gsStored;
}

TGameStoreResult CreateTournament(const TTrnySettings& st, std::string_view source,
                                  std::string* error) {
  const std::string name = st.GameID.Value;
  if (TournamentList().IsObject(name)) return gsNameTaken;
  std::shared_ptr<TTournament> t = TTournament::Create(name, source);
  try {
    st.SaveTo(*t);
  } catch (const std::exception& e) {
    SetError(error, e.what());
    return gsRefused;
  }
  t->SetGameStatus(tsClosed);
  if (!TournamentList().AddKeyObject(name, t)) return gsNameTaken;
  st.SaveToDB();
  TournamentsGUIQueue().QueueAdd("Add", name);
  TournamentControl().UpdatePackets(*t);
  return gsStored;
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
  try {
    st.SaveTo(game);
  } catch (const std::exception& e) {
    if (newName != oldName) list.ResortObject(&game, oldName);
    SetError(error, e.what());
    return gsRefused;
  }
  st.SaveToDB();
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
