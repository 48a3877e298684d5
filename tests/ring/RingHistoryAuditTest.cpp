#include <gtest/gtest.h>

#include <string>

#include "ring/testing/RingHistoryAudit.h"

namespace zr {
namespace {

// A hand's lines joined as the table's cache holds them.
std::string Hand(std::initializer_list<const char*> lines) {
  std::string out;
  for (const char* l : lines) out += std::string(l) + "\r\n";
  return out;
}

TEST(RingHistoryAuditTest, NetsMustSumToMinusTheRakeAndNameEveryPayer) {
  struct Case {
    const char* name;
    std::string hand;
    const char* error;  // part of the expected complaint; "" when the hand adds up
  };
  const Case cases[] = {
      {"blinds, a raise, a fold and a rake",
       Hand({"Hand #7-1 - 2026-03-14 15:09:26", "Seat 1: Ann (100)", "Seat 2: Bob (100)",
             "Ann posts small blind 1", "Bob posts big blind 2", "** Hole Cards ** [2 players]",
             "Ann raises to 6", "Bob calls 4", "Rake (1) Pot (12) Players (Ann: 6, Bob: 6)",
             "** Summary **",
             "Board: [2c 3d 4h 5s 6c], Rabbit: [], Players: 2, Pots: 1, Total: 12, Rake: 1, "
             "End: Showdown",
             "Seat 1: Ann (+5) [Ah Ad] Showdown with a Straight",
             "Seat 2: Bob (-6) [Kh Kd] "
             "Showdown with a Straight",
             "", "Seat 1: Ann (105)"}),
       ""},
      {"a poster written as folded",
       Hand({"Ann posts small blind 1", "Cid posts big blind 2 (All-in)", "Ann calls 1",
             "** Summary **",
             "Board: [], Rabbit: [], Players: 2, Pots: 1, Total: 6, Rake: 0, End: PreFlop",
             "Seat 1: Ann (+4) [] Won without Showdown", "Seat 2: Bob (-2) [] Folded on PreFlop",
             "Seat 3: Cid (-2) [] Folded on PreFlop"}),
       ""},
      {"a poster left out",
       Hand({"Ann posts small blind 1", "Cid posts big blind 2", "** Summary **",
             "Board: [], Rabbit: [], Players: 2, Pots: 1, Total: 3, Rake: 0, End: PreFlop",
             "Seat 1: Ann (+2) [] Won without Showdown", "Seat 2: Bob (0) [] Folded on PreFlop"}),
       "Cid put chips in and has no summary line"},
      {"a contributor named only on the rake line",
       Hand({"Ann bets 5", "Rake (0) Pot (10) Players (Ann: 5, Dee Dee: 5)", "** Summary **",
             "Board: [], Rabbit: [], Players: 2, Pots: 1, Total: 10, Rake: 0, End: River",
             "Seat 1: Ann (+5) [] Won without Showdown", "Seat 2: Bob (-5) [] Folded on River"}),
       "Dee Dee put chips in"},
      {"nets that miss the rake",
       Hand({"Ann brings in for 1", "** Summary **",
             "Board: [], Rabbit: [], Players: 2, Pots: 1, Total: 2, Rake: 1, End: 3rd Street",
             "Seat 1: Ann (+1) [] Won without Showdown",
             "Seat 2: Bob (-1) [Ac] Folded on 3rd Street"}),
       "the summary's nets sum to 0 with a rake of 1"},
      {"no summary", Hand({"Ann posts small blind 1", "Hand cancelled", ""}), "no summary"},
  };
  for (const Case& c : cases) {
    const std::string error = CheckHandHistory(c.hand);
    if (*c.error == '\0')
      EXPECT_EQ(error, "") << c.name;
    else
      EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
  }
}

}  // namespace
}  // namespace zr
