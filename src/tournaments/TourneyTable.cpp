// The tournament table object: creation and reset, the thread, seats and queues, the game
// flags, the locked accessors and the table registry the player side looks tables up in.
#include "tournaments/TourneyTable.h"
#include "accounts/CallbackQueue.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "crash/CrashServices.h"
#include "crash/Threads.h"
#include "foundation/DateText.h"
#include "foundation/EventLog.h"
#include "foundation/Money.h"
#include "foundation/StackTraceLog.h"
#include "foundation/SysSettings.h"
#include "foundation/Text.h"
#include "platform/Clock.h"
#include "platform/DeferredWakes.h"
#include "ring/PlayerServices.h"

namespace zr {

namespace {

TTourneyTableNotices& DefaultNotices() {
  static TTourneyTableNotices none;
  return none;
}

// The game of the tournament's rotation now played (its game type outside a mix).
std::string TourneyCurrentGame(TTournament& t) {
  ReadGuard g(t.Lock());
  if (t.GameList.Count() > 0) {
    const int i = std::clamp(t.GameListIndex, 0, t.GameList.Count() - 1);
    if (!t.GameList[i].empty()) return t.GameList[i];
  }
  return t.GameType();
}

struct TTableRegistry {
  std::mutex m;
  std::map<std::string, std::weak_ptr<TTourneyTable>, std::less<>> tables;  // folded id
};
TTableRegistry& Registry() {
  static TTableRegistry r;
  return r;
}

}  // namespace

// ---- construction --------------------------------------------------------------------

std::shared_ptr<TTourneyTable> TTourneyTable::Create(std::shared_ptr<TTournament> tourney,
                                                     int tableNum) {
  return std::shared_ptr<TTourneyTable>(new TTourneyTable(std::move(tourney), tableNum));
}

TTourneyTable::TTourneyTable(std::shared_ptr<TTournament> tourney, int tableNum)
    : tourney_(std::move(tourney)),
      tableNum_(tableNum),
      tableID_(tourney_->GameID() + " - Table " + IntToStr(tableNum)) {
  Seats = std::clamp(static_cast<int>(tourney_->SeatsPerTable()), 2, kTrnyMaxSeats);
  ResetTable();
  hhDate_ = FormatDateTimeText(10, Now());
  // The tournament's status changes wake the table's waits (the table holds the tournament,
  // so it outlives the registration).
  tourney_->AddStatusWaiter(&wake_);
}

TTourneyTable::~TTourneyTable() {
  StopThread();
  thread_.reset();  // joins
  tourney_->RemoveStatusWaiter(&wake_);
  WriteGuard g(lock_);
  hhFile_.Close();
}

void TTourneyTable::SetNotices(TTourneyTableNotices* notices) { notices_.store(notices); }

TTourneyTableNotices& TTourneyTable::Notices() {
  TTourneyTableNotices* n = notices_.load();
  return n ? *n : DefaultNotices();
}

void TTourneyTable::ResetTable() {
  Ante = BigBlind = BringIn = SmallBlind = NextAnte = NextBB = NextSB = 0;
  Level = HandCount = Turn = RoundWinner = 0;
  SetHandNumber("");
  BringInPos = 1;
  UTGPos = 1;
  Dealer = Seats;  // the first button move starts its search at seat 1
  NPot = 1;
  SetOnBreak(false);
  SetOnPause(false);
  SetOnSync(false);
  Pot.fill(0);
  PotIn = {};
  Board.fill(cdNone);
  for (int s = 1; s <= kTrnyMaxSeats; ++s) Seat[static_cast<size_t>(s)] = nullptr;
  RefreshSeatNames();
  FillDeck(Deck);
  FillDeck6(Deck6);
  CardPtr = 1;
  NewGameType(TourneyCurrentGame(*tourney_));
  SetGraphicID(tourney_->GraphicID());
}

// ---- game ----------------------------------------------------------------------------

void TTourneyTable::NewGameType(const std::string& gameName) {
  SetCurrentGame(gameName);
  Rules = &ParseGameName(gameName);
}

std::string TTourneyTable::GetStakesBanner() const {
  ReadGuard g(lock_);
  if (BigBlind + SmallBlind + Ante == 0) return {};
  const Currency unit = kCurrencyUnit;
  std::string s =
      Rules->FixedLimit()
          ? FormatAmountShort(BigBlind * unit) + "/" + FormatAmountShort(2 * BigBlind * unit)
          : FormatAmountShort(SmallBlind * unit) + "/" + FormatAmountShort(BigBlind * unit);
  if (Ante > 0) s += "/" + FormatAmountShort(Ante * unit);
  return s;
}

int TTourneyTable::LevelTimer() {
  return tourney_->Level() == Level ? Notices().TourneyLevelTimer() : 0;
}

// ---- thread --------------------------------------------------------------------------

void TTourneyTable::StartThread() {
  if (thread_) return;
  stopping_ = false;
  thread_ = std::make_unique<TZRThread>("ZR_TrnyTable (" + tableID_ + ")", [this](TZRThread&) {
    // A step's packets for a viewer leave in one write, at the pause.
    TDeferWakes deferWakes;
    const std::string id = tableID_;
    SetHasClosed(false);
    try {
      while (!stopping_.load()) {
        PlayHand();
        if (!Delay(10)) break;
      }
    } catch (const std::exception& e) {
      LogData().AddError("Tournament table error for " + id + ": " + e.what());
      LogStackTrace("Tournament table");
      if (SysVar(vtCallbackEnable).bValue() && SysVar(vtCallbackTourneyError).bValue())
        CallbackQueue().QueueAdd({{"Event", "TourneyError"},
                                  {"Name", tourney_->GameID()},
                                  {"Table", IntToStr(tableNum_)},
                                  {"Error", e.what()}});
    }
    try {
      CloseTable();
      SetHasClosed(true);
    } catch (const std::exception& e) {
      LogData().AddError("Error closing tournament table " + id + ": " + e.what());
      LogStackTrace("Tournament table close");
    }
  });
  thread_->Start();
}

void TTourneyTable::StopThread() {
  stopping_ = true;
  if (thread_) thread_->Terminate();
  wake_.SetEvent();
}

void TTourneyTable::WaitForThread() {
  if (!thread_ || OnTableThread()) return;
  thread_->WaitFor();
}

bool TTourneyTable::OnTableThread() const {
  return thread_ && thread_->Running() && thread_->Id() == CurrentThreadId();
}

bool TTourneyTable::Stopping() const {
  if (stopping_.load()) return true;
  const TTrnyStatus st = tourney_->GameStatus();
  return st == tsClosed || st == tsClosing;
}

// Serves the queues, then sleeps until the next 10 ms step or until something is queued.
bool TTourneyTable::WaitAndServe(int ms) {
  const uint32_t start = GetTickCount();
  for (;;) {
    if (Stopping()) return false;
    while (ProcessCommand()) {
    }
    ProcessRebuy();
    while (HasQueuedPlayers() && SeatQueuedPlayer()) {
    }
    SendSeatedPlayers();
    // The flags are read before they are cleared: a text asked meanwhile is kept for the next
    // wait rather than lost.
    if (refresh_.exchange(false)) SendTableState(refreshWait_.exchange(false));
    if (addOnOffer_.exchange(false)) SendAddOnMessages();
    const uint32_t passed = GetTickCount() - start;
    if (passed >= static_cast<uint32_t>(std::max(ms, 0))) return true;
    // Idle: nothing to do until a command or a player arrives, or the time is up.
    const int64_t left = static_cast<int64_t>(ms) - passed;
    if (QueueEmpty() && !HasQueuedPlayers()) {
      // No step follows within the gathering window of a pause this long: the packets held
      // for the viewers leave now rather than after a wake-up of their own.
      if (left > 10) WakeDeferred();
      wake_.WaitFor(left);
    } else
      SleepMs(std::min<int64_t>(10, left));
  }
}

void TTourneyTable::SendTableState(bool waitTexts) {
  // The packet reads the seats, which only the table's own thread may read while it runs.
  if (thread_ && thread_->Running() && !OnTableThread()) {
    if (waitTexts) refreshWait_.store(true);
    refresh_.store(true);
    wake_.SetEvent();
    return;
  }
  SetTablePacket();
  PlayerServices().SendTable(tableID_, kTourneyType, false);
  if (waitTexts) PlayerServices().SendTableWaitMessages(tableID_, kTourneyType);
}

void TTourneyTable::AwaitInput(bool served, int64_t nextTick) {
  // Between two of the clock's seconds only a command (the click), a queued player, a
  // status change or the stop can matter, and each of them signals wake_: sleep until one
  // of them or the second instead of waking every 10 ms.
  const int64_t left = nextTick - static_cast<int64_t>(GetTickCount64());
  if (served || left <= 10 || !QueueEmpty() || HasQueuedPlayers()) {
    SleepMs(10);
    return;
  }
  wake_.WaitFor(left);
}

void TTourneyTable::AwaitUnpause() {
  while (tourney_->GameStatus() == tsPaused && !stopping_.load()) wake_.WaitFor(-1);
}

bool TTourneyTable::Delay(int ms) {
  // One sleep instead of 10 ms steps: the stop signals wake_. A command or a player ends
  // the wait early; it is served by the next wait that serves, and the rest is slept again.
  const uint32_t start = GetTickCount();
  while (!stopping_.load()) {
    const uint32_t passed = GetTickCount() - start;
    if (passed >= static_cast<uint32_t>(std::max(ms, 0))) return true;
    wake_.WaitFor(static_cast<int64_t>(ms) - passed);
  }
  return false;
}

void TTourneyTable::CloseTable() {
  ResetTable();
  SetTablePacket();
  PlayerServices().SendLevelTimer(tableID_, kTourneyType, 0, 0, true);
  PlayerServices().SendTable(tableID_, kTourneyType, true);
  bool open;
  {
    ReadGuard g(lock_);
    open = hhFile_.IsOpen();
  }
  if (open) {
    HandHistory("Table closed - " + FormatDateTimeText(19, Now()));
    HandHistory("");
  }
  CloseHHFile();
}

// ---- seats and queues ----------------------------------------------------------------

void TTourneyTable::RefreshSeatNames() {
  WriteGuard g(lock_);
  for (int s = 1; s <= kTrnyMaxSeats; ++s) {
    const TTourneyPlayer* p = Seat[static_cast<size_t>(s)];
    seatNames_[static_cast<size_t>(s)] = p ? p->Player : std::string();
  }
}

void TTourneyTable::AddNewPlayer(TTourneyPlayer* player) {
  if (!player) return;
  {
    WriteGuard g(lock_);
    playerQueue_.push_back(player);
  }
  wake_.SetEvent();
}

void TTourneyTable::AssignSeat(int seat, TTourneyPlayer* player) {
  if (seat < 1 || seat > Seats) return;
  Seat[static_cast<size_t>(seat)] = player;
  if (player) player->SeatNum = seat;
  RefreshSeatNames();
}

void TTourneyTable::ClearSeat(int seat) { AssignSeat(seat, nullptr); }

int TTourneyTable::Players(bool seatedOnly) const {
  ReadGuard g(lock_);
  int n = 0;
  for (int s = 1; s <= Seats; ++s)
    if (!seatNames_[static_cast<size_t>(s)].empty()) ++n;
  if (!seatedOnly) n += static_cast<int>(playerQueue_.size());
  return n;
}

int TTourneyTable::GetPlayerCount() const {
  int n = 0;
  for (int s = 1; s <= Seats; ++s)
    if (Seat[static_cast<size_t>(s)]) ++n;
  return n;
}

std::vector<TTourneyPlayer*> TTourneyTable::GetPlayerList() {
  while (HasQueuedPlayers() && SeatQueuedPlayer()) {
  }
  std::vector<TTourneyPlayer*> out;
  const int start = std::clamp(UTGPos, 1, Seats);
  for (int k = 0; k < Seats; ++k) {
    const int s = (start - 1 + k) % Seats + 1;
    if (TTourneyPlayer* p = Seat[static_cast<size_t>(s)]) out.push_back(p);
  }
  return out;
}

std::vector<TTourneyPlayer*> TTourneyTable::GetNoShowList() {
  while (HasQueuedPlayers() && SeatQueuedPlayer()) {
  }
  std::vector<TTourneyPlayer*> out;
  for (int s = 1; s <= Seats; ++s)
    if (TTourneyPlayer* p = Seat[static_cast<size_t>(s)]; p && p->NoShow) out.push_back(p);
  return out;
}

bool TTourneyTable::IsSeated(std::string_view name) const {
  ReadGuard g(lock_);
  for (int s = 1; s <= Seats; ++s) {
    const std::string& n = seatNames_[static_cast<size_t>(s)];
    if (!n.empty() && SameText(n, name)) return true;
  }
  return false;
}

bool TTourneyTable::SeatEmpty(int seat) const {
  ReadGuard g(lock_);
  if (seat < 1 || seat > kTrnyMaxSeats) return true;
  return seatNames_[static_cast<size_t>(seat)].empty();
}

std::vector<std::string> TTourneyTable::SeatNames() const {
  ReadGuard g(lock_);
  return std::vector<std::string>(seatNames_.begin() + 1, seatNames_.begin() + 1 + Seats);
}

bool TTourneyTable::HasQueuedPlayers() const {
  ReadGuard g(lock_);
  return !playerQueue_.empty();
}

TTourneyPlayer* TTourneyTable::FindSeated(std::string_view player, int* seatOut) {
  if (player.empty()) return nullptr;
  for (int s = 1; s <= Seats; ++s) {
    TTourneyPlayer* p = Seat[static_cast<size_t>(s)];
    if (p && p->Player == player) {
      if (seatOut) *seatOut = s;
      return p;
    }
  }
  return nullptr;
}

// ---- hand helpers --------------------------------------------------------------------

CardNumber TTourneyTable::NextCard() {
  // Both decks are dealt from the front; past the end there is no card to give.
  if (Rules->SixPlus()) {
    if (CardPtr < 1 || CardPtr > static_cast<int>(Deck6.size())) return cdNone;
    return Deck6[static_cast<size_t>(CardPtr++ - 1)];
  }
  if (CardPtr < 1 || CardPtr > static_cast<int>(Deck.size())) return cdNone;
  return Deck[static_cast<size_t>(CardPtr++ - 1)];
}

int64_t TTourneyTable::PotTotal() const {
  int64_t t = 0;
  for (int k = 1; k <= kTrnyPots; ++k) t += Pot[static_cast<size_t>(k)];
  for (int s = 1; s <= Seats; ++s)
    if (const TTourneyPlayer* p = Seat[static_cast<size_t>(s)]) t += p->Bet;
  return t;
}

int TTourneyTable::BettorCount() const {
  int n = 0;
  for (int s = 1; s <= Seats; ++s)
    if (const TTourneyPlayer* p = Seat[static_cast<size_t>(s)]; p && p->Bet > 0) ++n;
  return n;
}

void TTourneyTable::ClearMoved() {
  for (int s = 1; s <= Seats; ++s)
    if (TTourneyPlayer* p = Seat[static_cast<size_t>(s)]) p->Moved = false;
}

// ---- hand values ---------------------------------------------------------------------

std::vector<TDriverSeat> TTourneyTable::DriverSeats() const {
  std::vector<TDriverSeat> out(static_cast<size_t>(Seats));
  for (int s = 1; s <= Seats; ++s) {
    if (const TTourneyPlayer* p = Seat[static_cast<size_t>(s)]) {
      out[static_cast<size_t>(s - 1)].Cards = p->Cards;
      out[static_cast<size_t>(s - 1)].HasChips = p->Chips > 0;
    }
  }
  return out;
}

HandValue TTourneyTable::SeatHighValue(int seat) const {
  if (seat < 1 || seat > Seats || !Seat[static_cast<size_t>(seat)]) return 0;
  return ::zr::SeatHighValue(*Rules, Seat[static_cast<size_t>(seat)]->Cards, Board);
}

LowValue TTourneyTable::SeatLowValue(int seat) const {
  if (seat < 1 || seat > Seats || !Seat[static_cast<size_t>(seat)]) return NoLow;
  return ::zr::SeatLowValue(*Rules, Seat[static_cast<size_t>(seat)]->Cards, Board);
}

int TTourneyTable::StudBringInSeat() const { return ::zr::StudBringInSeat(DriverSeats()); }
int TTourneyTable::RazzBringInSeat() const { return ::zr::RazzBringInSeat(DriverSeats()); }
int TTourneyTable::StudFirstToAct() const { return ::zr::StudFirstToAct(DriverSeats()); }
int TTourneyTable::RazzFirstToAct() const { return ::zr::RazzFirstToAct(DriverSeats()); }
bool TTourneyTable::StudOpenPair() const { return ::zr::StudOpenPair(DriverSeats()); }

// ---- locked accessors ----------------------------------------------------------------

std::string TTourneyTable::TourneyName() const {
  ReadGuard g(lock_);
  return tourney_->GameID();
}

#define ZR_TT_ACCESSOR(type, Get, Set, field) \
  type TTourneyTable::Get() const {           \
    ReadGuard g(lock_);                       \
    return field;                             \
  }                                           \
  void TTourneyTable::Set(type v) {           \
    WriteGuard g(lock_);                      \
    field = std::move(v);                     \
  }
ZR_TT_ACCESSOR(std::string, GetCurrentGame, SetCurrentGame, currentGame_)
ZR_TT_ACCESSOR(std::string, GetGraphicID, SetGraphicID, graphicID_)
ZR_TT_ACCESSOR(bool, GetHasClosed, SetHasClosed, hasClosed_)
ZR_TT_ACCESSOR(bool, GetOnBreak, SetOnBreak, onBreak_)
ZR_TT_ACCESSOR(bool, GetOnPause, SetOnPause, onPause_)
ZR_TT_ACCESSOR(bool, GetOnSync, SetOnSync, onSync_)
ZR_TT_ACCESSOR(std::string, GetHHDate, SetHHDate, hhDate_)
ZR_TT_ACCESSOR(std::string, GetHandNumber, SetHandNumber, handNumber_)
#undef ZR_TT_ACCESSOR

// ---- registry ------------------------------------------------------------------------

void RegisterTourneyTable(const TTourneyTablePtr& table) {
  if (!table) return;
  std::lock_guard<std::mutex> g(Registry().m);
  Registry().tables[LowerCase(table->GetTableID())] = table;
}

void UnregisterTourneyTable(const TTourneyTablePtr& table) {
  if (!table) return;
  std::lock_guard<std::mutex> g(Registry().m);
  auto it = Registry().tables.find(LowerCase(table->GetTableID()));
  if (it != Registry().tables.end() && it->second.lock() == table) Registry().tables.erase(it);
}

TTourneyTablePtr FindTourneyTable(std::string_view tableID) {
  std::lock_guard<std::mutex> g(Registry().m);
  auto it = Registry().tables.find(LowerCase(tableID));
  if (it == Registry().tables.end()) return nullptr;
  TTourneyTablePtr t = it->second.lock();
  if (!t) Registry().tables.erase(it);
  return t;
}

}  // namespace zr
