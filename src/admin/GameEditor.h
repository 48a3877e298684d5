#pragma once
// The console's editor, delete, chat and player-view commands for ring tables and
// tournaments, written once over a family (admin/GameFamilies.h). Only the command files
// of the two views include it. The command table checks each command's right first.
#include <string>

#include "admin/AdminServices.h"
#include "admin/GameFamilies.h"
#include "admin/PlayerConnections.h"
#include "foundation/Globals.h"
#include "foundation/LangSettings.h"
#include "foundation/Text.h"

namespace zr {

namespace game_editor {

template <class F>
using Hold = ZRHold<typename F::Object>;

template <class F>
Hold<F> Open(const std::string& name) {
  return F::List().template GetKey<typename F::Object>(name);
}

template <class F>
bool Online(const typename F::Object& game) {
  return Globals().Running() && !F::Offline(game);
}

// The console may set the rows it may write; a new definition's Creator is the acting
// administrator unless the administrator may write that row.
template <class F>
TRowWritable ConsoleWritable(const TAdminSession& s, bool skipGameID) {
  return [&s, skipGameID](const TGridRowRef& r) {
    if (skipGameID && SameText(r.name, "GameID")) return false;
    return s.AdminWrite(r.row->AdminKey);
  };
}

// One action over the named definitions: notFound(name) answers a missing one, the
// creator's write right is needed, then act(game, name, reply) adds its own lines.
template <class F, class NotFound, class Act>
std::string EachGame(const TAdminSession& s, const TStringList& names, NotFound notFound, Act act) {
  std::string reply;
  for (const std::string& name : names) {
    Hold<F> game = Open<F>(name);
    if (!game) {
      AddReplyLine(reply, notFound(name));
      continue;
    }
    if (!F::CanWrite(s, game->Creator())) {
      AddReplyLine(reply, "Non-Creator write access denied for: " + name);
      continue;
    }
    act(*game, name, reply);
  }
  return reply;
}

// The definition a view command acts on ("Table"), or nothing when refused (answered,
// unless F has no text for a missing one).
template <class F>
Hold<F> ViewTarget(TAdminSession& s, const TStringList& p) {
  const std::string name = p.Values("Table");
  Hold<F> game = Open<F>(name);
  if (!game) {
    if (F::kTargetLocate) s.AdminMessage(F::kTargetLocate + name);
    return {};
  }
  if (!F::CanWrite(s, game->Creator())) {
    s.AdminMessage("Non-Creator write access denied: " + name);
    return {};
  }
  return game;
}

}  // namespace game_editor

// "...Message": the administrator's chat line at the named definitions' tables;
// send(game, title, text) for each the administrator may write.
template <class F, class Send>
void GameMessageCommand(TAdminSession& s, const TStringList& p, Send send) {
  using namespace game_editor;
  if (!Globals().Running()) {
    s.AdminMessage("Poker server is not online");
    return;
  }
  const std::string message = Trim(p.Values("Message"));
  if (message.empty()) return;
  LanguageTexts title, text;
  FillLanguageSlotsFromVar(title, lkReservedAdmin);
  text.fill(message);
  std::string reply;
  for (const std::string& name : ParseJSONArray(p.Values("Tables"))) {
    Hold<F> game = Open<F>(name);
    if (!game) continue;
    if (!F::CanWrite(s, game->Creator())) {
      AddReplyLine(reply, "Non-Creator write access denied for: " + name);
      continue;
    }
    send(*game, title, text);
  }
  if (!reply.empty()) s.AdminMessage(reply);
}

// "...View": "Open" sends the players and the waiting list and follows them; "Close" stops.
template <class F>
void GameViewCommand(TAdminSession& s, const TStringList& p) {
  using namespace game_editor;
  const std::string action = p.Values("Action");
  const std::string name = p.Values("Table");
  if (action == "Close") {
    F::SetView(s, "");
    return;
  }
  if (action != "Open") return;
  Hold<F> game = Open<F>(name);
  if (!game) {
    s.AdminMessage(F::kViewLocate + name + "\"");
    return;
  }
  if (!F::CanRead(s, game->Creator())) return;
  TStringList info, waiting;
  F::ViewLists(*game, info, waiting);
  game.Release();
  F::SetView(s, name);
  s.SendPacket(F::PlayingPacket(name, info));
  s.SendPacket(F::WaitingPacket(name, waiting));
}

// "...EditRequest": the rows of a new, cloned or edited definition.
template <class F>
void GameEditRequestCommand(TAdminSession& s, const TStringList& p) {
  using namespace game_editor;
  const std::string action = p.Values("Action");
  if (action != "Add" && action != "Clone" && action != "Edit") return;
  typename F::Settings st;
  bool online = false;
  if (action == "Add") {
    st.ResetDefaults();
    st.GameID.Value = FreeGameName(F::List(), F::kFreeName);
    st.Creator.Value = s.UserName();
  } else if (action == "Clone") {
    const std::string name = p.Values("Table");
    Hold<F> game = Open<F>(name);
    if (!game) {
      s.AdminMessage(F::kNotFound + name);
      return;
    }
    st.LoadFrom(*game);
    game.Release();
    if (!F::CanRead(s, st.Creator.Value)) return;
    st.GameID.Value = FreeGameName(F::List(), F::kFreeName);
    st.Creator.Value = s.UserName();
  } else {
    const TStringList names = ParseJSONArray(p.Values("Tables"));
    if (names.Count() == 0) {
      s.AdminMessage("No tables selected");
      return;
    }
    bool anyOnline = false;
    for (const std::string& name : names) {
      Hold<F> game = Open<F>(name);
      if (!game) {
        s.AdminMessage(F::kNotFound + name);
        return;
      }
      if (!F::CanRead(s, game->Creator())) return;
      anyOnline = anyOnline || Online<F>(*game);
    }
    if (names.Count() >= 2 && anyOnline) {
      s.AdminMessage(F::kSeveralOnline);
      return;
    }
    if (names.Count() == 1) {
      Hold<F> game = Open<F>(names[0]);
      if (!game) {
        s.AdminMessage(F::kNotFound + names[0]);
        return;
      }
      st.LoadFrom(*game);
      online = Online<F>(*game);
    } else {
      st.ResetDefaults();
      st.GameID.Value.clear();
    }
  }
  TStringList packet = GridPacket(F::kEditRequestCommand);
  AddGridLine(packet, "Action", JSONString(action));
  if (action == "Edit") AddGridLine(packet, "Tables", p.Values("Tables"));
  AddGridLine(packet, "Online", JSONString(online ? "Yes" : "No"));
  AddEditRowArrays(packet, s, F::EditRows(st));
  s.SendPacket(packet);
}

// "...Edit": applies the editor's rows to a new definition or to offline ones.
template <class F>
void GameEditCommand(TAdminSession& s, const TStringList& p) {
  using namespace game_editor;
  const std::string action = p.Values("Action");
  const TStringList pairs = EditPairs(p);
  const std::string newID = pairs.Values("GameID");
  const std::string user = s.UserName();
  auto editOk = [&] { s.SendPacket(GridPacket(F::kEditOkCommand)); };

  if (action == "Add" || action == "Clone") {
    typename F::Settings st;
    st.ResetDefaults();
    ApplySettingsValues(F::EditRows(st), pairs, ConsoleWritable<F>(s, false), true);
    if (!s.AdminWrite(st.Creator.AdminKey)) st.Creator.Value = user;
    std::string error = ValidateGameSettings<F>(st, true);
    if (!error.empty()) {
      s.AdminMessage(error);
      return;
    }
    switch (CreateGame<F>(st, user, &error)) {
      case gsNameTaken:
        s.AdminMessage(F::kExists + st.GameID.Value);
        return;
      case gsRefused:
        s.AdminMessage(error);
        return;
      case gsStored:
        break;
    }
    editOk();
    PlayerSessionsView().RefreshDirectory();
    return;
  }
  if (action != "Edit") return;

  const TStringList names = ParseJSONArray(p.Values("Tables"));
  if (names.Count() == 1) {
    const std::string oldID = names[0];
    if (newID != oldID && F::List().IsObject(newID)) {
      s.AdminMessage(F::kExists + newID);
      return;
    }
    Hold<F> game = Open<F>(oldID);
    if (!game) {
      s.AdminMessage(F::kLocate + oldID);
      return;
    }
    if (!F::CanWrite(s, game->Creator())) {
      s.AdminMessage("NonCreator write access denied for: " + oldID);
      return;
    }
    if (!F::Offline(*game)) {
      s.AdminMessage(F::kOnline + oldID);
      return;
    }
    typename F::Settings st;
    st.LoadFrom(*game);
    ApplySettingsValues(F::EditRows(st), pairs, ConsoleWritable<F>(s, false), false);
    std::string error = ValidateGameSettings<F>(st, true);
    if (!error.empty()) {
      s.AdminMessage(error);
      return;
    }
    switch (StoreGameEdit<F>(*game, st, user, &error)) {
      case gsNameTaken:
        s.AdminMessage(F::kExists + st.GameID.Value);
        return;
      case gsRefused:
        s.AdminMessage(error);
        return;
      case gsStored:
        break;
    }
    editOk();
    return;
  }

  std::string notes, errors;
  F::Queue().QueueAdd("Pause", "*");
  for (const std::string& name : names) {
    Hold<F> game = Open<F>(name);
    if (!game) {
      AddReplyLine(notes, name + " not found");
      continue;
    }
    if (!F::CanWrite(s, game->Creator())) {
      AddReplyLine(notes, "NonCreator write access denied for: " + name);
      continue;
    }
    if (!F::Offline(*game)) {
      AddReplyLine(errors, name + " is online");
      continue;
    }
    typename F::Settings st;
    st.LoadFrom(*game);
    ApplySettingsValues(F::EditRows(st), pairs, ConsoleWritable<F>(s, true), false);
    std::string error = ValidateGameSettings<F>(st, true);
    if (error.empty() && StoreGameEdit<F>(*game, st, user, &error) != gsStored && error.empty())
      error = F::kExists + st.GameID.Value;
    if (!error.empty()) AddReplyLine(errors, name + ": " + error);
  }
  F::Queue().QueueAdd("Resume", "*");
  if (!errors.empty()) {
    s.AdminMessage(errors);
    return;
  }
  editOk();
  if (!notes.empty()) s.AdminMessage(notes);
}

// "...Delete": removes offline definitions the administrator may write.
template <class F>
void GameDeleteCommand(TAdminSession& s, const TStringList& p) {
  using namespace game_editor;
  int deleted = 0, notFound = 0, notOffline = 0, denied = 0, notStored = 0;
  F::Queue().QueueAdd("Pause", "*");
  for (const std::string& name : ParseJSONArray(p.Values("Tables"))) {
    Hold<F> game = Open<F>(name);
    if (!game) {
      ++notFound;
      continue;
    }
    if (!F::CanWrite(s, game->Creator())) {
      ++denied;
      continue;
    }
    if (!F::Offline(*game)) {
      ++notOffline;
      continue;
    }
    const std::string stored = game->GameID();
    // The row goes first: one the store keeps would bring the definition back at a restart.
    if (!F::DeleteRow(stored, s.UserName())) {
      ++notStored;
      continue;
    }
    if (!F::List().RemoveObject(game.get())) {
      ++notFound;
      continue;
    }
    F::Queue().QueueAdd("Del", stored);
    ++deleted;
  }
  F::Queue().QueueAdd("Resume", "*");
  if (deleted > 0) PlayerSessionsView().RefreshDirectory();
  std::string reply = F::kDeleted + std::to_string(deleted);
  if (notFound > 0) reply += "\r" + std::string(F::kDelNotFound) + std::to_string(notFound);
  if (notOffline > 0) reply += "\r" + std::string(F::kDelNotOffline) + std::to_string(notOffline);
  if (denied > 0) reply += "\r" + std::string(F::kDelDenied) + std::to_string(denied);
  if (notStored > 0) reply += "\r" + std::string(F::kDelNotStored) + std::to_string(notStored);
  s.AdminMessage(reply);
}

}  // namespace zr
