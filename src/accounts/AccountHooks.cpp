#include "accounts/AccountHooks.h"
#include "platform/Seams.h"

#include "accounts/AdminRights.h"
#include "accounts/PData.h"

namespace zr {

namespace {

// The services of this layer are bound from the start; the others at service start-up.
TAccountHooks DefaultHooks() {
  TAccountHooks h;
  h.AddTransaction = [](const std::string& player, const std::string& currency, const std::string& change,
                        const std::string& balance, const std::string& source) {
    PlayerData().AddTransaction(player, currency, change, balance, source);
  };
  h.DeletePlayerData = [](const std::string& player) {
    PlayerData().DeleteNotes(player, true);
    PlayerData().DeleteSettings(player);
  };
  h.LoadAdminProfiles = [](TSQLite3Database& db) { AdminRights().LoadProfiles(db); };
  return h;
}

}  // namespace

TAccountHooks& AccountHooks() {
  static TAccountHooks hooks = DefaultHooks();
  return hooks;
}

ZR_SEAM(AccountHooks, [] {
  auto& h = AccountHooks();
  return h.AddTransaction && h.QueueCallback && h.DeletePlayerData && h.DeleteAdminSettings && h.LoadAdminProfiles && h.RingChipsInPlay && h.TourneyChipsInPlay && h.FindPlayerSessionID && h.PlayerSeated;
});

}  // namespace zr
