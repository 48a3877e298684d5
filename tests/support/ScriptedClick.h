#pragma once
// The click a scripted hand's answer makes at a player's buttons, for the golden hand tests
// of both table engines.

#include <string>

#include "foundation/Money.h"
#include "ring/PlayerServices.h"
#include "tablecore/TableTypes.h"

namespace zr::test {

// "AllIn" raises to the most the buttons allow, "Raise N" and "Bet N" raise to N, and any
// other answer presses the button of that name.
inline EngineCommand ScriptedClick(const std::string& player, const TButtonsPacket& b,
                                   const std::string& answer) {
  EngineCommand c;
  c.Command = "ButtonClick";
  c.Player = player;
  if (answer == "AllIn") {
    c.Button = b.Button3;
    c.Amount = FormatAmount(b.MaxRaise);
  } else if (answer.rfind("Raise ", 0) == 0 || answer.rfind("Bet ", 0) == 0) {
    c.Button = b.Button3;
    c.Amount = answer.substr(answer.find(' ') + 1);
  } else {
    c.Button = answer;
  }
  return c;
}

}  // namespace zr::test
