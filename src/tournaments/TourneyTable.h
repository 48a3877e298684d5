#pragma once
// A tournament table: up to ten seats pointing at the tournament's own TTourneyPlayer
// records, the cards, pots and blinds of the hand in progress, the hand history, a queue of
// players handed to the table and not yet seated, a queue of commands, and one thread
// "ZR_TrnyTable (" + table id + ")" that plays hands back to back.
//
// Threads. Only the table's thread changes its seats, cards and chips; once the thread runs,
// the director reaches the table through AddNewPlayer, QueueAdd, the locked accessors and
// the seat-name queries (Players, IsSeated, SeatEmpty, SeatNames), which read a copy of the
// seat names kept under the table's Lock. Before StartThread (and from the table's own
// thread, e.g. inside a TTourneyTableNotices call) the director may use AssignSeat/ClearSeat
// and the player records directly.
//
// The hand state (seats, blinds, deck, board, pots) and the steps of a hand are private;
// other code reads the few values it needs through the read-only accessors below.
//
// Ownership. Tables are held by shared_ptr; the director calls StopThread, then
// WaitForThread, and only then drops its hold, so a table is never freed under its thread.
// The thread holds no reference of its own.
//
// Packets. Nothing is sent to a session while the table's (or the tournament's) lock is
// held: packets are built under the lock and sent after it is released.
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cards/Cards.h"
#include "cards/HandEval.h"
#include "foundation/LangSettings.h"
#include "foundation/Locks.h"
#include "foundation/StringList.h"
#include "foundation/Types.h"
#include "platform/Clock.h"
#include "tablecore/BetLimits.h"
#include "tablecore/HandHistoryFile.h"
#include "tablecore/PotAward.h"
#include "tablecore/SeatValues.h"
#include "tablecore/StreetLoop.h"
#include "tablecore/TableTypes.h"
#include "tablecore/TurnLoop.h"
#include "tournaments/Tournaments.h"

namespace zr {

class TZRThread;
class TTourneyTable;

inline constexpr int kTrnyMaxSeats = 10;
inline constexpr int kTrnyPots = 9;
// The type letter of a tournament table in every packet.
inline constexpr const char* kTourneyType = "T";

// The stakes of a level as the director hands them to a table.
struct TTourneyLevel {
  int Level = 0;
  int64_t SmallBlind = 0, BigBlind = 0, Ante = 0, BringIn = 0;
  std::string Game;  // the level's game (a mixed rotation); empty: unchanged
};

// What a table asks of its director. The director binds one per tournament
// (TTourneyTable::SetNotices); the defaults below answer while none is bound (tests, a table
// without a director). Every call comes from the table's own thread and never under the
// table's lock.
class TTourneyTableNotices {
 public:
  virtual ~TTourneyTableNotices() = default;

  // ---- hand flow ----
  // A hand has ended at the table: balancing, eliminations and chip counts run here.
  virtual void HandEnded(TTourneyTable& /*table*/) {}
  // The player has no chips after the hand and took no rebuy; the director places him.
  virtual void PlayerBusted(TTourneyTable& /*table*/, TTourneyPlayer& /*player*/) {}
  // The players a hand took off (seats already cleared): the director places and pays them
  // and sorts the list worst place first. By default each goes through PlayerBusted.
  // bounties books their knockout bounties; the director runs it in the money step that
  // places them and rewrites the run's crash list, so no kill can pay a bounty twice or lose
  // it (it runs once, and not at all when the players were placed already).
  virtual void UnseatPlayers(TTourneyTable& table, std::vector<TTourneyPlayer*>& players,
                             const std::function<void()>& bounties) {
    if (bounties) bounties();
    for (TTourneyPlayer* p : players) PlayerBusted(table, *p);
  }
  // The player's finished entries in this run, this one included (re-entry offers).
  virtual int FinishedEntries(const std::string& /*player*/) { return 1; }

  // The player is the last one in the tournament: the director places and pays him (his
  // seat is already cleared), with his own bounty booked as in UnseatPlayers.
  virtual void LastPlayer(TTourneyTable& /*table*/, TTourneyPlayer& /*player*/,
                          const std::function<void()>& bounties) {
    if (bounties) bounties();
  }
  // A chop ended the run at this table: the players (seats already cleared, LastChips their
  // final stacks) are placed by those stacks and paid their shares and own bounties together.
  virtual void PlayersChopped(TTourneyTable& /*table*/,
                              const std::vector<TTourneyPlayer*>& /*players*/,
                              const std::function<void()>& bounties) {
    if (bounties) bounties();
  }
  // Before a hand: balancing fills list with the table's players (from the under-the-gun
  // seat) before it moves any; a listed player whose TableNum changed is announced.
  virtual void BalanceTables(TTourneyTable& /*table*/, std::vector<TTourneyPlayer*>& /*list*/) {}
  // The level's stakes and the next level's; false: the table reads the tournament's level
  // arrays itself.
  virtual bool CurrentBlinds(TTourneyTable& /*table*/, TTourneyLevel& /*level*/) { return false; }
  virtual void NextBlinds(TTourneyTable& /*table*/, TTourneyLevel& /*level*/) {}
  // After a hand with EjectNoShows: the absent players taken off, by name.
  virtual std::vector<std::string> ProcessNoShows(TTourneyTable& /*table*/) { return {}; }

  // ---- rebuys and add-ons ----
  // Counts a paid rebuy or add-on; false when its period has closed (the table then gives
  // the money back).
  virtual bool AddRebuy(TTourneyPlayer& /*player*/) { return true; }
  virtual bool AddAddOn(TTourneyPlayer& /*player*/) { return true; }
  // Rewrites the crash-protection run list after chips were bought.
  virtual void SaveCrashRunList() {}

  // ---- queries ----
  // True when the name finished an earlier run of this tournament (re-entry).
  virtual bool AlreadyPlayed(const std::string& /*player*/) { return false; }
  // Seconds the run has been going; seconds to the next level (the tournament's level timer).
  virtual int TourneyRunTimer() { return 0; }
  virtual int TourneyLevelTimer() { return 0; }
  // The player's rank by chips among those still in.
  virtual int PlayerRank(const std::string& /*player*/) { return 0; }
  // The chop proposal for the listed players (ICMShare set, answers cleared, proposal
  // shown); false when no proposal can be made.
  virtual bool ICMChopCalc(const std::string& /*tableID*/,
                           const std::vector<TTourneyPlayer*>& /*players*/) {
    return false;
  }
};

class TTourneyTable : public std::enable_shared_from_this<TTourneyTable>,
                      private ITurnTable,
                      private IPotAwardTable,
                      private IStreetTable {
 public:
  // A table numbered tableNum (1..100) of the tournament, reset, with the tournament's
  // current game and seats per table. No thread yet.
  static std::shared_ptr<TTourneyTable> Create(std::shared_ptr<TTournament> tourney, int tableNum);
  ~TTourneyTable();  // closes the hand-history file; frees neither players nor tournament
  TTourneyTable(const TTourneyTable&) = delete;
  TTourneyTable& operator=(const TTourneyTable&) = delete;

  void SetNotices(TTourneyTableNotices* notices);  // nullptr: the defaults
  TTourneyTableNotices& Notices();

  // ---- thread (director) ----
  // Starts "ZR_TrnyTable (" + table id + ")"; it plays hands until StopThread.
  void StartThread();
  // Asks the thread to end; it leaves at its next wait, closes the table and sets HasClosed.
  void StopThread();
  // Waits until the thread has ended (no-op when it never started or on the table thread).
  void WaitForThread();
  bool OnTableThread() const;

  // ---- seats and queues ----
  // Hands the player to the table; its thread seats him at its next wait.
  void AddNewPlayer(TTourneyPlayer* player);
  // Before the thread runs, or on the table's thread only.
  void AssignSeat(int seat, TTourneyPlayer* player);
  void ClearSeat(int seat);
  // Occupied seats, plus the queued players unless seatedOnly (any thread).
  int Players(bool seatedOnly) const;
  // Seats every queued player, then the seated players from UTGPos round once (table thread).
  std::vector<TTourneyPlayer*> GetPlayerList();
  // Seats every queued player, then the seated players with NoShow, in seat order.
  std::vector<TTourneyPlayer*> GetNoShowList();
  // A seated player's name equals name, letter case ignored (any thread).
  bool IsSeated(std::string_view name) const;
  bool SeatEmpty(int seat) const;  // any thread
  // The seated names, seats 1..Seats at index 0.. ("" for an empty seat) (any thread).
  std::vector<std::string> SeatNames() const;

  // ---- command queue ----
  void QueueAdd(EngineCommand c);  // any thread
  // To every seated player when the add-on period opens (director).
  void SendAddOnMessages();
  // Sleeps ms without serving; false when the thread is told to end first.
  bool Delay(int ms);

  // ---- game and texts ----
  std::string GetStakesBanner() const;
  void AnnounceMove(TTourneyPlayer& player);
  int LevelTimer();
  std::string ShortType() const;
  std::string ShortLimit() const;

  // ---- packets ----
  // Rebuilds the table packet from the seats: on the table's thread (or before it starts).
  void SetTablePacket();
  // Rebuilds and sends the table packet, and with waitTexts each viewer's waiting text (a
  // table just filled at the start or a shootout's draw); from another thread while the
  // table's thread runs, that thread does it at its next wait.
  void SendTableState(bool waitTexts = false);
  std::string GetTablePacket() const;  // the lines as one text
  TStringList TablePacketLines() const;

  // ---- hand history ----
  // Appends one line to the cache and (HistorySave) to the day's file.
  void HandHistory(const std::string& text);

  // One hand from the waits before it to the hand's end, on the calling thread (the table's,
  // or a simulator's that drives a table without one).
  void PlayHand();

  // ---- hand state, read-only (table thread; any thread before it starts) ----
  int SeatCount() const { return Seats; }
  // The player in seat 1..kTrnyMaxSeats; nullptr for an empty seat or one out of range.
  TTourneyPlayer* SeatPlayer(int seat) const {
    return seat >= 1 && seat <= kTrnyMaxSeats ? Seat[static_cast<size_t>(seat)] : nullptr;
  }
  int HandsDealt() const { return HandCount; }
  // The stud river card every seat shares when the deck runs short (cdNone otherwise).
  CardNumber CommonCard() const { return Com7; }
  // Shootout: the seat of the table's last player, 0 while the round goes on (the director
  // reads and sets it under the tournament's lock).
  int GetRoundWinner() const { return RoundWinner; }
  void SetRoundWinner(int seat) { RoundWinner = seat; }

  // ---- locked accessors ----
  std::string GetTableID() const { return tableID_; }  // never changes
  int TableNum() const { return tableNum_; }
  std::string TourneyName() const;
  std::shared_ptr<TTournament> Tourney() const { return tourney_; }
  std::string GetCurrentGame() const;
  void SetCurrentGame(std::string v);
  std::string GetGraphicID() const;
  void SetGraphicID(std::string v);
  bool GetHasClosed() const;
  void SetHasClosed(bool v);
  bool GetOnBreak() const;
  void SetOnBreak(bool v);
  bool GetOnPause() const;
  void SetOnPause(bool v);
  bool GetOnSync() const;
  void SetOnSync(bool v);
  std::string GetHHDate() const;
  void SetHHDate(std::string v);
  std::string GetHandNumber() const;
  void SetHandNumber(std::string v);
  TMREWSync& Lock() const { return lock_; }

 private:
  friend class TTourneyTableChop;        // the chop flow, on this table's thread
  friend class TTourneyTableTestAccess;  // tests/support/TourneyTableTestAccess.h
  template <class Engine>
  friend TBetRound BetRoundOf(const Engine&, TLimitType, Currency, Currency, Currency);

  // ---- hand values (table thread; the drivers of tablecore/SeatValues.h) ----
  // 0 / 0xFFFFFF for an empty seat or one without cards.
  HandValue SeatHighValue(int seat) const;
  LowValue SeatLowValue(int seat) const;
  int StudBringInSeat() const;
  int RazzBringInSeat() const;
  int StudFirstToAct() const;
  int RazzFirstToAct() const;
  bool StudOpenPair() const;

  // ---- betting (table thread) ----
  // Every dealt-in seat posts the ante; gathered into pots, unmatched remainders refunded.
  void PostAntes();
  // One round for the current Street; answers the players still holding cards.
  int BettingRound();
  void OpenRound();
  bool TakeRoundTurn(TTourneyPlayer& player, bool suspend, int& result);
  // Away players with chips fold once one holding cards plays; true when one does.
  bool FoldAwayPlayers(int& result);
  void GatherRound(bool someonePlays);
  // One prompt for Seat[Turn]: the chips put in now (0 a check), -1 a fold.
  int64_t PlayerAction();
  // The turn's side of the table (tablecore/TurnLoop.h).
  void TurnLine(TLangKey key, TLineValues values) override { SendLine(key, values); }
  void TurnSays(TLangKey key, TLineValues values) override { DealerChat(key, values, false); }
  std::string TurnMoney(int64_t amount) const override;
  bool FoldSaysFirst() const override { return true; }
  TTurnHold TurnHold() override;
  bool SatOutInTurn() override { return acting_.Player->SitoutStart != 0; }
  bool QuitInTurn() override { return acting_.Player->Resigned; }
  void WaitOutPause() override;
  bool ServeTurnQueue() override;
  void AwaitTurnClick(bool served, int64_t nextTick) override { AwaitInput(served, nextTick); }
  TTurnOutcome RaiseClick(int64_t amount, int64_t& raiseTo) override;
  void TimedOut() override;
  void AfterTimeOut() override;
  int32_t& RoundRaises() override { return NRaises; }
  bool& RoundPartialRaise() override { return PartialRaise; }
  int64_t& RoundLastRaise() override { return LastRaise; }
  int64_t RoundBet() const override { return CurrentBet; }
  void ReopenBetting() override;
  // The acting player (his record outlives a seat cleared during the turn) and his raise
  // bounds (0 when he may not raise), set while his buttons are out.
  struct TActingTurn {
    TTourneyPlayer* Player;
    int64_t MinTo, MaxTo;
  };
  TActingTurn acting_{};
  // After a hand in the rebuy period: busted players are offered a rebuy.
  void OfferRebuys();
  bool BettingRoundDone() const;
  bool AllInRunout() const;
  bool AllInShowdown() const;
  // Every player still holding cards shows them, to the viewers and in his summary.
  void ShowHeldCards();
  bool FoldShowAllowed() const;
  // The most another player holding cards can match: unlimited while one has chips.
  int64_t MaxCoverable() const;
  int64_t SidePotSlice() const;
  void SendNextMoves();

  // ---- the steps of a hand (TourneyTableHand.cpp; table thread) ----
  int NextOccupied(int seat) const;  // going round; 0 when the table is empty
  void RecordTexts(const LanguageTexts& t);
  // A system chat line with the chips flag that is also recorded.
  void SystemChipsLine(const LanguageTexts& lines);
  void SendAndClearHistory();
  void SendHandHelper(int seat);
  // kind 0 plain, 1 high half, 2 low half.
  std::string PotName(int pot, int slot, int kind) const;
  void LoadLevel();
  void PostBlind(int seat, int64_t amount, TLangKey line, TLangKey allInLine, TPlayerAction blind,
                 int timeMs);
  bool OpenHand(int n);
  void DealTo(TTourneyPlayer& p, int slot, bool faceUp);
  int DealHoleCards(int n);
  bool HoldBetweenHands();
  bool MoveAndSitOut();
  void ClearForHand();
  void HandHeaderLines(TDateTime start);
  bool PlayStreets();
  // The streets (IStreetTable) and their steps.
  bool DealStreet(const TStreet& street, int left) override;
  int BetStreet(const TStreet& street) override;
  bool EndStreet(const TStreet& street) override;
  void StreetHeader(TLangKey header, TLangKey end);
  void DealThirdStreet();
  void DealStudUpCards();
  void DealStudRiver(int in);
  void AllInPause();
  void DealFlop();
  void DealBoardCard(bool river);
  TPotTable PotBoard() const;
  TPotSplit AwardSplit() const;
  bool AwardPots(std::array<bool, kTrnyMaxSeats + 1>& wonSomething,
                 std::array<std::array<bool, kTrnyPots + 1>, kTrnyMaxSeats + 1>& wonPot,
                 int64_t& total);
  // The steps of a pot's award (IPotAwardTable).
  bool OpensAward(const TPotAward& a) override;
  bool RefundsPot(const TPotAward& a) override;
  bool WinsUncontested(const TPotAward& a) override;
  bool OpensShowdown(const TPotAward& a) override;
  bool ShowsHand(int seat, const TSeatHand& hand) override;
  void WinsShare(const TPotAward& a, int seat, const TSeatHand& hand, bool low) override;
  void NoLowHand() override;
  bool PaysShowdown(const TPotAward& a, const TSeatHands& hands) override;
  bool OfferShowOrMuck(int seat);
  void DealerSays(const LanguageTexts& lines, bool chips);  // dealer chat, not recorded
  // What AwardPots hands out, for FinishHand; set while it runs.
  struct TAwarded {
    std::array<bool, kTrnyMaxSeats + 1>* WonSomething = nullptr;
    std::array<std::array<bool, kTrnyPots + 1>, kTrnyMaxSeats + 1>* WonPot = nullptr;
    int64_t* Total = nullptr;
  };
  TAwarded awarded_{};
  // Bounties of the players taken off (KO names set): BookBounties moves the money and the
  // knockout counts (no packet; the director runs it inside its money step) and answers the
  // lines AnnounceBounties then says. AwardBounties does both in a step of its own.
  std::vector<LanguageTexts> BookBounties(const std::vector<TTourneyPlayer*>& players);
  void AnnounceBounties(const std::vector<LanguageTexts>& lines);
  void AwardBounties(const std::vector<TTourneyPlayer*>& players);
  // Places and pays the players, their bounties in the same money step, then announces.
  void FinishPlayers(std::vector<TTourneyPlayer*>& players);
  void AnnounceFinish(const TTourneyPlayer& p);
  void FinishChopped(const std::vector<TTourneyPlayer*>& players);
  void PlaceLastPlayer();
  void BustOuts(const std::array<std::string, kTrnyPots + 1>& koName);
  void ReadyForNextHand();
  void FinishHand(const std::array<bool, kTrnyMaxSeats + 1>& wonSomething,
                  const std::array<std::array<bool, kTrnyPots + 1>, kTrnyMaxSeats + 1>& wonPot,
                  int64_t total, int players);

  // ---- helpers for the hand flow (table thread) ----
  CardNumber NextCard();
  int64_t PotTotal() const;
  int BettorCount() const;
  void ClearMoved();
  void ResetTable();
  void CloseTable();

  // ---- seats, queues and commands (table thread) ----
  // Occupied seats (table thread; any thread before it runs).
  int GetPlayerCount() const;
  bool HasQueuedPlayers() const;
  // Seats the first queued player at the first empty seat from UTGPos; false when nobody
  // is queued or no seat is free (the player then stays queued).
  bool SeatQueuedPlayer();
  bool QueueEmpty() const;
  // Removes and answers the oldest command; false when the queue is empty.
  bool QueueNext(EngineCommand& c);
  // Runs one queued command; false when the queue was empty (table thread).
  bool ProcessCommand();
  void ProcessRebuy();
  void ProcessAddOn();
  void NewGameType(const std::string& gameName);

  // ---- statistics and history ----
  void SendPlayerStats(int seat);
  void SendObserverStats();
  // Statistics lines (aligned) of a seat's player, in slot lang.
  std::vector<std::string> PlayerStatsLines(const TTourneyPlayer& p, int lang);
  void CloseHHFile();
  std::string GetHHStakes(int lang) const;
  std::string GetTableHHID(int lang) const;
  std::string HHCacheText() const;

  // ---- the thread's waits, commands and texts ----
  void RunCommand(const EngineCommand& c);
  // Serves the queues every 10 ms for ms milliseconds; false when the thread is told to
  // end or the tournament closes first.
  bool WaitAndServe(int ms);
  // The pause of a turn or an offer's wait: until a command, a queued player, a status
  // change, the stop, a rebuild asked from another thread or nextTick (a GetTickCount64
  // time), whichever comes first; 10 ms after a round that served something.
  void AwaitInput(bool served, int64_t nextTick);
  // While the tournament is paused: sleeps until the status changes or the thread is told
  // to end (the status change wakes it).
  void AwaitUnpause();
  void UpdateEndBreak();
  // Statistics lines (aligned) of an observer, in slot lang.
  std::vector<std::string> ObserverStatsLines(int lang);
  void SendHistoryLines();
  void ClearSummary(int seat);
  // Lines per slot sent as one "History" packet, the slot-0 line written to the file.
  void HistoryNow(const LanguageTexts& lines);
  // A table "Chat" from the dealer or the system speaker in every slot.
  void DealerChat(TLangKey key, std::initializer_list<std::string_view> values, bool chips);
  void SystemChat(TLangKey key, std::initializer_list<std::string_view> values, bool chips);
  // A dealer or system chat line that is also a history line: sent as "History" in every
  // slot and written (slot 0) to the hand history.
  void DealerLine(TLangKey key, std::initializer_list<std::string_view> values);
  void SystemLine(TLangKey key, std::initializer_list<std::string_view> values);

  TTourneyTable(std::shared_ptr<TTournament> tourney, int tableNum);
  TTourneyPlayer* FindSeated(std::string_view player, int* seatOut = nullptr);
  void RefreshSeatNames();  // copies the seat names under the write lock
  void ButtonClick(TTourneyPlayer& p, const std::string& button, const std::string& amount);
  void ReconnectPlayer(TTourneyPlayer& p);
  void SetICMChopRequest(TTourneyPlayer& p, bool checked);
  void ICMChopUpdate();
  int PlayerSlot(TTourneyPlayer& p);
  // The money of one rebuy or add-on; true when paid and counted.
  bool BuyChips(TTourneyPlayer& p, bool addOn, int slot);
  void SendSeatedState(TTourneyPlayer& p);
  // The packets and lines of a player the table has seated; SeatQueuedPlayer keeps them for
  // SendSeatedPlayers while the caller holds the tournament's lock (balancing, no-shows).
  void AnnounceSeated(TTourneyPlayer& p, int previous);
  void SendSeatedPlayers();
  // Statistics rows (label, value) of a player, or of an observer when p is nullptr.
  std::vector<std::pair<std::string, std::string>> StatsRows(const TTourneyPlayer* p, int lang);
  // A history line recorded in HHList and the file / sent as "History" and written.
  void RecordLine(TLangKey key, std::initializer_list<std::string_view> values);
  void SendLine(TLangKey key, std::initializer_list<std::string_view> values);
  void SendChips(const std::string& sound, int seat, int timeMs, TPlayerAction a1,
                 TPlayerAction a2);
  void SendTotalNow();
  void FoldSeat(int seat);
  void RaiseBounds(const TTourneyPlayer& p, int64_t call, int64_t& minTo, int64_t& maxTo) const;
  std::vector<TDriverSeat> DriverSeats() const;
  // Told to end, or the tournament is closing.
  bool Stopping() const;

  // ---- hand state: the table thread's own (the director's before the thread starts) ----
  int Seats = 0;
  std::array<TTourneyPlayer*, kTrnyMaxSeats + 1> Seat{};  // [1..Seats]; nullptr = empty
  int64_t Ante = 0, BigBlind = 0, SmallBlind = 0, BringIn = 0;
  int64_t NextAnte = 0, NextBB = 0, NextSB = 0;
  int Level = 0;
  int BBPos = 0, BringInPos = 1, Dealer = 0, Turn = 0, UTGPos = 1, RoundWinner = 0;
  TBoardCards Board{};
  bool CanDoubleBet = false, DoubleBet = false, IsBringIn = false, PartialRaise = false;
  int CardPtr = 1;
  TCardDeck Deck{};
  TCardDeck6 Deck6{};
  CardNumber Com7 = cdNone;
  int64_t CurrentBet = 0, LastRaise = 0;
  int HandCount = 0;
  LanguageTexts HandEnds;
  std::array<TStringList, kTrnySlots> HHList;
  const TGameRules* Rules = &GameRulesAt(-1);  // the current game's (NewGameType)
  int NPot = 1, NRaises = 0;
  std::array<int64_t, kTrnyPots + 1> Pot{};  // [1..9]
  // What each seat put into each pot ([seat][pot]): a pot nobody holding cards can win
  // goes back to those who filled it.
  std::array<std::array<int64_t, kTrnyPots + 1>, kTrnyMaxSeats + 1> PotIn{};
  bool PreFlop = false, PreTurn = false;
  int Street = 3;

  mutable TMREWSync lock_;
  std::shared_ptr<TTournament> tourney_;
  std::atomic<TTourneyTableNotices*> notices_{nullptr};
  const int tableNum_;
  const std::string tableID_;
  // under lock_
  std::string currentGame_, graphicID_, hhDate_, handNumber_;
  bool hasClosed_ = false, onBreak_ = false, onPause_ = false, onSync_ = false;
  std::deque<TTourneyPlayer*> playerQueue_;
  std::deque<EngineCommand> tableQueue_;
  TStringList tablePacket_;
  TStringList hhCache_;
  THandHistoryFile hhFile_;
  std::array<std::string, kTrnyMaxSeats + 1> seatNames_;
  // the thread
  std::unique_ptr<TZRThread> thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> refresh_{false};      // SendTableState asked from another thread
  std::atomic<bool> refreshWait_{false};  // ... with the viewers' waiting texts
  std::atomic<bool> addOnOffer_{false};   // SendAddOnMessages asked from another thread
  // Table thread: players seated under the tournament's lock, with the table they left.
  std::vector<std::pair<TTourneyPlayer*, int>> seatedUnsent_;
  // A command or a player arrived, a rebuild was asked, the tournament's status changed
  // (registered with the tournament for the table's life) or the thread is told to stop.
  TEvent wake_;
};

using TTourneyTablePtr = std::shared_ptr<TTourneyTable>;

// The tournament's rotation letters ("h", "o", "r", "s" per game of a Mixed list; empty
// otherwise) and whether it is listed as a sit-and-go.
std::string TourneyShortMix(TTournament& t);
bool TourneyIsSitnGo(TTournament& t);

// The running table named tableID ("<tournament> - Table <n>"); empty when none. Tables
// are filed by their director (RegisterTourneyTable/UnregisterTourneyTable).
TTourneyTablePtr FindTourneyTable(std::string_view tableID);
void RegisterTourneyTable(const TTourneyTablePtr& table);
void UnregisterTourneyTable(const TTourneyTablePtr& table);

}  // namespace zr
