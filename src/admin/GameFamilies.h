#pragma once
// Ring tables and tournaments as grid families, and the definition steps that the
// console's editor and the HTTP API share: apply received values to settings rows,
// validate, create a new definition, store an edited one. Each channel adds only its own
// texts and rights around these steps.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "admin/SettingsGrid.h"
#include "foundation/EventLog.h"
#include "ring/RingGameSettings.h"
#include "ring/RingGames.h"
#include "tournaments/TournamentSettings.h"
#include "tournaments/Tournaments.h"

namespace zr {

struct TRingFamily {
  using Settings = TRingSettings;
  using Object = TRingGame;
  static constexpr TAdminView kView = avRingGames;
  static constexpr const char* kFieldsKey = "RingFields";
  static constexpr const char* kInitCommand = "RingGamesInit";
  static constexpr const char* kGridCommand = "RingGamesGrid";
  static constexpr const char* kEditRequestCommand = "RingGamesEditRequest";
  static constexpr const char* kEditOkCommand = "RingGamesEditOk";
  static constexpr const char* kArea = "ring";
  static constexpr const char* kFreeName = "Ring Game #";
  static constexpr const char* kNotFound = "Ring game not found: ";
  static constexpr const char* kSeveralOnline =
      "All selected tables must be offline before editing";
  static constexpr const char* kExists = "Ring game already exists: ";
  static constexpr const char* kLocate = "Error locating ring game data for ";
  static constexpr const char* kOnline = "Ring game is online: ";
  static constexpr const char* kDeleted = "Ring games deleted: ";
  static constexpr const char* kDelNotFound = "Ring games not found: ";
  static constexpr const char* kDelNotOffline = "Ring games not offline: ";
  static constexpr const char* kDelDenied = "Non-creator access denied: ";
  // Rows the store would not delete (the cause is in the error log): the tables stay.
  static constexpr const char* kDelNotStored = "Ring games RingGames.db could not delete: ";
  // The API's answers.
  static constexpr const char* kAPIList = "RingGames";
  static constexpr const char* kAPINotFound = "Ring game not found";
  static constexpr const char* kAPIDelNotFound = "Ring game not found";
  static constexpr const char* kAPIOnline = "Ring game is online";
  static constexpr const char* kAPIExists = "Ring game already exists";
  static constexpr const char* kAPIDelFailed = "Could not delete ring game";

  static ZRObjectList& List() { return RingGameList(); }
  static TGUIUpdate& Queue() { return RingGamesGUIQueue(); }
  static std::vector<TGridRowRef> GridRows(const Settings& st) { return RowRefs(st.GridList); }
  static std::vector<TGridRowRef> EditRows(const Settings& st) { return RowRefs(st.PropertyList); }
  static std::vector<std::string> Keys();
  static bool Load(const std::string& key, Settings& st);
  static std::string Creator(const Settings& st) { return st.Creator.Value; }
  static bool CanRead(const TAdminSession& s, const std::string& c) { return s.CanReadRing(c); }
  static bool CanWrite(const TAdminSession& s, const std::string& c) { return s.CanWriteRing(c); }
  static void ExtraGridLines(TStringList&) {}
  static bool Offline(const Object& game) { return game.GameStatus() == rsClosed; }
  static bool DeleteRow(const std::string& name, std::string_view source) {
    return DeleteRingGame(name, source);
  }
  // The console's player view.
  static constexpr const char* kViewLocate = "Error locating ring game player data for \"";
  static constexpr const char* kTargetLocate = "Error locating ring game: ";  // a removal's table
  static void SetView(TAdminSession& s, const std::string& name);
  static void ViewLists(Object& game, TStringList& info, TStringList& waiting);
  static TStringList PlayingPacket(const std::string& name, const TStringList& info);
  static TStringList WaitingPacket(const std::string& name, const TStringList& waiting);
};

struct TTrnyFamily {
  using Settings = TTrnySettings;
  using Object = TTournament;
  static constexpr TAdminView kView = avTournaments;
  static constexpr const char* kFieldsKey = "TrnyFields";
  static constexpr const char* kInitCommand = "TournamentsInit";
  static constexpr const char* kGridCommand = "TournamentsGrid";
  static constexpr const char* kEditRequestCommand = "TournamentsEditRequest";
  static constexpr const char* kEditOkCommand = "TournamentsEditOk";
  static constexpr const char* kArea = "trny";
  static constexpr const char* kFreeName = "Tournament #";
  static constexpr const char* kNotFound = "Tournament not found: ";
  static constexpr const char* kSeveralOnline =
      "All selected tournament must be offline before editing";
  static constexpr const char* kExists = "Tournament already exists: ";
  static constexpr const char* kLocate = "Error locating tournament data for ";
  static constexpr const char* kOnline = "Tournament is online: ";
  static constexpr const char* kDeleted = "Tournaments deleted: ";
  static constexpr const char* kDelNotFound = "Tournaments not found: ";
  static constexpr const char* kDelNotOffline = "Tournaments not offline: ";
  static constexpr const char* kDelDenied = "Non-Creator access denied: ";
  static constexpr const char* kDelNotStored = "Tournaments Tournaments.db could not delete: ";
  static constexpr const char* kAPIList = "Tournaments";
  static constexpr const char* kAPINotFound = "Tournament not found";
  static constexpr const char* kAPIDelNotFound = "Tournament game not found";
  static constexpr const char* kAPIOnline = "Tournament is online";
  static constexpr const char* kAPIExists = "Tournament already exists";
  static constexpr const char* kAPIDelFailed = "Could not delete tournament";

  static ZRObjectList& List() { return TournamentList(); }
  static TGUIUpdate& Queue() { return TournamentsGUIQueue(); }
  static std::vector<TGridRowRef> GridRows(const Settings& st) { return RowRefs(st.GridList); }
  static std::vector<TGridRowRef> EditRows(const Settings& st) { return RowRefs(st.PropertyList); }
  static std::vector<std::string> Keys();
  static bool Load(const std::string& key, Settings& st);
  static std::string Creator(const Settings& st) { return st.Creator.Value; }
  static bool CanRead(const TAdminSession& s, const std::string& c) { return s.CanReadTrny(c); }
  static bool CanWrite(const TAdminSession& s, const std::string& c) { return s.CanWriteTrny(c); }
  static void ExtraGridLines(TStringList&) {}
  static bool Offline(const Object& game) { return game.GameStatus() == tsClosed; }
  static bool DeleteRow(const std::string& name, std::string_view source) {
    return DeleteTournamentGame(name, source);
  }
  static constexpr const char* kViewLocate = "Error locating tournament player data for \"";
  static constexpr const char* kTargetLocate = nullptr;  // an unknown tournament is not answered
  static void SetView(TAdminSession& s, const std::string& name);
  static void ViewLists(Object& game, TStringList& info, TStringList& waiting);
  static TStringList PlayingPacket(const std::string& name, const TStringList& info);
  static TStringList WaitingPacket(const std::string& name, const TStringList& waiting);
};

// ---- shared definition steps ----

// Which rows a channel may set: the console asks the administrator's rights, the API
// every row but the name and the run-time status.
using TRowWritable = std::function<bool(const TGridRowRef&)>;

// Sets each writable row to its value among the pairs. absentEmpty: a writable row the
// pairs do not name becomes empty (a new definition from the console's editor); otherwise
// it keeps its value.
void ApplySettingsValues(const std::vector<TGridRowRef>& rows, const TStringList& pairs,
                         const TRowWritable& writable, bool absentEmpty);

// The first validation error of the rows, empty when valid; strict also needs the
// graphic files (the console's editor, the API and the game server's start).
template <class F>
std::string ValidateGameSettings(const typename F::Settings& st, bool strict) {
  return st.Validate(strict);
}

enum TGameStoreResult : uint8_t { gsStored, gsNameTaken, gsRefused };

// A new offline definition named by the GameID row: filed, stored, then logged with source
// in the event log, its packets built and "Add" queued. gsNameTaken when the name is in
// use (nothing filed); gsRefused (error set) when the rows could not be applied or the
// store refused them (the store's error; nothing stays filed).
TGameStoreResult CreateRingGame(const TRingSettings& st, std::string_view source,
                                std::string* error = nullptr);
TGameStoreResult CreateTournament(const TTrnySettings& st, std::string_view source,
                                  std::string* error = nullptr);

// An edited definition of an offline object: re-filed when the GameID row renames it
// (gsNameTaken when the new name was taken meanwhile), the rows copied in and stored (a
// row the store refuses puts the name and values back: gsRefused with the store's error),
// the packets rebuilt, the view queue told ("Del" + "Add" on a rename, else "Ref"), and
// the event "Table" logged as name + " edited (" + source + ")" or new + " created from " +
// old + " (" + source + ")".
TGameStoreResult StoreRingGameEdit(TRingGame& game, const TRingSettings& st,
                                   std::string_view source, std::string* error = nullptr);
TGameStoreResult StoreTournamentEdit(TTournament& game, const TTrnySettings& st,
                                     std::string_view source, std::string* error = nullptr);

template <class F>
TGameStoreResult CreateGame(const typename F::Settings& st, std::string_view source,
                            std::string* error = nullptr) {
  if constexpr (std::is_same_v<F, TRingFamily>)
    return CreateRingGame(st, source, error);
  else
    return CreateTournament(st, source, error);
}
template <class F>
TGameStoreResult StoreGameEdit(typename F::Object& game, const typename F::Settings& st,
                               std::string_view source, std::string* error = nullptr) {
  if constexpr (std::is_same_v<F, TRingFamily>)
    return StoreRingGameEdit(game, st, source, error);
  else
    return StoreTournamentEdit(game, st, source, error);
}

}  // namespace zr
