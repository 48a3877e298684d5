#include "ring/RingGames.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <stdexcept>

#include "accounts/Accounts.h"
#include "accounts/AdminRights.h"
#include "accounts/CallbackQueue.h"
#include "cards/HandCache.h"
#include "crash/Threads.h"
#include "foundation/DateText.h"
#include "foundation/EventLog.h"
#include "foundation/Globals.h"
#include "foundation/Money.h"
#include "foundation/StackTraceLog.h"
#include "foundation/Text.h"
#include "foundation/TextUtils.h"
#include "platform/Clock.h"
#include "platform/DeferredWakes.h"
#include "ring/RingGameSettings.h"
#include "ring/RingPacketText.h"
#include "ring/RingTestHooks.h"

namespace zr {

namespace {

// Tables whose thread has ended, kept until a thread other than theirs lets them go: a
// table must never be destroyed on its own thread (its thread object would join itself).
std::mutex gRetiredLock;
std::vector<TRingGamePtr> gRetired;

void RetireTable(TRingGamePtr table) {
  std::lock_guard<std::mutex> g(gRetiredLock);
  gRetired.push_back(std::move(table));
}

void DrainRetiredTables() {
  std::vector<TRingGamePtr> drop;
  {
    std::lock_guard<std::mutex> g(gRetiredLock);
    for (auto it = gRetired.begin(); it != gRetired.end();) {
      if ((*it)->OnTableThread()) {
        ++it;
      } else {
        drop.push_back(std::move(*it));
        it = gRetired.erase(it);
      }
    }
  }
  for (auto& t : drop) t->WaitForThread();
  drop.clear();  // outside the lock: a destructor may run here
}

// The waiting line's language: the text after the first "|", at most 99 characters.
int WaitLineLanguage(const std::string& value) {
  const size_t bar = value.find('|');
  if (bar == std::string::npos) return 0;
  return StrToIntDef(value.substr(bar + 1, 99), 0);
}

std::string TodayText() { return FormatDateTimeText(10, Now()); }

}  // namespace

// ---- construction --------------------------------------------------------------------

std::shared_ptr<TRingGame> TRingGame::Create(std::string id, std::string_view source) {
  return std::shared_ptr<TRingGame>(new TRingGame(std::move(id), source));
}

TRingGame::TRingGame(std::string id, std::string_view source) {
  gameID_ = std::move(id);
  packetPieces_ = std::make_unique<TTablePacketPieces>();
  hhDate_ = TodayText();
  gameList_.push_back(gameType_);
  for (auto& s : Seat) {
    s.Player.Bind(&Lock());
    s.Status.Bind(&Lock());
    s.Straddle.Bind(&Lock());
    s.IP.Bind(&Lock());
  }
  HandNumber.Bind(&Lock());
  FillDeck(Deck);
  FillDeck6(Deck6);
  for (int s = 1; s <= kRingMaxSeats; ++s) ResetSeat(s);
  ClearVacated();
  if (!source.empty()) LogTable(gameID_ + " created (" + std::string(source) + ")");
}

TRingGame::~TRingGame() {
  CloseHandHistory();
  // The thread held the table until it ended, so it has ended or is about to.
  if (gameThread_) gameThread_->WaitFor();
}

void TRingGame::SetSeats(int32_t v) {
  WriteGuard g(Lock());
  seats_ = v;
  Changed();
  // The packet's second line; the rest waits for the next rebuild.
  const size_t at = tablePacket_.find("\r\nSeats=");
  if (at != std::string::npos) {
    const size_t from = at + 8, to = tablePacket_.find("\r\n", from);
    tablePacket_.replace(from, to - from, IntToStr(v));
  }
  packetPieces_->Shown.Seats = v;
}

void TRingGame::SetGameType(std::string v) {
  WriteGuard g(Lock());
  gameType_ = std::move(v);
  if (mixedList_.empty()) gameList_.assign(1, gameType_);
  Changed();
}

void TRingGame::SetMixedList(std::string v) {
  WriteGuard g(Lock());
  mixedList_ = std::move(v);
  gameList_.clear();
  size_t pos = 0;
  while (!mixedList_.empty()) {
    const size_t next = mixedList_.find(", ", pos);
    gameList_.push_back(mixedList_.substr(pos, next == std::string::npos ? next : next - pos));
    if (next == std::string::npos) break;
    pos = next + 2;
  }
  if (gameList_.empty()) gameList_.push_back(gameType_);
  gameListIndex_ = 0;
  Changed();
}

std::vector<std::string> TRingGame::GameList() const {
  ReadGuard g(Lock());
  return gameList_;
}

void TRingGame::SeatsInRange(int& first, int& last) const {
  first = 1;
  last = std::clamp(Seats(), 0, kRingMaxSeats);
}

// ---- opening and closing -------------------------------------------------------------

bool TRingGame::StartGame(std::string_view source, std::string* error) {
  DrainRetiredTables();
  if (OnTableThread()) return false;
  std::lock_guard<std::mutex> threadGuard(threadLock_);
  if (GameStatus() != rsClosed) return false;
  // A table is marked closed a little before its thread ends: let the old thread finish.
  if (gameThread_) gameThread_->WaitFor();

  std::string id;
  {
    WriteGuard g(Lock());
    if (gameStatus_ != rsClosed) return false;
    id = gameID_;
    std::string problem;
    if (seats_ < 2 || seats_ > kRingMaxSeats)
      problem = "its seat count (" + IntToStr(seats_) + ") must be from 2 to 10";
    else if (!invalidReason_.empty())
      problem = "its settings are not valid (" + invalidReason_ + ")";
    else
      problem = MoneySettingsProblem();
    if (!problem.empty()) {
      const std::string why = "Ring game " + id + " cannot open: " + problem;
      if (error) *error = why;
      LogData().AddError(why);
      return false;
    }
    const std::string folder = Globals().DataFolder() + "CrashProtect/";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    CrashFile =
        folder + "Ring-" + (primaryCurrency_ ? "P-" : "S-") + EscapeFileName(gameID_) + ".dat";
    MinChip = smallestChip_;
    graphicID_ = Globals().TableID();
    MixCap = mixedHands_ > 0 ? mixedHands_ : seats_;
    gameStatus_ = rsRunning;
    threadActive_ = true;
    TRingGamePtr self = shared_from_this();
    gameThread_ = std::make_unique<TZRThread>("ZR_Ring (" + id + ")", [self](TZRThread&) mutable {
      TRingGamePtr keep = std::move(self);
      keep->ThreadBody();
      RetireTable(std::move(keep));
    });
    // Hundreds of tables: a small stack each (the crash capture's stack probe fits in it).
    gameThread_->SetStackSize(256 * 1024);
    gameThread_->Start();
  }
  LogTable(id + " opened (" + std::string(source) + ")");
  PlayerServices().SendTable(id, kRingType, false);
  return true;
}

std::string TRingGame::MoneySettingsProblem() const {
  ReadGuard g(Lock());
  // A negative stake would pay a player from nothing; a buy-in range no whole chip fits
  // would keep every player out; a rake above the pot would take what is not there.
  const struct {
    Currency v;
    const char* name;
  } stakes[] = {{smallBlind_, "small blind"},
                {bigBlind_, "big blind"},
                {smallBet_, "small bet"},
                {bigBet_, "big bet"},
                {ante_, "ante"},
                {bringIn_, "bring-in"},
                {capLimit_, "cap"}};
  for (const auto& s : stakes)
    if (s.v < 0) return std::string("its ") + s.name + " is below 0";
  if (smallestChip_ <= 0) return "its smallest chip is not above 0";
  if (buyInMin_ < smallestChip_) return "its minimum buy-in is below the smallest chip";
  if (buyInMax_ < buyInMin_) return "its maximum buy-in is below the minimum";
  for (size_t k = 0; k < rakePercent_.size(); ++k) {
    if (rakePercent_[k] < 0 || rakePercent_[k] > 100 * kCurrencyUnit)
      return "its rake is not from 0 to 100 percent";
    if (rakeCap_[k] < 0) return "its rake cap is below 0";
  }
  return {};
}

void TRingGame::StopGameAfterHand(std::string_view source) {
  std::string id;
  {
    WriteGuard g(Lock());
    if (gameStatus_ == rsClosed || gameStatus_ == rsCloseNow) return;
    gameStatus_ = rsCloseHand;
    id = gameID_;
  }
  queueWake_.SetEvent();
  LogTable(id + " CloseAfterHand (" + std::string(source) + ")");
}

void TRingGame::StopGameNow(std::string_view source) {
  std::string id;
  {
    WriteGuard g(Lock());
    if (gameStatus_ == rsClosed || gameStatus_ == rsCloseNow) return;
    gameStatus_ = rsCloseNow;
    id = gameID_;
  }
  queueWake_.SetEvent();
  LogTable(id + " CloseNow (" + std::string(source) + ")");
}

bool TRingGame::PauseNow() {
  std::string id;
  {
    WriteGuard g(Lock());
    if (gameStatus_ == rsClosed || gameStatus_ == rsCloseNow || gameStatus_ == rsPaused)
      return false;
    gameStatus_ = rsPaused;
    pauseAfter_ = false;
    id = gameID_;
  }
  queueWake_.SetEvent();
  SystemChat(lkDealerGamePaused);
  PlayerServices().SendTableBanners(id, kRingType);
  RingGamesGUIQueue().QueueAdd("Ref", id);
  return true;
}

bool TRingGame::Resume() {
  std::string id;
  {
    WriteGuard g(Lock());
    if (gameStatus_ != rsPaused) return false;
    gameStatus_ = rsRunning;
    id = gameID_;
  }
  queueWake_.SetEvent();
  SystemChat(lkDealerGameRestarted);
  PlayerServices().SendTableBanners(id, kRingType);
  RingGamesGUIQueue().QueueAdd("Ref", id);
  return true;
}

void TRingGame::WaitForThread() {
  if (OnTableThread()) return;
  std::lock_guard<std::mutex> threadGuard(threadLock_);
  if (gameThread_) gameThread_->WaitFor();
}

bool TRingGame::OnTableThread() const {
  const ThreadId id = threadId_.load();
  return id != 0 && id == CurrentThreadId();
}

void TRingGame::ThreadBody() {
  // A step's packets for a viewer leave in one write, at the pause.
  TDeferWakes deferWakes;
  threadId_ = CurrentThreadId();
  const std::string id = GameID();
  auto failed = [&](const std::string& message) {
    LogData().AddError("Ring game error for " + id + ": " + message);
    LogStackTrace("Ring game error");
    RingCallback(vtCallbackRingGameError,
                 {{"Event", "RingGameError"}, {"Name", id}, {"Error", message}});
  };
  try {
    UpdatePackets();
    for (;;) {
      const TRingStatus st = GameStatus();
      if (st != rsPaused && st != rsRunning && st != rsWaiting) break;
      PlayHand();
      TableSleep(25);
      IdleWait();
    }
  } catch (const std::exception& e) {
    failed(e.what());
  } catch (...) {
    failed("unknown exception");
  }
  try {
    CloseTable();
  } catch (const std::exception& e) {
    LogData().AddError("Error closing ring game " + id + ": " + e.what());
    LogStackTrace("Ring game close");
  } catch (...) {
    LogData().AddError("Error closing ring game " + id + ": unknown exception");
    LogStackTrace("Ring game close");
  }
  FlushTablePacket();
  {
    WriteGuard g(Lock());
    threadActive_ = false;
  }
  if (packetsPending_.exchange(false)) UpdatePackets();
  threadId_ = 0;  // the kernel may give this id to another thread
}

// ---- queries -------------------------------------------------------------------------

Currency TRingGame::ChipsOnTable() const {
  Currency sum = 0;
  for (int s = 1; s <= kRingMaxSeats; ++s) {
    sum += Seat[static_cast<size_t>(s)].Chips;
    for (int board = 1; board <= kRingBoards; ++board)
      for (int p = 1; p <= kRingMaxPots; ++p)
        sum += Pot[static_cast<size_t>(board)][static_cast<size_t>(p)];
  }
  return sum;
}

bool TRingGame::FullTable() const {
  ReadGuard g(Lock());
  const int n = std::clamp(seats_.get(), 0, kRingMaxSeats);
  for (int s = 1; s <= n; ++s)
    if (Seat[s].Status.get() == ssEmpty) return false;
  return true;
}

int TRingGame::Players() const {
  ReadGuard g(Lock());
  const int n = std::clamp(seats_.get(), 0, kRingMaxSeats);
  int count = 0;
  for (int s = 1; s <= n; ++s)
    if (Seat[s].Status.get() != ssEmpty) ++count;
  return count;
}

int TRingGame::PlayersReady() const {
  ReadGuard g(Lock());
  const int n = std::clamp(seats_.get(), 0, kRingMaxSeats);
  int count = 0;
  for (int s = 1; s <= n; ++s) {
    const TRingSeatStatus st = Seat[s].Status;
    if (st == ssSkip || st == ssPlaying) ++count;
  }
  return count;
}

int TRingGame::PlayerToSeat(std::string_view name) const {
  ReadGuard g(Lock());
  const int n = std::clamp(seats_.get(), 0, kRingMaxSeats);
  for (int s = 1; s <= n; ++s) {
    const TRingSeatStatus st = Seat[s].Status;
    if (st != ssEmpty && st != ssReserved && SameText(Seat[s].Player.get(), name)) return s;
  }
  return 0;
}

bool TRingGame::HoldsSeat(std::string_view name) const {
  ReadGuard g(Lock());
  for (int s = 1; s <= kRingMaxSeats; ++s)
    if (Seat[s].Status.get() != ssEmpty && SameText(Seat[s].Player.get(), name)) return true;
  return false;
}

bool TRingGame::IsPlayerStraddled(std::string_view name) const {
  ReadGuard g(Lock());
  const int n = std::clamp(seats_.get(), 0, kRingMaxSeats);
  for (int s = 1; s <= n; ++s)
    if (SameText(Seat[s].Player.get(), name)) return Seat[s].Straddle;
  return false;
}

bool TRingGame::IsDupeIP(std::string_view address) const {
  if (address == "127.0.0.1" || address == "0:0:0:0:0:0:0:1") return false;
  ReadGuard g(Lock());
  const int n = std::clamp(seats_.get(), 0, kRingMaxSeats);
  for (int s = 1; s <= n; ++s)
    if (Seat[s].HasPlayer() && Seat[s].IP.get() == address) return true;
  return false;
}

std::string TRingGame::GetWaiting() const {
  ReadGuard g(Lock());
  return Waiting.Text();
}

int TRingGame::WaitPosition(std::string_view player) const {
  ReadGuard g(Lock());
  return Waiting.IndexOfName(player) + 1;
}

int TRingGame::WaitLanguage(std::string_view player) const {
  ReadGuard g(Lock());
  const int i = Waiting.IndexOfName(player);
  return i < 0 ? 0 : WaitLineLanguage(Waiting.ValueFromIndex(i));
}

// ---- the current game ----------------------------------------------------------------

std::string TRingGame::CurrentGameLocked() const {
  if (!ParseGameName(gameType_).Mixed) return gameType_;
  if (gameListIndex_ < 0 || gameListIndex_ >= static_cast<int>(gameList_.size())) return {};
  return gameList_[static_cast<size_t>(gameListIndex_)];
}

std::string TRingGame::CurrentGame() const {
  if (OnTableThread()) return View().CurrentGame;
  ReadGuard g(Lock());
  return CurrentGameLocked();
}

const TRingGame::TTableView& TRingGame::View() const {
  if (view_.Gen != lockedGen_.load(std::memory_order_acquire)) {
    // Writers change the fields and the generation under the write side: under the read
    // side both hold still.
    ReadGuard g(Lock());
    view_.Gen = lockedGen_.load(std::memory_order_relaxed);
    view_.GameID = gameID_;
    view_.CurrentGame = CurrentGameLocked();
    view_.Game = &ParseGameName(view_.CurrentGame);
    view_.ShortType = view_.Game->ShortType();
    view_.Limit = LimitTypeOf(*view_.Game);
  }
  return view_;
}

int TRingGame::MixedGameCount() const {
  ReadGuard g(Lock());
  return static_cast<int>(gameList_.size());
}

const TGameRules& TRingGame::CurrentGameRules() const {
  if (OnTableThread()) return *View().Game;
  return ParseGameName(CurrentGame());
}

TLimitType TRingGame::CurrentLimitType() const {
  if (OnTableThread()) return View().Limit;
  return LimitTypeOf(ParseGameName(CurrentGame()));
}

Currency TRingGame::CurrentAnte() const {
  const TGameRules& game = CurrentGameRules();
  if (anteAll_ || game.AnteRequired()) return ante_;
  return 0;
}

Currency TRingGame::BetUnit() const {
  const TGameRules& game = CurrentGameRules();
  if (game.SixPlus()) return 0;
  if (game.FixedLimit()) return smallBet_;
  return bigBlind_;
}

Currency TRingGame::SmallBlindAmount() const {
  const TGameRules& game = CurrentGameRules();
  if (game.SixPlus()) return 0;
  if (!game.FixedLimit()) return smallBlind_;
  const Currency chip = smallestChip_, smallBet = smallBet_;
  if (chip <= 0) return chip;
  // Half the small bet in whole chips, the chip count rounded half to even first.
  Currency chips = smallBet / chip;
  const Currency rest = smallBet % chip;
  if (rest * 2 > chip || (rest * 2 == chip && chips % 2 != 0)) ++chips;
  const Currency half = chips / 2 * chip;
  return half == 0 ? chip : half;
}

bool TRingGame::IsMixedGame() const { return ParseGameName(GameType()).Mixed; }
bool TRingGame::StraddleOk() const { return AllowStraddle() && !CurrentGameRules().Stud(); }

// ---- command queue -------------------------------------------------------------------

void TRingGame::QueueAdd(EngineCommand command) {
  {
    WriteGuard g(Lock());
    gameQueue_.push_back(std::move(command));
    queued_.store(static_cast<int>(gameQueue_.size()));
  }
  WakeIdleWait();
}

bool TRingGame::QueueEmpty() const { return queued_.load() == 0; }

int TRingGame::QueueCount() const { return queued_.load(); }

bool TRingGame::QueueNext(EngineCommand& command) {
  WriteGuard g(Lock());
  if (gameQueue_.empty()) return false;
  command = std::move(gameQueue_.front());
  gameQueue_.pop_front();
  queued_.store(static_cast<int>(gameQueue_.size()));
  return true;
}

void TRingGame::ExecuteCommand() {
  EngineCommand command;
  if (QueueNext(command)) RunCommand(command);
}

void TRingGame::ServeQueue() { ServePass(); }

bool TRingGame::ServePass() {
  // The commands waiting at the start of the pass: a flood of new ones must not keep the
  // table from its hand (they run on the next pass, 10 ms later).
  InjectedTableFault();
  int ran = 0;
  for (int n = QueueCount(); n > 0 && !QueueEmpty(); --n, ++ran) ExecuteCommand();
  const bool offered = OfferSeats();
  ProcessRebuys();
  ServePendingPackets();
  return ran > 0 || offered;
}

void TRingGame::LeaveCallback(const std::string& player, Currency chips, Currency net,
                              bool expired) {
  RingCallback(vtCallbackRingGameLeave, {{"Event", "RingGameLeave"},
                                         {"Name", GameID()},
                                         {"Player", player},
                                         {"Amount", FormatAmount(chips)},
                                         {"Net", FormatAmount(net)},
                                         {"Expired", expired ? "Yes" : "No"}});
}

void TRingGame::ServeWhilePaused() {
  // A paused table plays nothing, and a pass that ran nothing leaves nothing for the next
  // one: it sleeps until the queue, a rebuild or the status (Resume, StopGameNow and every
  // setter wake it) gives it work. Whoever changes one of those after the checks below
  // sees idleWait_ (or sets the event regardless) and wakes the wait.
  while (GameStatus() == rsPaused) {
    queueWake_.ResetEvent();
    const bool busy = ServePass();
    FlushTablePacket();
    if (busy || !QueueEmpty() || packetsPending_) {
      SleepMs(10);
      continue;
    }
    idleWait_.store(true);
    if (QueueEmpty() && !packetsPending_ && GameStatus() == rsPaused) queueWake_.WaitFor(-1);
    idleWait_.store(false);
  }
}

bool TRingGame::WaitAndServe(int ms) {
  FlushTablePacket();
  ServeWhilePaused();
  const int64_t start = GetTickCount64();
  for (;;) {
    const TRingStatus st = GameStatus();
    if (st == rsClosed || st == rsCloseNow) break;
    queueWake_.ResetEvent();
    const bool busy = ServePass();
    FlushTablePacket();
    const int64_t left = ms - static_cast<int64_t>(GetTickCount64() - start);
    if (busy || left <= 10 || !QueueEmpty() || packetsPending_) {
      SleepMs(10);
    } else {
      // A pass that ran nothing leaves nothing for the next one (rebuys are bought, seats
      // offered): until a command or a status change arrives, the 10 ms passes would all
      // be alike, so sleep through them, in one wait to the pause's end (on the 10 ms
      // grid of the passes). Whoever queues a command after the check below sees idleWait_
      // and wakes the wait; a woken wait keeps the 10 ms spacing before the next pass.
      // No step follows within the gathering window of a pause this long: the packets
      // held for the viewers leave now rather than after a wake-up of their own.
      WakeDeferred();
      idleWait_.store(true);
      const bool timedOut =
          QueueEmpty() && !packetsPending_ && !queueWake_.WaitFor((left + 9) / 10 * 10);
      idleWait_.store(false);
      if (!timedOut) SleepMs(10);
    }
    if (static_cast<int64_t>(GetTickCount64() - start) >= ms) break;
  }
  const TRingStatus st = GameStatus();
  return st != rsClosed && st != rsCloseNow;
}

void TRingGame::AwaitTurnInput(bool served, int64_t nextTick) {
  FlushTablePacket();
  // A player's turn lasts seconds and the clock counts whole ones: between two ticks only
  // a queued command (the click), a status change or a packet rebuild can matter, so the
  // thread sleeps until one of them or the tick instead of waking every 10 ms.
  const int64_t left = nextTick - static_cast<int64_t>(GetTickCount64());
  if (served || left <= 10 || !QueueEmpty() || packetsPending_) {
    SleepMs(10);
    return;
  }
  queueWake_.ResetEvent();
  idleWait_.store(true);
  const TRingStatus st = GameStatus();
  if (QueueEmpty() && !packetsPending_ && st != rsPaused && st != rsClosed && st != rsCloseNow)
    queueWake_.WaitFor(left);
  idleWait_.store(false);
}

bool TRingGame::TableIdle() const {
  if (!QueueEmpty() || packetsPending_.load()) return false;
  // Under the read side: a status or pause request written before it is seen here, one
  // written after it sees idleWait_ and wakes the wait.
  ReadGuard g(Lock());
  if (gameStatus_.get() != rsWaiting || pauseAfter_.get() || Waiting.Count() > 0) return false;
  for (int s = 1; s <= kRingMaxSeats; ++s)
    if (Seat[s].Status.get() != ssEmpty || Seat[s].HasPlayer()) return false;
  return true;
}

void TRingGame::IdleWait() {
  // A hand attempt at a table nobody sits at or waits for changes nothing but the player
  // info it sends again once a minute and, at midnight, the day of the history file (the
  // next day's chat lines go to the next day's file): until a command, a rebuild, a status
  // or settings change, or the first of those two, further attempts would all be alike, so
  // the thread sleeps instead of making one every 135 ms or so.
  FlushTablePacket();
  queueWake_.ResetEvent();
  idleWait_.store(true);
  if (TableIdle()) {
    const TDateTime now = Now();
    const TDateTime due = std::min(LastPlayerInfo + 1.0 / 1440, std::floor(now) + 1);
    const double left = (due - now) * 86400000.0;
    const int64_t ms =
        left <= 0 ? 0 : std::min<int64_t>(static_cast<int64_t>(std::ceil(left)) + 1, 60000);
    if (ms > 0) queueWake_.WaitFor(ms);
  }
  idleWait_.store(false);
}

// ---- the hand ------------------------------------------------------------------------

// The entry of the hand loop: the day roll and the pause request, then the hand
// (RingHandLoop.cpp).
void TRingGame::PlayHand() {
  const std::string today = TodayText();
  if (today != HHDate()) {
    FlushHandHistory();  // lines of the old day go to the old day's file
    SetHHDate(today);
    CloseHandHistory();
  }
  bool pause = false;
  {
    WriteGuard g(Lock());
    if (pauseAfter_) {
      pauseAfter_ = false;
      gameStatus_ = rsPaused;
      pause = true;
    }
  }
  if (pause) {
    SystemChat(lkDealerGamePaused);
    PlayerServices().SendTableBanners(GameID(), kRingType);
    RingGamesGUIQueue().QueueAdd("Ref", GameID());
  }
  if (!WaitAndServe(100)) return;
  PlayHandSteps();
}

std::vector<TRingRefund> TRingGame::CollectRefunds() const {
  std::vector<TRingRefund> out;
  CollectRefunds(out);
  return out;
}

void TRingGame::CollectRefunds(std::vector<TRingRefund>& out) const {
  size_t n = 0;
  auto add = [&](const std::string& player, Currency amount, Currency net, bool seated) {
    if (n == out.size()) out.emplace_back();
    TRingRefund& r = out[n++];
    r.Player.assign(player);
    r.Amount = amount;
    r.Net = net;
    r.Seated = seated;
  };
  // Every seat, not only 1..Seats: a player's money is never left behind.
  for (int s = 1; s <= kRingMaxSeats; ++s) {
    const TRingGameSeat& seat = Seat[s];
    if (!seat.HasPlayer()) continue;
    // A player leaving during the hand has his pot chips in Vacated; until his seat is
    // emptied, only what is still in front of him (nothing once paid out) is the seat's.
    const TVacated& v = Vacated[static_cast<size_t>(s)];
    const bool leaving = v.DealtIn && seat.DealtIn && v.Player == seat.Player.get();
    add(seat.Player,
        seat.LastChips > 0 && !leaving && !HandSettled ? seat.LastChips + seat.Added : seat.Chips,
        seat.Net, true);
  }
  // Once the pots are paid, what a leaver put in them belongs to the winners.
  for (int s = 1; s <= kRingMaxSeats && !HandSettled; ++s) {
    const TVacated& v = Vacated[s];
    if (!v.DealtIn || v.Player.empty()) continue;
    Currency sum = 0;
    for (int b = 1; b <= kRingBoards; ++b)
      for (int p = 1; p <= kRingMaxPots; ++p) sum += v.PotChips[b][p];
    if (sum <= 0) continue;
    add(v.Player, sum, 0, false);
  }
  out.resize(n);
}

void TRingGame::CloseTable() {
  std::vector<std::string> waiting;
  std::vector<TRingRefund> refunds;
  std::string id;
  bool primary;
  bool cancelled;  // a hand in progress whose pots are refunded
  // Everything the close pays and tells is collected under the lock; the accounts, the
  // house, the callbacks and the sessions are called after it is released.
  {
    WriteGuard g(Lock());
    id = gameID_;
    primary = primaryCurrency_;
    for (int i = 0; i < Waiting.Count(); ++i) waiting.push_back(Waiting.Names(i));
    Waiting.Clear();
    refunds = CollectRefunds();
    cancelled = !HandSettled;
    RatholeList.clear();
    // Commands left from this opening must not run at the next one.
    gameQueue_.clear();
    queued_.store(0);
    ResetTable();
  }
  for (const std::string& player : waiting) {
    PlayerServices().RemovePlayerWaiting(player, id, kRingType);
    RingCallback(
        vtCallbackRingGameWait,
        {{"Event", "RingGameWait"}, {"Name", id}, {"Player", player}, {"Action", "Leave"}});
  }
  {
    // The refunds and the removal of the crash list are stored together or not at all.
    TMoneyStep step;
    for (TRingRefund& r : refunds)
      if (!PayRefund(r.Player, r.Amount, primary, id)) r.Seated = false;  // nobody to tell
    RevokeRakeShares(cancelled);
    ClearCrashList();
  }
  for (const TRingRefund& r : refunds) {
    if (!r.Seated) continue;  // left the table already; only his pot chips came back
    PlayerServices().RemovePlayerSitting(r.Player, id, kRingType);
    LeaveCallback(r.Player, r.Amount, r.Net, false);
  }

  if (GameStatus() == rsCloseNow) {
    SystemChat(lkDealerHandCancelled);
    if (HandHistoryOpen()) {
      HandHistory("Table closed - " + FormatDateTimeText(19, Now()));
      HandHistory("");
    }
  }
  SystemChat(lkDealerThisTableClose);
  SetGameStatus(rsClosed);
  RingGamesGUIQueue().QueueAdd("Ref", id);
  BuildLobbyPacket();
  BuildPlayerInfo();
  BuildWaitPacket();
  BuildBalancePacket();
  BuildTablePacket();
  SendTablePacket(true);
  PlayerServices().SetRefreshRingGameList(true);
  CloseHandHistory();
}

bool TRingGame::PayRefund(const std::string& player, Currency amount, bool primary,
                          const std::string& table) {
  ZRHold<TAccountData> acct = GetAccount(player);
  if (!acct || acct->Deleted()) {
    acct.Release();
    // Nobody to pay: the house keeps the chips, so the Ring balance still ends at 0.
    if (amount <= 0) return false;
    LogData().AddError("Ring game " + table + ": no account " + player + " to pay " +
                       FormatAmount(amount) + "; moved to the house Master balance");
    THouseAccounts& house = HouseAccounts();
    if (primary) {
      house.IncRingBalance(-amount, player + " leaves " + table);
      house.IncMasterBalance(amount, "No account " + player + " at " + table);
    } else {
      house.IncRingBalance2(-amount, player + " leaves " + table);
      house.IncMasterBalance2(amount, "No account " + player + " at " + table);
    }
    return false;
  }
  const std::string name = acct->Player();
  if (amount > 0) {
    if (primary) {
      acct->IncBalance(amount, table);
      HouseAccounts().IncRingBalance(-amount, name + " leaves " + table);
    } else {
      acct->IncBalance2(amount, table);
      HouseAccounts().IncRingBalance2(-amount, name + " leaves " + table);
    }
  }
  acct->SaveAccount();
  return true;
}

void TRingGame::SaveRakeShares() {
  std::vector<std::string_view> saved;
  for (const TBookedRakeShare& s : HandRakeShares) {
    if (std::find(saved.begin(), saved.end(), s.Player) != saved.end()) continue;
    saved.push_back(s.Player);
    if (ZRHold<TAccountData> acct = GetAccount(s.Player)) acct->SaveAccount();
  }
}

// ---- resets --------------------------------------------------------------------------

void TRingGame::ResetTable() {
  NewGame = true;
  HandSettled = false;
  Dealer = 1;
  Turn = 0;
  BringInPos = 1;
  NPot = 1;
  for (auto& board : Pot) board.fill(0);
  for (auto& board : Board) board.fill(cdNone);
  for (int s = 1; s <= kRingMaxSeats; ++s) ResetSeat(s);
  FillDeck(Deck);
  FillDeck6(Deck6);
  ClearVacated();
}

void TRingGame::ResetSeat(int seat) {
  if (seat < 1 || seat > kRingMaxSeats) return;
  TRingGameSeat& s = Seat[static_cast<size_t>(seat)];
  const int32_t choice = s.Choice;
  const bool hadTurn = s.HadTurn;
  const bool oweStraddle = s.OweStraddle;
  s = TRingGameSeat();
  s.Choice = choice;
  s.HadTurn = hadTurn;
  s.OweStraddle = oweStraddle;
  s.TimeBank = BankClock();
  s.DisTimeBank = DisconBank();
  ClearSummary(seat);
}

void TRingGame::ClearSummary(int seat) {
  if (seat < 1 || seat > kRingMaxSeats) return;
  Seat[static_cast<size_t>(seat)].Summary = TSummaryRec();
}

void TRingGame::ClearVacated() {
  for (auto& v : Vacated) v = TVacated();
}

// ---- chat, callbacks, log ------------------------------------------------------------

void TRingGame::DealerChat(const LanguageTexts& text, bool chips) {
  LanguageTexts speaker;
  FillLanguageSlotsFromVar(speaker, lkReservedDealer);
  PlayerServices().SendTableChat(GameID(), kRingType, SysVar(vtChatColorDealer).sValue(), chips,
                                 text, speaker, "");
}

void TRingGame::SystemChat(const LanguageTexts& text) {
  LanguageTexts speaker;
  FillLanguageSlotsFromVar(speaker, lkReservedSystem);
  PlayerServices().SendTableChat(GameID(), kRingType, SysVar(vtChatColorSystem).sValue(), false,
                                 text, speaker, "");
}

void TRingGame::DealerChat(TLangKey key, bool chips) {
  LanguageTexts text;
  FillLanguageSlotsFromVar(text, key);
  DealerChat(text, chips);
}

void TRingGame::SystemChat(TLangKey key) {
  LanguageTexts text;
  FillLanguageSlotsFromVar(text, key);
  SystemChat(text);
}

void TRingGame::RingCallback(TVarType setting, RingCallbackFields fields) {
  if (!SysVar(vtCallbackEnable).bValue() || !SysVar(setting).bValue()) return;
  CallbackQueue().QueueAdd(fields);
}

void TRingGame::LogTable(const std::string& text) { LogData().AddEvent("Table", text); }

// ---- hand history --------------------------------------------------------------------

// Lines collect in the file object and reach the file a hand at a time.
void TRingGame::HandHistory(const std::string& text) {
  WriteGuard g(Lock());
  HHCache += text;
  HHCache += "\r\n";
  if (!SysVar(vtHistorySave).bValue()) return;
  hhFile_.AddLine(hhDate_, gameID_, text);
}

void TRingGame::FlushHandHistory() {
  WriteGuard g(Lock());
  hhFile_.Flush();
}

void TRingGame::CloseHandHistory() {
  WriteGuard g(Lock());
  hhFile_.Close();
}

bool TRingGame::HandHistoryOpen() const {
  ReadGuard g(Lock());
  return hhFile_.IsOpen();
}

std::string TRingGame::HHCacheText() const {
  WriteGuard g(Lock());
  return HHCache;
}

void TRingGame::CacheHandLines() {
  const std::string hand = HandNumber.get();
  WriteGuard g(Lock());
  CacheHand(hand, HHCache);
}

void TRingGame::ClearHHCache() {
  WriteGuard g(Lock());
  HHCache.clear();
}

void TRingGame::SendHistoryLines() {
  PlayerServices().SendHistory(GameID(), kRingType, HandNumber.get(), HHList.Texts());
}

// ---- module state --------------------------------------------------------------------

ZRObjectList& RingGameList() {
  static ZRObjectList list;
  return list;
}

TGUIUpdate& RingGamesGUIQueue() {
  static TGUIUpdate queue;
  return queue;
}

ZRHold<TRingGame> GetRingGame(std::string_view name) {
  return RingGameList().GetKey<TRingGame>(name);
}

bool HoldsRingSeat(std::string_view player) {
  for (ZRHold<TRingGame>& t : RingGameList().Snapshot<TRingGame>())
    if (t->HoldsSeat(player)) return true;
  return false;
}

namespace {

// The rights catalogue's ring rows: each setting row in order, the status row last.
class TRingRightsRows final : public IRightsRows {
 public:
  TRightsRows Rows() override {
    const TRingSettings rows;
    TRightsRows out;
    for (const auto& [name, row] : rows.PropertyList)
      out.push_back({row->AdminKey, row->PropLabel});
    out.push_back({rows.Status.AdminKey, rows.Status.PropLabel});
    return out;
  }
};

// Tables paused, running or waiting.
class TRingCounter final : public IGameCounter {
 public:
  void Count(int& noPassword, int& withPassword) override {
    for (ZRHold<TRingGame>& t : RingGameList().Snapshot<TRingGame>()) {
      const TRingStatus st = t->GameStatus();
      if (st != rsPaused && st != rsRunning && st != rsWaiting) continue;
      if (t->Password().empty())
        ++noPassword;
      else
        ++withPassword;
    }
  }
};

}  // namespace

void BindRingGameServices() {
  static TRingRightsRows rightsRows;
  BindRingRightsRows(&rightsRows);
  static TRingCounter counter;
  BindRingGameCounter(&counter);
}

void FreeRingGames() {
  std::vector<ZRHold<TRingGame>> tables;
  for (ZRHold<TRingGame>& t : RingGameList().Snapshot<TRingGame>()) tables.push_back(std::move(t));
  for (auto& t : tables) t->StopGameNow("Shutdown");
  for (auto& t : tables) t->WaitForThread();
  tables.clear();
  RingGameList().Clear(true);
  DrainRetiredTables();
}

}  // namespace zr
