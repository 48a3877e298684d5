#include "players/PlayerHooks.h"

namespace zr {

TPlayerHooks& PlayerHooks() {
  static TPlayerHooks* hooks = new TPlayerHooks;
  return *hooks;
}

}  // namespace zr
