// The console's tournament operations carried out by the tournament director: the money of
// registrations and refunds stays in the director's own steps.
#include "admin/TournamentControl.h"

#include "foundation/EventLog.h"
#include "players/Lobby.h"
#include "tournaments/TourneyDirector.h"

namespace zr {

ZR_DEFINE_SEAM(ITournamentControl, TNullTournamentControl, TournamentControl,
               BindTournamentControl);

bool TDirectorControl::StartGame(TTournament& t, const std::string& source) {
  std::string why;
  if (zr::StartGame(t, source, &why)) return true;
  LogData().AddEvent("Table", t.GameID() + " could not be opened (" + source + "): " + why);
  return false;
}

void TDirectorControl::StopGame(TTournament& t, const std::string& source) {
  zr::StopGame(t, source);
}

void TDirectorControl::UnregisterPlayers(TTournament& t) { zr::UnregisterPlayers(t); }

void TDirectorControl::QueueCommand(TTournament& t, const std::string& command,
                                    const std::string& player) {
  TTourneyCommand q;
  q.Command = command;
  q.Player = player;
  QueueTourneyCommand(t, std::move(q));
}

void TDirectorControl::SendChat(TTournament& t, const std::string& color,
                                const LanguageTexts& title, bool history,
                                const LanguageTexts& text) {
  SendTournamentChat(t.GameID(), color, title, text, history);
}

void TDirectorControl::UpdatePackets(TTournament& t) { zr::UpdatePackets(t); }

bool TDirectorControl::CanBuyIn(TTournament& t, const std::string& player, bool negativeAllowed) {
  return zr::CanBuyIn(t, player, negativeAllowed);
}

void BindTournamentControl() {
  static TDirectorControl control;
  BindTournamentControl(&control);
}

}  // namespace zr
