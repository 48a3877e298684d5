#pragma once
// What the director needs of a tournament table, and the seams to the parts of the
// tournament that other files own (refund files, results, prepared packets, announcements).
//
// A table's seats change only on its own thread once that thread runs; before that (the
// start's seating, a shootout redraw of idle tables) the director seats players directly.
// Every other call here is made between the table's hands, or by the director while the
// table is stopped, under the tournament's write lock.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/LangSettings.h"
#include "platform/SeamSlot.h"

namespace zr {

class TTournament;
struct TTourneyPlayer;

class ITourneyTable {
 public:
  virtual ~ITourneyTable() = default;
  virtual int TableNum() const = 0;
  // The tournament's GameID + " - Table " + the number.
  virtual std::string TableID() const = 0;
  // Seated players, plus those queued to be seated unless seatedOnly.
  virtual int Players(bool seatedOnly) const = 0;
  virtual bool SeatEmpty(int seat) const = 0;  // seats 1..SeatsPerTable
  // Puts the player in the seat at once (the table's thread is not dealing).
  virtual void AssignSeat(TTourneyPlayer* p, int seat) = 0;
  // Queues the player; the table seats him in its first free seat before its next hand.
  virtual void AddNewPlayer(TTourneyPlayer* p) = 0;
  // Empties the seat (or the queue entry) the player holds here.
  virtual void ClearSeat(TTourneyPlayer* p) = 0;
  // Seats the queued players, then lists the seated ones from the under-the-gun seat round.
  virtual std::vector<TTourneyPlayer*> GetPlayerList() = 0;
  // The seated players whose NoShow flag is still set.
  virtual std::vector<TTourneyPlayer*> GetNoShowList() = 0;
  virtual bool IsSeated(std::string_view player) const = 0;
  // Shootout: the seat of the table's last player, 0 while the round goes on.
  virtual int RoundWinner() const = 0;
  virtual void SetRoundWinner(int seat) = 0;
  virtual std::string GraphicID() const = 0;
  // Sets the table's image and sends it to the viewers.
  virtual void SetGraphicID(const std::string& id) = 0;
  virtual bool OnBreak() const = 0;
  virtual bool OnPause() const = 0;
  virtual bool OnSync() const = 0;
  virtual void StartThread() = 0;
  // Asks the thread to end after its hand; HasClosed answers once it has.
  virtual void StopThread() = 0;
  virtual bool HasClosed() const = 0;
  // Joins the table's thread (after HasClosed, or to give up on it before freeing).
  virtual void JoinThread() = 0;
  virtual void OfferAddOn() = 0;     // the add-on offer to the seated players
  virtual void ICMChopUpdate() = 0;  // refresh the chop state shown at the table
  // The old table's announcement that the player moves to his new TableNum.
  virtual void AnnounceMove(TTourneyPlayer* p) = 0;
  // Rebuilds the table packet and sends "Table" (Closed "No") to the viewers; with
  // waitTexts also each viewer's waiting text (the table has just been filled).
  virtual void SendTableState(bool waitTexts = false) = 0;
};

// The steps of a run that other files own: the table factory, the refund files, the
// results, the prepared packets, the announcements, the players' messages and tables, the
// lobby list. TTourneyRun is the tournaments' own code for every step; tests derive from it
// and bind their run for a scope to replace a step.
class ITourneyRun {
 public:
  virtual ~ITourneyRun() = default;
  // A table of the tournament (nullptr: it could not be made).
  virtual std::unique_ptr<ITourneyTable> Table(TTournament& t, int num) = 0;
  // Refund files of the registration list and of the run (written or deleted from the
  // current state), and their deletion whatever the CrashRecovery setting.
  virtual void SaveCrashRegList(TTournament& t) = 0;
  virtual void SaveCrashRunList(TTournament& t) = 0;
  virtual void DeleteCrashRegFile(TTournament& t) = 0;
  virtual void DeleteCrashRunFile(TTournament& t) = 0;
  // The results block of a finished run (stop: 19 characters; aborted: the run ended with
  // players still in).
  virtual void WriteResults(TTournament& t, const std::string& start, const std::string& stop,
                            bool aborted) = 0;
  // Prepared packets: the lobby line, the player information, the Waiting packet, the table
  // information (each rebuilds one of them).
  virtual void SetLobbyPacket(TTournament& t) = 0;
  virtual void BuildPlayerInfo(TTournament& t) = 0;
  virtual void BuildWaitingPacket(TTournament& t) = 0;
  virtual void BuildTableInfo(TTournament& t) = 0;
  // Sends the information packet to the tournament's tables.
  virtual void SendTournamentInfo(TTournament& t) = 0;
  // Speaks to every table of the tournament as the system speaker; history: also written
  // into the hand history of every table with players.
  virtual void Announce(TTournament& t, const LanguageTexts& texts, bool history) = 0;
  // A message (already in the player's language) to one player.
  virtual void PlayerMessage(const std::string& player, const std::string& text) = 0;
  // A table message at one tournament table the player has open.
  virtual void PlayerTableMessage(const std::string& player, const std::string& table,
                                  const std::string& text) = 0;
  // Opens the player's table in his client (the start's seating, a shootout redraw).
  virtual void OpenTableFor(TTournament& t, const std::string& player,
                            const std::string& table) = 0;
  // The lobby list broadcaster's "send the whole tournament list next time".
  virtual void RefreshTournamentList() = 0;
};

class TTourneyRun : public ITourneyRun {
 public:
  std::unique_ptr<ITourneyTable> Table(TTournament& t, int num) override;
  void SaveCrashRegList(TTournament& t) override;
  void SaveCrashRunList(TTournament& t) override;
  void DeleteCrashRegFile(TTournament& t) override;
  void DeleteCrashRunFile(TTournament& t) override;
  void WriteResults(TTournament& t, const std::string& start, const std::string& stop,
                    bool aborted) override;
  void SetLobbyPacket(TTournament& t) override;
  void BuildPlayerInfo(TTournament& t) override;
  void BuildWaitingPacket(TTournament& t) override;
  void BuildTableInfo(TTournament& t) override;
  void SendTournamentInfo(TTournament& t) override;
  void Announce(TTournament& t, const LanguageTexts& texts, bool history) override;
  void PlayerMessage(const std::string& player, const std::string& text) override;
  void PlayerTableMessage(const std::string& player, const std::string& table,
                          const std::string& text) override;
  void OpenTableFor(TTournament& t, const std::string& player, const std::string& table) override;
  void RefreshTournamentList() override;
};

// The bound run: the tournaments' own unless a test binds another.
ITourneyRun& TourneyRun();
// Binds a run (nullptr restores the tournaments' own); the caller keeps it alive.
void BindTourneyRun(ITourneyRun* run);
using ScopedTourneyRun = TScopedSeam<ITourneyRun, TourneyRun, BindTourneyRun>;

// The real tournament table (TTourneyTable) behind the director's interface, with the
// director answering its notices; TTourneyRun::Table.
std::unique_ptr<ITourneyTable> MakeTourneyTable(TTournament& t, int num);

}  // namespace zr
