#pragma once
// The player side as the network layer's listeners reach it: the WebSocket steps of
// Sessions.h over the network connections, and the player web routes (a seam until they
// land). BindPlayerSide binds both for the service start-up.
#include <functional>

#include "net/ConnectionEntries.h"

namespace zr {

// The player web routes (PlayerCommandGet); unbound, every page answers 404.
using TPlayerCommandGet =
    std::function<void(TWebConnection&, THttpRequest&, THttpResponse&, bool isLocal)>;
void SetPlayerCommandGet(TPlayerCommandGet handler);

// The process-wide player entries.
IPlayerEntries& PlayerSideEntries();
// Binds the player entries and the player look-ups that lower layers call.
void BindPlayerSide();

}  // namespace zr
