#pragma once
// Chops that end a run early.
//
// Automatic chops: the shares a player receives when the table that stops by chop places
// him (ChopPrize), with the 50/50 snapshot taken once under the tournament lock.
//
// The ICM vote at the final table: every seated player ticks his chop box, the table pauses
// the tournament, the director's proposal (ICMChopCalc) goes to each player, and a
// unanimous Accept within ChopSeconds ends the run with every player paid his ICMShare.
// Everything of the vote runs on the final table's thread; it reaches the table through
// TChopTable, which the tournament table implements.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/LangSettings.h"
#include "foundation/StringList.h"
#include "foundation/Types.h"
#include "tournaments/Tournaments.h"
#include "tournaments/TourneyTable.h"

namespace zr {

// What the chop vote needs of the table it runs at. Called on the table's own thread.
class TChopTable {
 public:
  virtual ~TChopTable() = default;
  virtual std::string TableID() const = 0;
  virtual int SeatCount() const = 0;
  // The player in seat 1..SeatCount, nullptr for an empty seat.
  virtual TTourneyPlayer* SeatPlayer(int seat) const = 0;
  virtual void ClearSeat(int seat) = 0;
  virtual void RebuildTablePacket() = 0;
  // Runs every command queued for the table (the players' answers arrive this way).
  virtual void ServeCommands() = 0;
  // Sleeps ms; false when the table's thread is asked to stop.
  virtual bool Delay(int ms) = 0;
  virtual int Level() const = 0;
  virtual int LevelTimer() const = 0;
  // "LevelTimer" and "ICMChop" to the table's viewers.
  virtual void SendLevelTimer(bool pause) = 0;
  virtual void SendICMChop(const std::string& seats, const LanguageTexts& captions) = 0;
  // Appends the line to every slot's history list and writes slot 0 to the hand history.
  virtual void RecordHistory(const LanguageTexts& text) = 0;
  // Own-bounty returns and finishing places of players taken off the table together.
  virtual void FinishPlayers(const std::vector<TTourneyPlayer*>& players) = 0;
};

// TChopTable over a tournament table, used on that table's thread between hands. The
// finishing of the players (own bounties, places) belongs to the hand's end; the caller
// hands it in.
class TTourneyTableChop : public TChopTable {
 public:
  TTourneyTableChop(TTourneyTable& table,
                    std::function<void(const std::vector<TTourneyPlayer*>&)> finish)
      : table_(table), finish_(std::move(finish)) {}
  std::string TableID() const override { return table_.GetTableID(); }
  int SeatCount() const override { return table_.Seats; }
  TTourneyPlayer* SeatPlayer(int seat) const override;
  void ClearSeat(int seat) override { table_.ClearSeat(seat); }
  void RebuildTablePacket() override { table_.SetTablePacket(); }
  void ServeCommands() override;
  bool Delay(int ms) override { return table_.Delay(ms); }
  int Level() const override { return table_.Level; }
  int LevelTimer() const override { return table_.LevelTimer(); }
  void SendLevelTimer(bool pause) override;
  void SendICMChop(const std::string& seats, const LanguageTexts& captions) override;
  void RecordHistory(const LanguageTexts& text) override;
  void FinishPlayers(const std::vector<TTourneyPlayer*>& players) override {
    if (finish_) finish_(players);
  }

 private:
  TTourneyTable& table_;
  std::function<void(const std::vector<TTourneyPlayer*>&)> finish_;
};

// ---- automatic chops ----

// The 50/50 snapshot of the players sharing: final chips at the stopping table, the chips at
// the start of the hand elsewhere. Caller holds the tournament's write lock.
void SetupChopSnapshot(TTournament& t, int stoppingTable);

// The prize of a player placed when the run ends by a chop, asked before he leaves
// PlayerList (place: his place; last: no other player remains after him). An accepted ICM
// chop pays his ICMShare; "50/50" half the place's prize plus half the pool by his final
// chips, the last one what remains, so the pool is paid exactly (the snapshot is taken when
// the first of the ChopCount sharing players is placed, his table being the one that
// stopped); otherwise the place's prize. Takes the tournament's write lock.
Currency ChopPrize(TTournament& t, const TTourneyPlayer& player, int place, bool last);

// Sets ICMChopOK once the prize pool is above 0, late registration is closed and
// PlayerChopMax (above 0) allows the players remaining. True when it was set by this call:
// the caller then has the first active table refresh its chop state (ICMChopUpdate).
bool CheckICMChop(TTournament& t);

// ---- the ICM proposal ----

// Sorts the players by chips (most first), computes the ICM shares of the first
// min(paid places, players) prizes (the chip leader receives what rounding leaves), stores
// each player's ICMShare, clears his answer and sends him the "ICMChopCalc" packet when he
// is logged in. False, with nothing sent, for fewer than 2 or more than 10 players or no paid
// place; false with an error line when the computation fails.
bool ICMChopCalc(TTournament& t, const std::string& tableID, std::vector<TTourneyPlayer*>& players);

// ---- the vote (final table's thread) ----

// Recounts the ticked boxes and sends "ICMChop" with the "Yes"/"No" seat texts and the
// captions "ICM Chop (k/n)"; while ICMChopOK is off every tick is cleared and the captions
// are empty.
void ICMChopUpdate(TTournament& t, TChopTable& table);
// The ICMChop command: ticks or unticks the box of the player seated under that exact name.
void SetICMChopRequest(TTournament& t, TChopTable& table, const std::string& player,
                       const std::string& checked);
// Every seated player has ticked his box (and at least one is seated).
bool AllRequestedChop(const TChopTable& table);
// Runs the vote when ICMChopOK is set, every seated player asked for it, and this table
// holds every player left (a vote at one of several tables would end part of the field).
// Sets ICMChopAccepted on a unanimous Accept; the tournament returns to playing only from
// the pause the vote set, so a stop or pause meanwhile stands.
void OfferICMChop(TTournament& t, TChopTable& table);
// "ICMChopCalc" with Show "No" to each listed player who is logged in.
void CloseICMChop(const std::string& tableID, const std::vector<TTourneyPlayer*>& players);
// After an accepted vote: takes every player off the table with his final stack and hands
// the list to FinishPlayers, which places them and pays each his ICMShare.
void EndByChop(TTournament& t, TChopTable& table);

}  // namespace zr
