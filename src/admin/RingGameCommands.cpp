// The console's ring-games view: grid, editor, delete, the seven table actions, chat
// messages, the player view and removals from a seat or the waiting list.
#include "admin/AdminCommandsInternal.h"
#include "admin/GameEditor.h"
#include "foundation/LangSettings.h"
#include "foundation/SysSettings.h"
#include "foundation/TextUtils.h"
#include "platform/Clock.h"
#include "ring/PlayerServices.h"

namespace zr {

namespace {

using Table = ZRHold<TRingGame>;

// One action over the named tables: the two common refusals, then act(table, name)
// answers a refusal line or "".
template <class Act>
std::string EachTable(const TAdminSession& s, const TStringList& names, bool onlineWording, Act act) {
  std::string reply;
  for (const std::string& name : names) {
    Table t = RingGameList().GetKey<TRingGame>(name);
    if (!t) {
      AddReplyLine(reply, onlineWording ? "Ring game " + name + " not found" : "Ring game not found: " + name);
      continue;
    }
    if (!s.CanWriteRing(t->Creator())) {
      AddReplyLine(reply, "Non-Creator write access denied for: " + name);
      continue;
    }
    const std::string line = act(*t, name);
    if (!line.empty()) AddReplyLine(reply, line);
  }
  return reply;
}

std::string RingGamesOnline(const TAdminSession& s, const TStringList& names) {
  const std::string user = s.UserName();
  return EachTable(s, names, true, [&](TRingGame& t, const std::string& name) -> std::string {
    if (!t.PrimaryCurrency() && !SysVar(vtSecondaryCurrency).bValue())
      return "Secondary currency setting not enabled for " + name;
    switch (t.GameStatus()) {
      case rsCloseNow:
      case rsCloseHand:
        return "Ring game is closing: " + name;
      case rsPaused:
        return "Ring game is paused: " + name;
      case rsRunning:
      case rsWaiting:
        return "Ring game is already running: " + name;
      case rsClosed:
        break;
    }
    std::string error;
    const bool started = t.StartGame(user, &error);
    RingGamesGUIQueue().QueueAdd("Ref", t.GameID());
    if (!started) return error.empty() ? "Ring game is already running: " + name : error;
    return {};
  });
}

std::string RingGamesOffline(const TAdminSession& s, const TStringList& names, bool now) {
  const std::string user = s.UserName();
  return EachTable(s, names, false, [&](TRingGame& t, const std::string& name) -> std::string {
    switch (t.GameStatus()) {
      case rsClosed:
        return "Ring game " + name + " is already offline";
      case rsCloseNow:
        return "Ring game " + name + " is already closing";
      case rsCloseHand:
        if (!now) return "Ring game " + name + " is already closing after current hand";
        break;
      default:
        break;
    }
    if (now) t.StopGameNow(user);
    else t.StopGameAfterHand(user);
    RingGamesGUIQueue().QueueAdd("Ref", t.GameID());
    return {};
  });
}

std::string RingGamesStart(const TAdminSession& s, const TStringList& names) {
  return EachTable(s, names, false, [&](TRingGame& t, const std::string& name) -> std::string {
    if (t.GameStatus() != rsWaiting) return "Ring game is not in wait mode: " + name;
    t.SetGameStatus(rsRunning);
    t.SystemChat(lkDealerGameRestarted);
    PlayerServices().SendTableBanners(t.GameID(), kRingType);
    RingGamesGUIQueue().QueueAdd("Ref", t.GameID());
    return {};
  });
}

std::string RingGamesPause(const TAdminSession& s, const TStringList& names, bool now) {
  return EachTable(s, names, false, [&](TRingGame& t, const std::string& name) -> std::string {
    switch (t.GameStatus()) {
      case rsClosed:
        return "Ring game is not running: " + name;
      case rsCloseNow:
        return "Ring game is closing: " + name;
      case rsPaused:
        return "Ring game is already paused: " + name;
      default:
        break;
    }
    if (!now) {
      t.SetPauseAfter(true);
      RingGamesGUIQueue().QueueAdd("Ref", t.GameID());
      return {};
    }
    // PauseNow sends the chat and banners and queues the row; it refuses when the
    // status moved meanwhile.
    if (!t.PauseNow()) return "Ring game is not running: " + name;
    return {};
  });
}

std::string RingGamesResume(const TAdminSession& s, const TStringList& names) {
  return EachTable(s, names, false, [&](TRingGame& t, const std::string& name) -> std::string {
    if (!t.Resume()) return "Ring game is not paused: " + name;
    return {};
  });
}

}  // namespace

void CmdRingGamesInit(TAdminSession& s, const TStringList&) { GridInitCommand<TRingFamily>(s); }
void CmdRingGamesGrid(TAdminSession& s, const TStringList& p) { GridLayoutCommand<TRingFamily>(s, p); }
void CmdRingGamesEditRequest(TAdminSession& s, const TStringList& p) { GameEditRequestCommand<TRingFamily>(s, p); }
void CmdRingGamesEdit(TAdminSession& s, const TStringList& p) { GameEditCommand<TRingFamily>(s, p); }
void CmdRingGamesDelete(TAdminSession& s, const TStringList& p) { GameDeleteCommand<TRingFamily>(s, p); }

void CmdRingGamesAction(TAdminSession& s, const TStringList& p) {
  if (!s.AdminWrite("ringActionButton")) {
    s.AdminMessage("You do not have write access to the Action feature");
    return;
  }
  if (!Globals().Running()) {
    s.AdminMessage("Game server is not running");
    return;
  }
  const std::string action = LowerCase(p.Values("Action"));
  const TStringList names = ParseJSONArray(p.Values("Tables"));
  std::string reply;
  const bool known = action == "online" || action == "offlinenow" || action == "offlineafter" ||
                     action == "start" || action == "pausenow" || action == "pauseafter" || action == "resume";
  if (!known) return;
  RingGamesGUIQueue().QueueAdd("Pause", "*");
  if (action == "online") {
    reply = RingGamesOnline(s, names);
    PlayerServices().SetRefreshRingGameList(true);
    PlayerSessionsView()->RefreshDirectory();
  } else if (action == "offlinenow" || action == "offlineafter") {
    reply = RingGamesOffline(s, names, action == "offlinenow");
    SleepMs(1000);  // the tables take their status before the views refresh
    PlayerSessionsView()->RefreshDirectory();
  } else if (action == "start") {
    reply = RingGamesStart(s, names);
  } else if (action == "pausenow" || action == "pauseafter") {
    reply = RingGamesPause(s, names, action == "pausenow");
  } else {
    reply = RingGamesResume(s, names);
  }
  RingGamesGUIQueue().QueueAdd("Resume", "*");
  if (!reply.empty()) s.AdminMessage(reply);
}

void CmdRingGamesMessage(TAdminSession& s, const TStringList& p) {
  if (!s.AdminWrite("ringMessageButton")) {
    s.AdminMessage("You do not have write access to the Message feature");
    return;
  }
  if (!Globals().Running()) {
    s.AdminMessage("Poker server is not online");
    return;
  }
  const std::string message = Trim(p.Values("Message"));
  if (message.empty()) return;
  LanguageTexts title, text;
  FillLanguageSlotsFromVar(title, lkReservedAdmin);
  text.fill(message);
  const std::string color = SysVar(vtChatColorAdmin).sValue();
  std::string reply;
  for (const std::string& name : ParseJSONArray(p.Values("Tables"))) {
    Table t = RingGameList().GetKey<TRingGame>(name);
    if (!t) continue;
    if (!s.CanWriteRing(t->Creator())) {
      AddReplyLine(reply, "Non-Creator write access denied for: " + name);
      continue;
    }
    PlayerServices().SendTableChat(t->GameID(), kRingType, color, SysVar(vtLogAdminChat).bValue(), text, title, "");
  }
  if (!reply.empty()) s.AdminMessage(reply);
}

void CmdRingGamesView(TAdminSession& s, const TStringList& p) {
  const std::string action = p.Values("Action");
  const std::string name = p.Values("Table");
  if (action == "Close") {
    s.SetRingView("");
    return;
  }
  if (action != "Open") return;
  if (!s.AdminRead("ringViewButton")) {
    s.AdminMessage("You do not have access rights to the View feature");
    return;
  }
  Table t = RingGameList().GetKey<TRingGame>(name);
  if (!t) {
    s.AdminMessage("Error locating ring game player data for \"" + name + "\"");
    return;
  }
  if (!s.CanReadRing(t->Creator())) return;
  const TStringList info(t->GetPlayerInfo());
  const TStringList waiting(t->GetWaiting());
  t.Release();
  s.SetRingView(name);
  s.SendPacket(BuildRingGamesPlaying(name, info));
  s.SendPacket(BuildRingGamesWaiting(name, waiting));
}

namespace {

void QueueRemoval(TAdminSession& s, const TStringList& p, const char* command) {
  if (!s.AdminWrite("ringViewButton")) {
    s.AdminMessage("You do not have write access for the View feature");
    return;
  }
  const std::string name = p.Values("Table");
  const std::string player = p.Values("Player");
  Table t = RingGameList().GetKey<TRingGame>(name);
  if (!t) {
    s.AdminMessage("Error locating ring game: " + name);
    return;
  }
  if (!s.CanWriteRing(t->Creator())) {
    s.AdminMessage("Non-Creator write access denied: " + name);
    return;
  }
  EngineCommand cmd;
  cmd.Command = command;
  cmd.Player = player;
  t->QueueAdd(std::move(cmd));
  s.AdminMessage(player + " has been queued for removal from " + name);
}

}  // namespace

void CmdRingGamesUnseat(TAdminSession& s, const TStringList& p) { QueueRemoval(s, p, "UnseatPlayer"); }
void CmdRingGamesUnregister(TAdminSession& s, const TStringList& p) { QueueRemoval(s, p, "Unregister"); }

}  // namespace zr
