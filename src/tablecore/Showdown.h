#pragma once
// Showdown order and pot awards as plain functions over already computed hand values.
// The table walks the awards in the order given, announcing, pausing and sending as it
// goes; every award is exact: its shares add up to what it hands out.
#include <cstdint>
#include <vector>

#include "cards/HandEval.h"
#include "tablecore/Pots.h"

namespace zr {

// A seat's hand on one board: high value (higher wins, 0 = none), low value (lower wins,
// NoLow when none qualifies).
struct TSeatHand {
  HandValue High = 0;
  LowValue Low = NoLow;
};
using TSeatHands = std::array<TSeatHand, kMaxSeats + 1>;  // [1..10]

enum TPotSplit : uint8_t {
  psHigh,  // the best high hand takes the pot
  psHiLo,  // half to the best qualifying low, the rest (the odd chip) high
  psLow,   // razz: the best low takes the pot
};

struct TAwardRules {
  TPotSplit Split = psHigh;
  bool Stud = false;  // stud family: odd chips start at the bring-in seat
  int Button = 0;     // flop games: odd chips start with the first winner after it
  int BringInPos = 0;
  Currency MinChip = kCurrencyUnit;
};

enum TAwardKind : uint8_t {
  akUncontested,  // one seat can win the pot
  akShowdown,     // several seats show down for it
  akRefund,       // nobody left who can win it: back to whoever put it in, rake included
  akUnpaid,       // nobody can win it and nobody put anything in
};

struct TPotAward {
  int Pot = 0;
  TAwardKind Kind = akUnpaid;
  Currency Amount = 0;           // handed out in Share + LoShare
  Currency Rake = 0;             // rake the pot keeps (0 after a refund)
  Currency Contributions = 0;    // what all seats put into the pot
  std::vector<int> Contenders;   // seats that can win it, seat order
  std::vector<int> Announce;     // showdown: seats whose hand is described here first
  int Winner = 0;                // uncontested pot
  bool HasLow = false;           // a low half was paid
  std::vector<int> HighWinners;  // seat order
  std::vector<int> LowWinners;
  TSeatAmounts Share{};    // high half (uncontested pot, refund: the whole amount)
  TSeatAmounts LoShare{};  // low half
};

// Every pot of one board, from the last side pot down to the main pot. Contenders are the
// live seats whose Pots reach the pot. A seat's hand is announced once per board, at the
// first showdown pot it can win.
std::vector<TPotAward> SettleBoard(const TPotTable& board, const TSeatHands& hands,
                                   const TAwardRules& rules);

// Odd-chip order of a set of seats: the first seat after the button round the table, or
// in the stud family from the bring-in seat itself.
std::vector<int> OddChipOrder(std::vector<int> seats, const TAwardRules& rules);

// Whether the award lines carry the seat's used-card mask: a high share, or any share in
// razz (when the table's HandHighlight is on).
bool AwardWantsMask(const TPotAward& award, int seat, TPotSplit split);

// Empties the pot on its board (its rake too after a refund) and pays the shares into
// the stacks, which for a hand run twice are board 1's seats.
void ApplyAward(TPotTable& board, const TPotAward& award, TPotTable& stacks);

}  // namespace zr
