#pragma once
// The hand state and hand steps of a tournament table, for tests that set up a hand or check
// one: HandOf(table).Pot[1], HandOf(table).PostAntes(). A view of the table's own fields, so
// the table must outlive it; used like the table's thread, never beside it.
#include <array>
#include <cstdint>
#include <vector>

#include "tournaments/TourneyTable.h"

namespace zr {

class TTourneyTableTestAccess {
 public:
  explicit TTourneyTableTestAccess(TTourneyTable& t) : t_(t) {}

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
  bool& IsHoldem = t_.IsHoldem;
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
