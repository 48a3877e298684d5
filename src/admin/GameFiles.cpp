// Ring-game and tournament definitions written to and read from console files.
#include <type_traits>

#include "admin/AdminCommandsInternal.h"
#include "admin/ConsoleFiles.h"
#include "admin/PlayerConnections.h"
#include "foundation/EventLog.h"
#include "foundation/Json.h"
#include "foundation/Text.h"
#include "ring/RingGameSettings.h"
#include "ring/RingGames.h"
#include "tournaments/TournamentSettings.h"
#include "tournaments/Tournaments.h"

namespace zr {

namespace {

struct RingKind {
  using Settings = TRingSettings;
  using Object = TRingGame;
  static constexpr const char* kType = "RingGameSettings";
  static constexpr const char* kNotFound = "Ring game not found: ";
  static constexpr const char* kExported = "Ring games exported: ";
  static constexpr const char* kImported = "Ring Games imported: ";
  static constexpr const char* kInvalid = "Invalid ring game import file";
  static constexpr const char* kExists = "Ring game already exists";
  static ZRObjectList& List() { return RingGameList(); }
  static TGUIUpdate& Queue() { return RingGamesGUIQueue(); }
  static bool CanRead(const TAdminSession& s, const std::string& creator) {
    return s.CanReadRing(creator);
  }
};

struct TrnyKind {
  using Settings = TTrnySettings;
  using Object = TTournament;
  static constexpr const char* kType = "TournamentSettings";
  static constexpr const char* kNotFound = "Tournament not found: ";
  static constexpr const char* kExported = "Tournaments exported: ";
  static constexpr const char* kImported = "Tournaments imported: ";
  static constexpr const char* kInvalid = "Invalid Tournament import file";
  static constexpr const char* kExists = "Tournament already exists";
  static ZRObjectList& List() { return TournamentList(); }
  static TGUIUpdate& Queue() { return TournamentsGUIQueue(); }
  static bool CanRead(const TAdminSession& s, const std::string& creator) {
    return s.CanReadTrny(creator);
  }
};

void Note(std::string& notes, const std::string& line) {
  notes += (notes.empty() ? "" : "\r\n") + line;
}

template <class Kind>
void ExportGames(TAdminSession& s, const TStringList& p) {
  const std::string file = p.Values("File");
  std::string refusal;
  const std::string path = ExportTarget(s, file, p.Values("Overwrite") == "Yes", refusal);
  if (path.empty()) {
    s.AdminMessage(refusal);
    return;
  }
  std::string body = std::string("{\"FileType\":\"") + Kind::kType + "\",\"Version\":\"7.29\"}\r\n",
              notes;
  int count = 0;
  const TStringList names = ParseJSONArray(p.Values("Tables"));
  for (int i = 0; i < names.Count(); ++i) {
    ZRHold<typename Kind::Object> game =
        Kind::List().template GetKey<typename Kind::Object>(names[i]);
    if (!game) {
      Note(notes, Kind::kNotFound + names[i]);
      continue;
    }
    typename Kind::Settings st;
    st.LoadFrom(*game);
    game.Release();
    if (!Kind::CanRead(s, st.Creator.Value)) continue;
    body += st.ToJSON() + "\r\n";
    ++count;
  }
  Note(notes, WriteConsoleText(path, body, true) ? Kind::kExported + std::to_string(count)
                                                 : "Error saving " + file);
  s.AdminMessage(notes);
}

template <class Kind>
void ImportGames(TAdminSession& s, const TStringList& p) {
  const std::string file = p.Values("File");
  const std::string path = ConsoleFilePath(s, file);
  std::string text;
  if (path.empty() || !ReadConsoleText(path, text)) {
    s.AdminMessage(path.empty() ? PathRefusal(file) : "Error loading " + file);
    return;
  }
  std::vector<std::string> lines;
  for (const std::string& line : TextLines(text))
    if (!Trim(line).empty()) lines.push_back(line);
  auto fileType = [](const std::string& line) {
    const TStringList h = ParseJSONObject(line);
    for (int i = 0; i < h.Count(); ++i)
      if (SameText(h.Names(i), "FileType")) return h.ValueFromIndex(i);
    return std::string();
  };
  if (lines.empty() || fileType(lines[0]) != Kind::kType) {
    s.AdminMessage(Kind::kInvalid);
    return;
  }
  constexpr bool ring = std::is_same_v<Kind, RingKind>;
  Kind::Queue().QueueAdd("Pause", "*");
  std::string notes;
  int count = 0;
  const std::string admin = s.UserName();
  for (size_t r = 1; r < lines.size(); ++r) {
    typename Kind::Settings st;
    st.FromJSON(lines[r]);
    // A ring table belongs to whoever imports it; a tournament keeps the file's creator.
    if (ring) st.Creator.Value = admin;
    const std::string name = st.GameID.Value;
    std::string error = st.Validate(false);
    if (error.empty() && Kind::List().IsObject(name)) error = Kind::kExists;
    // Kept, as definitions move between rooms before their images do, but never started
    // with the game server, whose start would refuse it.
    const std::string missing = error.empty() ? st.MissingFileOnly() : "";
    if (!missing.empty()) st.AutoStart.Value = "No";
    if (error.empty()) {
      try {
        auto game = Kind::Object::Create(name, "");
        st.SaveTo(*game);
        if constexpr (ring) game->UpdatePackets();
        if (!Kind::List().AddKeyObject(name, game)) {
          error = Kind::kExists;
        } else if (error = st.SaveToDB(); !error.empty()) {
          // Filed only to hold the name while it was stored; nothing was told of it.
          Kind::List().RemoveObject(game.get());
        } else {
          LogData().AddEvent("Table", name + " created (" + admin + ")");
          Kind::Queue().QueueAdd("Add", name);
          if (!missing.empty()) Note(notes, name + ": " + missing + "; imported with AutoStart No");
          ++count;
        }
      } catch (const std::exception& e) {
        error = e.what();
      }
    }
    if (!error.empty()) Note(notes, "Error importing \"" + name + "\": " + error);
  }
  Kind::Queue().QueueAdd("Resume", "*");
  if (ring && count > 0) PlayerSessionsView().RefreshDirectory();
  Note(notes, Kind::kImported + std::to_string(count));
  s.AdminMessage(notes);
}

}  // namespace

void CmdRingGamesExport(TAdminSession& s, const TStringList& p) { ExportGames<RingKind>(s, p); }
void CmdRingGamesImport(TAdminSession& s, const TStringList& p) { ImportGames<RingKind>(s, p); }
void CmdTournamentsExport(TAdminSession& s, const TStringList& p) { ExportGames<TrnyKind>(s, p); }
void CmdTournamentsImport(TAdminSession& s, const TStringList& p) { ImportGames<TrnyKind>(s, p); }

}  // namespace zr
