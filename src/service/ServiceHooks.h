#pragma once
// Services the service host still reaches through entries: the listeners, the player
// sessions and their threads and the tournaments. The
// rest it calls directly. The order of the calls is fixed by the service host. An unbound
// entry is skipped and answers empty, 0 or "nothing to do". Tests replace them to watch calls.
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace zr {

struct TServiceHooks {
  // Defined in the .cpp: implicit members would carry the header's line but the .cpp's
  // file in addr2line's reading of the line table, which crash texts are checked against.
  TServiceHooks();
  ~TServiceHooks();
  TServiceHooks(const TServiceHooks&);
  TServiceHooks& operator=(const TServiceHooks&);

  // ---- service start and stop ----
  // AdminData.db: answers an error text to log (or raises to end the start).
  std::function<std::string()> OpenAdminData;
  // Crash recovery: answers how many entries were refunded.
  std::function<int()> CrashRecovery;
  // The TLS handlers, the two HTTP and the two WebSocket servers: create, activate and
  // name their threads; activation failures are logged there and the start goes on.
  std::function<void()> CreateListeners;
  // Deactivates and frees the four servers, then the two TLS handlers.
  std::function<void()> FreeListeners;

  // ---- game-server start and stop ----
  std::function<int()> AutoStartTournaments;               // "*Auto*"
  std::function<std::string(bool force)> StopTournaments;  // "*System*"
  std::function<void()> LoadClientResources;               // sources, images, sounds
  std::function<void()> FreeClientResources;               // sources, sounds, images
  // The session registry: emptied, and its id counter restarted.
  std::function<void()> ClearSessions;
  std::function<void()> LogoutAllSessions;
  // The lobby-list ("ZR_GameList"), who-is-online ("ZR_Logins") and callback
  // ("ZR_Callback") threads: created and started, and terminated, waited for and freed.
  std::function<void()> StartGameListThread, StopGameListThread;
  std::function<void()> StartLoginsThread, StopLoginsThread;
  std::function<void()> StartCallbackThread, StopCallbackThread;
};

// The bound services. Bind at start-up (or in a test's set-up) before other threads run.
TServiceHooks& ServiceHooks();

}  // namespace zr
