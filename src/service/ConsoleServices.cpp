#include "service/ConsoleServices.h"

#include "accounts/AccountHooks.h"
#include "admin/AdminAccess.h"
#include "admin/AdminData.h"
#include "admin/AdminPushes.h"
#include "admin/AdminServices.h"
#include "admin/AdminSession.h"
#include "api/Callbacks.h"
#include "players/Lobby.h"
#include "players/Mail.h"
#include "ring/PlayerServices.h"
#include "service/GameServer.h"
#include "service/Housekeeping.h"
#include "tournaments/TourneyPackets.h"

namespace zr {

namespace {

// The game server, the directory, the callback manager, the players and the mail sender, as
// the console reaches them.
class TAdminHost final : public IAdminHost {
 public:
  std::string StartServer() override { return ::zr::StartServer(); }
  std::string StopServer() override { return ::zr::StopServer(false); }
  void UpdateListing(bool show) override { ::zr::UpdateListing(show); }
  void ResetCallbacks() override { CallbackManager().SetReset(true); }
  void SendLobbyChat(const std::string& player, const std::string& color,
                     const std::string& text) override {
    ::zr::SendLobbyChat(player, text, color, "");
  }
  void SendMail(std::string_view to, std::string_view cc, std::string_view bcc,
                std::string_view subject, std::string_view body, std::string& error) override {
    ::zr::SendMail(to, cc, bcc, subject, body, error);
  }
};

class TAccountConsole final : public IAccountConsole {
 public:
  void DeleteAdminSettings(const std::string& player) override {
    AdminData().DeleteSettings(player);
  }
};

class TTourneyConsole final : public ITourneyConsole {
 public:
  void BroadcastTournamentsPlaying(const std::string& name,
                                   const TStringList& playerInfo) override {
    ::zr::BroadcastTournamentsPlaying(name, playerInfo);
  }
  void BroadcastTournamentsWaiting(const std::string& name, const TStringList& waiting) override {
    ::zr::BroadcastTournamentsWaiting(name, waiting);
  }
};

// The ring view's player and waiting lists: the table's own lines, as the view's opening.
class TRingConsole final : public IRingConsole {
 public:
  void BroadcastRingGamesPlaying(const std::string& table, const std::string& playerInfo) override {
    ::zr::BroadcastRingGamesPlaying(table, TStringList(playerInfo));
  }
  void BroadcastRingGamesWaiting(const std::string& table, const std::string& waiting) override {
    ::zr::BroadcastRingGamesWaiting(table, TStringList(waiting));
  }
};

}  // namespace

void BindConsoleServices(const std::string& registryFile) {
  SetAdminRegistryFile(registryFile);
  BindAdminConsole();
  // A deleted account takes its console view settings with it.
  static TAccountConsole accounts;
  BindAccountConsole(&accounts);
  static TTourneyConsole tourneys;
  BindTourneyConsole(&tourneys);
  static TRingConsole rings;
  BindRingConsole(&rings);
  static TAdminHost host;
  BindAdminHost(&host);
}

}  // namespace zr
