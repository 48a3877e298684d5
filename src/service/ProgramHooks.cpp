#include "service/ProgramHooks.h"

#include "net/Listeners.h"
#include "players/Media.h"
#include "players/PlayerEntries.h"
#include "players/WebRoutes.h"
#include "players/PlayerLookups.h"
#include "players/TablePackets.h"
#include "service/CrashRecovery.h"
#include "service/ServiceHooks.h"

namespace zr {

void BindProgramHooks() {
  TServiceHooks& h = ServiceHooks();
  h.CrashRecovery = [] { return CrashRecovery(); };
  h.CreateListeners = [] { StartListeners(); };
  h.FreeListeners = [] { FreeListeners(); };
  h.LoadClientResources = [] { LoadPlayerMedia(); };
  h.FreeClientResources = [] { FreePlayerMedia(); };
  SetPlayerCommandGet(PlayerCommandGet);
  h.CountLoggedInSessions = [] { return CountLoggedInSessions(); };
  BindPlayerServices();
}

}  // namespace zr
