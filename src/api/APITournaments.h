#pragma once
// The Tournaments commands of the API: the definitions (add, edit, delete, read, list),
// online, offline, start, pause and resume, registration and the registration list, the
// no-show mark, chat, a table opened on a player's screen, the players, the status figures
// and the results. Registrations and unregistrations are queued for the director, which
// moves the money.
#include <string>

#include "foundation/StringList.h"

namespace zr {

#define ZR_API_CMD(name)                                                          \
  void API##name(const TStringList& params, const std::string& caller, bool json, \
                 std::string& reply);
ZR_API_CMD(TournamentsAdd)
ZR_API_CMD(TournamentsDelete)
ZR_API_CMD(TournamentsEdit)
ZR_API_CMD(TournamentsGet)
ZR_API_CMD(TournamentsList)
ZR_API_CMD(TournamentsMessage)
ZR_API_CMD(TournamentsOffline)
ZR_API_CMD(TournamentsOnline)
ZR_API_CMD(TournamentsOpen)
ZR_API_CMD(TournamentsPause)
ZR_API_CMD(TournamentsPlaying)
ZR_API_CMD(TournamentsRegister)
ZR_API_CMD(TournamentsRemoveNoShows)
ZR_API_CMD(TournamentsResults)
ZR_API_CMD(TournamentsResume)
ZR_API_CMD(TournamentsStart)
ZR_API_CMD(TournamentsStats)
ZR_API_CMD(TournamentsUnregister)
ZR_API_CMD(TournamentsWaiting)
#undef ZR_API_CMD

}  // namespace zr
