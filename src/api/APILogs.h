#pragma once
// The Logs commands of the API: the day files of the event, error, lobby chat and callback
// logs, single hands from the hand cache, the tables' hand-history files, and a line of
// the caller's own in the event log.
#include <string>
#include <string_view>

#include "foundation/StringList.h"

namespace zr {

#define ZR_API_CMD(name)                                                          \
  void API##name(const TStringList& params, const std::string& caller, bool json, \
                 std::string& reply);
ZR_API_CMD(LogsAddEvent)
ZR_API_CMD(LogsCallback)
ZR_API_CMD(LogsError)
ZR_API_CMD(LogsEvent)
ZR_API_CMD(LogsHandHistory)
ZR_API_CMD(LogsLobbyChat)
#undef ZR_API_CMD

// TournamentsResults: LogsHandHistory over the results cache and the TourneyResults folder.
void APITourneyResults(const TStringList& params, const std::string& caller, bool json,
                       std::string& reply);

// The line window of a file of lineCount lines: Start below 0 means the last Count lines,
// a Count below 1 means all. first is the first line's index, count the window's size
// (0 when start lies beyond the end).
void APILineWindow(int lineCount, int start, int countParam, int& first, int& count);

// True for a real calendar date written yyyy-mm-dd: only such a text becomes part of a
// file name.
bool APIValidDate(std::string_view text);

}  // namespace zr
