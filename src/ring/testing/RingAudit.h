#pragma once
// The cards of one hand as the players and viewers were shown them, for the simulator's
// check that no card was dealt twice. Positions are recorded as they are announced; a
// position announced again must show the same card.
#include <map>
#include <string>
#include <utility>

#include "cards/Cards.h"

namespace zr {

class TRingCardAudit {
 public:
  void Clear();
  // Card index (0-based, dealing order) of a seat.
  void Hole(int seat, int index, CardNumber card);
  // Board 1 or 2, position 0..4. Board 2 is given only the cards it does not share with
  // board 1.
  void Board(int board, int index, CardNumber card);
  // The stud river card shared by every seat (it also shows as each seat's seventh card).
  void Shared(CardNumber card);
  // Empty when every card is a real card and appears once; else what is wrong.
  std::string Check() const;

 private:
  void Put(std::map<std::pair<int, int>, CardNumber>& where, int a, int b, CardNumber card,
           const char* what);
  std::map<std::pair<int, int>, CardNumber> hole_, board_;
  CardNumber shared_ = cdNone;
  std::string error_;
};

}  // namespace zr
