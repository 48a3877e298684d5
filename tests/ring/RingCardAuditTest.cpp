#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ring/testing/RingAudit.h"

namespace zr {
namespace {

struct AuditCase {
  const char* name;
  std::function<void(TRingCardAudit&)> deal;
  const char* error;  // part of the expected complaint; "" when the hand is sound
};

TEST(RingCardAuditTest, FindsCardsDealtTwice) {
  const AuditCase cases[] = {
      {"hole cards and a board",
       [](TRingCardAudit& a) {
         a.Hole(1, 0, 1);
         a.Hole(1, 1, 2);
         a.Hole(2, 0, 3);
         a.Hole(2, 1, 4);
         for (int i = 0; i < 5; ++i) a.Board(1, i, 10 + i);
       },
       ""},
      {"a position sent again unchanged",
       [](TRingCardAudit& a) {
         a.Hole(3, 0, 7);
         a.Hole(3, 0, 7);
         a.Board(1, 0, 8);
         a.Board(1, 0, 8);
       },
       ""},
      {"two seats with one card",
       [](TRingCardAudit& a) {
         a.Hole(1, 0, 5);
         a.Hole(2, 1, 5);
       },
       "dealt twice"},
      {"a board card in a hand",
       [](TRingCardAudit& a) {
         a.Hole(4, 2, 52);
         a.Board(1, 3, 52);
       },
       "dealt twice"},
      {"board 2 repeating board 1",
       [](TRingCardAudit& a) {
         a.Board(1, 4, 9);
         a.Board(2, 4, 9);
       },
       "dealt twice"},
      {"a position that changes",
       [](TRingCardAudit& a) {
         a.Hole(1, 0, 5);
         a.Hole(1, 0, 6);
       },
       "changed"},
      {"a card outside the deck", [](TRingCardAudit& a) { a.Board(1, 0, 53); }, "no card"},
      {"the shared stud river on every seat",
       [](TRingCardAudit& a) {
         a.Hole(1, 6, 20);
         a.Hole(2, 6, 20);
         a.Shared(20);
       },
       ""},
      {"the shared river also a hole card",
       [](TRingCardAudit& a) {
         a.Hole(1, 2, 20);
         a.Shared(20);
       },
       "dealt twice"},
  };
  for (const AuditCase& c : cases) {
    TRingCardAudit audit;
    c.deal(audit);
    const std::string error = audit.Check();
    if (*c.error == '\0')
      EXPECT_EQ(error, "") << c.name;
    else
      EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
  }
}

TEST(RingCardAuditTest, ClearStartsANewHand) {
  TRingCardAudit audit;
  audit.Hole(1, 0, 5);
  audit.Hole(1, 0, 6);
  audit.Clear();
  audit.Hole(1, 0, 6);
  audit.Board(1, 0, 5);
  EXPECT_EQ(audit.Check(), "");
}

}  // namespace
}  // namespace zr
