// A seat's high and low hand values for the game now played, and the stud and razz
// first-to-act choices, through the drivers shared with the tournament tables. Table thread
// only (it owns the seats).
#include <algorithm>

#include "ring/RingGames.h"
#include "tablecore/SeatValues.h"

namespace zr {

TEvalGame TRingGame::EvalGame() const {
  // Asked for every seat's hand value: the game's facts are looked up once.
  const TGameRules& game = CurrentGameRules();
  TEvalGame g;
  g.Stud = game.Stud();
  g.Razz = game.Razz();
  g.HiLo = game.HiLo();
  g.Holdem = game.Holdem();
  g.Holdem6 = game.SixPlus();
  g.Omaha = game.Omaha();
  g.HoleCards = game.HoleCards();
  return g;
}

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
  return ::zr::SeatHighValue(EvalGame(), Seat[static_cast<size_t>(seat)].Cards, board);
}

LowValue TRingGame::SeatLowValue(int seat, const TBoardCards& board) const {
  if (seat < 1 || seat > kRingMaxSeats || !Seat[static_cast<size_t>(seat)].HoldsCards())
    return NoLow;
  return ::zr::SeatLowValue(EvalGame(), Seat[static_cast<size_t>(seat)].Cards, board);
}

int TRingGame::StudFirstToAct() const { return ::zr::StudFirstToAct(DriverSeats(Seats())); }

int TRingGame::RazzFirstToAct() const { return ::zr::RazzFirstToAct(DriverSeats(Seats())); }

bool TRingGame::StudOpenPair() const { return ::zr::StudOpenPair(DriverSeats(Seats())); }

}  // namespace zr
