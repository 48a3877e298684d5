// The console's tournament operations carried out by the tournament director: the money of
// registrations and refunds stays in the director's own steps.
#include "admin/TournamentControl.h"

#include "foundation/EventLog.h"
#include "players/Lobby.h"
#include "tournaments/TourneyDirector.h"

namespace zr {

void BindTournamentControl() {
  TTournamentControl& c = TournamentControl();
  c.StartGame = [](TTournament& t, const std::string& source) {
    std::string why;
    if (StartGame(t, source, &why)) return true;
    LogData().AddEvent("Table", t.GameID() + " could not be opened (" + source + "): " + why);
    return false;
  };
  c.StopGame = [](TTournament& t, const std::string& source) { StopGame(t, source); };
  c.UnregisterPlayers = [](TTournament& t) { UnregisterPlayers(t); };
  c.QueueCommand = [](TTournament& t, const std::string& command, const std::string& player) {
    TTourneyCommand q;
    q.Command = command;
    q.Player = player;
    QueueTourneyCommand(t, std::move(q));
  };
  c.SendChat = [](TTournament& t, const std::string& color, const LanguageTexts& title, bool history,
                  const LanguageTexts& text) { SendTournamentChat(t.GameID(), color, title, text, history); };
  c.UpdatePackets = [](TTournament& t) { UpdatePackets(t); };
  c.CanBuyIn = [](TTournament& t, const std::string& player, bool negativeAllowed) {
    return CanBuyIn(t, player, negativeAllowed);
  };
}

}  // namespace zr
