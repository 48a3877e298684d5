#pragma once
// Services the service host still reaches through entries: AdminData.db, crash recovery
// and the listeners. The rest it calls directly. The order of the calls is fixed by the service host. An unbound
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
};

// The bound services. Bind at start-up (or in a test's set-up) before other threads run.
TServiceHooks& ServiceHooks();

}  // namespace zr
