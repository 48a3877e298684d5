#pragma once
// The nine System commands of the API (house balances, status figures, settings, lobby
// messages, reboot), and the services of higher layers they reach through hooks.
#include <functional>
#include <string>

#include "foundation/StringList.h"

namespace zr {

class TSysVar;

void APISystemAccount(const TStringList& params, const std::string& caller, bool json,
                      std::string& reply);
void APISystemAccount2(const TStringList& params, const std::string& caller, bool json,
                       std::string& reply);
void APISystemBalance(const TStringList& params, const std::string& caller, bool json,
                      std::string& reply);
void APISystemBalance2(const TStringList& params, const std::string& caller, bool json,
                       std::string& reply);
void APISystemGet(const TStringList& params, const std::string& caller, bool json,
                  std::string& reply);
void APISystemLobbyMessage(const TStringList& params, const std::string& caller, bool json,
                           std::string& reply);
void APISystemReboot(const TStringList& params, const std::string& caller, bool json,
                     std::string& reply);
void APISystemSet(const TStringList& params, const std::string& caller, bool json,
                  std::string& reply);
void APISystemStats(const TStringList& params, const std::string& caller, bool json,
                    std::string& reply);

// Runs "systemctl reboot" and waits for it; answers "" or why it failed (the program's
// reboot service).
std::string RunSystemctlReboot();

// AllowSystemReboot=Yes in the registry file (read by the service at start): SystemReboot
// acts only then. Never a System.db setting, so the API cannot enable it.
void SetSystemRebootAllowed(bool allowed);

// The text a SystemGet answers for a setting: secrets as a mask.
std::string APISettingValue(const TSysVar& setting);

}  // namespace zr
