#pragma once
// Binds the admin console into the service: its network entry points, event-log pushes and
// embedded files, the registry file its Administrator hash is written to, AdminData.db's
// start-up step, and the GUI thread's console broadcasters and idle logout.
#include <string>

namespace zr {

// Called once at the start of service start-up, before any other thread runs.
void BindConsoleServices(const std::string& registryFile);

}  // namespace zr
