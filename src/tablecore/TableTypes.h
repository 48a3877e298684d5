#pragma once
// Records shared by the ring and tournament table engines: a seat's account of the last
// hand and the command a session queues on a table.
#include <cstdint>
#include <string>

#include "foundation/LangSettings.h"
#include "foundation/Types.h"

namespace zr {

// A seat's account of the last hand.
struct TSummaryRec {
  std::string Cards;      // "[" + the cards face up, blank-separated + "]"
  std::string ShowCards;  // the same as the others saw them, "??" for cards kept down
  Currency Net = 0;       // the hand's net
  LanguageTexts Action;   // per slot: how the hand ended for the seat
  bool Showdown = false;
};

// A request to a table from a player session, the console or the API. It reaches the
// table as this struct, never as separator-joined text, so a value a client sent can never
// add or override a field.
struct EngineCommand {
  std::string Command;  // "SeatRequest", "Register", ... (letter case ignored)
  std::string Player;
  std::string IP;
  int32_t Lang = 0;        // the sender's language slot
  int32_t Seat = 0;        // SeatRequest (0 when the client's text is not a number)
  std::string BuyIn;       // SeatPlayer: money text as sent (the table reads it)
  bool AutoRebuy = false;  // SeatPlayer, AddChips: the client sent exactly "Yes"
  std::string Amount;      // AddChips ("Min", "Max", "Last" or money), ButtonClick (money,
                           // or the show mask with "Fold" and "Show")
  std::string Button;      // ButtonClick caption
  std::string Box;         // SitOut box
  bool Checked = false;    // SitOut, Straddle, RunItTwice, EndBreak, ICMChop: "Yes" was sent
  std::string Choice;      // MixedChoice: index text as sent; ICMChopSelect: the answer

  // "Command=...|Player=...|..." for logs and tests: the fields that are set, each value
  // with "|", CR and LF replaced by blanks.
  std::string Text() const;
};

}  // namespace zr
