#pragma once
// The Tournaments commands of the API that the tournaments layer can carry today: the
// definitions (add, edit, delete, read, list), the registration list, pause and resume,
// the no-show mark and the results. The commands that need the director thread (online,
// offline, start, register, unregister, open, playing, stats, message) answer as not yet
// built until that thread lands.
#include <string>

#include "foundation/StringList.h"

namespace zr {

#define ZR_API_CMD(name) \
  void API##name(const TStringList& params, const std::string& caller, bool json, std::string& reply);
ZR_API_CMD(TournamentsAdd)
ZR_API_CMD(TournamentsDelete)
ZR_API_CMD(TournamentsEdit)
ZR_API_CMD(TournamentsGet)
ZR_API_CMD(TournamentsList)
ZR_API_CMD(TournamentsPause)
ZR_API_CMD(TournamentsRemoveNoShows)
ZR_API_CMD(TournamentsResults)
ZR_API_CMD(TournamentsResume)
ZR_API_CMD(TournamentsWaiting)
#undef ZR_API_CMD

}  // namespace zr
