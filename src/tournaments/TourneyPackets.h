#pragma once
// The four packets a tournament keeps ready for the lobby, the information window and the
// lobby's player and registration lists: built whenever what they show changes, only read
// at request time. Each is Name=Value lines whose values are JSON literals.
//
// Builders write under the tournament's write lock; the lobby broadcaster and the console
// pushes happen after it is released.
#include <string>

#include "foundation/StringList.h"
#include "platform/SeamSlot.h"
#include "tournaments/Tournaments.h"

namespace zr {

// The admin consoles' tournament views: the player and registration lists of the
// tournament named go to the consoles viewing it. Bound by the service.
class ITourneyConsole {
 public:
  virtual ~ITourneyConsole() = default;
  virtual void BroadcastTournamentsPlaying(const std::string& name,
                                           const TStringList& playerInfo) = 0;
  virtual void BroadcastTournamentsWaiting(const std::string& name, const TStringList& waiting) = 0;
};

// No consoles: nothing is pushed.
class TNullTourneyConsole : public ITourneyConsole {
 public:
  void BroadcastTournamentsPlaying(const std::string&, const TStringList&) override {}
  void BroadcastTournamentsWaiting(const std::string&, const TStringList&) override {}
};

// The bound consoles; the null one until BindTourneyConsole.
ITourneyConsole& TourneyConsole();
// Binds an implementation (nullptr restores the null one); the caller keeps it alive.
void BindTourneyConsole(ITourneyConsole* consoles);
using ScopedTourneyConsole = TScopedSeam<ITourneyConsole, TourneyConsole, BindTourneyConsole>;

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
