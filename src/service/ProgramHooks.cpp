#include "service/ProgramHooks.h"

#include "api/APIBinding.h"
#include "api/APISystem.h"
#include "api/Callbacks.h"
#include "players/PlayerEntries.h"
#include "players/WebRoutes.h"
#include "players/PlayerHooks.h"
#include "players/PlayerLookups.h"
#include "players/Sessions.h"
#include "players/Lobby.h"
#include "players/SessionEnd.h"
#include "service/ConsoleServices.h"
#include "players/TablePackets.h"
#include "service/Housekeeping.h"
#include "service/SessionsView.h"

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
