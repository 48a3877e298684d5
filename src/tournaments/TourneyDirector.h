#pragma once
// The tournament director: one thread per online tournament ("ZR_Trny (" + GameID + ")")
// that takes registrations, starts runs, keeps the clock (levels, breaks, rebuys, late
// registration, no-shows), and ends, pays and resets each run. The tables call in between
// hands (balancing, shootout rounds, chip counts, eliminations, no-shows, rebuys).
//
// Threads and locks. Registrations, votes and single unregistrations reach the director
// only through its command queue. Every change of the tournament's lists and every money
// booking happens under the tournament's write lock, inside one money step taken before
// that lock (the store's step lock comes first, as for the tables); messages to
// players are collected and sent after the lock is released (TTourneyOutbox). The director
// never sleeps holding the lock. The director thread and the tables' threads are owned by
// the tournament and joined before anything they use is freed.
//
// Files: TourneyDirector.cpp (thread, phases, queue, close), TourneyRegistration.cpp
// (entry rule, registration, start check, late entry, unregistration), TourneyLevels.cpp
// (blinds, the clock, breaks, rebuys, no-shows), TourneyBalance.cpp (balancing, shootout
// rounds, ranking), TourneyPayouts.cpp (eliminations, prizes, aborted runs),
// TourneyQueries.cpp (readers).
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Types.h"
#include "tournaments/Tournaments.h"
#include "tournaments/TourneyTableLink.h"

namespace zr {

class TZRThread;

// One queued request: "Register", "StartNow" or "Unregister" (letter case ignored).
struct TTourneyCommand {
  std::string Command;
  std::string Player;
  std::string Lang;          // slot text; not a number: the player's session language
  std::string Source;        // Register: "Client" from the player's own client
  std::string Notify;        // Register: "yes" sends the outcome to the player
  std::string Negative;      // Register: "yes"/"no"; empty: the currency's system rule
  std::string IgnoreTicket;  // Register: "yes" pays in money even with the ticket
  std::string Checked;       // StartNow: the vote
};

// Messages gathered under the tournament's lock and sent once it is released.
class TTourneyOutbox {
 public:
  void Add(std::function<void()> send) { items_.push_back(std::move(send)); }
  void Flush();
  ~TTourneyOutbox() { Flush(); }

 private:
  std::vector<std::function<void()>> items_;
};

// The director's part of a tournament (TTournament::Director), under the tournament's Lock
// except where noted.
struct TTourneyDirectorState {
  TTourneyDirectorState();
  ~TTourneyDirectorState();

  std::deque<TTourneyCommand> GameQueue;
  // Table[1..Tables]; slot 0 unused. Freed only by the director or the closing code.
  std::array<std::unique_ptr<ITourneyTable>, kTrnyMaxTables + 1> Table;
  // The tables in play, kept in CompareTableOrder: most players first, ties lower number.
  std::vector<ITourneyTable*> ActiveTables;
  // Its own lock: StartGame joins a finished thread, the destructor the running one.
  std::mutex ThreadLock;
  std::unique_ptr<TZRThread> Thread;
  // Values of the run in progress.
  std::string StartText;   // the start date-time (19 characters)
  uint32_t PauseTick = 0;  // when the current pause began
  bool Pausing = false;    // a pause is in progress
  bool NoShowPending = false;
  uint32_t LastBreakEnd = 0;  // end of the last break (start of play before the first)
  // Test seam: when set, the random draws of seating come from here instead of the
  // dealing stream (0 <= result < n).
  std::function<int(int n)> RandomBelow;
};

// ---- putting online and offline (any thread) ----
// Puts a closed tournament online and starts its director; false (with the reason in
// error) when it is not closed, its settings carry a load problem or no table can be made.
bool StartGame(TTournament& t, std::string_view source, std::string* error = nullptr);
// Refunds the registration list and sets tsClosing; the director winds the run down.
void StopGame(TTournament& t, std::string_view source);
// Stops the director thread and waits for it (game-server stop, the tournament's end).
void ShutDownDirector(TTournament& t);

// ---- the command queue (any thread) ----
void QueueTourneyCommand(TTournament& t, TTourneyCommand c);
bool TourneyQueueEmpty(TTournament& t);
// Runs the oldest command; false when the queue was empty. Director thread.
bool ProcessCommand(TTournament& t);
void ProcessCommands(TTournament& t);

// ---- the director's own steps (director thread; exposed for tests) ----
// One run, registration to reset (phases A to E).
void RunTournament(TTournament& t);
void CloseTourney(TTournament& t);
// The reset pause; answers whether the tournament is still online.
bool WaitForReset(TTournament& t, uint32_t ms);

// ---- registration (TourneyRegistration.cpp) ----
bool PlayerPaid(TTournament& t, std::string_view player);
bool CanBuyIn(TTournament& t, std::string_view player, bool negativeAllowed);
int WaitPosition(TTournament& t, std::string_view player);
int WaitLanguage(TTournament& t, std::string_view player);
int WaitStarters(TTournament& t);
int AlreadyPlayed(TTournament& t, std::string_view player);
bool AlreadyPlaying(TTournament& t, std::string_view player);
void RegisterPlayer(TTournament& t, std::string_view player, bool notify, int lang,
                    bool ignoreTicket, bool negativeAllowed);
bool LateRegister(TTournament& t, std::string_view player, bool fromClient, int lang,
                  bool ignoreTicket, bool negativeAllowed, bool notify);
void SetStartVote(TTournament& t, std::string_view player, std::string_view vote, int lang);
// The start check; true when it seated the field and set tsStarting.
bool CheckStart(TTournament& t);
void CountPreviousTicket(TTournament& t, std::string_view player);
void UnregisterPlayer(TTournament& t, std::string_view player, int lang);
void UnregisterPlayers(TTournament& t);
// True while the player's registration holds money of his (a paid entry, not a ticket's).
// Caller holds the tournament's lock.
bool EntryHoldsMoney(TTournament& t, std::string_view player);
// An account deletion's removal of the player's registration, under the tournament's write
// lock and the deletion's money step; messages go through out. Nothing is refunded: false,
// changing nothing, when the entry holds money of his.
bool DropDeletedEntrant(TTournament& t, const std::string& player, TTourneyOutbox& out);
// Gives a ticket entrant his ticket back; the ticket's name, or empty.
std::string ReturnTicket(TTournament& t, std::string_view player);
// Moves StartTime on by RecurMinutes and stores the settings.
void SetNextStartTime(TTournament& t);

// ---- levels, breaks, rebuys, no-shows (TourneyLevels.cpp) ----
void ParseBlinds(TTournament& t);
struct TTourneyBlinds {
  int Level = 0;
  int32_t SmallBlind = 0, BigBlind = 0, Ante = 0, BringIn = 0;
  std::string Game;
};
TTourneyBlinds GetCurrentBlinds(TTournament& t);
TTourneyBlinds GetNextBlinds(TTournament& t);
std::string CurrentGame(TTournament& t);
void NextMixedGame(TTournament& t);
std::string ShortMix(TTournament& t);
int64_t TourneyLevelTimer(TTournament& t);
int64_t TourneyRunTimer(TTournament& t);
bool AddRebuy(TTournament& t);
bool AddAddOn(TTournament& t);
bool AllTablesOnBreak(TTournament& t);
bool AllTablesPaused(TTournament& t);
bool AllTablesOnSync(TTournament& t);
int CountNoShows(TTournament& t);
// A table's no-shows after a hand while EjectNoShows is set; the removed players.
std::vector<TTourneyPlayer*> ProcessNoShows(TTournament& t, ITourneyTable& table);
// Phase C's clock: late registration's end, the no-show timer, then levels and breaks.
void LateRegStep(TTournament& t);
void NoShowStep(TTournament& t);
void LevelStep(TTournament& t);
void RunBreak(TTournament& t, bool endsRebuys);
void EndRebuys(TTournament& t);
// The local clock's minute and seconds past the hour (synchronised breaks); tests set it.
std::function<int()>& TourneySecondsPastHour();

// ---- balancing, shootout rounds, ranking (TourneyBalance.cpp) ----
void SortActiveTables(TTournament& t);
void SortPlayerList(TTournament& t);
// Balances before the calling table's next hand; its players, from under the gun.
std::vector<TTourneyPlayer*> BalanceTables(TTournament& t, ITourneyTable& table);
void NextRound(TTournament& t, ITourneyTable& table, int winnerSeat);
void UpdateChips(TTournament& t, const std::vector<TTourneyPlayer*>& players);
int GetPlayerRank(TTournament& t, std::string_view player);
// Seats the players of PlayerList at random on tables 1..tables (the start, shootout
// rounds). Caller holds the write lock.
void SeatPlayersAtRandom(TTournament& t, int tables, int startingChips, bool start);

// ---- payouts (TourneyPayouts.cpp) ----
// Places and pays the players still in the run, in one money step under the write lock;
// bounties (the table's knockout bookings) runs first inside that step, only when someone
// is placed, so the run's crash list written there already holds its result.
void UnseatPlayers(TTournament& t, const std::vector<TTourneyPlayer*>& players,
                   const std::function<void()>& bounties = {});
// Pays one prize in its own money step (nested in the caller's when it holds one); the
// announcements of the first prize go to out, sent by the caller after the lock.
void AwardPrize(TTournament& t, const std::string& player, const std::string& ticket,
                Currency amount, TTourneyOutbox& out);
void AwardPrize(TTournament& t, const std::string& player, const std::string& ticket,
                Currency amount);
void AbortPayout(TTournament& t);

// ---- queries (TourneyQueries.cpp) ----
ITourneyTable* GetTable(TTournament& t, int n);
int GetTableCount(TTournament& t);
int TablesRemaining(TTournament& t);
int IsSeated(TTournament& t, std::string_view player, int n);
std::string SeatedTable(TTournament& t, std::string_view player);
std::string PlayerCounts(TTournament& t);
bool IsSitnGo(TTournament& t);
int PayoutRangeStart(std::string_view row);
// The prepared packets, copied under the read lock. GetInfoPacket sets the packet's "Table"
// line to tableID when one is given.
std::string GetInfoPacket(TTournament& t, const std::string& tableID, int lang);
std::string GetLobbyPacket(TTournament& t, int lang);
std::string GetWaiting(TTournament& t);
std::string GetWaitPacket(TTournament& t);
std::string GetPlayerInfo(TTournament& t);
std::string GetPlayerPacket(TTournament& t);
std::string GetStatusInfo(TTournament& t);
// Rebuilds the lobby line, the player information and the Waiting packet.
void UpdatePackets(TTournament& t);

// ---- helpers shared by the director's files ----
// The money of the tournament's currency: credit and debit of an account balance and the
// house Tourney and Fee balances.
void TimerCallback(TTournament& t, const std::string& timer, int count);
void QueueTourneyCallback(const std::vector<std::pair<std::string, std::string>>& fields,
                          int setting);
void AnnounceKey(TTournament& t, TLangKey key, std::string_view value, bool history);
std::string TourneyText(TLangKey key, int lang, std::initializer_list<std::string_view> values);
// Rebuilds one of the prepared packets through the seams.
void RebuildLobby(TTournament& t);
void RebuildPlayerInfo(TTournament& t);
void RebuildWaiting(TTournament& t);
void RebuildTableInfo(TTournament& t);
int RandomBelow(TTournament& t, int n);

}  // namespace zr
