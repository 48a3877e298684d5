#pragma once
// Ring (cash) tables: one TRingGame per table, filed in RingGameList under its name, with
// its settings, ten seats, decks, boards, pots, prepared packets and command queue; one
// thread per open table ("ZR_Ring (" + table + ")") plays hands back to back and alone
// changes the seats.
//
// Threads. The table thread owns every run-time field below and works on them without the
// table's lock. Other threads reach a table only through the locked setting properties,
// the queries, the prepared packets and the command queue. The few seat and table fields
// those queries read (a seat's Player, Status, Straddle and IP, the hand number) are
// TSharedValue: the table thread writes them under the write side of the lock and reads
// them freely; other threads read them under the read side. Packets that another thread
// asks to rebuild while the table thread runs are rebuilt by the table thread at its next
// serve, so no other thread ever reads a seat half-written. Settings and the status are
// written under the write side and read without the lock (TAtomicField); the locked texts
// the table thread reads every step it copies once per change (View).
//
// Money. A table's chips belong to the players' accounts; the house Ring balance holds
// them while they are at a table. Closing a table pays every player back what he has on
// it (see CloseTable), and the crash-protection file lists the same amounts.
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "accounts/AccountsStore.h"
#include "cards/Cards.h"
#include "cards/HandEval.h"
#include "crash/CrashServices.h"
#include "foundation/GameTypes.h"
#include "foundation/LangSettings.h"
#include "foundation/Locks.h"
#include "foundation/StringList.h"
#include "foundation/SysSettings.h"
#include "foundation/Types.h"
#include "foundation/ZRObject.h"
#include "platform/Clock.h"
#include "ring/PlayerServices.h"
#include "tablecore/BetLimits.h"
#include "tablecore/HandHistoryFile.h"
#include "tablecore/PotAward.h"
#include "tablecore/SeatValues.h"
#include "tablecore/StreetLoop.h"
#include "tablecore/TableTypes.h"
#include "tablecore/TurnLoop.h"

namespace zr {

class TZRThread;
class TAccountData;
struct TTablePacketPieces;
struct TPotTable;
struct TPotAward;

enum TRingStatus : uint8_t {
  rsClosed,     // not open; no table thread
  rsCloseNow,   // closing at once: the hand in progress stops at its next wait
  rsCloseHand,  // closing when the hand in progress ends
  rsPaused,     // open and paused: the table thread only serves its queue
  rsRunning,    // open and playing hands
  rsWaiting,    // open, waiting for enough ready players
};

enum TRingSeatStatus : uint8_t {
  ssEmpty,     // nobody sits here
  ssReserved,  // held for a player until buy-in or expiry
  ssSkip,      // seated, not dealt into the coming hand; playing from the next hand
  ssPlaying,   // seated and dealt in
  ssRemove,    // leaves when the current hand ends
  ssSitOut,    // seated and sitting out
};

inline constexpr int kRingMaxSeats = 10;  // seats 1..10
inline constexpr int kRingMaxPots = 9;    // pots 1..9 of each board
inline constexpr int kRingBoards = 2;     // board 2 when a hand is run twice
inline constexpr int kRingSlots = LanguageSlotCount;

// Chips per pot of one board, index 1..9 (0 unused), and of both boards, [board][pot].
using TRingBoardPots = std::array<Currency, kRingMaxPots + 1>;
using TRingPots = std::array<TRingBoardPots, kRingBoards + 1>;

// A value the table thread writes under the write side of the table's lock and reads
// without it; other threads read it only under the read side (see the file comment).
template <class T>
class TSharedValue {
 public:
  TSharedValue() = default;
  TSharedValue(const TSharedValue& o) : v_(o.v_) {}  // a copy is not bound to any lock
  TSharedValue& operator=(const TSharedValue& o) {
    if (this != &o) Set(o.v_);
    return *this;
  }
  TSharedValue& operator=(T v) {
    Set(std::move(v));
    return *this;
  }
  void Bind(TMREWSync* lock) { lock_ = lock; }

  const T& get() const { return v_; }
  operator const T&() const { return v_; }
  const T* operator->() const { return &v_; }
  friend bool operator==(const TSharedValue& a, const T& b) { return a.v_ == b; }

 private:
  void Set(T v) {
    if (lock_) {
      WriteGuard g(*lock_);
      v_ = std::move(v);
    } else {
      v_ = std::move(v);
    }
  }

  TMREWSync* lock_ = nullptr;
  T v_{};
};

// A field of the table written under the write side of its lock whose readers need no
// lock: one atomic load. Settings and the status are read many times a hand, by the table
// thread above all, and changed rarely.
template <class T>
class TAtomicField {
 public:
  TAtomicField(T v = T{}) : v_(v) {}  // NOLINT: plain values initialise it
  TAtomicField(const TAtomicField&) = delete;
  TAtomicField& operator=(const TAtomicField&) = delete;
  TAtomicField& operator=(T v) {
    v_.store(v, std::memory_order_release);
    return *this;
  }
  operator T() const { return v_.load(std::memory_order_acquire); }  // NOLINT
  T get() const { return *this; }

 private:
  std::atomic<T> v_;
};

// The hand's history lines not yet sent to the viewers, per language slot, joined with
// CR LF as they arrive (the "History" texts): a line costs one append per slot.
class TRingHistoryLines {
 public:
  void Add(int slot, std::string_view line) {
    std::string& t = texts_[static_cast<size_t>(slot)];
    if (counts_[static_cast<size_t>(slot)]++ > 0) t += "\r\n";
    t += line;
  }
  int Count(int slot) const { return counts_[static_cast<size_t>(slot)]; }
  bool Empty() const {
    for (int c : counts_)
      if (c > 0) return false;
    return true;
  }
  void Clear() {
    for (std::string& t : texts_) t.clear();  // the room stays for the next lines
    counts_.fill(0);
  }
  const LanguageTexts& Texts() const { return texts_; }

 private:
  LanguageTexts texts_;
  std::array<int, LanguageSlotCount> counts_{};
};

struct TRingGameSeat {
  TPlayerAction Action = paNone;  // shown at the seat
  Currency Added = 0;             // chips added during the current hand
  Currency Amount = 0;            // came with the last betting button
  Currency AutoRebuy = 0;         // 0 off, -1 to be fixed by the next request, else the level
  int32_t Avatar = 0;
  std::string AvatarCrc;  // 8 hex digits of the avatar file's CRC-32
  Currency Bet = 0;       // in front of the seat this betting round
  Currency BustAdd = 0;   // the buy-in of the seating, at most BuyInMax
  bool BustWait = false;  // busted and offered "Add Chips"; the hand end waits
  std::string Button;     // caption of the last button clicked
  THoleCards Cards{};     // in dealing order (index 0 = card 1), 0 for none
  Currency Chips = 0;     // the stack
  int32_t Choice = 0;     // Mixed Choice pick (index in GameList), -1 while awaited
  std::string Custom;
  bool DealtIn = false;
  // Posted before the deal and was not dealt in: the post stays in the pots as dead money,
  // so the summary writes the seat as folded on the first street, with its net.
  bool DeadPost = false;
  // Playing when the hand's seat lines were written. Only these seats post antes and are
  // dealt in: a seat that becomes playing later (stud and 6+ Hold'em seat a buy-in at
  // once) plays from the next hand, so the history and the nets stay whole.
  bool InHand = false;
  int32_t DisTimeBank = 0;  // disconnect time bank, seconds
  int32_t Flops = 0;
  int32_t FlopHands = 0;
  std::string Gender;
  bool HadTurn = false;
  int32_t Hands = 0;
  TSharedValue<std::string> IP;
  int32_t Lang = 0;  // language slot 0..5
  TDateTime LastAction = 0;
  Currency LastChips = 0;  // the stack when the current hand began; 0 between hands
  std::string Level;
  std::string Location;
  bool Muck = false;
  bool OweB6 = false;
  bool OweBB = false;
  bool OweSB = false;
  bool OweStraddle = false;
  Currency Net = 0;                  // since sitting down
  TSharedValue<std::string> Player;  // empty for an empty seat
  TRingPots PotChips{};              // put into each pot of each board
  int32_t Pots = 0;                  // highest pot the seat can win, 0 for none
  bool Prev6 = false;
  std::string RealName;
  std::string Rebuy;  // pending add-chips request
  int32_t RebuyCount = 0;
  bool Reconnect = false;
  bool RunTwice = false;
  bool Show = false;     // cards face up for everyone
  std::string ShowMask;  // per card position "u" shown, "d" kept down
  bool SitoutNextBlind = false;
  bool SitoutNextHand = false;
  TDateTime SitoutStart = 0;  // when sitting out (or reserved) began; 0 otherwise
  TDateTime StartTime = 0;    // when the player sat down
  TSharedValue<TRingSeatStatus> Status;
  TSharedValue<bool> Straddle;  // asked to straddle when under the gun
  TSummaryRec Summary;
  int32_t TimeBank = 0;  // seconds
  std::string Title;
  bool WaitForBigBlind = false;
  int32_t Wins = 0;

  bool HasPlayer() const { return !Player->empty(); }
  // Holds cards: the first card is dealt and not folded.
  bool HoldsCards() const { return Cards[0] != cdNone; }
};

// What the end of a hand (and a close in the middle of it) needs of a player who left
// during the hand while chips of his were in the pots.
struct TVacated {
  bool DealtIn = false;
  std::string Player;
  Currency Stack = 0;  // the stack when the hand began
  int32_t Avatar = 0;
  std::string AvatarCrc;
  TRingPots PotChips{};
  TSummaryRec Summary;
};

// A player who left with more than the minimum buy-in must come back, until Expires,
// with at least Chips.
struct TRathole {
  Currency Chips = 0;
  int32_t Flops = 0;
  int32_t FlopHands = 0;
  int32_t Hands = 0;
  Currency Net = 0;
  int32_t Rebuys = 0;
  TDateTime StartTime = 0;
  int32_t TimeBank = 0;
  int32_t Wins = 0;
  TDateTime Expires = 0;
};

// One refund of a closing table.
struct TRingRefund {
  std::string Player;
  Currency Amount = 0;
  Currency Net = 0;    // the seat's Net, for the leave callback
  bool Seated = true;  // false: a player who left during the hand (pot contributions)
};

class TRingGame : public ZRObject,
                  public std::enable_shared_from_this<TRingGame>,
                  private ITurnTable,
                  private IPotAwardTable,
                  private IStreetTable {
 public:
  // A closed table named id with the construction defaults. A non-empty source (the
  // console's administrator, "*API*") logs id + " created (" + source + ")". The caller
  // sets the settings and files the table in RingGameList.
  static std::shared_ptr<TRingGame> Create(std::string id, std::string_view source);
  ~TRingGame() override;

  // ---- settings and run-time properties (RingGameFields.inc) ----
#define ZR_RING_SETTING(type, Name, member, init) \
  type Name() const { return Get(member); }       \
  void Set##Name(type v) { Put(member, v); }
#define ZR_RING_SETTING_READ(type, Name, member, init) \
  type Name() const { return Get(member); }
#define ZR_RING_TEXT(type, Name, member, init) \
  type Name() const { return Get(member); }    \
  void Set##Name(type v) { Put(member, std::move(v)); }
#define ZR_RING_TEXT_READ ZR_RING_SETTING_READ
#include "ring/RingGameFields.inc"
#undef ZR_RING_SETTING
#undef ZR_RING_SETTING_READ
#undef ZR_RING_TEXT
#undef ZR_RING_TEXT_READ
  // Also sets "Seats" in the prepared table packet.
  void SetSeats(int32_t v);
  std::string GameID() const { return OnTableThread() ? View().GameID : Get(gameID_); }
  // Renaming a table is the caller's to mirror in RingGameList and RingGames.db.
  void SetGameID(std::string v) { Put(gameID_, std::move(v)); }
  // Without a mixed list the game list becomes the one game type.
  void SetGameType(std::string v);
  // Replaces GameList by the items (split at ", "), the game type alone when there are
  // none, and restarts the rotation at its first game.
  void SetMixedList(std::string v);
  // The games of the rotation (a mixed table's list; otherwise the one game type).
  std::vector<std::string> GameList() const;

  // The settings that move money, checked again where they are used: empty when the table
  // may open with them, else the reason.
  std::string MoneySettingsProblem() const;

  // ---- opening and closing (any thread) ----
  // Opens a closed table and starts its thread; false (and nothing changes) unless the
  // table is closed. A table whose Seats lie outside 2..10, whose stored row failed
  // validation or whose money settings are unusable refuses to open: error gets the
  // reason, which is also logged.
  bool StartGame(std::string_view source, std::string* error = nullptr);
  // Close when the hand in progress ends / at its next wait. Nothing on a closed table
  // or one already closing at once.
  void StopGameAfterHand(std::string_view source);
  void StopGameNow(std::string_view source);
  // The console's and the API's pause and resume: false when the status does not allow
  // it (pause: the table must be open and not closing at once; resume: paused).
  bool PauseNow();
  bool Resume();
  // Waits until the table thread of the last opening has ended (never from that thread).
  void WaitForThread();
  bool OnTableThread() const;

  // ---- queries (any thread; read side of Lock) ----
  bool FullTable() const;
  int Players() const;       // seats not empty (reserved seats count)
  int PlayersReady() const;  // seats ssSkip or ssPlaying
  // First seat whose player matches ignoring case and is neither empty nor reserved; 0.
  int PlayerToSeat(std::string_view name) const;
  bool IsPlayerStraddled(std::string_view name) const;
  // Any seat, a reservation included, whose player matches ignoring case.
  bool HoldsSeat(std::string_view name) const;
  // True when a seated player has exactly this address (loopback addresses never count).
  bool IsDupeIP(std::string_view address) const;
  std::string GetWaiting() const;
  int WaitPosition(std::string_view player) const;  // 1-based, 0 when absent
  int WaitLanguage(std::string_view player) const;

  // ---- the current game ----
  std::string CurrentGame() const;
  int MixedGameCount() const;
  Currency CurrentAnte() const;
  Currency BetUnit() const;
  Currency SmallBlindAmount() const;
  // The current game's rules record (from the view on the table thread).
  const TGameRules& CurrentGameRules() const;
  bool IsMixedGame() const;  // the table's GameType, not the current game
  bool StraddleOk() const;

  // ---- command queue ----
  void QueueAdd(EngineCommand command);
  bool QueueEmpty() const;
  // Removes the oldest command; false when the queue is empty.
  bool QueueNext(EngineCommand& command);
  int QueueCount() const;

  // ---- the hand as the simulated players and the simulator read it (table thread) ----
  // The hand's history lines (slot 0), the finished hand's until the next one begins.
  std::string HandLines() const { return HHCacheText(); }
  // First seat 1..Seats whose player is exactly this name; 0.
  int FindSeat(std::string_view player) const;
  // The chips a seat needs to be dealt in.
  Currency PlayStake() const;
  int DealerSeat() const { return Dealer; }
  Currency HandMinChip() const { return MinChip; }  // the smallest chip of this hand
  // Seats 1..10; also from another thread under the read side of Lock (the chips: as the
  // table thread last wrote them).
  TRingSeatStatus SeatStatus(int seat) const { return Seat[static_cast<size_t>(seat)].Status; }
  std::string SeatPlayerName(int seat) const { return Seat[static_cast<size_t>(seat)].Player; }
  Currency SeatChips(int seat) const { return Seat[static_cast<size_t>(seat)].Chips; }
  // Every stack plus the pots of both boards: the chips the table holds.
  Currency ChipsOnTable() const;

  // ---- money a close would pay ----
  // The refunds a close would pay now: each seated player's stack as it was when the hand
  // began plus what he added since (his stack between hands), and the pot contributions
  // of players who left during the hand. Table thread, or a closed table.
  std::vector<TRingRefund> CollectRefunds() const;
  // The same into out, reusing its strings (the crash list asks several times a hand).
  void CollectRefunds(std::vector<TRingRefund>& out) const;

  // ---- chat, events and the hand history other threads add to ----
  // System (ReservedSystem, ChatColorSystem) table chat in all six slots.
  void SystemChat(const LanguageTexts& text);
  void SystemChat(TLangKey key);
  // Logs text in the event category "Table".
  static void LogTable(const std::string& text);
  // A slot-0 line to the day's file and the hand cache (players' chat lines).
  void HandHistory(const std::string& text);

  // ---- prepared packets (RingPackets.cpp; any thread) ----
  // Table packet, player info, "Waiting", balance list, lobby rows. From another thread
  // while the table thread runs, the rebuild is left to the table thread's next serve.
  void UpdatePackets();
  std::string GetInfoPacket(int slot) const;
  std::string GetTablePacket() const;
  std::string GetLobbyPacket(int slot) const;
  std::string GetPlayerPacket() const;
  std::string GetPlayerInfo() const;
  std::string GetWaitPacket() const;
  std::string GetBalancePacket() const;
  std::string GetHandNumber() const;
  std::string GetStakesBanner() const;
  std::string ShortLimit() const;
  std::string ShortType() const;
  std::string ShortMix() const;

 protected:
  TRingGame(std::string id, std::string_view source);

 private:
  // Tests set up and read hand states through it (tests/support/RingGameTestAccess.h).
  friend class TRingGameTestAccess;
  template <class Engine>
  friend TBetRound BetRoundOf(const Engine&, TLimitType, Currency, Currency, Currency);

  // Helpers of the engine files that take the table as an argument.
  enum TContributor : int;  // whose contributions a seat's pot chips are (RingShowdown.cpp)
  static TContributor ContributorOf(const TRingGame& t, int s);
  static std::string ContributorName(const TRingGame& t, int s);
  static TPotTable BoardTable(const TRingGame& t, int b);
  static void StoreBoard(TRingGame& t, int b, const TPotTable& p);
  static void PayShares(TRingGame& t, const TPotAward& a, int b);
  static void CallOffBeforeDeal(TRingGame& t);  // RingHandLoop.cpp

  // ---- serving the command queue (table thread) ----
  // Runs the oldest command (nothing when the queue is empty).
  void ExecuteCommand();
  // Runs every queued command, then offers a free seat and processes rebuys, and rebuilds
  // the packets other threads asked for.
  void ServeQueue();
  // Waits while paused (ServeWhilePaused), then up to ms, serving the queue every 10 ms
  // while there is work. False once the table is closed or closing at once.
  bool WaitAndServe(int ms);
  // While the table is paused: serves what arrives and otherwise sleeps until a command, a
  // rebuild request or a status change (resume, stop) wakes it.
  void ServeWhilePaused();

  // ---- the hand ----
  // One hand, or the checks of an idle table. Table thread only.
  void PlayHand();
  // Called by the table thread when its loop ends.
  void CloseTable();
  // Pays a player what the table owes him (house Ring pays) and saves his account; with no
  // account to pay (deleted or missing) the house Master balance takes it, with an error
  // line (false). Inside the caller's money step.
  bool PayRefund(const std::string& player, Currency amount, bool primary,
                 const std::string& table);

  // ---- resets (table thread, or a closed table) ----
  void ResetTable();
  void ResetSeat(int seat);
  void ClearSummary(int seat);
  void ClearVacated();

  // ---- chat and events ----
  // Dealer (ReservedDealer, ChatColorDealer) table chat in all six slots.
  void DealerChat(const LanguageTexts& text, bool chips = false);
  void DealerChat(TLangKey key, bool chips = false);
  // Queues a callback event when CallbackEnable and the event's own setting are on.
  static void RingCallback(TVarType setting, RingCallbackFields fields);
  // The RingGameLeave event of a player paid out (expired: by the idle sweep).
  void LeaveCallback(const std::string& player, Currency chips, Currency net, bool expired);

  // ---- hand history (slot-0 lines to the day's file and the hand cache) ----
  void FlushHandHistory();
  void CloseHandHistory();
  // Sends the six line lists to the viewers ("History"); the caller empties them.
  void SendHistoryLines();
  bool HandHistoryOpen() const;
  // The slot-0 lines of the hand so far, and emptying them at the start of a hand (both
  // under the write side of Lock: players' chat lines arrive from their own threads).
  std::string HHCacheText() const;
  void ClearHHCache();
  // Puts the finished hand's lines into the process-wide hand cache.
  void CacheHandLines();

  // ---- prepared packets (RingPackets.cpp) ----
  void BuildTablePacket();
  // Table thread: rebuild the table packet if a step marked it; send it as "Table".
  void FlushTablePacket();
  void SendTablePacket(bool closed);
  // Every pause of the table thread: readers on other threads see the current packet.
  void TableSleep(int64_t ms) {
    FlushTablePacket();
    SleepMs(ms);
  }
  void BuildLobbyPacket();
  void BuildPlayerInfo();
  void BuildWaitPacket();
  void BuildBalancePacket();
  TStringList BuildPlayerStats(int seat) const;
  // "TableCapBanner" to the seat's player: its chips in the pots of board 1 plus its bet,
  // "/", the cap.
  void SendCapBanner(int seat);

  // ---- crash protection (RingCrash.cpp) ----
  // Recomputes the crash-protection list (the refunds a close would pay now, one line per
  // player) and rewrites the file atomically, or deletes it when the list is empty. The
  // seat names the change that prompted the save; every line is brought up to date.
  void SaveCrashList(int seat = 0);
  // The list SaveCrashList would save now. Only the table thread changes what it reads, so
  // it may be made before the money step that saves it (SaveCrashList(fresh)): the step
  // lock is shared by every table and held no longer than the queueing needs.
  TStringList FreshCrashList() const;
  // Whether the saved list already says what FreshCrashList would (no text is made).
  bool CrashListCurrent() const;
  void SaveCrashList(TStringList fresh);
  // Empties the list and deletes the file.
  void ClearCrashList();

  // ---- seat hand values (SeatValues.cpp) ----
  HandValue SeatHighValue(int seat, const TBoardCards& board) const;
  LowValue SeatLowValue(int seat, const TBoardCards& board) const;
  // Seats 1..n as the shared drivers (tablecore/SeatValues.h) take them.
  std::vector<TDriverSeat> DriverSeats(int n) const;
  int StudFirstToAct() const;
  int RazzFirstToAct() const;
  bool StudOpenPair() const;

  // ---- pots, showdown and awards (RingShowdown.cpp) ----
  Currency TotalRake() const;  // rake of board 1 so far (PotTotal, SeatPotChips: below)
  // Names of pot n in chat and history, in a language slot.
  std::string PotName(int pot, int slot) const;
  std::string PotNameHi(int pot, int slot) const;
  std::string PotNameLo(int pot, int slot) const;
  bool AllInFaceUp() const;
  bool RunTwicePossible() const;
  // Asks the players still holding cards to run the board twice; true when all agree.
  // cardsNeeded: the deck cards both runs need.
  bool RunItTwiceVote(int cardsNeeded);
  // Books a contributor's share of a pot's rake on his account's statistics.
  void CreditRakeShare(const std::string& player, int dealt, Currency potRake,
                       Currency contribution, Currency allContributions);
  // Takes back the shares booked in a hand that a close cancels (its rake is refunded), then
  // saves the accounts as SaveRakeShares does.
  void RevokeRakeShares(bool cancelled);
  // Queues each account that took a share of this hand's rake once: a hand credits a share
  // per pot and contributor, and the record is saved at the hand's end with the rake's
  // booking rather than once per share.
  void SaveRakeShares();
  struct TBookedRakeShare {
    std::string Player;
    Currency Equal = 0, Proportional = 0;
  };
  std::vector<TBookedRakeShare> HandRakeShares;  // booked by this hand's showdown so far
  // Deals board 2 when agreed and settles every pot of every board. False when a wait
  // found the table closing at once: the pots not yet paid stay for the close's refunds.
  bool Showdown();
  void DealSecondBoard();
  void SecondBoardLines();
  // The steps of a pot's award (IPotAwardTable), on board AwardingBoard.
  bool OpensAward(const TPotAward& a) override;
  bool RefundsPot(const TPotAward& a) override;
  bool WinsUncontested(const TPotAward& a) override;
  bool OpensShowdown(const TPotAward& a) override;
  bool ShowsHand(int seat, const TSeatHand& hand) override;
  void WinsShare(const TPotAward& a, int seat, const TSeatHand& hand, bool low) override;
  void NoLowHand() override;
  bool PaysShowdown(const TPotAward& a, const TSeatHands& hands) override;
  bool OfferShowOrMuck(int seat);
  void AwardRakeLine(const TPotAward& a);
  int AwardingBoard = 1;
  std::string AwardContributors;  // the pot's rake line names them
  // Moves the hand's rake from the house Ring balance to the house Rake balance and zeroes
  // the rake of both boards.
  void BookHandRake();
  // The state of one hand that the showdown and the summary share.
  int RunTwicePoint = 0;  // 0 not asked, -1 declined, else the board position board 2 differs from
  int BoardStage = 0;     // 0 normal, 1 agreed to run twice, 2 dealing board 2
  Currency HandPotTotal = 0;
  Currency HandRakeTotal = 0;
  std::array<bool, kRingMaxSeats + 1> WonPot{};

  // ---- hand history lines (RingHandHistory.cpp) ----
  std::string GetHHStakes(int slot) const;
  // A history line: the text of each slot added to that slot's HHList, slot 0 also to the
  // file and the hand cache.
  void HistoryLine(const LanguageTexts& lines);
  // A history line also sent as dealer chat.
  void HistoryAndChat(const LanguageTexts& lines, bool chips);
  void ClearHistoryLists();
  // Sends the pending lines to the viewers and empties them.
  void FlushHistoryLines();
  void WriteHandHeader(TDateTime start);
  void WriteSeatLines();
  // The summary of a finished hand (file and cache only): the statistics line and one line
  // per seat dealt in, vacated seats included. Fills the replay's board and seat fields.
  void WriteHandSummary(TReplayRec& replay);

  // ---- the hand loop (RingHandLoop.cpp) ----
  // The hand after the day roll and the pause check of PlayHand.
  void PlayHandSteps();
  int PlayingSeats() const;
  bool SeatPlayers();
  bool PickMixedGame();
  void BeginHand();
  bool DealHoleCards();
  // The streets (IStreetTable) and their steps.
  bool DealStreet(const TStreet& street, int left) override;
  int BetStreet(const TStreet& street) override;
  bool EndStreet(const TStreet& street) override;
  static void AddSummaryCard(TRingGameSeat& seat, CardNumber c, bool up);
  void SendSeatHelper(int seat);
  void SendBoardHelpers();
  void DealStudUpCards(TLangKey ends, TLangKey head);
  void DealStudRiver(int left);
  void AskRunTwice(int cards, int point);
  void DealFlop();
  void DealBoardCard(bool river);
  // The end of a played hand: nets, summary, replay, hand cache, rebuy offers, seat
  // clean-up, crash list, rake booking.
  void FinishHand();
  // After the showdown has paid every pot: books the rake and rewrites the crash list from
  // the stacks as they stand (HandSettled), in one money step.
  void SettleHand();
  // Mixed Choice: the next playing seat after MixedChooser picks the game (at most TurnClock
  // seconds; the proposed index otherwise). False when the table closes meanwhile.
  bool ChooseMixedGame(int proposed);
  void CancelHand();
  CardNumber DealCard();
  int StudBringInSeat() const;
  int RazzBringInSeat() const;
  // The gathering of the bets at the end of a betting round (pots, rake, refunds).
  void GatherRoundBets();
  TDateTime HandStart = 0;
  // The showdown has paid every pot into the stacks and the rake is booked: from then on a
  // close or a crash owes each seat its stack as it stands, and nothing for pot chips.
  bool HandSettled = false;
  // ---- table commands, waiting list and seating (RingSeating.cpp) ----
  // The handlers of the table commands; table thread only. Players are found by their
  // exact name (FindSeat), the waiting list ignores letter case.
  void RegisterWaiting(const std::string& player, const std::string& ip, int lang);
  void UnregisterWaiting(const std::string& player, int lang);
  void SeatRequest(const std::string& player, int seat, const std::string& ip);
  // An empty seat held for the player while his buy-in invitation runs.
  void ReserveSeat(int seat, const std::string& player, const std::string& ip);
  // The reservation's messages to the player and the viewers, and the buy-in invitation.
  void InviteToSeat(const std::string& player, int seat);
  // The player's buy-in bounds: the table's, raised by his rathole record; true (and the
  // record in rathole) when one applied. Drops expired records first.
  bool RatholeBuyIn(const std::string& player, Currency& minimum, Currency& maximum, Currency& def,
                    TRathole* rathole = nullptr);
  // The buy-in as the client sent it: a number too large to read is refused with the
  // table's maximum, anything else not an amount reads as 0 (refused).
  void SeatPlayer(const std::string& player, bool autoRebuy, int lang, const std::string& buyIn);
  void UnseatPlayer(const std::string& player);
  // Moves the seat's chips to the player's account (house Ring pays) and updates the crash
  // list, in one money step; a seat whose account is gone pays the house Master balance.
  Currency PaySeatOut(int seat);
  void SaveRathole(int seat);
  // Between hands: empties expired reservations and seats sitting out too long.
  void RemoveIdleSeats();

  // ---- seat commands and rebuys (RingCommands.cpp) ----
  // amountText: the show mask of "Fold" and "Show".
  void ButtonClick(const std::string& player, const std::string& caption, Currency amount,
                   const std::string& amountText);
  void SetSitOut(const std::string& player, const std::string& box, bool checked);
  void SetStraddle(const std::string& player, bool checked);
  void SetMixedChoice(const std::string& player, int choice);
  void SetRunItTwice(const std::string& player, bool checked);
  void SendRunItTwiceFlags();
  void ReconnectPlayer(const std::string& player);
  // amount: "Min", "Max", "Last" or an amount as text.
  void AddChipsRequest(const std::string& player, const std::string& amount, bool autoRebuy);
  void ShowSitOut(int seat, bool clearButtons);
  std::string MixedGamesList(int slot) const;
  void ResetMixedGame();
  // The "Ready"/"Wait" offer to a sitting-out seat ("Wait" outside stud when a blind is owed).
  void SendReadyButtons(int seat);
  // A history line in all six slots: to HHList, slot 0 to the hand history.
  void HistoryLine(TLangKey key, std::initializer_list<std::string_view> values);
  // The same, also sent to the viewers at once (the lists are emptied).
  void HistoryLineSent(TLangKey key, std::initializer_list<std::string_view> values);
  void DealerSays(TLangKey key, std::initializer_list<std::string_view> values);

  // ---- button, blinds and antes (RingBlinds.cpp) ----
  // Moves the button and marks this hand's blinds and straddle; playing is the hand's
  // playing count, lowered for every seat skipped or sat out. False when the hand must be
  // cancelled (the caller cancels it; the button or the 6+ flags are already kept).
  bool AssignButtonBlind(int& playing);
  bool AssignButtonAndBlinds(int& playing, int& sbPos);
  // Antes, the 6+ button blind, then the blinds and straddle. False when the table closes
  // during a pause.
  bool PostAntesAndBlinds(int sbPos);
  void PostAntes();
  // Sits a seat out at once (owes a blind and asked to sit out at the next one).
  void SitOutNow(int seat, int& playing);

  // ---- betting rounds and player turns (RingBetting.cpp) ----
  // One round: the turns, then the bets gathered into the pots, uncalled bets refunded,
  // leaving seats emptied and an all-in hand turned face up. Answers the seats still
  // holding cards; the table closing ends it early (nothing gathered).
  int BettingRound();
  // The turns of a round, from the opening state to the settled bets (Turn back to 0).
  int BettingTurns();
  // One turn of seat Turn: the amount put in, -1 for a fold, 0 when the table closes.
  Currency PlayerAction();
  // The turn's side of the table (tablecore/TurnLoop.h).
  void TurnLine(TLangKey key, TLineValues values) override;
  void TurnSays(TLangKey key, TLineValues values) override;
  std::string TurnMoney(int64_t amount) const override;
  bool FoldSaysFirst() const override { return false; }
  TTurnHold TurnHold() override;
  bool SatOutInTurn() override;
  bool QuitInTurn() override { return false; }
  void WaitOutPause() override { ServeWhilePaused(); }
  bool ServeTurnQueue() override { return ServePass(); }
  void AwaitTurnClick(bool served, int64_t nextTick) override { AwaitTurnInput(served, nextTick); }
  TTurnOutcome RaiseClick(int64_t amount, int64_t& raiseTo) override;
  void TimedOut() override;
  void AfterTimeOut() override {}
  int32_t& RoundRaises() override { return NRaises; }
  bool& RoundPartialRaise() override { return PartialRaise; }
  int64_t& RoundLastRaise() override { return LastRaise; }
  int64_t RoundBet() const override { return CurrentBet; }
  void ReopenBetting() override;
  // The acting seat and its raise rules, set while its buttons are out.
  struct TActingTurn {
    int SeatNum;
    TLegalActions Legal;
    TBetRound Round;
    TBetSeat Seat;
  };
  TActingTurn acting_{};
  bool BettingRoundDone() const;
  int BettorCount() const;
  Currency MaxOtherBet() const;
  bool FoldShowAllowed() const;
  void SendNextMoves();
  Currency PotTotal() const;
  Currency SeatPotChips(int seat) const;  // the seat's chips in the pots of board 1
  // The table's betting state and seats (index 0 = seat 1) as the shared limit functions
  // see them.
  TBetRound BetRoundState() const;
  // The seats as the betting rules see them, without a heap allocation (asked several
  // times a turn).
  struct TBetSeats {
    std::array<TBetSeat, kRingMaxSeats> Seats{};
    size_t Count = 0;
    operator std::span<const TBetSeat>() const { return {Seats.data(), Count}; }
  };
  TBetSeats BetSeats() const;

  // ---- run-time fields of the table thread (see the file comment) ----
  TStringList BalancePacket;  // written by its builder under Lock
  int32_t BBPos = 0;
  std::array<TBoardCards, kRingBoards + 1> Board{};  // [1], [2]
  int32_t BringInPos = 0;
  bool CanDoubleBet = false;
  int32_t CardPtr = 1;
  TCardDeck Deck{};
  TCardDeck6 Deck6{};
  CardNumber Com7 = cdNone;
  std::string CrashFile;
  TStringList CrashList;
  TAccountsManager::TQueuedAt CrashListQueued;  // its last record waiting in the accounts queue
  Currency CurrentBet = 0;
  int32_t Dealer = 1;
  int32_t Dealt = 0;
  bool DoubleBet = false;
  LanguageTexts HandEnds;
  TSharedValue<std::string> HandNumber;
  bool HoldButton = false;
  std::string HHCache;  // the lines, each ending in CR LF; under the write side of Lock
  TRingHistoryLines HHList;
  bool IsBringIn = false;
  TDateTime LastPlayerInfo = 0;
  Currency LastRaise = 0;
  Currency MinChip = 0;
  int32_t MixCap = 0;
  int32_t MixedChooser = 0;
  int32_t MixedHandCount = 0;
  bool NewGame = true;
  int32_t NPot = 1;
  int32_t NRaises = 0;
  bool PartialRaise = false;
  TRingPots Pot{};
  bool PreFlop = false;
  bool PreTurn = false;
  TRingPots Raked{};
  std::vector<std::pair<std::string, TRathole>> RatholeList;
  std::array<TRingGameSeat, kRingMaxSeats + 1> Seat;  // [1..10]
  int32_t Street = 0;
  bool StraddleLive = false;
  int32_t StraddlePos = 0;
  int32_t TableHandNumber = 0;
  int32_t Turn = 0;
  std::array<TVacated, kRingMaxSeats + 1> Vacated;  // [1..10]
  // "name=address|slot" in arrival order; the table thread writes it under the write side
  // of Lock.
  TStringList Waiting;

  template <class T>
  T Get(const T& field) const {
    ReadGuard g(Lock());
    return field;
  }
  template <class T>
  T Get(const TAtomicField<T>& field) const {
    return field;
  }
  // A setting or the status from another thread may give an idle table work (a status to
  // move on, a pause to take): it wakes the idle wait, as a queued command does.
  template <class T, class V>
  void Put(T& field, V&& v) {
    {
      WriteGuard g(Lock());
      field = std::forward<V>(v);
      Changed();
    }
    WakeIdleWait();
  }
  // Every change of a field under the lock, made under its write side: the table thread's
  // copies (View) are made again.
  void Changed() { lockedGen_.fetch_add(1, std::memory_order_release); }
  // The table thread's copies of the locked texts it reads many times a hand, made again
  // after any change (table thread only).
  struct TTableView {
    uint64_t Gen = 0;
    std::string GameID, CurrentGame, ShortType;
    const TGameRules* Game = nullptr;  // ParseGameName(CurrentGame)
    TLimitType Limit = ltNoLimit;      // LimitTypeOf(CurrentGame)
  };
  const TTableView& View() const;
  std::string CurrentGameLocked() const;  // caller holds the lock
  TLimitType CurrentLimitType() const;    // LimitTypeOf(CurrentGame()), from the view if it can
  void ThreadBody();
  void SeatsInRange(int& first, int& last) const;  // 1..min(Seats, 10)
  bool RebuildAllowedHere() const;                 // caller holds the write side
  void RebuildTablePacket();
  void ServePendingPackets();
  // True when the pass changed the waiting list.
  bool OfferSeats();
  // One serve; true when a command ran or the waiting list changed.
  bool ServePass();
  // The betting turn's pause: until a command, a status change, a rebuild or nextTick (a
  // GetTickCount64 time), whichever comes first; 10 ms after a pass that served something.
  void AwaitTurnInput(bool served, int64_t nextTick);
  // A rebuild asked from another thread; wakes an idle wait to do it.
  void MarkPacketsPending() {
    packetsPending_ = true;
    WakeIdleWait();
  }
  // After a change that may give the table work: only a table thread asleep in an idle wait
  // needs the wake-up (it set idleWait_ before looking at the table, so one side sees the
  // other); a busy one sees the change at its next step anyway.
  void WakeIdleWait() {
    if (idleWait_.load()) queueWake_.SetEvent();
  }
  // Nobody sits, holds a seat or waits, the status is waiting (a hand attempt has settled
  // it), and no command, rebuild or pause request is pending (table thread).
  bool TableIdle() const;
  // Between hand attempts: at an idle table, sleeps until something arrives or the minute's
  // player-info refresh is due (table thread).
  void IdleWait();
  void ProcessRebuys();
  void RunCommand(const EngineCommand& command);
  void NotifyPlayerInfo();
  void NotifyWaiting();
  void NotifyLobby();
  void WriteCrashFile();

  // settings and run-time fields under Lock (RingGameFields.inc)
#define ZR_RING_SETTING(type, Name, member, init) TAtomicField<type> member = init;
#define ZR_RING_TEXT(type, Name, member, init) type member = init;
#define ZR_RING_SETTING_READ ZR_RING_SETTING
#define ZR_RING_TEXT_READ ZR_RING_TEXT
#include "ring/RingGameFields.inc"
#undef ZR_RING_SETTING
#undef ZR_RING_SETTING_READ
#undef ZR_RING_TEXT
#undef ZR_RING_TEXT_READ
  std::string gameID_;
  THandHistoryFile hhFile_;
  std::vector<std::string> gameList_;
  std::deque<EngineCommand> gameQueue_;
  // gameQueue_'s size, changed with it and read without the lock; sequentially consistent,
  // like idleWait_, so a command queued as the table goes idle is always seen by one side.
  std::atomic<int> queued_{0};
  mutable std::string tablePacket_;                   // the "Table" lines, each ending in CR LF
  std::unique_ptr<TTablePacketPieces> packetPieces_;  // its pieces (RingPacketText.h)
  std::array<std::string, kRingSlots> lobbyPacket_;   // lines ending in CR LF
  std::string playerPacket_;                          // lines ending in CR LF
  std::string playerInfo_;                            // lines ending in CR LF
  TStringList waitPacket_;
  std::mutex threadLock_;  // guards gameThread_: replacing and joining it
  std::unique_ptr<TZRThread> gameThread_;
  bool threadActive_ = false;  // from StartGame until the thread has closed the table
  bool tableDirty_ = false;    // table thread only: a step changed what the packet shows
  std::atomic<ThreadId> threadId_{0};
  std::atomic<bool> packetsPending_{false};
  std::atomic<bool> idleWait_{false};  // the table thread sleeps until woken
  // Set by every queued command, rebuild request, status or settings change: an idle wait
  // sleeps until then.
  TEvent queueWake_;
  std::atomic<uint64_t> lockedGen_{1};
  mutable TTableView view_;
};

using TRingGamePtr = std::shared_ptr<TRingGame>;

// ---- module state ----

// Every table, keyed by GameID (letter case ignored).
ZRObjectList& RingGameList();
// Requests for the console's table view: "Add", "Ref", "Del" with a table name.
TGUIUpdate& RingGamesGUIQueue();
// Opens a table by name; empty when there is none.
ZRHold<TRingGame> GetRingGame(std::string_view name);
// True while the player holds a seat (a reservation included) at any ring table.
bool HoldsRingSeat(std::string_view player);
// Binds the open-table counts of the game listing and the rights catalogue's ring rows.
// Called once at start-up.
void BindRingGameServices();
// Stops every open table at once, waits for its thread, and empties RingGameList (program
// end, and tests).
void FreeRingGames();

}  // namespace zr
