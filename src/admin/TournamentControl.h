#pragma once
// What the console asks of a tournament's run-time director. BindTournamentControl binds
// these to the director at start-up; unbound, the operations that need a running director answer
// kNoDirector and the others do what the tournament record alone allows.
#include <functional>
#include <string>

#include "foundation/LangSettings.h"

namespace zr {

class TTournament;

inline constexpr const char* kNoDirector = "Tournament director is not running";

struct TTournamentControl {
  // Puts a closed tournament online (registration open, director started) and logs with
  // source; false when it did not (the reason is logged).
  std::function<bool(TTournament& t, const std::string& source)> StartGame;
  // Takes it offline at once: every registrant refunded, status tsClosing, logged.
  std::function<void(TTournament& t, const std::string& source)> StopGame;
  // Unregisters the next run's players with refunds of buy-in, fee and tickets.
  std::function<void(TTournament& t)> UnregisterPlayers;
  // Queues an engine command ("Register" or "Unregister") for the director.
  std::function<void(TTournament& t, const std::string& command, const std::string& player)> QueueCommand;
  // A chat line to the viewers of every table of the tournament (history: also into
  // the tables' hand histories).
  std::function<void(TTournament& t, const std::string& color, const LanguageTexts& title, bool history,
                     const LanguageTexts& text)>
      SendChat;
  // Rebuilds the lobby, player-info and registration packets.
  std::function<void(TTournament& t)> UpdatePackets;
  // The player may pay (ticket held, balance covers buy-in and fee, or negative balances
  // allowed). Unbound: the console's own test of the account.
  std::function<bool(TTournament& t, const std::string& player, bool negativeAllowed)> CanBuyIn;
};

// Bound at start-up before the consoles and the API serve requests.
TTournamentControl& TournamentControl();
// Binds every operation to the tournament director (service start-up, and tests that
// drive the console against a real director).
void BindTournamentControl();

}  // namespace zr
