#include "tablecore/TurnClick.h"

namespace zr {

TTurnLine SettledTurnLine(TTurnOutcome outcome, int64_t put, int64_t chips, int64_t raiseTo,
                          bool raising) {
  const bool allIn = put == chips;
  switch (outcome) {
    case toBring:
      return {allIn ? lkHHBringsInAllIn : lkHHBringsIn, allIn ? paAllIn : paBringIn, true, put};
    case toCall:
      if (put == 0) return {lkHHChecks, paCheck, false, 0};
      return {allIn ? lkHHCallsAllIn : lkHHCalls, allIn ? paAllIn : paCall, true, put};
    case toRaise:
      if (raising)
        return {allIn ? lkHHRaisesAllIn : lkHHRaises, allIn ? paAllIn : paRaise, true, raiseTo,
                true};
      return {allIn ? lkHHBetsAllIn : lkHHBets, allIn ? paAllIn : paBet, true, put};
    case toNone:
    case toFold:
      break;
  }
  return {lkHHFolds, paFold, false, 0};
}

}  // namespace zr
