#pragma once
// The streets of a hand at either engine's table, from the first betting round to the
// last: which streets the game has and when the hand stops dealing them. The engine deals
// each street, runs its betting round and pauses after it through IStreetTable. Table
// thread only.
#include <cstdint>
#include <vector>

#include "foundation/GameTypes.h"

namespace zr {

enum TStreetKind : uint8_t {
  skFirst,      // the first round on the hole cards (stud: third street, one card up)
  skStudUp,     // stud's fourth to sixth streets: one card up each
  skStudRiver,  // stud's seventh street: one down, or one community card when cards run short
  skFlop,
  skTurn,
  skRiver,
};

struct TStreet {
  TStreetKind Kind = skFirst;
  int Number = 3;  // the street's card in stud, 3 to 7
};

// The table side of the streets, implemented by each engine.
class IStreetTable {
 public:
  // Deals the street and says so, left players still in (0 before the first street);
  // false when the hand ends here (the table closes).
  virtual bool DealStreet(const TStreet& street, int left) = 0;
  // The street's betting round; answers the players left in the hand.
  virtual int BetStreet(const TStreet& street) = 0;
  // After the round; false when the hand ends here (the table closes).
  virtual bool EndStreet(const TStreet& street) = 0;

 protected:
  virtual ~IStreetTable() = default;
};

// The game's streets in dealing order.
std::vector<TStreet> GameStreets(const TGameRules& game);

// Plays the game's streets: each street after the first only while two players are left
// in. False when the hand ended at a street (nothing left to show down).
bool PlayStreets(IStreetTable& table, const TGameRules& game);

}  // namespace zr
