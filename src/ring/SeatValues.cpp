// A seat's high and low hand values for the game now played, and the stud and razz
// first-to-act choices. Table thread only (it owns the seats).
#include <algorithm>
#include <span>
#include <utility>

#include "cards/HandEval.h"
#include "ring/RingGames.h"

namespace zr {

namespace {

// Seat positions 1, 2 and 7 of the stud family are dealt face down.
THoleCards UpCardsOnly(THoleCards c) {
  c[0] = cdNone;
  c[1] = cdNone;
  c[6] = cdNone;
  return c;
}

// Exchange sort of a handful of cards, highest first.
void SortHighToLow(CardNumber* c, size_t n) {
  for (size_t i = 0; i + 1 < n; ++i)
    for (size_t j = i + 1; j < n; ++j)
      if (c[j] > c[i]) std::swap(c[i], c[j]);
}

}  // namespace

HandValue TRingGame::SeatHighValue(int seat, const TBoardCards& board) const {
  if (seat < 1 || seat > kRingMaxSeats || !Seat[static_cast<size_t>(seat)].HoldsCards()) return 0;
  if (IsHoldemGame()) return HoldemHighValue(seat, board);
  if (IsOmahaGame()) return OmahaHighValue(seat, board);
  if (IsRazzGame()) return 0;
  return StudHighValue(seat, true);
}

LowValue TRingGame::SeatLowValue(int seat, const TBoardCards& board) const {
  if (seat < 1 || seat > kRingMaxSeats || !Seat[static_cast<size_t>(seat)].HoldsCards())
    return NoLow;
  if (!IsStudGame()) return OmahaLowValue(seat, board);
  if (IsRazzGame()) return RazzSeatValue(seat, true);
  return StudLowValue(seat);
}

HandValue TRingGame::HoldemHighValue(int seat, const TBoardCards& board) const {
  const THoleCards& c = Seat[static_cast<size_t>(seat)].Cards;
  const std::array<CardNumber, 7> seven = {board[0], board[1], board[2], board[3],
                                           board[4], c[0],     c[1]};
  return SevenCardValue(seven, IsHoldem6Game());
}

HandValue TRingGame::OmahaHighValue(int seat, const TBoardCards& board) const {
  const size_t n = static_cast<size_t>(HoleCardCount());
  std::array<CardNumber, 6> hole{};
  std::copy_n(Seat[static_cast<size_t>(seat)].Cards.begin(), 6, hole.begin());
  SortHighToLow(hole.data(), n);
  TBoardCards b = board;
  SortHighToLow(b.data(), b.size());
  return OmahaValue(std::span<const CardNumber>(hole.data(), n), b);
}

HandValue TRingGame::StudHighValue(int seat, bool allCards) const {
  THoleCards c = Seat[static_cast<size_t>(seat)].Cards;
  if (!allCards) c = UpCardsOnly(c);
  return SevenCardValue(c, false);
}

LowValue TRingGame::OmahaLowValue(int seat, const TBoardCards& board) const {
  const TRingGameSeat& s = Seat[static_cast<size_t>(seat)];
  if (!IsHiLoGame() || !s.HoldsCards()) return NoLow;
  const size_t n = static_cast<size_t>(HoleCardCount());
  return ::zr::OmahaLowValue(std::span<const CardNumber>(s.Cards.data(), n), board);
}

LowValue TRingGame::StudLowValue(int seat) const {
  if (!IsHiLoGame()) return NoLow;
  return ::zr::StudLowValue(Seat[static_cast<size_t>(seat)].Cards);
}

LowValue TRingGame::RazzSeatValue(int seat, bool allCards) const {
  THoleCards c = Seat[static_cast<size_t>(seat)].Cards;
  if (!allCards) c = UpCardsOnly(c);
  std::array<int, 7> ranks{};
  for (size_t k = 0; k < 7; ++k) ranks[k] = LowRank(c[k]);
  return RazzValue(ranks);
}

int TRingGame::StudFirstToAct() const {
  HandValue best = 0;
  int answer = 0;
  const int n = std::clamp(Seats(), 0, kRingMaxSeats);
  for (int s = 1; s <= n; ++s) {
    if (!Seat[static_cast<size_t>(s)].HoldsCards()) continue;
    const HandValue v = StudHighValue(s, false);
    if (v > best) {
      best = v;
      answer = s;
    }
  }
  return answer;
}

int TRingGame::RazzFirstToAct() const {
  LowValue best = NoLow;
  int answer = 0;
  const int n = std::clamp(Seats(), 0, kRingMaxSeats);
  for (int s = 1; s <= n; ++s) {
    if (!Seat[static_cast<size_t>(s)].HoldsCards()) continue;
    const LowValue v = RazzSeatValue(s, false);
    if (v < best) {
      best = v;
      answer = s;
    }
  }
  return answer;
}

bool TRingGame::StudOpenPair() const {
  const int n = std::clamp(Seats(), 0, kRingMaxSeats);
  for (int s = 1; s <= n; ++s)
    if (Seat[static_cast<size_t>(s)].HoldsCards() && StudHighValue(s, false) > 0x1FFFFF)
      return true;
  return false;
}

}  // namespace zr
