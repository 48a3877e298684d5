#pragma once
// What a finished run leaves behind: its results block, appended to the day's results file
// DataFolder + "TourneyResults/TR" + date + " " + escaped name + ".txt" (UTF-8, a byte-order
// mark when the file is created, CR LF line ends) and kept in the results cache under the
// run's number for the HTTP API.
#include <string>

#include "foundation/StringList.h"
#include "tournaments/Tournaments.h"

namespace zr {

// The block's lines, the closing empty line included. stop is the 19-character stop time;
// aborted appends " (Abort)". Caller holds the tournament's lock (either side).
TStringList TourneyResultsBlock(const TTournament& t, const std::string& start,
                                const std::string& stop, bool aborted);

// The results file a run finishing at local time `when` appends to.
std::string TourneyResultsFile(const std::string& gameID, TDateTime when);

// Appends the run's block to the day's file and caches it under TourneyNumber; nothing with
// the setting TourneySave off. Called once per run by the director, after the payout (or the
// abort payout). A file that cannot be written is an error line; the cache still receives
// the block.
void WriteTourneyResults(TTournament& t, const std::string& start, const std::string& stop,
                         bool aborted);

}  // namespace zr
