#pragma once
// The player sessions as the console and the API see them: the console's connection view
// (PlayerConnections.h), the API's termination and the client's debug answers. Bound at
// start-up by BindProgramHooks.
#include <memory>
#include <string>

#include "admin/PlayerConnections.h"

namespace zr {

// Logs the session's player out and drops the session, holding its player lock: the
// API's ConnectionsTerminate. False when the session is gone.
bool TerminatePlayerSession(const std::string& id);

// Binds the console's connection view (a view over SessionList), the API's host and the
// clients' debug answers.
void BindSessionsView();

}  // namespace zr
