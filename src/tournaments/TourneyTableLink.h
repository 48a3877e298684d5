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
  // Rebuilds the table packet and sends "Table" (Closed "No") to the viewers.
  virtual void SendTableState() = 0;
};

using TTourneyTableFactory =
    std::function<std::unique_ptr<ITourneyTable>(TTournament& t, int num)>;

// The seams. Unbound entries do nothing, except Table, without which a tournament cannot
// be put online.
struct TTourneyRunHooks {
  TTourneyTableFactory Table;
  // Refund files of the registration list and of the run (written or deleted from the
  // current state), and their deletion whatever the CrashRecovery setting.
  std::function<void(TTournament& t)> SaveCrashRegList;
  std::function<void(TTournament& t)> SaveCrashRunList;
  std::function<void(TTournament& t)> DeleteCrashRegFile;
  std::function<void(TTournament& t)> DeleteCrashRunFile;
  // The results block of a finished run (stop: 19 characters; aborted: the run ended with
  // players still in).
  std::function<void(TTournament& t, const std::string& start, const std::string& stop,
                     bool aborted)>
      WriteResults;
  // Prepared packets: the lobby line, the player information, the Waiting packet, the table
  // information (each rebuilds one of them).
  std::function<void(TTournament& t)> SetLobbyPacket;
  std::function<void(TTournament& t)> BuildPlayerInfo;
  std::function<void(TTournament& t)> BuildWaitingPacket;
  std::function<void(TTournament& t)> BuildTableInfo;
  // Sends the information packet to the tournament's tables.
  std::function<void(TTournament& t)> SendTournamentInfo;
  // Speaks to every table of the tournament as the system speaker; history: also written
  // into the hand history of every table with players.
  std::function<void(TTournament& t, const LanguageTexts& texts, bool history)> Announce;
  // A message (already in the player's language) to one player.
  std::function<void(const std::string& player, const std::string& text)> PlayerMessage;
  // A table message at one tournament table the player has open.
  std::function<void(const std::string& player, const std::string& table,
                      const std::string& text)>
      PlayerTableMessage;
  // Opens the player's table in his client (the start's seating, a shootout redraw).
  std::function<void(TTournament& t, const std::string& player, const std::string& table)>
      OpenTableFor;
  // The lobby list broadcaster's "send the whole tournament list next time".
  std::function<void()> RefreshTournamentList;
};
TTourneyRunHooks& TourneyRunHooks();

// The real tournament table (TTourneyTable) behind the director's interface, with the
// director answering its notices; the default of TourneyRunHooks().Table.
std::unique_ptr<ITourneyTable> MakeTourneyTable(TTournament& t, int num);

}  // namespace zr
