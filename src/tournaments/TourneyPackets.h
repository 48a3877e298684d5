#pragma once
// The four packets a tournament keeps ready for the lobby, the information window and the
// lobby's player and registration lists: built whenever what they show changes, only read
// at request time. Each is Name=Value lines whose values are JSON literals.
//
// Builders write under the tournament's write lock; the lobby broadcaster and the console
// pushes happen after it is released.
#include <functional>
#include <string>

#include "foundation/StringList.h"
#include "tournaments/Tournaments.h"

namespace zr {

// The admin consoles' tournament views, bound by the service (unbound: skipped).
struct TTourneyPacketHooks {
  std::function<void(const std::string& name, const TStringList& playerInfo)>
      BroadcastTournamentsPlaying;
  std::function<void(const std::string& name, const TStringList& waiting)>
      BroadcastTournamentsWaiting;
};
TTourneyPacketHooks& TourneyPacketHooks();

// "Yes" when the tournament starts when full or on demand and SitAndGoTab is on.
std::string SitAndGoFlag(const TTournament& t);

// The lobby line's status text in a language slot.
std::string TourneyStatusText(const TTournament& t, int slot);

// Rebuilds LobbyPacket[0..5], then queues the console's "Ref" and the lobby's resend.
void SetLobbyPacket(TTournament& t);
// Rebuilds InfoPacket[0..5]; lock false when the caller holds the write side already.
void BuildTableInfo(TTournament& t, bool lock);
// Rebuilds PlayerPacket, PlayerRank, PlayerInfo, StatusInfo and the stack figures, pushes
// PlayerInfo to the consoles and asks the lobby to resend the player list.
void BuildPlayerInfo(TTournament& t);
// Rebuilds WaitPacket (lock as BuildTableInfo), then pushes the registration list.
void BuildWaitingPacket(TTournament& t, bool lock);

}  // namespace zr
