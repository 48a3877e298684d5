#include "players/GameList.h"

#include "foundation/Text.h"
#include "players/Lobby.h"
#include "players/LoopThread.h"

namespace zr {

namespace {

constexpr uint32_t kListPeriodMs = 1000;
constexpr uint32_t kPlayersPeriodMs = 5000;

std::string TakeAll(std::vector<std::string>& q) {
  std::string out;
  for (const std::string& n : q) out += n + "\n";
  q.clear();
  return out;
}

// Milliseconds until a list stamped at last may go again (the test is "more than period").
int64_t Until(uint32_t t, uint32_t last, uint32_t period) {
  const uint32_t since = t - last;
  return since > period ? 0 : static_cast<int64_t>(period - since) + 1;
}

void Earliest(int64_t& wait, int64_t candidate) {
  if (wait < 0 || candidate < wait) wait = candidate;
}

}  // namespace

void TGameListManager::Queue(std::vector<std::string>& q, const std::string& name) {
  for (const std::string& n : q)
    if (SameText(n, name)) return;
  q.push_back(name);
}

void TGameListManager::Signal() { wake_.SetEvent(); }

void TGameListManager::UpdateRingGame(const std::string& game) {
  {
    std::lock_guard<std::mutex> g(lock_);
    Queue(ringQueue_, game);
  }
  Signal();
}
void TGameListManager::UpdateTournament(const std::string& game) {
  {
    std::lock_guard<std::mutex> g(lock_);
    Queue(tournamentQueue_, game);
  }
  Signal();
}
void TGameListManager::UpdateTournamentPlayers(const std::string& game) {
  {
    std::lock_guard<std::mutex> g(lock_);
    Queue(playersQueue_, game);
  }
  Signal();
}
void TGameListManager::UpdateTournamentWaiters(const std::string& game) {
  {
    std::lock_guard<std::mutex> g(lock_);
    Queue(waitersQueue_, game);
  }
  Signal();
}

bool TGameListManager::RefreshRingGameList() {
  std::lock_guard<std::mutex> g(lock_);
  return refreshRing_;
}
void TGameListManager::SetRefreshRingGameList(bool v) {
  {
    std::lock_guard<std::mutex> g(lock_);
    refreshRing_ = v;
    ringQueue_.clear();
  }
  if (v) Signal();
}
bool TGameListManager::RefreshTournamentList() {
  std::lock_guard<std::mutex> g(lock_);
  return refreshTournament_;
}
void TGameListManager::SetRefreshTournamentList(bool v) {
  {
    std::lock_guard<std::mutex> g(lock_);
    refreshTournament_ = v;
    tournamentQueue_.clear();
  }
  if (v) Signal();
}

bool TGameListManager::RingGamesQueued() {
  std::lock_guard<std::mutex> g(lock_);
  return !ringQueue_.empty();
}
bool TGameListManager::TournamentsQueued() {
  std::lock_guard<std::mutex> g(lock_);
  return !tournamentQueue_.empty();
}
bool TGameListManager::PlayersQueued() {
  std::lock_guard<std::mutex> g(lock_);
  return !playersQueue_.empty();
}
bool TGameListManager::WaitersQueued() {
  std::lock_guard<std::mutex> g(lock_);
  return !waitersQueue_.empty();
}

std::string TGameListManager::RingGameList() {
  std::lock_guard<std::mutex> g(lock_);
  return TakeAll(ringQueue_);
}
std::string TGameListManager::TournamentList() {
  std::lock_guard<std::mutex> g(lock_);
  return TakeAll(tournamentQueue_);
}

void TGameListManager::BroadcastTournamentPlayers() {
  for (;;) {
    std::string name;
    {
      std::lock_guard<std::mutex> g(lock_);
      if (playersQueue_.empty()) return;
      name = playersQueue_.front();
      playersQueue_.erase(playersQueue_.begin());
    }
    BroadcastGamePlayers(name, "T");
  }
}

void TGameListManager::BroadcastTournamentWaiters() {
  for (;;) {
    std::string name;
    {
      std::lock_guard<std::mutex> g(lock_);
      if (waitersQueue_.empty()) return;
      name = waitersQueue_.front();
      waitersQueue_.erase(waitersQueue_.begin());
    }
    BroadcastGameWaiters(name, "T");
  }
}

void TGameListManager::ResetStamps() {
  std::lock_guard<std::mutex> g(lock_);
  lastRing_ = lastTournament_ = lastPlayers_ = lastWaiters_ = 0;
}

int64_t TGameListManager::Round(uint32_t t) {
  // Ring tables.
  if (t - lastRing_ > kListPeriodMs) {
    bool refresh;
    {
      std::lock_guard<std::mutex> g(lock_);
      refresh = refreshRing_;
      refreshRing_ = false;
      if (refresh) ringQueue_.clear();
    }
    if (refresh) {
      BroadcastRingGameLobby("");
      lastRing_ = t;
    } else if (RingGamesQueued()) {
      BroadcastRingGameLobby(RingGameList());
      lastRing_ = t;
    }
  }
  // Tournaments.
  if (t - lastTournament_ > kListPeriodMs) {
    bool refresh;
    {
      std::lock_guard<std::mutex> g(lock_);
      refresh = refreshTournament_;
      refreshTournament_ = false;
      if (refresh) tournamentQueue_.clear();
    }
    if (refresh) {
      BroadcastTournamentLobby("");
      lastTournament_ = t;
    } else if (TournamentsQueued()) {
      BroadcastTournamentLobby(TournamentList());
      lastTournament_ = t;
    }
  }
  if (t - lastPlayers_ > kPlayersPeriodMs && PlayersQueued()) {
    BroadcastTournamentPlayers();
    lastPlayers_ = t;
  }
  if (t - lastWaiters_ > kListPeriodMs && WaitersQueued()) {
    BroadcastTournamentWaiters();
    lastWaiters_ = t;
  }
  // What is still waiting decides when to look again.
  int64_t wait = -1;
  std::lock_guard<std::mutex> g(lock_);
  if (refreshRing_ || !ringQueue_.empty()) Earliest(wait, Until(t, lastRing_, kListPeriodMs));
  if (refreshTournament_ || !tournamentQueue_.empty())
    Earliest(wait, Until(t, lastTournament_, kListPeriodMs));
  if (!playersQueue_.empty()) Earliest(wait, Until(t, lastPlayers_, kPlayersPeriodMs));
  if (!waitersQueue_.empty()) Earliest(wait, Until(t, lastWaiters_, kListPeriodMs));
  return wait;
}

TGameListManager& GameListManager() {
  static TGameListManager manager;
  return manager;
}

namespace {

TLoopThread& GameListLoop() {
  // The stack-trace head keeps its established spelling: log readers match it as written.
  static TLoopThread loop(
      {"ZR_GameList", "GameListThread", "GameListhread"}, GameListManager().Wake(),
      [] { GameListManager().ResetStamps(); },
      [](uint32_t t) { return GameListManager().Round(t); });
  return loop;
}

}  // namespace

void StartGameListThread() { GameListLoop().Start(); }

void StopGameListThread() { GameListLoop().Stop(); }

}  // namespace zr
