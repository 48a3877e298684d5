#include "service/ConsoleServices.h"

#include "accounts/AccountHooks.h"
#include "admin/AdminAccess.h"
#include "admin/AdminData.h"
#include "admin/AdminPushes.h"
#include "admin/AdminServices.h"
#include "admin/AdminSession.h"
#include "foundation/Globals.h"
#include "api/APISystem.h"
#include "api/Callbacks.h"
#include "ring/PlayerServices.h"
#include "service/GameServer.h"
#include "service/Housekeeping.h"
#include "service/ServiceHooks.h"
#include "tournaments/TourneyPackets.h"

namespace zr {

void BindConsoleServices(const std::string& registryFile) {
  SetAdminRegistryFile(registryFile);
  BindAdminConsole();
  // A deleted account takes its console view settings with it.
  AccountHooks().DeleteAdminSettings = [](const std::string& player) { AdminData().DeleteSettings(player); };
  TServiceHooks& h = ServiceHooks();
  // A refused file is logged by the store itself; the console then works without views.
  h.OpenAdminData = [] {
    AdminData().OpenDB(Globals().DataFolder());
    return std::string();
  };
  h.AdminConnectionsGUIQueue = [] { return &AdminSessionsGUIQueue(); };
  h.BroadcastAccountsUpdate = [](const std::string& c, const std::string& k) { BroadcastAccountsUpdate(k, c); };
  h.BroadcastAdminConnectionsUpdate = [](const std::string& c, const std::string& k) {
    BroadcastAdminConnectionsUpdate(k, c);
  };
  h.BroadcastConnectionsUpdate = [](const std::string& c, const std::string& k) { BroadcastConnectionsUpdate(k, c); };
  h.BroadcastRingGamesUpdate = [](const std::string& c, const std::string& k) { BroadcastRingGamesUpdate(k, c); };
  h.BroadcastTournamentsUpdate = [](const std::string& c, const std::string& k) { BroadcastTournamentsUpdate(k, c); };
  h.BroadcastStatusUpdate = [] { BroadcastStatusUpdate(); };
  TourneyPacketHooks().BroadcastTournamentsPlaying = [](const std::string& n, const TStringList& d) {
    BroadcastTournamentsPlaying(n, d);
  };
  TourneyPacketHooks().BroadcastTournamentsWaiting = [](const std::string& n, const TStringList& d) {
    BroadcastTournamentsWaiting(n, d);
  };
  // The ring view's player and waiting lists: the table's own lines, as the view's opening.
  RingHooks().BroadcastRingGamesPlaying = [](const std::string& table, const std::string& info) {
    BroadcastRingGamesPlaying(table, TStringList(info));
  };
  RingHooks().BroadcastRingGamesWaiting = [](const std::string& table, const std::string& waiting) {
    BroadcastRingGamesWaiting(table, TStringList(waiting));
  };
  h.LogoutIdleAdmins = [] { LogoutIdleAdmins(); };
  TAdminServices& a = AdminServices();
  a.StartServer = [] { return StartServer(); };
  a.StopServer = [] { return StopServer(false); };
  a.UpdateListing = [](bool show) { UpdateListing(show); };
  a.ResetCallbacks = [] { CallbackManager().SetReset(true); };
  // The lobby chat arrives with the player side, which binds the API's hook.
  a.SendLobbyChat = [](const std::string& player, const std::string& color, const std::string& text) {
    if (APISystemHooks().SendLobbyChat) APISystemHooks().SendLobbyChat(player, "", color, text);
  };
}

}  // namespace zr
