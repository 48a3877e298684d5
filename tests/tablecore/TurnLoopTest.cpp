// The turn loop over a scripted table: what each pass finds decides the turn, and the
// settled turn's lines, raise state and returned amount follow from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "tablecore/TurnLoop.h"

namespace zr {
namespace {

struct TFakeSeat {
  std::string Button;
  int64_t Amount = 0;
  int64_t Bet = 0;
  int64_t Chips = 100;
  THoleCards Cards{};
  bool Show = false;
  std::string ShowMask;
  TPlayerAction Action = paNone;
  bool Reconnect = false;
  TDateTime LastAction = 0;
  int32_t TimeBank = 0;
  int32_t DisTimeBank = 0;
};
static_assert(TurnSeat<TFakeSeat>);

const char* KeyName(TLangKey key) {
  switch (key) {
    case lkHHFolds:
      return "folds";
    case lkDealerShowsFold:
      return "showsFold";
    case lkHHChecks:
      return "checks";
    case lkHHCalls:
      return "calls";
    case lkHHBringsIn:
      return "bringsIn";
    case lkHHBets:
      return "bets";
    case lkHHRaises:
      return "raises";
    case lkHHRaisesAllIn:
      return "raisesAllIn";
    default:
      return "other";
  }
}

// Each pass of the turn takes the next step of the script when it asks whether the table
// holds the turn: "close", "pause", "quit", "sitout", or a click ("Call", "Raise 60",
// "Fold u"). A script run out closes the table.
class TScriptedTable final : public ITurnTable {
 public:
  TScriptedTable(TFakeSeat& seat, std::vector<std::string> script, bool saysFirst)
      : seat_(seat), script_(script.begin(), script.end()), saysFirst_(saysFirst) {}

  std::vector<std::string> log;
  int32_t raises = 0;
  bool partial = false;
  int64_t lastRaise = 10;
  int64_t bet = 20;

  void TurnLine(TLangKey key, TLineValues values) override { Note("line", key, values); }
  void TurnSays(TLangKey key, TLineValues values) override { Note("say", key, values); }
  std::string TurnMoney(int64_t amount) const override { return "$" + std::to_string(amount); }
  bool FoldSaysFirst() const override { return saysFirst_; }
  TTurnHold TurnHold() override {
    if (script_.empty()) return thClosing;
    const std::string step = script_.front();
    script_.pop_front();
    if (step == "close") return thClosing;
    if (step == "pause") return thPaused;
    if (step == "quit") {
      quit_ = true;
    } else if (step == "sitout") {
      satOut_ = true;
    } else {
      const size_t space = step.find(' ');
      seat_.Button = step.substr(0, space);
      if (space != std::string::npos) {
        const std::string arg = step.substr(space + 1);
        if (seat_.Button == "Fold")
          seat_.ShowMask = arg;
        else
          seat_.Amount = std::stoll(arg);
      }
    }
    return thNone;
  }
  bool SatOutInTurn() override { return satOut_; }
  bool QuitInTurn() override { return quit_; }
  void WaitOutPause() override { log.push_back("pause"); }
  bool ServeTurnQueue() override { return false; }
  void AwaitTurnClick(bool, int64_t) override {}
  TTurnOutcome RaiseClick(int64_t amount, int64_t& raiseTo) override {
    if (amount < 40) return toNone;  // below the minimum raise
    raiseTo = amount;
    return toRaise;
  }
  void TimedOut() override { log.push_back("timedOut"); }
  void AfterTimeOut() override { log.push_back("afterTimeOut"); }
  int32_t& RoundRaises() override { return raises; }
  bool& RoundPartialRaise() override { return partial; }
  int64_t& RoundLastRaise() override { return lastRaise; }
  int64_t RoundBet() const override { return bet; }
  void ReopenBetting() override { log.push_back("reopen"); }

 private:
  void Note(const char* where, TLangKey key, TLineValues values) {
    std::string l = std::string(where) + ":" + KeyName(key);
    for (std::string_view v : values) l += " " + std::string(v);
    log.push_back(l);
  }

  TFakeSeat& seat_;
  std::deque<std::string> script_;
  bool saysFirst_;
  bool quit_ = false, satOut_ = false;
};

class TQuietClockSeat final : public TTurnClockSeat {
 public:
  std::string sent;
  std::vector<int32_t> banks;  // offered by each "Buttons"
  void SendTimeLeft(int seconds, bool) override { sent += "time" + std::to_string(seconds) + " "; }
  void SendButtons(int32_t bank) override {
    sent += "buttons ";
    banks.push_back(bank);
  }
  void SendClear() override { sent += "clear "; }
  void DealerSays(TLangKey, std::initializer_list<std::string_view>) override {}
  TDateTime PingPlayer(bool) override { return 0; }
};

TEST(TurnLoopTest, EachPassDecidesTheTurn) {
  struct Case {
    const char* name;
    std::vector<std::string> script;
    bool bringTurn;
    bool saysFirst;
    int64_t put;
    std::vector<std::string> log;
    TPlayerAction action;
  };
  const std::string ann = "Ann";
  const Case cases[] = {
      {"a call", {"Call"}, false, false, 20, {"line:calls Ann $20"}, paCall},
      {"a click that does not fit waits for the next",
       {"Bring", "Check", "Call"},
       false,
       false,
       20,
       {"line:calls Ann $20"},
       paCall},
      {"a bring-in turn brings",
       {"Call", "Bring"},
       true,
       false,
       5,
       {"line:bringsIn Ann $5"},
       paBringIn},
      {"a pause stops the turn, then the click counts",
       {"pause", "Call"},
       false,
       false,
       20,
       {"pause", "line:calls Ann $20"},
       paCall},
      {"the table closes: nothing put in, nothing written", {"close"}, false, false, 0, {}, paNone},
      {"a player who quits folds", {"quit"}, false, false, -1, {"line:folds Ann"}, paFold},
      {"a player sat out folds", {"sitout"}, false, false, -1, {"line:folds Ann"}, paFold},
      {"a player sat out on a bring-in brings",
       {"sitout"},
       true,
       false,
       5,
       {"line:bringsIn Ann $5"},
       paBringIn},
      {"a shown fold: history line first at one table",
       {"Fold u"},
       false,
       false,
       -1,
       {"line:showsFold Ann [Ah]", "say:showsFold Ann [Ah]"},
       paFold},
      {"a shown fold: dealer's chat first at the other",
       {"Fold u"},
       false,
       true,
       -1,
       {"say:showsFold Ann [Ah]", "line:showsFold Ann [Ah]"},
       paFold},
      {"a full raise reopens the betting",
       {"Raise 60"},
       false,
       false,
       60,
       {"line:raises Ann $60", "reopen"},
       paRaise},
      {"a raise under the bounds waits, then a call",
       {"Raise 30", "Call"},
       false,
       false,
       20,
       {"line:calls Ann $20"},
       paCall},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TFakeSeat seat;
    seat.Cards[0] = MakeCard(14, 3);  // Ah
    TScriptedTable table(seat, c.script, c.saysFirst);
    TQuietClockSeat clockSeat;
    const TTurn turn{ann, 0, 20, 5, c.bringTurn, 5, c.bringTurn ? 0 : 20, true, true, ltNoLimit};
    EXPECT_EQ(PlayTurn(table, seat, clockSeat, turn), c.put);
    EXPECT_EQ(table.log, c.log);
    EXPECT_EQ(seat.Action, c.action);
    // The turn opens with the panel cleared and the buttons, and always ends clearing both.
    EXPECT_EQ(clockSeat.sent.rfind("clear buttons ", 0), 0u) << clockSeat.sent;
    EXPECT_TRUE(clockSeat.sent.ends_with("time0 clear ")) << clockSeat.sent;
  }
}

// A click the turn does not offer puts nothing in and folds nothing: the buttons go out
// again, once for each such click, offering the bank as the player last saw it; a pass with
// no click sends nothing.
TEST(TurnLoopTest, AClickTheTurnDoesNotOfferGetsTheButtonsAgain) {
  struct Case {
    const char* name;
    std::vector<std::string> script;
    bool bringTurn;
    const char* sent;
    std::vector<int32_t> banks;
  };
  const Case cases[] = {
      {"each unfit click once",
       {"Bring", "Check", "", "Raise 30", "Call"},
       false,
       "clear buttons buttons buttons buttons time0 clear ",
       {20, 20, 20, 20}},
      {"unknown captions and a fold on a bring-in turn",
       {"fold", "Fold", "Bring"},
       true,
       "clear buttons buttons buttons time0 clear ",
       {20, 20, 20}},
      {"no click, nothing sent", {"", "", "Call"}, false, "clear buttons time0 clear ", {20}},
      {"the bank, once running, is not offered again",
       {"Time", "Check", "Call"},
       false,
       "clear buttons time50 buttons time0 clear ",
       {20, 0}},
  };
  const std::string ann = "Ann";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TFakeSeat seat;
    seat.TimeBank = 30;
    TScriptedTable table(seat, c.script, false);
    TQuietClockSeat clockSeat;
    const TTurn turn{ann, 20, 20, 5, c.bringTurn, 5, c.bringTurn ? 0 : 20, false, true, ltNoLimit};
    const int64_t put = PlayTurn(table, seat, clockSeat, turn);
    EXPECT_EQ(put, c.bringTurn ? 5 : 20);
    EXPECT_EQ(clockSeat.sent, c.sent);
    EXPECT_EQ(clockSeat.banks, c.banks);
  }
}

TEST(TurnLoopTest, RaisesCountAndOnlyAFullRaiseReopens) {
  struct Case {
    const char* name;
    int64_t lastRaise, raiseTo;
    bool partial, reopened;
    int64_t lastRaiseAfter;
  };
  // The bet to call is 20; the last full raise was lastRaise.
  const Case cases[] = {
      {"full raise", 20, 60, false, true, 40},
      {"all in for less than a full raise", 50, 60, true, false, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TFakeSeat seat;
    TScriptedTable table(seat, {"Raise " + std::to_string(c.raiseTo)}, false);
    table.lastRaise = c.lastRaise;
    TQuietClockSeat clockSeat;
    const std::string ann = "Ann";
    const TTurn turn{ann, 0, 20, 5, false, 0, 20, false, true, ltNoLimit};
    EXPECT_EQ(PlayTurn(table, seat, clockSeat, turn), c.raiseTo);
    EXPECT_EQ(table.raises, 1);
    EXPECT_EQ(table.partial, c.partial);
    EXPECT_EQ(table.lastRaise, c.lastRaiseAfter);
    EXPECT_EQ(std::count(table.log.begin(), table.log.end(), "reopen"), c.reopened ? 1 : 0);
  }
}

}  // namespace
}  // namespace zr
