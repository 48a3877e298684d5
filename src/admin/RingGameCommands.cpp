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

// One action over the named tables: act(table, name) answers a refusal line or "".
template <class Act>
std::string EachTable(const TAdminSession& s, const TStringList& names, bool onlineWording,
                      Act act) {
  auto notFound = [onlineWording](const std::string& name) {
    return onlineWording ? "Ring game " + name + " not found" : "Ring game not found: " + name;
  };
  return game_editor::EachGame<TRingFamily>(
      s, names, notFound, [&](TRingGame& t, const std::string& name, std::string& reply) {
        const std::string line = act(t, name);
        if (!line.empty()) AddReplyLine(reply, line);
      });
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
    if (now)
      t.StopGameNow(user);
    else
      t.StopGameAfterHand(user);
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

void CmdRingGamesAction(TAdminSession& s, const TStringList& p) {
  if (!Globals().Running()) {
    s.AdminMessage("Game server is not running");
    return;
  }
  const std::string action = LowerCase(p.Values("Action"));
  const TStringList names = ParseJSONArray(p.Values("Tables"));
  std::string reply;
  const bool known = action == "online" || action == "offlinenow" || action == "offlineafter" ||
                     action == "start" || action == "pausenow" || action == "pauseafter" ||
                     action == "resume";
  if (!known) return;
  RingGamesGUIQueue().QueueAdd("Pause", "*");
  if (action == "online") {
    reply = RingGamesOnline(s, names);
    PlayerServices().SetRefreshRingGameList(true);
    PlayerSessionsView().RefreshDirectory();
  } else if (action == "offlinenow" || action == "offlineafter") {
    reply = RingGamesOffline(s, names, action == "offlinenow");
    SleepMs(1000);  // the tables take their status before the views refresh
    PlayerSessionsView().RefreshDirectory();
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
  const std::string color = SysVar(vtChatColorAdmin).sValue();
  GameMessageCommand<TRingFamily>(
      s, p, [&](TRingGame& t, const LanguageTexts& title, const LanguageTexts& text) {
        PlayerServices().SendTableChat(t.GameID(), kRingType, color, false, text, title, "");
      });
}

void CmdRingGamesView(TAdminSession& s, const TStringList& p) {
  GameViewCommand<TRingFamily>(s, p);
}

namespace {

void QueueRemoval(TAdminSession& s, const TStringList& p, const char* command) {
  Table t = game_editor::ViewTarget<TRingFamily>(s, p);
  if (!t) return;
  const std::string player = p.Values("Player");
  EngineCommand cmd;
  cmd.Command = command;
  cmd.Player = player;
  t->QueueAdd(std::move(cmd));
  s.AdminMessage(player + " has been queued for removal from " + p.Values("Table"));
}

}  // namespace

void CmdRingGamesUnseat(TAdminSession& s, const TStringList& p) {
  QueueRemoval(s, p, "UnseatPlayer");
}
void CmdRingGamesUnregister(TAdminSession& s, const TStringList& p) {
  QueueRemoval(s, p, "Unregister");
}

}  // namespace zr
