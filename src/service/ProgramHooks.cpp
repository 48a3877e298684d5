#include "service/ProgramHooks.h"

#include "accounts/AccountHooks.h"
#include "api/APIBinding.h"
#include "api/APISystem.h"
#include "api/Callbacks.h"
#include "cards/PRNG.h"
#include "foundation/EventLog.h"
#include "foundation/GameTypes.h"
#include "foundation/StoreErrors.h"
#include "players/Lobby.h"
#include "players/PlayerEntries.h"
#include "players/PlayerHooks.h"
#include "players/PlayerLookups.h"
#include "players/SessionEnd.h"
#include "players/Sessions.h"
#include "players/TablePackets.h"
#include "players/WebRoutes.h"
#include "ring/RingGames.h"
#include "service/ConsoleServices.h"
#include "service/Housekeeping.h"
#include "service/SessionsView.h"
#include "tournaments/Tournaments.h"

namespace zr {

namespace {

class TProgramPlayerHost final : public IPlayerHost {
 public:
  void RefreshDirectoryOn() override { RequestDirectoryOn(); }
};

class TProgramPlayerPages final : public IPlayerPages {
 public:
  void CommandGet(TWebConnection& connection, THttpRequest& request, THttpResponse& response,
                  bool isLocal) override {
    PlayerCommandGet(connection, request, response, isLocal);
  }
};

class TCallbackChatFilter final : public ILobbyChatFilter {
 public:
  bool Matches(const std::string& text) override { return CallbackManager().LobbyChatMatch(text); }
};

// The listing address's salt from the dealing stream.
class TDealingSalt final : public ISaltSource {
 public:
  std::string RandomHex(int bytes) override { return zr::RandomHex(bytes); }
};

// DeleteAccount, behind every door that deletes an account, asks here inside its money
// step: a seat at a ring table (a reservation included) or at a tournament table refuses
// it, since the chips there would be paid to no one, and the tournaments' lists are held
// still while it runs.
class TSeatsAnywhere final : public IAccountSeats {
 public:
  bool PlayerSeated(const std::string& player) override {
    return HoldsRingSeat(player) || HoldsTourneySeat(player);
  }
  std::unique_ptr<IEntryHold> HoldEntries() override { return HoldTourneyEntries(); }
};

class TErrorLogStoreErrors final : public IStoreErrors {
 public:
  void Report(const std::string& text) override { LogData().AddError(text); }
};

}  // namespace

void BindProgramHooks(const std::string& registryFile) {
  static TErrorLogStoreErrors storeErrors;
  BindStoreErrors(&storeErrors);
  static TDealingSalt salt;
  BindSaltSource(&salt);
  static TSeatsAnywhere seats;
  BindAccountSeats(&seats);
  BindConsoleServices(registryFile);
  BindAPIServices();
  static TProgramPlayerPages playerPages;
  BindPlayerPages(&playerPages);
  BindPlayerTableServices();
  BindLobbyPlayerHooks();
  static TProgramPlayerHost playerHost;
  BindPlayerHost(&playerHost);
  // The console's connection view, the API's host (sessions, reboot) and the clients' debug
  // answers.
  BindSessionsView();
  static TCallbackChatFilter chatFilter;
  BindLobbyChatFilter(&chatFilter);
}

}  // namespace zr
