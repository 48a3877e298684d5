// The console's tournaments view: grid, editor, delete, the actions, chat messages, the
// player view, registration, unregistration, no-show removal, the name pick list and the
// registration files. What needs the running director goes through TournamentControl().
#include "accounts/Accounts.h"
#include "accounts/BalanceBound.h"
#include "admin/AdminCommandsInternal.h"
#include "admin/ConsoleFiles.h"
#include "admin/GameEditor.h"
#include "admin/TournamentControl.h"
#include "foundation/DateText.h"
#include "foundation/LangSettings.h"
#include "foundation/SysSettings.h"
#include "foundation/SystemDB.h"
#include "foundation/TextUtils.h"
#include "platform/Clock.h"
#include "players/GameList.h"

namespace zr {

namespace {

using Tourney = ZRHold<TTournament>;

template <class Act>
std::string EachTourney(const TAdminSession& s, const TStringList& names, Act act) {
  return game_editor::EachGame<TTrnyFamily>(
      s, names, [](const std::string& name) { return name + " not found"; }, act);
}

void SystemChat(TTournament& t, TLangKey key) {
  LanguageTexts title, text;
  FillLanguageSlotsFromVar(title, lkReservedSystem);
  FillLanguageSlotsFromVar(text, key);
  TournamentControl().SendChat(t, SysVar(vtChatColorSystem).sValue(), title, false, text);
}

// The money door's text when an entry or its refund moves money or a ticket, else empty.
// The director would refuse such a command later, where the console never sees it, so the
// console asks first and queues only what the director can carry out.
std::string EntryMoneyRefusal(TTournament& t) {
  if (t.BuyIn() + t.EntryFee() == 0 && t.Ticket().empty()) return {};
  return MoneyDoorError();
}

void RefreshLists() {
  GameListManager().SetRefreshTournamentList(true);
  PlayerSessionsView().RefreshDirectory();
}

std::string TournamentsOnline(const TAdminSession& s, const TStringList& names) {
  const std::string user = s.UserName();
  const std::string now = FormatDateTimeText(16, Now());
  std::string reply =
      EachTourney(s, names, [&](TTournament& t, const std::string& name, std::string& out) {
        if (!t.PrimaryCurrency() && !SysVar(vtSecondaryCurrency).bValue()) {
          AddReplyLine(
              out,
              name +
                  " error: you must set \"Enable secondary currency\" to Yes "
                  "in the System tab settings to use the secondary currency for this tournament");
          return;
        }
        const std::string start = t.StartTime();
        if (start != kNoStartTime && start < now)
          AddReplyLine(out, "Warning: " + name + " has an expired Start Time setting");
        switch (t.GameStatus()) {
          case tsClosed: {
            ITournamentControl& control = TournamentControl();
            if (!control.HasDirector())
              AddReplyLine(out, name + ": " + kNoDirector);
            else if (!control.StartGame(t, user))
              AddReplyLine(out, name + " could not be started (see the event log)");
            break;
          }
          case tsClosing:
          case tsPaused:
            AddReplyLine(out, name + " is paused, use Resume command to restart");
            break;
          case tsResetting:
            break;
          default:
            AddReplyLine(out, name + " is already running");
            break;
        }
      });
  RefreshLists();
  return reply;
}

std::string TournamentsOffline(const TAdminSession& s, const TStringList& names, bool now) {
  const std::string user = s.UserName();
  TournamentsGUIQueue().QueueAdd("Pause", "*");
  std::string reply =
      EachTourney(s, names, [&](TTournament& t, const std::string& name, std::string& out) {
        const TTrnyStatus status = t.GameStatus();
        if (status == tsClosed) {
          AddReplyLine(out, name + " is already offline");
          return;
        }
        if (now || status == tsClosing || status == tsRegistering || status == tsResetting) {
          ITournamentControl& control = TournamentControl();
          if (!control.HasDirector())
            AddReplyLine(out, name + ": " + kNoDirector);
          else
            control.StopGame(t, user);
          return;
        }
        const bool last = !t.LastGame();
        t.SetLastGame(last);
        if (last) TournamentControl().UnregisterPlayers(t);
        TournamentsGUIQueue().QueueAdd("Ref", t.GameID());
      });
  SleepMs(1000);  // the director takes its status before the views refresh
  TournamentsGUIQueue().QueueAdd("Resume", "*");
  RefreshLists();
  return reply;
}

std::string TournamentsStart(const TAdminSession& s, const TStringList& names) {
  return EachTourney(s, names, [&](TTournament& t, const std::string& name, std::string& out) {
    if (t.GameStatus() == tsResetting) {
      t.SetStopReset(true);
      SleepMs(100);
    }
    switch (t.GameStatus()) {
      case tsClosed:
        AddReplyLine(out, name + " is not online");
        break;
      case tsClosing:
        AddReplyLine(out, name + " is closing");
        break;
      case tsRegistering:
        if (t.WaitCount() < 2)
          AddReplyLine(
              out, name + " cannot be manually started until it has at least 2 registered players");
        else
          t.SetStartReason(srAdmin);
        break;
      case tsPaused:
        AddReplyLine(out, name + " is paused");
        break;
      case tsResetting:
        AddReplyLine(out, name + " is still resetting");
        break;
      default:
        AddReplyLine(out, name + " is already running");
        break;
    }
  });
}

std::string TournamentsPause(const TAdminSession& s, const TStringList& names, bool now) {
  TournamentsGUIQueue().QueueAdd("Pause", "*");
  std::string reply =
      EachTourney(s, names, [&](TTournament& t, const std::string& name, std::string& out) {
        switch (t.GameStatus()) {
          case tsClosed:
            AddReplyLine(out, name + " is not running");
            break;
          case tsClosing:
            AddReplyLine(out, name + " is closing");
            break;
          case tsRegistering:
            AddReplyLine(out, name + " cannot be paused during registration");
            break;
          case tsPaused:
            AddReplyLine(out, name + " is already paused");
            break;
          case tsSync:
          case tsBreak:
            AddReplyLine(out, name + " cannot be paused during rest break");
            break;
          case tsResetting:
            break;
          case tsStarting:
          case tsPlaying:
            if (now) {
              t.SetGameStatus(tsPaused);
              t.SetPauseAfterHand(false);
              SystemChat(t, lkDealerGamePaused);
            } else {
              t.SetPauseAfterHand(true);
            }
            break;
        }
        TournamentsGUIQueue().QueueAdd("Ref", t.GameID());
      });
  TournamentsGUIQueue().QueueAdd("Resume", "*");
  GameListManager().SetRefreshTournamentList(true);
  return reply;
}

std::string TournamentsResume(const TAdminSession& s, const TStringList& names) {
  TournamentsGUIQueue().QueueAdd("Pause", "*");
  std::string reply =
      EachTourney(s, names, [&](TTournament& t, const std::string& name, std::string& out) {
        if (t.GameStatus() == tsPaused) {
          t.SetPauseAfterHand(false);
          t.SetGameStatus(tsPlaying);
          SystemChat(t, lkDealerGameRestarted);
        } else {
          AddReplyLine(out, name + " is not paused");
        }
        TournamentsGUIQueue().QueueAdd("Ref", t.GameID());
      });
  TournamentsGUIQueue().QueueAdd("Resume", "*");
  GameListManager().SetRefreshTournamentList(true);
  return reply;
}

// Position on the registration list, 1-based; 0 when not registered.
int WaitPosition(const TTournament& t, const std::string& player) {
  ReadGuard g(t.Lock());
  return t.Waiting.IndexOfName(player) + 1;
}

// A member of a one-level JSON object, its name matched without regard to case.
std::string Member(const TStringList& obj, std::string_view name) {
  for (int i = 0; i < obj.Count(); ++i)
    if (SameText(obj.Names(i), name)) return obj.ValueFromIndex(i);
  return "";
}

// The registration lists of the named tournaments, one line per tournament that has any.
std::string TournamentsSaveRegs(const TAdminSession& s, const std::string& file,
                                const TStringList& names, bool overwrite) {
  std::string refusal;
  const std::string path = ExportTarget(s, file, overwrite, refusal);
  if (path.empty()) return refusal;
  std::string body = "{\"FileType\":\"TournamentRegistrations\",\"Version\":\"7.29\"}\r\n", reply;
  int count = 0;
  for (const std::string& name : names) {
    Tourney t = TournamentList().GetKey<TTournament>(name);
    if (!t) {
      AddReplyLine(reply, name + " not found");
      continue;
    }
    if (!s.CanReadTrny(t->Creator())) continue;
    TStringList players;
    {
      ReadGuard g(t->Lock());
      for (int i = 0; i < t->Waiting.Count(); ++i) players.Add(t->Waiting.Names(i));
    }
    if (players.Empty()) continue;
    body += "{\"GameID\":" + JSONString(t->GameID()) +
            ",\"Registrations\":" + JSONArray(players, true) + "}\r\n";
    ++count;
  }
  AddReplyLine(reply, WriteConsoleText(path, body, true)
                          ? "Tournaments with registrations saved: " + std::to_string(count)
                          : "Error saving " + file);
  return reply;
}

// Queues a registration for every player of the file the tournament would take; the
// director performs each one, with its payment, as it drains its queue.
std::string TournamentsLoadRegs(const TAdminSession& s, const std::string& file) {
  const std::string path = ConsoleFilePath(s, file);
  std::string text;
  if (path.empty()) return PathRefusal(file);
  if (!ReadConsoleText(path, text)) return "Error loading " + file;
  std::vector<std::string> lines;
  for (const std::string& line : TextLines(text))
    if (!Trim(line).empty()) lines.push_back(line);
  if (lines.empty() || Member(ParseJSONObject(lines[0]), "FileType") != "TournamentRegistrations")
    return "Invalid tournament registration file";
  ITournamentControl& control = TournamentControl();
  if (!control.HasDirector()) return kNoDirector;
  std::string reply;
  int affected = 0, total = 0;
  for (size_t r = 1; r < lines.size(); ++r) {
    const TStringList record = ParseJSONObject(lines[r]);
    const std::string id = Member(record, "GameID");
    std::string notes;
    auto note = [&notes](const std::string& n) { notes += (notes.empty() ? "" : "\r\n") + n; };
    Tourney t = TournamentList().GetKey<TTournament>(id);
    const TTrnyStatus status = t ? t->GameStatus() : tsClosed;
    if (!t)
      note("Tournament not found");
    else if (status == tsClosed || status == tsClosing)
      note("Tournament is offline");
    else if (t->PreRegistration())
      note("Registration period not open");
    else if (!s.CanWriteTrny(t->Creator()))
      note("Non-creator write access denied");
    else {
      const bool negative = NegativeAllowed(t->PrimaryCurrency());
      TStringList queued;  // a name twice in one record is registered once
      int count = 0;
      for (const std::string& entry : ParseJSONArray(Member(record, "Registrations"))) {
        ZRHold<TAccountData> acct = GetAccount(entry);
        if (!acct) {
          note("Player account not found: " + entry);
          continue;
        }
        const std::string player = acct->Player();
        acct.Release();
        if (WaitPosition(*t, player) > 0 || queued.IndexOf(player) >= 0) {
          note("Player already registered: " + player);
        } else if (!control.CanBuyIn(*t, player, negative)) {
          note("Player cannot meet the buy-in requirement: " + player);
        } else if (std::string closed = EntryMoneyRefusal(*t); !closed.empty()) {
          note(player + ": " + closed);
        } else {
          control.QueueCommand(*t, "Register", player);
          queued.Add(player);
          ++count;
        }
      }
      if (count > 0) ++affected;
      total += count;
    }
    if (!notes.empty()) AddReplyLine(reply, notes + ": " + id);
  }
  AddReplyLine(reply, "Tournaments affected: " + std::to_string(affected));
  AddReplyLine(reply, "Total registrations: " + std::to_string(total));
  return reply;
}

}  // namespace

void CmdTournamentsAction(TAdminSession& s, const TStringList& p) {
  const std::string action = LowerCase(p.Values("Action"));
  const TStringList names = ParseJSONArray(p.Values("Tables"));
  if (action == "saveregs" || action == "loadregs") {
    if (!Globals().Running())
      s.AdminMessage("Game server is offline");
    else if (action == "saveregs")
      s.AdminMessage(
          TournamentsSaveRegs(s, p.Values("File"), names, p.Values("Overwrite") == "Yes"));
    else
      s.AdminMessage(TournamentsLoadRegs(s, p.Values("File")));
    return;
  }
  const bool known = action == "online" || action == "offlinenow" || action == "offlineafter" ||
                     action == "start" || action == "pausenow" || action == "pauseafter" ||
                     action == "resume";
  if (!known) return;
  if (!Globals().Running()) {
    s.AdminMessage("Game server is not running");
    return;
  }
  std::string reply;
  if (action == "online")
    reply = TournamentsOnline(s, names);
  else if (action == "offlinenow" || action == "offlineafter")
    reply = TournamentsOffline(s, names, action == "offlinenow");
  else if (action == "start")
    reply = TournamentsStart(s, names);
  else if (action == "pausenow" || action == "pauseafter")
    reply = TournamentsPause(s, names, action == "pausenow");
  else
    reply = TournamentsResume(s, names);
  if (!reply.empty()) s.AdminMessage(reply);
}

void CmdTournamentsMessage(TAdminSession& s, const TStringList& p) {
  const bool history = SysVar(vtHistoryChat).bValue() && SysVar(vtLogAdminChat).bValue();
  GameMessageCommand<TTrnyFamily>(
      s, p, [&](TTournament& t, const LanguageTexts& title, const LanguageTexts& text) {
        TournamentControl().SendChat(t, SysVar(vtChatColorAdmin).sValue(), title, history, text);
      });
}

void CmdTournamentsView(TAdminSession& s, const TStringList& p) {
  GameViewCommand<TTrnyFamily>(s, p);
}

void CmdTournamentsRegister(TAdminSession& s, const TStringList& p) {
  if (!Globals().Running()) {
    s.AdminMessage("Game server is offline");
    return;
  }
  const std::string name = p.Values("Tournament");
  Tourney t = TournamentList().GetKey<TTournament>(name);
  if (!t) {
    s.AdminMessage("Tournament not found: " + name);
    return;
  }
  if (!s.CanWriteTrny(t->Creator())) {
    s.AdminMessage("Non-Creator write access denied: " + name);
    return;
  }
  const TTrnyStatus status = t->GameStatus();
  if (status == tsClosed || status == tsClosing) {
    s.AdminMessage("Tournament is offline: " + name);
    return;
  }
  if (t->PreRegistration()) {
    s.AdminMessage("Tournament registration not open: " + name);
    return;
  }
  ITournamentControl& control = TournamentControl();
  if (!control.HasDirector()) {
    s.AdminMessage(kNoDirector);
    return;
  }
  const bool negative = NegativeAllowed(t->PrimaryCurrency());
  std::string reply;
  int count = 0;
  for (const std::string& entry : ParseJSONArray(p.Values("Accounts"))) {
    ZRHold<TAccountData> acct = GetAccount(entry);
    if (!acct) {
      AddReplyLine(reply, "Unknown account: " + entry);
      continue;
    }
    const std::string player = acct->Player();
    acct.Release();
    if (WaitPosition(*t, player) > 0) {
      AddReplyLine(reply, "Player already registered: " + player);
    } else if (!control.CanBuyIn(*t, player, negative)) {
      AddReplyLine(reply, "Player cannot meet the buy-in requirement: " + player);
    } else if (std::string closed = EntryMoneyRefusal(*t); !closed.empty()) {
      AddReplyLine(reply, player + ": " + closed);
    } else {
      control.QueueCommand(*t, "Register", player);
      ++count;
    }
  }
  // Counts what was queued: the director takes each entry and its payment later.
  AddReplyLine(reply, "Players registered: " + std::to_string(count));
  s.AdminMessage(reply);
}

void CmdTournamentsUnregister(TAdminSession& s, const TStringList& p) {
  Tourney t = game_editor::ViewTarget<TTrnyFamily>(s, p);
  if (!t) return;
  ITournamentControl& control = TournamentControl();
  if (!control.HasDirector()) {
    s.AdminMessage(kNoDirector);
    return;
  }
  // A listed player whose refund the store cannot take stays registered, and is named.
  std::string reply;
  for (const std::string& player : ParseJSONArray(p.Values("Players"))) {
    if (WaitPosition(*t, player) > 0)
      if (std::string closed = EntryMoneyRefusal(*t); !closed.empty()) {
        AddReplyLine(reply, player + ": " + closed);
        continue;
      }
    control.QueueCommand(*t, "Unregister", player);
  }
  if (!reply.empty()) s.AdminMessage(reply);
}

void CmdTournamentsRemoveNoShows(TAdminSession& s, const TStringList& p) {
  Tourney t = game_editor::ViewTarget<TTrnyFamily>(s, p);
  if (!t) return;
  if (t->MoneyPaid()) {
    s.AdminMessage(
        "It is too late to remove no-show players as prize pool distribution has already started.");
    return;
  }
  t->SetEjectNoShows(true);
}

void CmdTournamentsPick(TAdminSession& s, const TStringList&) {
  TStringList names;
  for (const std::string& key : TTrnyFamily::Keys()) {
    Tourney t = TournamentList().GetKey<TTournament>(key);
    if (t && s.CanReadTrny(t->Creator())) names.Add(t->GameID());
  }
  TStringList packet = GridPacket("TournamentsPick");
  AddGridLine(packet, "Tournaments", JSONArray(names, true));
  s.SendPacket(packet);
}

}  // namespace zr
