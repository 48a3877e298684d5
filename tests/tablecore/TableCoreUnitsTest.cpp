// The shared rules under both amount units: a tournament counts whole chips (unit 1), a
// ring table Currency with its smallest chip (0.01 = 100 units, 1.00 = 10000 units). Every
// case is written in chips and must give the same chips under each unit.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tablecore/BetLimits.h"
#include "tablecore/Pots.h"
#include "tablecore/TurnClick.h"
#include "tablecore/TurnClock.h"

namespace zr {
namespace {

constexpr Currency kUnits[] = {1, 100, 10000};

struct SeatIn {
  int64_t bet, chips;
  bool live = true, hadTurn = false;
};

struct LimitCase {
  const char* name;
  TLimitType limit;
  int64_t currentBet, lastRaise, pots, betUnit, smallBet, bigBet;
  int nRaises;
  bool preFlop, preTurn, partial, strictCap;
  std::vector<SeatIn> seats;
  size_t turn;
  // expected, in chips
  bool canRaise;
  int64_t toCall, minTo, maxTo;
};

TEST(TableCoreUnitsTest, BetBoundsAreTheSameInEveryUnit) {
  const std::vector<LimitCase> cases = {
      {"fixed: fourth raise heads-up is allowed",
       ltFixedLimit,
       50,
       10,
       0,
       10,
       10,
       20,
       3,
       false,
       true,
       false,
       false,
       {{50, 500}, {40, 500}},
       1,
       true,
       10,
       60,
       60},
      {"fixed: strict cap stops the fourth raise heads-up",
       ltFixedLimit,
       50,
       10,
       0,
       10,
       10,
       20,
       3,
       false,
       true,
       false,
       true,
       {{50, 500}, {40, 500}},
       1,
       false,
       10,
       0,
       0},
      {"fixed: three-way cap after three raises",
       ltFixedLimit,
       50,
       10,
       0,
       10,
       10,
       20,
       3,
       false,
       true,
       false,
       false,
       {{50, 500}, {40, 500}, {50, 500}},
       1,
       false,
       10,
       0,
       0},
      {"fixed: big bet after the flop",
       ltFixedLimit,
       0,
       20,
       100,
       10,
       10,
       20,
       0,
       false,
       false,
       false,
       false,
       {{0, 500}, {0, 500}},
       0,
       true,
       0,
       20,
       20},
      {"no limit: min raise is the last raise, max the stack",
       ltNoLimit,
       60,
       40,
       30,
       20,
       0,
       0,
       1,
       true,
       false,
       false,
       false,
       {{20, 500}, {60, 300}, {0, 1000}},
       0,
       true,
       40,
       100,
       520},
      {"no limit: all in for less than a call",
       ltNoLimit,
       100,
       100,
       0,
       20,
       0,
       0,
       1,
       false,
       false,
       false,
       false,
       {{0, 30}, {100, 900}},
       0,
       false,
       30,
       0,
       0},
      {"no limit: max held to what others can match",
       ltNoLimit,
       0,
       0,
       50,
       20,
       0,
       0,
       0,
       false,
       false,
       false,
       false,
       {{0, 1000}, {0, 150}},
       0,
       true,
       0,
       20,
       150},
      {"pot limit: pot after the call",
       ltPotLimit,
       20,
       20,
       30,
       20,
       0,
       0,
       0,
       true,
       true,
       false,
       false,
       {{10, 500}, {20, 500}, {0, 500}},
       2,
       true,
       20,
       40,
       100},
      {"partial raise does not reopen for a seat that acted",
       ltNoLimit,
       130,
       100,
       0,
       20,
       0,
       0,
       1,
       false,
       false,
       true,
       false,
       {{100, 900, true, true}, {130, 0}},
       0,
       false,
       30,
       0,
       0},
  };
  for (const Currency u : kUnits) {
    for (const LimitCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " unit " + std::to_string(u));
      TBetRound r;
      r.Limit = c.limit;
      r.CurrentBet = c.currentBet * u;
      r.LastRaise = c.lastRaise * u;
      r.Pots = c.pots * u;
      r.BetUnit = c.betUnit * u;
      r.MinChip = u;
      r.SmallBet = c.smallBet * u;
      r.BigBet = c.bigBet * u;
      r.NRaises = c.nRaises;
      r.PreFlop = c.preFlop;
      r.PreTurn = c.preTurn;
      r.PartialRaise = c.partial;
      r.StrictLimitCap = c.strictCap;
      std::vector<TBetSeat> seats;
      for (const SeatIn& s : c.seats) {
        TBetSeat b;
        b.Bet = s.bet * u;
        b.Chips = s.chips * u;
        b.Live = s.live;
        b.HadTurn = s.hadTurn;
        seats.push_back(b);
      }
      const TLegalActions a = LegalActions(r, seats, c.turn);
      EXPECT_EQ(a.CanRaise, c.canRaise);
      EXPECT_EQ(a.ToCall, c.toCall * u);
      EXPECT_EQ(a.MinRaise, c.minTo * u);
      EXPECT_EQ(a.MaxRaise, c.maxTo * u);
      if (a.CanRaise) {
        // A click between the bounds, off the chip grid, is held to whole chips.
        const TRaiseClick click =
            ResolveRaise(a, r, seats[c.turn], a.MinRaise + (u > 1 ? u / 2 : 0));
        EXPECT_EQ(click.Outcome, roRaise);
        EXPECT_EQ(click.RaiseTo % u, 0);
      }
    }
  }
}

TEST(TableCoreUnitsTest, PartialRaiseRule) {
  struct Case {
    TLimitType limit;
    int64_t increment, lastRaise;
    bool partial;
  } cases[] = {
      {ltNoLimit, 30, 100, true},    {ltNoLimit, 100, 100, false}, {ltFixedLimit, 9, 20, true},
      {ltFixedLimit, 10, 20, false}, {ltPotLimit, 99, 100, true},
  };
  for (const Currency u : kUnits)
    for (const Case& c : cases)
      EXPECT_EQ(IsPartialRaise(c.limit, c.increment * u, c.lastRaise * u), c.partial)
          << c.increment << "/" << c.lastRaise << " unit " << u;
}

TEST(TableCoreUnitsTest, SidePotSlicesWithAnAwayBlindAndAnAllInForLess) {
  for (const Currency u : kUnits) {
    SCOPED_TRACE("unit " + std::to_string(u));
    TPotTable t;
    t.Seats = 4;
    // Seat 1 is away: his big blind went in dead. Seat 2 is all in for less than the bet.
    t.Seat[1].Live = false;
    AddDeadMoney(t, 1, 20 * u);
    t.Seat[2] = {15 * u, 0, true, 1, {}};
    t.Seat[3] = {100 * u, 400 * u, true, 1, {}};
    t.Seat[4] = {100 * u, 900 * u, true, 1, {}};
    const TGatherResult r = GatherBets(t);
    EXPECT_EQ(t.Pot[1], (20 + 15 * 3) * u) << "dead blind and three times the short all-in";
    EXPECT_EQ(t.Pot[2], 85 * 2 * u);
    EXPECT_EQ(t.Seat[2].Pots, 1);
    EXPECT_EQ(t.Seat[3].Pots, 2);
    EXPECT_TRUE(r.Refunds.empty());
    EXPECT_EQ(PotTotal(t), (20 + 15 + 100 + 100) * u) << "no chip made or lost";
  }
}

// ---- the turn clock ------------------------------------------------------------------

std::string Kinds(const std::vector<TClockEvent>& ev) {
  std::string s;
  for (const TClockEvent& e : ev) {
    static const char* const names[] = {"warn", "ping", "disc", "bankwarn", "up"};
    if (!s.empty()) s += " ";
    s += names[e.Kind];
    if (e.Seconds) s += "(" + std::to_string(e.Seconds) + ")";
  }
  return s;
}

// Runs the clock for n seconds and lists the seconds that had events, "s:events".
std::string RunClock(TTurnClock& c, int n, int32_t& bank, int32_t& dis, bool silent,
                     const std::function<void(int)>& at = {}) {
  std::string out;
  for (int i = 1; i <= n; ++i) {
    if (at) at(i);
    const auto ev = c.Second(bank, dis, [&] { return silent; });
    if (!ev.empty()) out += (out.empty() ? "" : ", ") + std::to_string(i) + ":" + Kinds(ev);
    bool up = false;
    for (const auto& e : ev) up |= e.Kind == ceTimeUp;
    if (up) break;
  }
  return out;
}

TEST(TurnClockTest, StateMachine) {
  struct Case {
    const char* name;
    int turn, warning, bank, dis;
    bool silent;
    int bankAt;       // second at which "Time" is clicked (0: never)
    int reconnectAt;  // seconds at which the player reconnects (0: never), twice
    int reconnectAt2;
    const char* expected;
    int bankAfter, disAfter;
  } cases[] = {
      {"plain timeout", 8, 5, 0, 0, false, 0, 0, 0, "3:warn(5), 5:ping, 8:up", 0, 0},
      {"warning with a bank, never used", 8, 5, 10, 0, false, 0, 0, 0, "3:warn(5), 5:ping, 8:up",
       10, 0},
      {"bank runs after the turn", 6, 5, 7, 0, false, 2, 0, 0,
       "1:warn(5), 3:ping, 7:bankwarn(5), 13:up", 0, 0},
      {"disconnect protection when silent", 6, 5, 0, 3, true, 0, 0, 0,
       "1:warn(5), 3:ping, 6:disc(3), 9:up", 0, 0},
      {"no protection for a player who answers", 6, 5, 0, 3, false, 0, 0, 0,
       "1:warn(5), 3:ping, 6:up", 0, 3},
      {"one reconnect restore per turn", 10, 5, 0, 0, false, 0, 7, 9, "5:warn(5), 8:ping, 11:up", 0,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTurnClock clock(c.turn, c.warning);
    int32_t bank = c.bank, dis = c.dis;
    std::string restores;
    const std::string got = RunClock(clock, 60, bank, dis, c.silent, [&](int s) {
      if (s == c.bankAt) {
        EXPECT_TRUE(clock.UseBank());
      }
      if (s == c.reconnectAt || s == c.reconnectAt2) {
        const TReconnectStep r = clock.Reconnected(bank);
        restores += std::to_string(r.Kind) + " ";
      }
    });
    EXPECT_EQ(got, c.expected);
    EXPECT_EQ(bank, c.bankAfter);
    EXPECT_EQ(dis, c.disAfter);
    if (c.reconnectAt) {
      EXPECT_EQ(restores, "2 0 ") << "restored once, then nothing";
    }
  }
}

TEST(TurnClockTest, BankStartsOnceAndReconnectDuringTheBankKeepsIt) {
  TTurnClock clock(3, 5);
  EXPECT_TRUE(clock.UseBank());
  EXPECT_FALSE(clock.UseBank());
  const TReconnectStep r = clock.Reconnected(20);
  EXPECT_EQ(r.Kind, rkBank);
  EXPECT_EQ(r.Seconds, 23);
}

TEST(TurnClockTest, PausedClockDoesNotMove) {
  // The engine stops calling Second while paused: nothing the clock holds changes.
  TTurnClock clock(10, 5);
  int32_t bank = 5, dis = 5;
  clock.Second(bank, dis, [] { return false; });
  const int left = clock.SecondsLeft();
  EXPECT_EQ(left, 9);
  EXPECT_EQ(clock.SecondsLeft(), left);
  EXPECT_EQ(bank, 5);
}

// A seat that writes down what the table would send and say, one item per call.
class TLoggedClockSeat final : public TTurnClockSeat {
 public:
  std::string log;
  TDateTime activity = 1;  // what the player's client last showed
  int pings = 0;

  void SendTimeLeft(int seconds, bool warning) override {
    Note("time(" + std::to_string(seconds) + (warning ? ",warn)" : ")"));
  }
  void SendButtons(int32_t timeBank) override { Note("buttons(" + std::to_string(timeBank) + ")"); }
  void SendClear() override { Note("clear"); }
  void DealerSays(TLangKey key, std::initializer_list<std::string_view> values) override {
    std::string line = key == lkDealerSecondsAct     ? "secondsAct"
                       : key == lkDealerDisconnect   ? "disconnect"
                       : key == lkDealerHasActivated ? "activated"
                                                     : "other";
    for (std::string_view v : values) line += std::string(" ") + std::string(v);
    Note("say(" + line + ")");
  }
  TDateTime PingPlayer(bool ping) override {
    if (ping) {
      ++pings;
      Note("ping");
    }
    return activity;
  }

 private:
  void Note(const std::string& item) { log += (log.empty() ? "" : " ") + item; }
};

TEST(TurnClockTest, SeatHearsEachEvent) {
  struct Case {
    const char* name;
    int turn, warning, bank, dis;
    bool silent;      // the client shows nothing new after the ping
    int bankAt;       // second at which "Time" is clicked (0: never)
    int reconnectAt;  // second at which the player comes back (0: never)
    const char* expected;
    int upAt;  // the second that answers time up
  } cases[] = {
      {"plain timeout", 8, 5, 0, 0, false, 0, 0, "3: time(5,warn) say(secondsAct P 5) | 5: ping",
       8},
      {"a bank is offered again at the warning", 8, 5, 10, 0, false, 0, 0,
       "3: buttons(10) time(5,warn) say(secondsAct P 5) | 5: ping", 8},
      {"protection for a silent player", 6, 5, 0, 3, true, 0, 0,
       "1: time(5,warn) say(secondsAct P 5) | 3: ping | 6: time(3) say(disconnect P)", 9},
      {"the bank clicked, then its own warning", 6, 5, 7, 0, false, 2, 0,
       "1: buttons(7) time(5,warn) say(secondsAct P 5) | 2: time(12) say(activated P) | 3: ping | "
       "7: time(5,warn) say(secondsAct P 5)",
       13},
      {"back during the bank keeps it running", 6, 5, 7, 0, false, 2, 8,
       "1: buttons(7) time(5,warn) say(secondsAct P 5) | 2: time(12) say(activated P) | 3: ping | "
       "7: time(5,warn) say(secondsAct P 5) | 8: time(6) clear buttons(0)",
       13},
      {"back late in the turn restores the warning", 10, 5, 0, 0, false, 0, 7,
       "5: time(5,warn) say(secondsAct P 5) | 7: time(5) buttons(0) | 8: ping", 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTurnClock clock(c.turn, c.warning);
    TLoggedClockSeat seat;
    int32_t bank = c.bank, dis = c.dis;
    TDateTime lastAction = 0;
    std::string got;
    int upAt = 0;
    for (int second = 1; second <= 60 && upAt == 0; ++second) {
      seat.log.clear();
      if (second == c.bankAt) TurnClockUseBank(clock, seat, "P", bank);
      if (second == c.reconnectAt) TurnClockReconnected(clock, seat, bank);
      if (TurnClockSecond(clock, seat, "P", bank, dis, lastAction)) upAt = second;
      // A player who answers shows new activity after each ping.
      if (!c.silent) seat.activity = seat.pings + 1.0;
      if (!seat.log.empty())
        got += (got.empty() ? "" : " | ") + std::to_string(second) + ": " + seat.log;
    }
    EXPECT_EQ(got, c.expected);
    EXPECT_EQ(upAt, c.upAt);
  }
}

TEST(TurnClockTest, SecondClickOnTheBankSaysNothing) {
  TTurnClock clock(10, 5);
  TLoggedClockSeat seat;
  TurnClockUseBank(clock, seat, "P", 20);
  TurnClockUseBank(clock, seat, "P", 20);
  EXPECT_EQ(seat.log, "time(30) say(activated P)");
}

// The clicks of a turn as both engines read them: a click that does not fit the turn
// settles nothing, and a stale "Check" never puts chips in.
TEST(TurnClickTest, ClicksThatDoNotFitTheTurnSettleNothing) {
  struct Case {
    const char* button;
    bool bringTurn, nothingToCall;
    TTurnOutcome want;
  };
  const Case cases[] = {
      {"Fold", false, false, toFold},  {"Fold", true, false, toNone},
      {"Check", false, true, toCall},  {"Check", false, false, toNone},
      {"Check", true, true, toNone},   {"Call", false, false, toCall},
      {"Call", true, false, toNone},   {"Bring", true, false, toBring},
      {"Bring", false, false, toNone}, {"Raise", false, false, toRaise},
      {"Bet", true, true, toRaise},    {"Time", false, false, toNone},
      {"fold", false, false, toNone},  {"", false, false, toNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.button) + (c.bringTurn ? " bring turn" : "") +
                 (c.nothingToCall ? " nothing to call" : ""));
    bool show = false;
    EXPECT_EQ(TurnClick(c.button, c.bringTurn, c.nothingToCall, true, show, [] { return toRaise; }),
              c.want);
    EXPECT_EQ(show, c.want == toFold);
  }
  bool show = false;
  EXPECT_EQ(TurnClick("Fold", false, false, false, show, [] { return toRaise; }), toFold);
  EXPECT_FALSE(show);
}

TEST(TurnClickTest, SettledTurnLines) {
  struct Case {
    const char* name;
    TTurnOutcome outcome;
    int64_t put, chips, raiseTo;
    bool raising;
    TLangKey key;
    TPlayerAction action;
    bool withAmount;
    int64_t amount;
    bool raise;
  };
  const Case cases[] = {
      {"check", toCall, 0, 100, 0, false, lkHHChecks, paCheck, false, 0, false},
      {"call", toCall, 20, 100, 0, true, lkHHCalls, paCall, true, 20, false},
      {"call all in", toCall, 100, 100, 0, true, lkHHCallsAllIn, paAllIn, true, 100, false},
      {"bring-in", toBring, 5, 100, 0, false, lkHHBringsIn, paBringIn, true, 5, false},
      {"bring-in all in", toBring, 5, 5, 0, false, lkHHBringsInAllIn, paAllIn, true, 5, false},
      {"bet shows what it puts in", toRaise, 40, 100, 40, false, lkHHBets, paBet, true, 40, false},
      {"bet all in", toRaise, 100, 100, 100, false, lkHHBetsAllIn, paAllIn, true, 100, false},
      {"raise shows the new bet", toRaise, 50, 100, 60, true, lkHHRaises, paRaise, true, 60, true},
      {"raise all in", toRaise, 100, 100, 110, true, lkHHRaisesAllIn, paAllIn, true, 110, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TTurnLine l = SettledTurnLine(c.outcome, c.put, c.chips, c.raiseTo, c.raising);
    EXPECT_EQ(l.Key, c.key);
    EXPECT_EQ(l.Action, c.action);
    EXPECT_EQ(l.WithAmount, c.withAmount);
    if (c.withAmount) {
      EXPECT_EQ(l.Amount, c.amount);
    }
    EXPECT_EQ(l.Raise, c.raise);
  }
}

}  // namespace
}  // namespace zr
