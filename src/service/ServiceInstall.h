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

// Whether the program lies in a CMake build tree (a folder holding CMakeCache.txt at or
// above it): a unit pointing there breaks at the next rebuild or clean, so INSTALL
// refuses it and names the installed copy instead.
bool InBuildTree(const std::string& program);

// Answer empty on success, else what failed. Root only. Refuses a program in a build tree
// or one the service user cannot read and run. Messages go to standard output unless
// silent.
std::string InstallService(const std::string& registryFile, bool silent);
std::string UninstallService(bool silent);

}  // namespace zr
