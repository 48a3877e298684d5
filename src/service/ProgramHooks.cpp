#include "service/ProgramHooks.h"

#include "net/Listeners.h"
#include "players/Media.h"
#include "players/PlayerEntries.h"
#include "players/WebRoutes.h"
#include "players/PlayerLookups.h"
#include "players/GameList.h"
#include "players/Logins.h"
#include "players/SessionEnd.h"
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
  h.StartGameListThread = [] { StartGameListThread(); };
  h.StopGameListThread = [] { StopGameListThread(); };
  h.StartLoginsThread = [] { StartLoginsThread(); };
  h.StopLoginsThread = [] { StopLoginsThread(); };
  h.KillInactiveSessions = [] { KillInactiveSessions(); };
  h.LogoutAllSessions = [] { LogoutAllSessions(); };
  h.ClearSessions = [] { ClearSessions(); };
  BindLobbyPlayerHooks();
}

}  // namespace zr
