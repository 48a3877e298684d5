#pragma once
// The awards of one board at either engine's table: the split is settled once here
// (SettleBoard: hi/lo halves, odd chips, refunds); the engine says each step and moves its
// own money (ring accounts and rake, tournament chips) through IPotAwardTable. Table
// thread only.
#include <string>

#include "cards/Cards.h"
#include "foundation/GameTypes.h"
#include "tablecore/Showdown.h"

namespace zr {

// The table side of the awards, implemented by each engine. A step answering false found
// the table closing: the awards stop there and the pots not yet paid stay where they are.
class IPotAwardTable {
 public:
  // Before each pot, the last side pot first; false passes over it (nothing to hand out).
  virtual bool OpensAward(const TPotAward& a) = 0;
  // Nobody left who can win the pot: its contributors get their parts back.
  virtual bool RefundsPot(const TPotAward& a) = 0;
  // One seat left for the pot takes it without a showdown.
  virtual bool WinsUncontested(const TPotAward& a) = 0;
  // A showdown for the pot opens: its header line and the contenders' cards face up.
  virtual bool OpensShowdown(const TPotAward& a) = 0;
  // A contender's hand is described, once per board, at the first showdown opened for him.
  virtual bool ShowsHand(int seat, const TSeatHand& hand) = 0;
  // A winner's share of the high half, or of the low half (low).
  virtual void WinsShare(const TPotAward& a, int seat, const TSeatHand& hand, bool low) = 0;
  // A pot with a low half where no low qualifies.
  virtual void NoLowHand() = 0;
  // The shown-down pot goes to its winners' stacks.
  virtual bool PaysShowdown(const TPotAward& a, const TSeatHands& hands) = 0;

 protected:
  virtual ~IPotAwardTable() = default;
};

// Settles every pot of the board and walks its awards through the table, the high
// winners before the low ones. False when a step found the table closing.
bool AwardBoard(IPotAwardTable& table, const TPotTable& board, const TSeatHands& hands,
                const TAwardRules& rules);

// The award line's mask of the cards that make a winning hand: the seat's own in the stud
// family, the board's and the seat's in flop games.
std::string WinningCardsMask(const TGameRules& game, const TBoardCards& board,
                             const THoleCards& cards, CardNumber com7, const TSeatHand& hand);

}  // namespace zr
