// A seat's high and low hand values for the game now played, and the stud and razz
// first-to-act choices, through the drivers shared with the tournament tables. Table thread
// only (it owns the seats).
#include <algorithm>

#include "ring/RingGames.h"
#include "tablecore/SeatValues.h"

namespace zr {

std::vector<TDriverSeat> TRingGame::DriverSeats(int n) const {
  std::vector<TDriverSeat> out(static_cast<size_t>(std::clamp(n, 0, kRingMaxSeats)));
  for (size_t i = 0; i < out.size(); ++i) {
    const TRingGameSeat& s = Seat[i + 1];
    out[i].Cards = s.Cards;
    out[i].HasChips = s.Chips > 0;
  }
  return out;
}

HandValue TRingGame::SeatHighValue(int seat, const TBoardCards& board) const {
  if (seat < 1 || seat > kRingMaxSeats || !Seat[static_cast<size_t>(seat)].HoldsCards()) return 0;
  return ::zr::SeatHighValue(CurrentGameRules(), Seat[static_cast<size_t>(seat)].Cards, board);
}

LowValue TRingGame::SeatLowValue(int seat, const TBoardCards& board) const {
  if (seat < 1 || seat > kRingMaxSeats || !Seat[static_cast<size_t>(seat)].HoldsCards())
    return NoLow;
  return ::zr::SeatLowValue(CurrentGameRules(), Seat[static_cast<size_t>(seat)].Cards, board);
}

int TRingGame::StudFirstToAct() const { return ::zr::StudFirstToAct(DriverSeats(Seats())); }

int TRingGame::RazzFirstToAct() const { return ::zr::RazzFirstToAct(DriverSeats(Seats())); }

bool TRingGame::StudOpenPair() const { return ::zr::StudOpenPair(DriverSeats(Seats())); }

}  // namespace zr
