#pragma once
// Tournaments: one TTournament per tournament, filed in TournamentList under its name
// (GameID, letter case ignored), holding its definition (the stored settings) and the state
// of its current run.
//
// Threads. Every property takes the tournament's Lock for one field: getters the read side,
// setters the write side. The working fields below the properties have no accessors: their
// owner (the director and the tables, in later parts) takes the read or write side itself
// around them. Lock lets a thread that holds the write side take either side again.
//
// Money. A run's prize table is worked out by CalcPrizes from the plain functions of
// TourneyChop.h; nothing here moves money yet.
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "accounts/AccountHooks.h"
#include "cards/Cards.h"
#include "foundation/GameTypes.h"
#include "foundation/LangSettings.h"
#include "foundation/StringList.h"
#include "foundation/Types.h"
#include "foundation/ZRObject.h"
#include "platform/Clock.h"
#include "tablecore/TableTypes.h"
#include "tournaments/TourneyChop.h"

namespace zr {

enum TTrnyStatus : uint8_t {
  tsClosed,       // offline
  tsClosing,      // being taken offline
  tsRegistering,  // online, taking registrations for the next run
  tsStarting,     // players seated, waiting out the start delay
  tsPaused,
  tsSync,   // every table finishes its hand before play goes on together
  tsBreak,  // rest or add-on break
  tsPlaying,
  tsResetting,  // run over, waiting ResetSeconds before the next run
};

enum TStartReason : uint8_t {
  srNone,
  srTimer,   // start time reached
  srAdmin,   // started from the admin console
  srCode,    // a player entered the start code
  srNow,     // enough start-now votes
  srFull,    // every seat filled
  srDemand,  // the on-demand minimum reached
  srRemote,  // declared; nothing sets it
  srAPI,     // started through the HTTP API
};

inline constexpr int kTrnyMaxTables = 100;
inline constexpr int kTrnySlots = LanguageSlotCount;
inline constexpr std::string_view kNoStartTime = "0000-00-00 00:00";

// The knockout name of a player who resigned with chips left: his bounty goes to no player.
inline constexpr const char* kResignedKO = "[resigned]";

// One entrant of a run, owned by the tournament's player lists. The tables' fields join
// here with the table engine; these are the ones the placing and prize arithmetic reads.
struct TTourneyPlayer {
  std::string Player;
  int64_t Chips = 0;
  int64_t LastChips = 0;  // chips at the start of the hand
  int LastPosition = 0;   // seat order at the start of the hand
  int TableNum = 0;
  int Place = 0;
  Currency Winnings = 0;
  std::string TicketWon;
  Currency ICMShare = 0;
  Currency OwnBounty = 0;  // the bounty on his head
  Currency Bounties = 0;   // bounty money he won
  int KOCount = 0;
  std::string KO;  // who knocked him out; kResignedKO when nobody did
#include "tournaments/TourneyTablePlayerFields.inc"
};
using TTourneyPlayerList = std::vector<std::unique_ptr<TTourneyPlayer>>;

struct TTourneyDirectorState;  // tournaments/TourneyDirector.h

class TTournament : public ZRObject, public std::enable_shared_from_this<TTournament> {
 public:
  // An offline tournament named id with every field zero, empty or false and a reset run.
  // A non-empty source logs id + " created (" + source + ")" (category "Table"). The caller
  // applies the settings (TTrnySettings::SaveTo) and files it in TournamentList.
  static std::shared_ptr<TTournament> Create(std::string id, std::string_view source);
  // Stops and joins the director (and through it the tables) before any field goes.
  ~TTournament() override;

#define ZR_TRNY_FIELD(type, Name)            \
  type Name() const { return Get(Name##_); } \
  void Set##Name(type v) { Put(Name##_, std::move(v)); }
#define ZR_TRNY_READ(type, Name) \
  type Name() const { return Get(Name##_); }
#define ZR_TRNY_STATUS(type, Name)           \
  type Name() const { return Get(Name##_); } \
  void Set##Name(type v) {                   \
    Put(Name##_, std::move(v));              \
    WakeStatusWaiters();                     \
  }
#include "tournaments/TournamentFields.inc"
#undef ZR_TRNY_FIELD
#undef ZR_TRNY_READ
#undef ZR_TRNY_STATUS

  // ---- waking the director and the tables (any thread) ----
  // The director's idle waits sleep on this until something may have changed: every
  // property change and every queued command signals it (auto-reset), so a wait that
  // returns re-tests its condition; ms < 0 waits without limit.
  bool WaitForChange(int64_t ms) { return changed_.WaitFor(ms); }
  void SignalChange() { changed_.SetEvent(); }
  // A table's thread registers its wake-up event while it runs: a change of GameStatus or
  // PauseAfterHand signals it, so the table's waits need not poll the status.
  void AddStatusWaiter(TEvent* e);
  void RemoveStatusWaiter(TEvent* e);

  std::string MixedList() const { return Get(MixedList_); }
  // Stores the list and rebuilds GameList from its ", "-separated items (the game type
  // alone when it has none); the rotation starts again at its first game.
  void SetMixedList(std::string v);
  std::string PayoutTickets() const { return Get(PayoutTickets_); }
  // Stores the items trimmed and joined by ", "; empty items at either end are dropped,
  // those between others kept.
  void SetPayoutTickets(std::string_view v);

  // ---- run (Lock taken inside) ----
  // Clears the state of a run: at creation and at the start of every run.
  void ResetRun();
  // Ends a run's play: the status turns to resetting, with no earlier request to cut the
  // pause short left standing (one made once the status reads resetting counts).
  void BeginReset() {
    SetStopReset(false);
    SetGameStatus(tsResetting);
  }
  // True while the registration window of the next run has not opened.
  bool PreRegistration() const;
  // Recomputes the prize pool, the prize table, the ticket prizes and the automatic chop
  // count from the entries. takeLock: false when the caller holds the write side already.
  void CalcPrizes(bool takeLock);
  // What CalcPrizes works from, as if `noShows` more no-shows (`noShowTickets` of them
  // ticket entrants) were removed. Caller holds the lock.
  TPrizeInputs PrizeInputs(int noShows = 0, int noShowTickets = 0) const;
  // True when an automatic chop is set and no more players remain than share it.
  bool StopByChop() const;
  // The 50/50 chop of the first ChopCount players in PlayerList: their chips, the prizes of
  // the first ChopCount places, all of it still to hand out. Caller holds the write side.
  void SetupChop();
  int PlayersRemaining() const;
  int WaitCount() const;  // players on the registration list

  // The validation text of a stored row that loaded although it is not valid; refused at
  // every start until new settings are saved over it. Empty for a sound definition.
  std::string LoadProblem() const { return Get(loadProblem_); }
  void SetLoadProblem(std::string v) { Put(loadProblem_, std::move(v)); }

  // ---- working fields (under Lock, taken by their user) ----
  std::vector<int32_t> Antes, BigBlinds, SmallBlinds;  // per level, index 0 = level 1
  int32_t MaxLevel = 0;
  int64_t ChopChips = 0;  // auto chop: chips of the players sharing it
  int32_t ChopCount = 0;  // auto chop: players sharing it; 0 = none
  Currency ChopPool = 0;
  Currency ChopRemaining = 0;
  std::string CrashRegFile, CrashRunFile;
  TStringList CrashRegList;
  TStringList GameList;  // the game rotation
  int32_t GameListIndex = 0;
  std::array<TStringList, kTrnySlots> InfoPacket, LobbyPacket;
  Currency MinPrize = 0;            // set when the tournament is put online (PrizeUnit)
  TTourneyPlayerList PlayerList;    // players still in the run
  TTourneyPlayerList FinishedList;  // players knocked out of this run
  TStringList PlayerInfo, PlayerPacket, PlayerRank, StatusInfo;
  int32_t PreviousTickets = 0;
  Currency PrizePool = 0;
  int32_t PrizePlaces = 0;
  TPrizeArray Prizes{};  // [1..1000]
  int32_t Tables = 0;
  TStringList TicketPlayers;  // sorted, duplicates ignored
  TStringList TicketPrizes;   // one per place from first place on
  TStringList Waiting;        // name=Yes|lang or name=No|lang, the next run's registrants
  TStringList WaitPacket;
  // The director's thread, command queue and tables (TourneyDirector.h); made at creation.
  std::shared_ptr<TTourneyDirectorState> Director;

 protected:
  TTournament(std::string id, std::string_view source);

 private:
  template <class T>
  T Get(const T& field) const {
    ReadGuard g(Lock());
    return field;
  }
  template <class T, class V>
  void Put(T& field, V&& v) {
    {
      WriteGuard g(Lock());
      field = std::forward<V>(v);
    }
    changed_.SetEvent();
  }
  void WakeStatusWaiters();
  void CalcPrizesLocked();
  void PruneTicketPlayers();

#define ZR_TRNY_FIELD(type, Name) type Name##_{};
#define ZR_TRNY_READ(type, Name) type Name##_{};
#define ZR_TRNY_STATUS(type, Name) type Name##_{};
#include "tournaments/TournamentFields.inc"
#undef ZR_TRNY_FIELD
#undef ZR_TRNY_READ
#undef ZR_TRNY_STATUS
  TEvent changed_;
  std::mutex waitersLock_;  // a leaf: nothing is taken under it but the events' own
  std::vector<TEvent*> statusWaiters_;
  std::string MixedList_;
  std::string PayoutTickets_;
  std::string loadProblem_;
};

using TTournamentPtr = std::shared_ptr<TTournament>;

// Every tournament, keyed by GameID (sorted, letter case ignored).
ZRObjectList& TournamentList();
// Console view changes: "Add", "Ref", "Del" with a name; "Pause", "Resume" with "*".
TGUIUpdate& TournamentsGUIQueue();
// Opens a tournament by name; empty when there is none.
ZRHold<TTournament> GetTournament(std::string_view name);
// Binds the running-tournament counts of the game listing and the rights catalogue's
// tournament rows.
void BindTournamentServices();
// True while the player sits at a table of any tournament, or a run has still to pay him.
bool HoldsTourneySeat(std::string_view player);
// Every tournament's write lock, taken in key order and held by the answer, for an account
// deletion (IAccountSeats::HoldEntries); its dropped entries' lobby lists are rebuilt once
// the locks are let go. The caller holds a money step.
std::unique_ptr<IEntryHold> HoldTourneyEntries();
// Empties TournamentList with force (program end, and tests).
void FreeTournaments();

}  // namespace zr
