#pragma once
// The service manager's switches on Linux: "INSTALL" registers the program with systemd as
// the service "pokercorvane7" run by a system user of that name, "UNINSTALL" removes the
// registration and leaves the data. The program never needs systemd to run; the unit is a
// convenience for operators (dist/pokercorvane7.service is the same text for the default
// paths).
#include <string>

namespace zr {

inline constexpr const char* ServiceUser = "pokercorvane7";
inline constexpr const char* ServiceUnitFile = "/etc/systemd/system/pokercorvane7.service";

// The unit: runs program --registry registryFile in the foreground as ServiceUser,
// restarts it on failure, and lets it bind ports below 1024.
std::string ServiceUnitText(const std::string& program, const std::string& registryFile);

// Answer empty on success, else what failed. Root only. Messages go to standard output
// unless silent.
std::string InstallService(const std::string& registryFile, bool silent);
std::string UninstallService(bool silent);

}  // namespace zr
