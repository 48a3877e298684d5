#pragma once
// The RingGames commands of the API: cash tables defined, changed, opened, closed, paused
// and read. A running table's play is never changed here: the handlers set its status or
// queue engine commands for its own thread.
#include <string>

#include "foundation/StringList.h"

namespace zr {

#define ZR_API_RING(name)                                                         \
  void API##name(const TStringList& params, const std::string& caller, bool json, \
                 std::string& reply);
ZR_API_RING(RingGamesAdd)
ZR_API_RING(RingGamesDelete)
ZR_API_RING(RingGamesEdit)
ZR_API_RING(RingGamesEject)
ZR_API_RING(RingGamesGet)
ZR_API_RING(RingGamesList)
ZR_API_RING(RingGamesMessage)
ZR_API_RING(RingGamesOffline)
ZR_API_RING(RingGamesOnline)
ZR_API_RING(RingGamesOpen)
ZR_API_RING(RingGamesPause)
ZR_API_RING(RingGamesPlaying)
ZR_API_RING(RingGamesResume)
ZR_API_RING(RingGamesStart)
ZR_API_RING(RingGamesWaiting)
#undef ZR_API_RING

}  // namespace zr
