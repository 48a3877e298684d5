#pragma once
// The lobby-list change register and its thread "ZR_GameList". Engines only name the game
// whose lobby row, player list or waiting list changed; the thread sends the changed rows to
// every client at a bounded rate: at most one ring-list and one tournament-list broadcast a
// second and one round of tournament player lists every five seconds. The thread sleeps on
// an event until something is queued or a rate limit runs out; it never polls.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Clock.h"

namespace zr {

class TGameListManager {
 public:
  void UpdateRingGame(const std::string& game);
  void UpdateTournament(const std::string& game);
  void UpdateTournamentPlayers(const std::string& game);
  void UpdateTournamentWaiters(const std::string& game);

  // Setting a refresh flag empties its queue: the whole list that follows carries every row.
  bool RefreshRingGameList();
  void SetRefreshRingGameList(bool v);
  bool RefreshTournamentList();
  void SetRefreshTournamentList(bool v);

  bool RingGamesQueued();
  bool TournamentsQueued();
  bool PlayersQueued();
  bool WaitersQueued();
  // The queued names, one per line, and the queue emptied in one step.
  std::string RingGameList();
  std::string TournamentList();

  void BroadcastTournamentPlayers();
  void BroadcastTournamentWaiters();

  // One round of the thread at tick t: sends what is due and answers the milliseconds until
  // the next round is needed (-1: nothing is waiting).
  int64_t Round(uint32_t t);
  // Forgets the broadcast stamps (the thread's start).
  void ResetStamps();

  // Signalled at every change, so the thread wakes.
  TEvent& Wake() { return wake_; }

 private:
  static void Queue(std::vector<std::string>& q, const std::string& name);
  void Signal();
  std::mutex lock_;
  std::vector<std::string> ringQueue_, tournamentQueue_, playersQueue_, waitersQueue_;
  bool refreshRing_ = false, refreshTournament_ = false;
  uint32_t lastRing_ = 0, lastTournament_ = 0, lastPlayers_ = 0, lastWaiters_ = 0;
  TEvent wake_;
};

// The one manager, alive from program load to program end.
TGameListManager& GameListManager();

// The game server's start and stop create and end "ZR_GameList".
void StartGameListThread();
void StopGameListThread();

}  // namespace zr
