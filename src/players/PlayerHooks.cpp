#include "players/PlayerHooks.h"
#include "platform/Seams.h"

namespace zr {

TPlayerHooks& PlayerHooks() {
  static TPlayerHooks* hooks = new TPlayerHooks;
  return *hooks;
}

ZR_SEAM(PlayerHooks, [] {
  auto& h = PlayerHooks();
  return h.NewLogin && h.NewLogout && h.SendLoginList && h.RefreshLogins && h.SendRingGameLobby && h.SendTournamentLobby && h.SendPlayerNotes && h.InitSitWait && h.LoadSeated && h.RefreshDirectoryOn;
});

}  // namespace zr
