#pragma once
// Questions other parts ask about players across sessions, tables and tournaments. Each
// walks the registries as they stand, holding every record it takes only while it reads
// it; none sends anything except the optional ping of PingPlayer.
#include <string>
#include <string_view>

#include "foundation/Types.h"
#include "foundation/ZRObject.h"

namespace zr {

class TPlayerSession;

// The first session (in ID order) whose Player equals the name, letter case ignored;
// empty for an empty name or when none.
std::string FindPlayerSessionID(std::string_view player);
// That session, held; empty when none.
ZRHold<TPlayerSession> FindPlayerSession(std::string_view player);
// That session's language slot; -1 for an empty name or without a session.
int FindPlayerLanguage(std::string_view player);
// LastAction of the first session whose Player equals the name exactly and whose
// LastAction is set; with ping, each such session visited is asked for a "Pong". 0 when none.
TDateTime PingPlayer(std::string_view player, bool ping);
bool IsPlayerSeatedAnywhere(std::string_view player);
int CountLoggedInSessions();
// True when a blacklist entry matches: "All" needs every non-empty field to hit, "Any" one.
bool IsBlacklisted(std::string_view player, std::string_view ip, std::string_view pc);
Currency RingChipsInPlay(std::string_view player, bool primary);
Currency TourneyChipsInPlay(std::string_view player, bool primary);
// The player search's HTML report in the language slot.
std::string PlayerSearchReport(std::string_view name, int lang);

// Binds FindPlayerSessionID and the chip counts into the accounts' hooks (start-up).
void BindPlayerLookups();

}  // namespace zr
