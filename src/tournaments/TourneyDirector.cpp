// The director thread, its status machine and the phases of a run.
#include "tournaments/TourneyDirector.h"
#include "accounts/CallbackQueue.h"
#include "platform/Seams.h"
#include "tournaments/TourneyRequests.h"

#include <algorithm>
#include <exception>

#include "accounts/AccountHooks.h"
#include "accounts/Accounts.h"
#include "cards/PRNG.h"
#include "crash/Threads.h"
#include "foundation/DateText.h"
#include "foundation/EventLog.h"
#include "foundation/Globals.h"
#include "foundation/StackTraceLog.h"
#include "foundation/SysSettings.h"
#include "foundation/SystemDB.h"
#include "foundation/Text.h"
#include "foundation/TextUtils.h"
#include "platform/Clock.h"
#include "players/GameList.h"
#include "players/Lobby.h"
#include "players/PlayerLookups.h"
#include "players/TablePackets.h"
#include "ring/PlayerServices.h"
#include "tournaments/TourneyCrashLists.h"
#include "tournaments/TourneyPackets.h"
#include "tournaments/TourneyResults.h"

namespace zr {

namespace {

constexpr uint32_t kPollMs = 10;
constexpr uint32_t kTableCloseWaitMs = 10000;

TLangKey StartReasonKey(TStartReason r) {
  switch (r) {
    case srTimer:
      return lkTourneyStartTimer;
    case srAdmin:
      return lkTourneyStartAdmin;
    case srCode:
      return lkTourneyStartCode;
    case srNow:
      return lkTourneyStartNow;
    case srFull:
      return lkTourneyStartFull;
    case srDemand:
      return lkTourneyStartOnDemand;
    case srRemote:
      return lkTourneyStartRemote;
    case srAPI:
      return lkTourneyStartAPI;
    case srNone:
      break;
  }
  return lkCount;
}

bool YesText(std::string_view s) { return SameText(s, "yes"); }

TTourneyDirectorState& State(TTournament& t) { return *t.Director; }

// The tick difference since a stored tick, as the 32-bit counter wraps.
uint32_t Since(uint32_t tick) { return GetTickCount() - tick; }

void FreeTables(TTournament& t, int from) {
  TTourneyDirectorState& d = State(t);
  for (int n = from; n <= kTrnyMaxTables; ++n) {
    std::unique_ptr<ITourneyTable> table;
    {
      WriteGuard g(t.Lock());
      table = std::move(d.Table[static_cast<size_t>(n)]);
      auto& act = d.ActiveTables;
      act.erase(std::remove(act.begin(), act.end(), table.get()), act.end());
    }
    if (!table) continue;
    table->StopThread();
    table->JoinThread();
  }
}

// Stops every table's thread and waits up to 10 s for them; a table that does not close
// is logged and then waited for, so no table is freed while its thread runs.
void StopTables(TTournament& t) {
  TTourneyDirectorState& d = State(t);
  std::vector<ITourneyTable*> tables;
  {
    ReadGuard g(t.Lock());
    for (int n = 1; n <= t.Tables; ++n)
      if (ITourneyTable* table = d.Table[static_cast<size_t>(n)].get()) tables.push_back(table);
  }
  for (ITourneyTable* table : tables) table->StopThread();
  const uint32_t start = GetTickCount();
  for (;;) {
    bool all = true;
    for (ITourneyTable* table : tables) all = all && table->HasClosed();
    if (all) break;
    if (Since(start) > kTableCloseWaitMs) {
      for (ITourneyTable* table : tables)
        if (!table->HasClosed())
          LogData().AddError("Error closing table " + IntToStr(table->TableNum()) + " of " +
                             t.GameID());
      break;
    }
    SleepMs(100);
  }
  for (ITourneyTable* table : tables) table->JoinThread();
}

void DirectorBody(TTournament* t, TZRThread& self) {
  const std::string id = t->GameID();
  try {
    if (!self.Terminated()) {
      do {
        RunTournament(*t);
      } while (t->GameStatus() >= tsRegistering);
    }
  } catch (const std::exception& e) {
    LogData().AddError("Tournament error for " + id + ": " + e.what());
    LogStackTrace("Tournament error");
    QueueTourneyCallback(
        {{"Event", "TourneyError"}, {"Name", id}, {"Table", "0"}, {"Error", e.what()}},
        vtCallbackTourneyError);
    // Nothing stays in the house balances: the registrants get their money back, and a
    // run in progress is paid out once its tables have stopped. Each step on its own.
    try {
      UnregisterPlayers(*t);
    } catch (const std::exception& e2) {
      LogData().AddError("Tournament refund error for " + id + ": " + e2.what());
    }
    try {
      StopTables(*t);
      if (t->PlayersRemaining() > 0) AbortPayout(*t);
    } catch (const std::exception& e2) {
      LogData().AddError("Tournament payout error for " + id + ": " + e2.what());
    }
  }
  try {
    CloseTourney(*t);
  } catch (const std::exception& e) {
    LogData().AddError("Error closing tournament " + id + ": " + e.what());
    LogStackTrace("Tournament close");
  }
}

// The start delay and the pauses, running commands. Between rounds the director sleeps
// until a command or a change of the tournament arrives, or until left() milliseconds have
// passed (left() < 0: no limit); a wake-up only re-tests, so nothing polls while idle.
void WaitWhile(TTournament& t, const std::function<bool()>& keep,
               const std::function<int64_t()>& left) {
  while (keep()) {
    ProcessCommands(t);
    if (!keep()) break;
    t.WaitForChange(left());
  }
}

}  // namespace

// ---- shared helpers ----------------------------------------------------------------

void TTourneyOutbox::Flush() {
  std::vector<std::function<void()>> items;
  items.swap(items_);
  for (auto& send : items) send();
}

TTourneyDirectorState::TTourneyDirectorState() = default;
TTourneyDirectorState::~TTourneyDirectorState() {
  std::unique_ptr<TZRThread> thread;
  {
    std::lock_guard<std::mutex> g(ThreadLock);
    thread = std::move(Thread);
  }
  if (thread) {
    thread->Terminate();
    thread->WaitFor();
  }
  for (auto& table : Table)
    if (table) {
      table->StopThread();
      table->JoinThread();
    }
}

std::unique_ptr<ITourneyTable> TTourneyRun::Table(TTournament& t, int num) {
  return MakeTourneyTable(t, num);
}
void TTourneyRun::SaveCrashRegList(TTournament& t) { ::zr::SaveCrashRegList(t); }
void TTourneyRun::SaveCrashRunList(TTournament& t) { ::zr::SaveCrashRunList(t); }
void TTourneyRun::DeleteCrashRegFile(TTournament& t) { DeleteCrashRegList(t); }
void TTourneyRun::DeleteCrashRunFile(TTournament& t) { DeleteCrashRunList(t); }
void TTourneyRun::WriteResults(TTournament& t, const std::string& start, const std::string& stop,
                               bool aborted) {
  WriteTourneyResults(t, start, stop, aborted);
}
void TTourneyRun::SetLobbyPacket(TTournament& t) { ::zr::SetLobbyPacket(t); }
void TTourneyRun::BuildPlayerInfo(TTournament& t) { ::zr::BuildPlayerInfo(t); }
void TTourneyRun::BuildWaitingPacket(TTournament& t) { ::zr::BuildWaitingPacket(t, true); }
void TTourneyRun::BuildTableInfo(TTournament& t) { ::zr::BuildTableInfo(t, true); }
void TTourneyRun::SendTournamentInfo(TTournament& t) { ::zr::SendTournamentInfo(t.GameID()); }
void TTourneyRun::Announce(TTournament& t, const LanguageTexts& texts, bool history) {
  LanguageTexts speaker;
  FillLanguageSlotsFromVar(speaker, lkReservedSystem);
  SendTournamentChat(t.GameID(), SysVar(vtChatColorSystem).sValue(), speaker, texts, history);
}
void TTourneyRun::PlayerMessage(const std::string& player, const std::string& text) {
  SendPlayerMessage(player, text, "", "");
}
void TTourneyRun::PlayerTableMessage(const std::string& player, const std::string& table,
                                     const std::string& text) {
  PlayerServices().SendPlayerTableMessage(player, table, "T", text);
}
void TTourneyRun::OpenTableFor(TTournament& t, const std::string& player,
                               const std::string& table) {
  OpenTourneyTableFor(t, player, table);
}
void TTourneyRun::RefreshTournamentList() { GameListManager().SetRefreshTournamentList(true); }

namespace {
TSeamSlot<ITourneyRun, TTourneyRun>& RunSlot() {
  static auto* slot = new TSeamSlot<ITourneyRun, TTourneyRun>;
  return *slot;
}
}  // namespace

ITourneyRun& TourneyRun() { return RunSlot().Get(); }
void BindTourneyRun(ITourneyRun* run) { RunSlot().Bind(run); }

void QueueTourneyCallback(const std::vector<std::pair<std::string, std::string>>& fields,
                          int setting) {
  if (!SysVar(vtCallbackEnable).bValue() || !SysVar(static_cast<TVarType>(setting)).bValue())
    return;
  CallbackQueue().QueueAdd(fields);
}

void TimerCallback(TTournament& t, const std::string& timer, int count) {
  QueueTourneyCallback({{"Event", "TourneyTimer"},
                        {"Name", t.GameID()},
                        {"Number", IntToStr(t.TourneyNumber())},
                        {"Timer", timer},
                        {"Count", IntToStr(count)}},
                       vtCallbackTourneyTimer);
}

std::string TourneyText(TLangKey key, int lang, std::initializer_list<std::string_view> values) {
  return FillPlaceholders(LangVar(key).Value(lang), values);
}

void AnnounceKey(TTournament& t, TLangKey key, std::string_view value, bool history) {
  LanguageTexts texts;
  FillLanguageSlotsFromVar(texts, key);
  FillPlaceholders(texts, {value});
  TourneyRun().Announce(t, texts, history);
}

void RebuildLobby(TTournament& t) {
  TourneyRun().SetLobbyPacket(t);
  GameListManager().UpdateTournament(t.GameID());
}
void RebuildPlayerInfo(TTournament& t) {
  TourneyRun().BuildPlayerInfo(t);
  GameListManager().UpdateTournamentPlayers(t.GameID());
}
void RebuildWaiting(TTournament& t) {
  TourneyRun().BuildWaitingPacket(t);
  GameListManager().UpdateTournamentWaiters(t.GameID());
}
void RebuildTableInfo(TTournament& t) { TourneyRun().BuildTableInfo(t); }

int RandomBelow(TTournament& t, int n) {
  if (n <= 1) return 0;
  if (auto& r = State(t).RandomBelow) return std::clamp(r(n), 0, n - 1);
  return LockedRandomBelow(n);
}

// ---- online and offline -------------------------------------------------------------

bool StartGame(TTournament& t, std::string_view source, std::string* error) {
  auto fail = [&](std::string why) {
    if (error) *error = std::move(why);
    return false;
  };
  TTourneyDirectorState& d = State(t);
  std::lock_guard<std::mutex> threadGuard(d.ThreadLock);
  if (t.GameStatus() != tsClosed) return fail("The tournament is not closed");
  if (!t.LoadProblem().empty()) return fail(t.LoadProblem());
  // A director of an earlier session has ended (status tsClosed): join it first.
  if (d.Thread) {
    d.Thread->WaitFor();
    d.Thread.reset();
  }
  const std::string id = t.GameID();
  const std::string folder = Globals().DataFolder() + "CrashProtect/";
  const std::string prefix = t.PrimaryCurrency() ? "P-" : "S-";
  std::unique_ptr<ITourneyTable> first = TourneyRun().Table(t, 1);
  if (!first) return fail("Tournament table 1 could not be made");
  {
    WriteGuard g(t.Lock());
    t.CrashRegFile = folder + "TReg-" + prefix + EscapeFileName(id) + ".dat";
    t.CrashRunFile = folder + "TRun-" + prefix + EscapeFileName(id) + ".dat";
    t.MinPrize = t.PayoutFractions() ? Currency(100) : Currency(10000);
    t.SetGraphicID(Globals().TableID());
    const std::string finalId = Globals().TableFinalID();
    t.SetGraphicFinalID(finalId.empty() ? t.GraphicID() : finalId);
    t.SetRunCount(0);
    t.Tables = 1;
    d.ActiveTables.clear();
    d.GameQueue.clear();
    for (auto& slot : d.Table) slot.reset();
    first->SetGraphicID(t.GraphicID());
    d.Table[1] = std::move(first);
  }
  d.Table[1]->SendTableState();
  ParseBlinds(t);
  t.SetGameStatus(tsRegistering);
  d.Thread = std::make_unique<TZRThread>("ZR_Trny (" + id + ")",
                                         [tp = &t](TZRThread& self) { DirectorBody(tp, self); });
  d.Thread->Start();
  TournamentsGUIQueue().QueueAdd("Ref", id);
  LogData().AddEvent("Table", id + " opened (" + std::string(source) + ")");
  return true;
}

void StopGame(TTournament& t, std::string_view source) {
  if (t.GameStatus() == tsClosed) return;
  UnregisterPlayers(t);
  t.SetGameStatus(tsClosing);
  LogData().AddEvent("Table", t.GameID() + " closed (" + std::string(source) + ")");
}

void ShutDownDirector(TTournament& t) {
  if (!t.Director) return;
  TTourneyDirectorState& d = State(t);
  if (t.GameStatus() > tsClosing) StopGame(t, "*System*");
  std::unique_ptr<TZRThread> thread;
  {
    std::lock_guard<std::mutex> g(d.ThreadLock);
    thread = std::move(d.Thread);
  }
  if (thread) {
    thread->Terminate();
    t.SignalChange();
    thread->WaitFor();
  }
}

// ---- the command queue --------------------------------------------------------------

void QueueTourneyCommand(TTournament& t, TTourneyCommand c) {
  {
    WriteGuard g(t.Lock());
    State(t).GameQueue.push_back(std::move(c));
  }
  t.SignalChange();
}

bool TourneyQueueEmpty(TTournament& t) {
  ReadGuard g(t.Lock());
  return State(t).GameQueue.empty();
}

bool ProcessCommand(TTournament& t) {
  TTourneyCommand c;
  {
    WriteGuard g(t.Lock());
    auto& q = State(t).GameQueue;
    if (q.empty()) return false;
    c = std::move(q.front());
    q.pop_front();
  }
  int64_t lang = 0;
  if (!TryStrToInt64(Trim(c.Lang), lang)) lang = FindPlayerLanguage(c.Player);
  if (SameText(c.Command, "Register")) {
    const bool negative =
        c.Negative.empty() ? NegativeAllowed(t.PrimaryCurrency()) : YesText(c.Negative);
    if (t.LateRegPeriod())
      LateRegister(t, c.Player, c.Source == "Client", lang, YesText(c.IgnoreTicket), negative,
                   YesText(c.Notify));
    else
      RegisterPlayer(t, c.Player, YesText(c.Notify), lang, YesText(c.IgnoreTicket), negative);
  } else if (SameText(c.Command, "StartNow")) {
    SetStartVote(t, c.Player, c.Checked, lang);
  } else if (SameText(c.Command, "Unregister")) {
    UnregisterPlayer(t, c.Player, lang);
  }
  return true;
}

void ProcessCommands(TTournament& t) {
  while (ProcessCommand(t)) {
  }
}

// ---- one run ------------------------------------------------------------------------

namespace {

void PhaseStart(TTournament& t) {
  TTourneyDirectorState& d = State(t);
  d.NoShowPending = t.NoShowMinutes() > 0;
  t.SetEjectNoShows(false);
  t.SetTourneyNumber(HouseAccounts().NextTourneyNumber());
  t.SetRunCount(t.RunCount() + 1);
  if (t.RunCount() == t.MaxRuns()) {
    t.SetLastGame(true);
    UnregisterPlayers(t);
  } else if (t.PreRegistration()) {
    UnregisterPlayers(t);
  }
  t.SetPreRegPeriod(t.PreRegistration());
  if (t.LateRegMinutes() > 0) {
    if (t.Entrants() < t.MaxEntrants()) {
      t.SetLateRegPeriod(true);
      t.SetPreRegPeriod(false);
    } else {
      AnnounceKey(t, lkDealerLateRegFull, "", true);
    }
    RebuildWaiting(t);
  }
  RebuildTableInfo(t);
  TourneyRun().SendTournamentInfo(t);
  RebuildLobby(t);
  t.SetLevel(1);
  if (!t.Shootout() && t.RebuyLevels() != 0) t.SetRebuyPeriod(true);
  const TLangKey startKey = t.Shootout()            ? lkDealerStartShootout
                            : t.MaxRebuys() != 0    ? lkDealerStartRebuy
                            : t.MaxReentries() != 0 ? lkDealerStartReentry
                                                    : lkDealerStartFreezeout;
  {
    const TLangKey reasonKey = StartReasonKey(t.StartReason());
    LanguageTexts texts;
    FillLanguageSlotsFromVar(texts, startKey);
    for (int slot = 0; slot < LanguageSlotCount; ++slot) {
      const std::string reason = reasonKey == lkCount ? "" : LangVar(reasonKey).Value(slot);
      texts[static_cast<size_t>(slot)] =
          FillPlaceholders(texts[static_cast<size_t>(slot)], {reason});
    }
    TourneyRun().Announce(t, texts, false);
  }
  const int64_t startSeconds = std::max<int64_t>(0, SysVar(vtTourneyStartSeconds).iValue());
  AnnounceKey(t, lkDealerTourneyBegin, SysVar(vtTourneyStartSeconds).sValue(), false);
  t.SetStartReason(srNone);
  d.StartText = FormatDateTimeText(19, Now());
  QueueTourneyCallback(
      {{"Event", "TourneyStart"}, {"Name", t.GameID()}, {"Number", IntToStr(t.TourneyNumber())}},
      vtCallbackTourneyStart);
  std::vector<ITourneyTable*> tables;
  {
    ReadGuard g(t.Lock());
    for (int n = 1; n <= t.Tables; ++n)
      if (ITourneyTable* table = d.Table[static_cast<size_t>(n)].get()) tables.push_back(table);
  }
  for (ITourneyTable* table : tables) table->StartThread();
  const uint32_t begin = GetTickCount();
  const uint64_t delay = static_cast<uint64_t>(startSeconds) * 1000;
  WaitWhile(
      t, [&] { return t.GameStatus() == tsStarting && Since(begin) < delay; },
      [&] { return static_cast<int64_t>(delay) - static_cast<int64_t>(Since(begin)); });
  {
    WriteGuard g(t.Lock());
    if (t.GameStatus() == tsStarting) t.SetGameStatus(tsPlaying);
  }
  WaitWhile(
      t, [&] { return t.GameStatus() == tsPaused; }, [] { return int64_t{-1}; });
  RebuildLobby(t);
  d.Pausing = false;
  t.SetPauseTime(0);
  t.SetPauseAfterHand(false);
  const uint32_t now = GetTickCount();
  t.SetTrnyStart(now);
  t.SetLevelStart(now);
  d.LastBreakEnd = now;
  bool chop = false;
  {
    WriteGuard g(t.Lock());
    if (!t.LateRegPeriod() && t.PrizePool > 0 &&
        t.PlayerChopMax() >= static_cast<int>(t.PlayerList.size())) {
      t.SetICMChopOK(true);
      chop = !d.ActiveTables.empty();
    }
  }
  if (chop) d.ActiveTables.front()->ICMChopUpdate();
}

bool TableDied(TTournament& t) {
  ReadGuard g(t.Lock());
  for (ITourneyTable* table : State(t).ActiveTables)
    if (table->HasClosed()) return true;
  return false;
}

void PhasePlay(TTournament& t) {
  TTourneyDirectorState& d = State(t);
  for (;;) {
    const TTrnyStatus s = t.GameStatus();
    if (s != tsPaused && s != tsPlaying) break;
    if (s != tsPaused && t.PauseAfterHand() && AllTablesPaused(t)) {
      WriteGuard g(t.Lock());
      if (t.GameStatus() == s) t.SetGameStatus(tsPaused);
      TournamentsGUIQueue().QueueAdd("Ref", t.GameID());
    }
    const TTrnyStatus now = t.GameStatus();
    if (now == tsPaused) {
      if (!d.Pausing) {
        d.Pausing = true;
        d.PauseTick = GetTickCount();
        t.SetPauseTime(0);
      } else {
        t.SetPauseTime(Since(d.PauseTick));
      }
    } else if (now == tsPlaying) {
      if (d.Pausing) {
        WriteGuard g(t.Lock());
        const uint32_t paused = t.PauseTime();
        t.SetLevelStart(t.LevelStart() + paused);
        t.SetTrnyStart(t.TrnyStart() + paused);
        d.LastBreakEnd += paused;
        t.SetPauseTime(0);
        d.Pausing = false;
        d.PauseTick = 0;
      }
      LateRegStep(t);
      NoShowStep(t);
      LevelStep(t);
    }
    ProcessCommands(t);
    if (TableDied(t)) {
      // A table whose thread ended during play can never finish its players' hands.
      LogData().AddError("Tournament " + t.GameID() +
                         ": a table stopped during play; the run is ended");
      WriteGuard g(t.Lock());
      const TTrnyStatus cur = t.GameStatus();
      if (cur == tsPaused || cur == tsPlaying || cur == tsBreak || cur == tsSync) t.BeginReset();
      break;
    }
    SleepMs(kPollMs);
    if (t.PlayersRemaining() == 0) {
      WriteGuard g(t.Lock());
      const TTrnyStatus cur = t.GameStatus();
      if (cur == tsPaused || cur == tsPlaying) t.BeginReset();
    }
  }
}

// Phase D; false when the tournament is going offline.
bool PhaseEnd(TTournament& t) {
  TTourneyDirectorState& d = State(t);
  StopTables(t);
  const bool aborted = t.PlayersRemaining() > 0;
  if (aborted) AbortPayout(t);
  TourneyRun().WriteResults(t, d.StartText, FormatDateTimeText(19, Now()), aborted);
  QueueTourneyCallback(
      {{"Event", "TourneyFinish"}, {"Name", t.GameID()}, {"Number", IntToStr(t.TourneyNumber())}},
      vtCallbackTourneyFinish);
  {
    WriteGuard g(t.Lock());
    t.GameListIndex = 0;
  }
  FreeTables(t, 2);
  {
    WriteGuard g(t.Lock());
    t.Tables = 1;
    d.ActiveTables.clear();
  }
  if (t.GameStatus() != tsResetting) {
    AnnounceKey(t, lkDealerTourneyCancelled, "", false);
    return false;
  }
  return true;
}

void PhaseReset(TTournament& t) {
  RebuildLobby(t);
  const uint32_t ms = static_cast<uint32_t>(std::max(0, t.ResetSeconds())) * 1000;
  if (t.LastGame()) {
    if (WaitForReset(t, ms)) t.SetGameStatus(tsClosing);
    return;
  }
  AnnounceKey(t, lkDealerTourneyResetSeconds, IntToStr(t.ResetSeconds()), false);
  // A request to cut the pause short counts from the moment the status reads resetting
  // (BeginReset), so the flag is not cleared here.
  if (WaitForReset(t, ms)) {
    WriteGuard g(t.Lock());
    if (t.GameStatus() == tsResetting) t.SetGameStatus(tsRegistering);
  }
}

}  // namespace

void RunTournament(TTournament& t) {
  // Phase A: registration.
  t.ResetRun();
  {
    WriteGuard g(t.Lock());
    State(t).ActiveTables.clear();
  }
  RebuildPlayerInfo(t);
  RebuildWaiting(t);
  RebuildTableInfo(t);
  TourneyRun().SendTournamentInfo(t);
  RebuildLobby(t);
  // Every start condition changes only through a command (registrations, votes) or a
  // property (start reason, settings, status), and both wake the wait.
  while (t.GameStatus() == tsRegistering) {
    ProcessCommands(t);
    CheckStart(t);
    if (t.GameStatus() != tsRegistering) break;
    t.WaitForChange(-1);
  }
  if (t.GameStatus() != tsStarting) return;
  PhaseStart(t);             // B
  PhasePlay(t);              // C
  if (!PhaseEnd(t)) return;  // D
  PhaseReset(t);             // E
}

bool WaitForReset(TTournament& t, uint32_t ms) {
  while (t.GameStatus() == tsPaused) t.WaitForChange(-1);
  const uint32_t start = GetTickCount();
  for (;;) {
    const TTrnyStatus s = t.GameStatus();
    if (s <= tsClosing || (s == tsResetting && t.StopReset())) break;
    ProcessCommands(t);
    if (Since(start) >= ms) break;
    t.WaitForChange(static_cast<int64_t>(ms) - static_cast<int64_t>(Since(start)));
    if (Since(start) >= ms) break;
  }
  return t.GameStatus() > tsClosing;
}

void CloseTourney(TTournament& t) {
  TTourneyDirectorState& d = State(t);
  // Registrants left on the list (a failed director) get their money back.
  UnregisterPlayers(t);
  t.SetGameStatus(tsClosed);
  StopTables(t);
  std::vector<std::string> waiting;
  {
    WriteGuard g(t.Lock());
    for (int i = 0; i < t.Waiting.Count(); ++i) waiting.push_back(t.Waiting.Names(i));
    t.Waiting.Clear();
    d.ActiveTables.clear();
    d.GameQueue.clear();
  }
  const std::string id = t.GameID();
  for (const std::string& name : waiting) RemovePlayerWaiting(name, id, "T");
  FreeTables(t, 1);
  {
    WriteGuard g(t.Lock());
    t.PlayerList.clear();
    t.FinishedList.clear();
    t.Tables = 0;
  }
  RebuildLobby(t);
  RebuildPlayerInfo(t);
  TournamentsGUIQueue().QueueAdd("Ref", id);
  TourneyRun().RefreshTournamentList();
}

}  // namespace zr
