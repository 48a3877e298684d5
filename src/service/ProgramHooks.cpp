#include "service/ProgramHooks.h"

#include "api/APIBinding.h"
#include "api/Callbacks.h"
#include "net/Listeners.h"
#include "players/Media.h"
#include "players/PlayerEntries.h"
#include "players/WebRoutes.h"
#include "players/PlayerLookups.h"
#include "players/Sessions.h"
#include "service/ConsoleServices.h"
#include "players/TablePackets.h"
#include "service/CrashRecovery.h"
#include "service/ServiceHooks.h"

namespace zr {

void BindProgramHooks(const std::string& registryFile) {
  BindConsoleServices(registryFile);
  BindAPIServices();
  TServiceHooks& h = ServiceHooks();
  h.CrashRecovery = [] { return CrashRecovery(); };
  h.CreateListeners = [] { StartListeners(); };
  h.FreeListeners = [] { FreeListeners(); };
  h.LoadClientResources = [] { LoadPlayerMedia(); };
  h.FreeClientResources = [] { FreePlayerMedia(); };
  SetPlayerCommandGet(PlayerCommandGet);
  h.CountLoggedInSessions = [] { return CountLoggedInSessions(); };
  h.ClearSessions = [] { SessionList().Clear(true); };
  h.ConnectionsGUIQueue = [] { return &ConnectionsGUIQueue(); };
  h.StartCallbackThread = [] { StartCallbackThread(); };
  h.StopCallbackThread = [] { StopCallbackThread(); };
  h.QueueCallback = [](const std::vector<std::pair<std::string, std::string>>& event) {
    CallbackManager().QueueAdd(event);
  };
  BindPlayerServices();
}

}  // namespace zr
