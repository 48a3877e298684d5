#pragma once
// What the console asks of a tournament's run-time director, bound at start-up by
// BindTournamentControl (the Tournaments.db step).
#include <string>

#include "foundation/LangSettings.h"
#include "platform/SeamSlot.h"

namespace zr {

class TTournament;

inline constexpr const char* kNoDirector = "Tournament director is not running";

class ITournamentControl {
 public:
  virtual ~ITournamentControl() = default;
  // False while no director runs: the console answers kNoDirector to what needs one.
  virtual bool HasDirector() = 0;
  // Puts a closed tournament online (registration open, director started) and logs with
  // source; false when it did not (the reason is logged).
  virtual bool StartGame(TTournament& t, const std::string& source) = 0;
  // Takes it offline at once: every registrant refunded, status tsClosing, logged.
  virtual void StopGame(TTournament& t, const std::string& source) = 0;
  // Unregisters the next run's players with refunds of buy-in, fee and tickets.
  virtual void UnregisterPlayers(TTournament& t) = 0;
  // Queues an engine command ("Register" or "Unregister") for the director.
  virtual void QueueCommand(TTournament& t, const std::string& command,
                            const std::string& player) = 0;
  // A chat line to the viewers of every table of the tournament (history: also into the
  // tables' hand histories).
  virtual void SendChat(TTournament& t, const std::string& color, const LanguageTexts& title,
                        bool history, const LanguageTexts& text) = 0;
  // Rebuilds the lobby, player-info and registration packets.
  virtual void UpdatePackets(TTournament& t) = 0;
  // The player may pay (ticket held, balance covers buy-in and fee, or negative balances
  // allowed).
  virtual bool CanBuyIn(TTournament& t, const std::string& player, bool negativeAllowed) = 0;
};

// No director: nothing starts, nothing is queued, nobody can pay.
class TNullTournamentControl : public ITournamentControl {
 public:
  bool HasDirector() override { return false; }
  bool StartGame(TTournament&, const std::string&) override { return false; }
  void StopGame(TTournament&, const std::string&) override {}
  void UnregisterPlayers(TTournament&) override {}
  void QueueCommand(TTournament&, const std::string&, const std::string&) override {}
  void SendChat(TTournament&, const std::string&, const LanguageTexts&, bool,
                const LanguageTexts&) override {}
  void UpdatePackets(TTournament&) override {}
  bool CanBuyIn(TTournament&, const std::string&, bool) override { return false; }
};

// The tournament director's operations (tests derive fakes from it to watch one side).
class TDirectorControl : public ITournamentControl {
 public:
  bool HasDirector() override { return true; }
  bool StartGame(TTournament& t, const std::string& source) override;
  void StopGame(TTournament& t, const std::string& source) override;
  void UnregisterPlayers(TTournament& t) override;
  void QueueCommand(TTournament& t, const std::string& command, const std::string& player) override;
  void SendChat(TTournament& t, const std::string& color, const LanguageTexts& title, bool history,
                const LanguageTexts& text) override;
  void UpdatePackets(TTournament& t) override;
  bool CanBuyIn(TTournament& t, const std::string& player, bool negativeAllowed) override;
};

ITournamentControl& TournamentControl();
// Binds an implementation (nullptr restores the null one); the caller keeps it alive.
void BindTournamentControl(ITournamentControl* control);
using ScopedTournamentControl =
    TScopedSeam<ITournamentControl, TournamentControl, BindTournamentControl>;
// Binds the director's operations (service start-up, and tests that drive the console
// against a real director).
void BindTournamentControl();

}  // namespace zr
