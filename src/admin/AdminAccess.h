#pragma once
// Who may use the console: the address allow list, the Administrator's stored hash in
// the registry file, reconnect tokens, duplicate and idle logouts.
#include <string>
#include <string_view>

#include "admin/AdminSession.h"

namespace zr {

// True for a loopback address in any written form: 127.0.0.0/8, ::1 (also written out in
// full) and IPv4-mapped loopback.
bool IsLoopbackAddress(std::string_view ip);
// The AdminWhitelist setting allows the address: empty list, loopback, or a matching entry
// (entries split at line breaks and at ", "; an IPv4-mapped address also matches its
// dotted form).
bool AdminAddressAllowed(std::string_view ip);

// The registry file that AdminHashUpdate writes; set by the service at start.
void SetAdminRegistryFile(std::string path);
// Writes the AdminHash setting into the registry file (atomically, owner-only). Raises
// std::runtime_error when the file cannot be written.
void AdminHashUpdate();
// The stored form of a password with a fresh random salt: 8 hexadecimal digits, "-",
// SHA256Hex(SHA256Hex(password + salt)).
std::string MakeAdminStoredHash(std::string_view password);

// A reconnect token per user, kept in memory only and held by one session: issued at each
// login (replacing the user's previous one and any the session held), moved to the new
// session by a reconnect, and dropped when its session is logged out (termination, idle
// logout, a login elsewhere). Empty user names never match.
std::string IssueReconnectToken(const std::string& user, const std::string& sessionId);
// True when the token is the user's; the token then belongs to sessionId.
bool TakeReconnectToken(const std::string& user, std::string_view token,
                        const std::string& sessionId);
void DropReconnectToken(std::string_view sessionId);
void ClearReconnectTokens();

// Logs out every other session of this session's user (exact name).
void KillDuplicates(TAdminSession& session);
// Sends "AdminLogout" to sessions idle longer than AdminTimeout minutes and logs them out
// on the server. Run once a second by the GUI thread while AdminTimeout is above 0.
void LogoutIdleAdmins();

}  // namespace zr
