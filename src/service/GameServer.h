#pragma once
// Taking the game server online and offline. Both answer empty when all went well, else a
// text for the administrator; the expired start-time warning is the one text that comes
// with a started server. The console's commands and service start and stop call them on
// their own threads; one lock keeps a start and a stop from interleaving.
#include <string>
#include <vector>

namespace zr {

inline constexpr const char* kExpiredStartWarning =
    "Warning: you have an expired Start Time set in one or more tournaments.";

inline constexpr const char* kAlreadyOnline = "Poker server is already online";

// Refuses with kAlreadyOnline when the server runs.
std::string StartServer();
// force: close tables and tournaments that still have players (service stop).
std::string StopServer(bool force);

// First error of the ring tables set to start on their own, or empty. A table whose only
// fault is a missing graphic file is left offline instead (HoldBackFromStart): its name
// goes to heldBack.
std::string ValidateAutoRingGames(std::vector<std::string>& heldBack);
// Opens every ring table set to start on its own but those held back; answers how many.
int AutoStartRingGames(const std::vector<std::string>& heldBack);
// Closes every ring table at once, or stops at the first one with seated players.
std::string StopRingGames(bool force);

}  // namespace zr
