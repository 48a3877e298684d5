#pragma once
// The private side of a tournament table (hand state, hand steps, the thread's queues,
// statistics and history), for tests that set up a hand or check one: HandOf(table).Pot[1],
// HandOf(table).PostAntes(). A view of the table's own fields, so the table must outlive it;
// used like the table's thread, never beside it.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tournaments/TourneyTable.h"

namespace zr {

class TTourneyTableTestAccess {
 public:
  explicit TTourneyTableTestAccess(TTourneyTable& t) : t_(t) {}

  // ---- seats, queues, commands, statistics and history (the table thread's own) ----
  int GetPlayerCount() const { return t_.GetPlayerCount(); }
  bool HasQueuedPlayers() const { return t_.HasQueuedPlayers(); }
  bool SeatQueuedPlayer() { return t_.SeatQueuedPlayer(); }
  bool QueueEmpty() const { return t_.QueueEmpty(); }
  bool QueueNext(EngineCommand& c) { return t_.QueueNext(c); }
  bool ProcessCommand() { return t_.ProcessCommand(); }
  void ProcessRebuy() { t_.ProcessRebuy(); }
  void ProcessAddOn() { t_.ProcessAddOn(); }
  void NewGameType(const std::string& gameName) { t_.NewGameType(gameName); }
  void SendPlayerStats(int seat) { t_.SendPlayerStats(seat); }
  void SendObserverStats() { t_.SendObserverStats(); }
  std::vector<std::string> PlayerStatsLines(const TTourneyPlayer& p, int lang) {
    return t_.PlayerStatsLines(p, lang);
  }
  void CloseHHFile() { t_.CloseHHFile(); }
  std::string GetHHStakes(int lang) const { return t_.GetHHStakes(lang); }
  std::string GetTableHHID(int lang) const { return t_.GetTableHHID(lang); }
  std::string HHCacheText() const { return t_.HHCacheText(); }

  // ---- the steps of a hand ----
  void PostAntes() { t_.PostAntes(); }
  int BettingRound() { return t_.BettingRound(); }
  void LoadLevel() { t_.LoadLevel(); }
  bool AwardPots(std::array<bool, kTrnyMaxSeats + 1>& wonSomething,
                 std::array<std::array<bool, kTrnyPots + 1>, kTrnyMaxSeats + 1>& wonPot,
                 int64_t& total) {
    return t_.AwardPots(wonSomething, wonPot, total);
  }
  void AwardBounties(const std::vector<TTourneyPlayer*>& players) { t_.AwardBounties(players); }
  void FinishChopped(const std::vector<TTourneyPlayer*>& players) { t_.FinishChopped(players); }
  void FinishHand(const std::array<bool, kTrnyMaxSeats + 1>& wonSomething,
                  const std::array<std::array<bool, kTrnyPots + 1>, kTrnyMaxSeats + 1>& wonPot,
                  int64_t total, int players) {
    t_.FinishHand(wonSomething, wonPot, total, players);
  }
  int64_t PotTotal() const { return t_.PotTotal(); }

 private:
  TTourneyTable& t_;  // first: the references below are bound from it

 public:
  // ---- the fields, by the table's own names ----
  int& Seats = t_.Seats;
  decltype(t_.Seat)& Seat = t_.Seat;
  int64_t& Ante = t_.Ante;
  int64_t& BigBlind = t_.BigBlind;
  int64_t& SmallBlind = t_.SmallBlind;
  int64_t& BringIn = t_.BringIn;
  int& Level = t_.Level;
  int& BBPos = t_.BBPos;
  int& BringInPos = t_.BringInPos;
  int& Dealer = t_.Dealer;
  int& Turn = t_.Turn;
  int& UTGPos = t_.UTGPos;
  int& RoundWinner = t_.RoundWinner;
  TBoardCards& Board = t_.Board;
  TCardDeck& Deck = t_.Deck;
  TCardDeck6& Deck6 = t_.Deck6;
  int& HandCount = t_.HandCount;
  decltype(t_.HHList)& HHList = t_.HHList;
  const TGameRules*& Rules = t_.Rules;
  int& NPot = t_.NPot;
  decltype(t_.Pot)& Pot = t_.Pot;
  decltype(t_.PotIn)& PotIn = t_.PotIn;
  bool& PreFlop = t_.PreFlop;
  bool& PreTurn = t_.PreTurn;
};

// The hand state of a table: HandOf(table).Dealer = 1.
inline TTourneyTableTestAccess HandOf(TTourneyTable& t) { return TTourneyTableTestAccess(t); }
template <class Ptr>
inline TTourneyTableTestAccess HandOf(const Ptr& t) {
  return TTourneyTableTestAccess(*t);
}

}  // namespace zr
