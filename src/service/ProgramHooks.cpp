#include "service/ProgramHooks.h"

#include "api/APIBinding.h"
#include "api/APISystem.h"
#include "api/Callbacks.h"
#include "net/Listeners.h"
#include "players/Media.h"
#include "players/PlayerEntries.h"
#include "players/WebRoutes.h"
#include "players/PlayerHooks.h"
#include "players/PlayerLookups.h"
#include "players/Sessions.h"
#include "players/GameList.h"
#include "players/Lobby.h"
#include "players/Logins.h"
#include "players/SessionEnd.h"
#include "service/ConsoleServices.h"
#include "players/TablePackets.h"
#include "service/CrashRecovery.h"
#include "service/Housekeeping.h"
#include "service/ServiceHooks.h"
#include "service/SessionsView.h"
#include "tournaments/TourneyServer.h"

namespace zr {

namespace {

class TProgramPlayerHost final : public IPlayerHost {
 public:
  void RefreshDirectoryOn() override { RequestDirectoryOn(); }
};

}  // namespace

void BindProgramHooks(const std::string& registryFile) {
  BindConsoleServices(registryFile);
  BindAPIServices();
  TServiceHooks& h = ServiceHooks();
  h.CrashRecovery = [] { return CrashRecovery(); };
  h.CreateListeners = [] { StartListeners(); };
  h.FreeListeners = [] { FreeListeners(); };
  SetPlayerCommandGet(PlayerCommandGet);
  BindPlayerServices();
  BindLobbyPlayerHooks();
  static TProgramPlayerHost playerHost;
  BindPlayerHost(&playerHost);
  // The console's connection view, the API's host (sessions, reboot) and the clients' debug
  // answers.
  BindSessionsView();
  LobbyChatMatch() = [](const std::string& text) {
    return CallbackManager().LobbyChatMatch(text);
  };
}

}  // namespace zr
