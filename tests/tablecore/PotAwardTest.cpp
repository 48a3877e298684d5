#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tablecore/PotAward.h"

namespace zr {
namespace {

// A table that writes each step of the awards as a word, stops (answers false) at the step
// named in StopAt and does not open pot Skip.
class StepTable final : public IPotAwardTable {
 public:
  std::string Steps;
  std::string StopAt;
  int Skip = 0;

  bool OpensAward(const TPotAward& a) override {
    Step("pot" + std::to_string(a.Pot));
    return a.Pot != Skip;
  }
  bool RefundsPot(const TPotAward& a) override { return Step("refund", a.Share); }
  bool WinsUncontested(const TPotAward& a) override {
    return Step("wins" + std::to_string(a.Winner), a.Share);
  }
  bool OpensShowdown(const TPotAward&) override { return Step("showdown"); }
  bool ShowsHand(int seat, const TSeatHand&) override { return Step("shows" + Seat(seat)); }
  void WinsShare(const TPotAward& a, int seat, const TSeatHand&, bool low) override {
    Step((low ? "lo" : "hi") + Seat(seat) + "=" +
         std::to_string(low ? a.LoShare[seat] : a.Share[seat]));
  }
  void NoLowHand() override { Step("nolow"); }
  bool PaysShowdown(const TPotAward&, const TSeatHands&) override { return Step("pays"); }

 private:
  static std::string Seat(int s) { return std::to_string(s); }
  bool Step(const std::string& word) {
    Steps += (Steps.empty() ? "" : " ") + word;
    return word != StopAt;
  }
  bool Step(const std::string& word, const TSeatAmounts& shares) {
    std::string text = word;
    for (int s = 1; s <= kMaxSeats; ++s)
      if (shares[s] != 0) text += ":" + Seat(s) + "=" + std::to_string(shares[s]);
    Steps += (Steps.empty() ? "" : " ") + text;
    return word != StopAt;
  }
};

struct Stake {
  int Seat;
  Currency In;
  bool Live;
  int Pots;
  HandValue High;
  LowValue Low;
};

// Pot n holds what the stakes put into it; the seats' hands as given.
TPotTable Board(const std::vector<std::vector<Stake>>& pots, TSeatHands& hands) {
  TPotTable t;
  t.NPot = static_cast<int>(pots.size());
  for (int n = 1; n <= t.NPot; ++n)
    for (const Stake& k : pots[static_cast<size_t>(n - 1)]) {
      TPotSeat& seat = t.Seat[k.Seat];
      seat.Live = k.Live;
      seat.Pots = k.Pots;
      seat.PotChips[n] = k.In;
      t.Pot[n] += k.In;
      hands[k.Seat] = {k.High, k.Low};
    }
  return t;
}

TEST(PotAwardTest, StepsOfEachAward) {
  struct Case {
    const char* name;
    TPotSplit split;
    std::vector<std::vector<Stake>> pots;
    const char* stopAt;
    int skip;
    const char* steps;
    bool finished;
  };
  // Seat 1 all in for pot 1; seats 2 and 3 play on for the side pot.
  const std::vector<std::vector<Stake>> sidePot = {
      {{1, 10, true, 1, 300, NoLow}, {2, 10, true, 2, 200, NoLow}, {3, 10, true, 2, 100, NoLow}},
      {{2, 20, true, 2, 200, NoLow}, {3, 20, true, 2, 100, NoLow}}};
  const std::vector<std::vector<Stake>> hiLo = {
      {{1, 5, true, 1, 300, 40}, {2, 5, true, 1, 200, 20}, {3, 5, true, 1, 100, NoLow}}};
  const std::vector<std::vector<Stake>> tiedLow = {
      {{1, 6, true, 1, 300, 20}, {2, 6, true, 1, 200, 20}, {3, 6, true, 1, 100, NoLow}}};
  const std::vector<std::vector<Stake>> noLow = {
      {{1, 5, true, 1, 300, NoLow}, {2, 5, true, 1, 200, NoLow}}};
  const std::vector<Case> cases = {
      {"side pot first, each hand described once", psHigh, sidePot, "", 0,
       "pot2 showdown shows2 shows3 hi2=40 pays pot1 showdown shows1 hi1=30 pays", true},
      {"one seat left for a pot takes it without a showdown",
       psHigh,
       {{{1, 10, true, 1, 0, NoLow}, {2, 10, false, 0, 0, NoLow}}},
       "",
       0,
       "pot1 wins1:1=20",
       true},
      {"nobody left to win it: back to the contributors",
       psHigh,
       {{{1, 7, false, 0, 0, NoLow}, {2, 3, false, 0, 0, NoLow}}},
       "",
       0,
       "pot1 refund:1=7:2=3",
       true},
      {"hi-lo: the high half first, the odd chip high", psHiLo, hiLo, "", 0,
       "pot1 showdown shows1 shows2 shows3 hi1=8 lo2=7 pays", true},
      {"hi-lo: a tied low splits the low half", psHiLo, tiedLow, "", 0,
       "pot1 showdown shows1 shows2 shows3 hi1=9 lo1=4 lo2=5 pays", true},
      {"hi-lo: no low qualifies, the high hand scoops", psHiLo, noLow, "", 0,
       "pot1 showdown shows1 shows2 hi1=10 nolow pays", true},
      {"razz: the low takes the whole pot, no high line", psLow, hiLo, "", 0,
       "pot1 showdown shows1 shows2 shows3 lo2=15 pays", true},
      {"a pot the table does not open is passed over", psHigh, sidePot, "", 2,
       "pot2 pot1 showdown shows1 shows2 shows3 hi1=30 pays", true},
      {"a closing table stops at the hand being shown", psHigh, sidePot, "shows2", 0,
       "pot2 showdown shows2", false},
      {"a closing table stops after the side pot's payment", psHigh, sidePot, "pays", 0,
       "pot2 showdown shows2 shows3 hi2=40 pays", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TSeatHands hands{};
    const TPotTable board = Board(c.pots, hands);
    TAwardRules rules;
    rules.Split = c.split;
    rules.Button = 1;
    rules.MinChip = 1;
    StepTable table;
    table.StopAt = c.stopAt;
    table.Skip = c.skip;
    EXPECT_EQ(AwardBoard(table, board, hands, rules), c.finished);
    EXPECT_EQ(table.Steps, c.steps);
  }
}

}  // namespace
}  // namespace zr
