#pragma once
// Services the accounts reach in other modules: the player data and the rights profiles of
// this layer (bound from the start), and the callbacks, console data, player sessions and
// ring and tournament chip counts of higher layers, which those bind at start-up before
// any account changes. An unbound service is skipped (or answers empty/0). Tests replace
// them to watch the calls.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/Types.h"

namespace zr {

class TSQLite3Database;

// A callback event as ordered name/value fields, "Event" first; the callback manager adds
// its own fields and does the joining, so no value can create a field.
using CallbackFields = std::vector<std::pair<std::string, std::string>>;

struct TAccountHooks {
  // PlayerData.AddTransaction(player, currency, change, balance, source).
  std::function<void(const std::string& player, const std::string& currency,
                     const std::string& change, const std::string& balance,
                     const std::string& source)>
      AddTransaction;
  // TCallbackManager.QueueAdd.
  std::function<void(const CallbackFields& event)> QueueCallback;
  // PlayerData.DeleteNotes(player, true) and PlayerData.DeleteSettings(player).
  std::function<void(const std::string& player)> DeletePlayerData;
  // TAdminData.DeleteSettings(player).
  std::function<void(const std::string& player)> DeleteAdminSettings;
  // AdminRights.LoadProfiles, run on Accounts.db during the accounts load.
  std::function<void(TSQLite3Database& db)> LoadAdminProfiles;
  // RingChipsInPlay / TourneyChipsInPlay(player, primary) and FindPlayerSessionID(player).
  std::function<Currency(const std::string& player, bool primary)> RingChipsInPlay;
  std::function<Currency(const std::string& player, bool primary)> TourneyChipsInPlay;
  std::function<std::string(const std::string& player)> FindPlayerSessionID;
  // True while the player holds a seat (a reservation included) at a ring or tournament
  // table: bound by the ring tables; the tournament tables will wrap the ring test.
  std::function<bool(const std::string& player)> PlayerSeated;
};

// The bound services. Bind at start-up (or in a test's set-up) before other threads run.
TAccountHooks& AccountHooks();

}  // namespace zr
