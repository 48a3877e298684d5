#include "tablecore/StreetLoop.h"

namespace zr {

std::vector<TStreet> GameStreets(const TGameRules& game) {
  if (game.Stud())
    return {{skFirst, 3}, {skStudUp, 4}, {skStudUp, 5}, {skStudUp, 6}, {skStudRiver, 7}};
  return {{skFirst, 3}, {skFlop, 3}, {skTurn, 3}, {skRiver, 3}};
}

bool PlayStreets(IStreetTable& table, const TGameRules& game) {
  int left = 0;
  bool first = true;
  for (const TStreet& street : GameStreets(game)) {
    if (!first && left <= 1) break;
    first = false;
    if (!table.DealStreet(street, left)) return false;
    left = table.BetStreet(street);
    if (!table.EndStreet(street)) return false;
  }
  return true;
}

}  // namespace zr
