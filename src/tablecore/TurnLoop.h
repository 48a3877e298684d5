#pragma once
// One betting turn at either engine's table, from the buttons going out to the settled
// turn's lines: the clock, the stops, the queue served while the player thinks, the click.
// The engine answers what differs through ITurnTable. Table thread only.
#include <concepts>
#include <cstdint>
#include <string>

#include "cards/Cards.h"
#include "foundation/GameTypes.h"
#include "foundation/LangSettings.h"
#include "platform/Clock.h"
#include "tablecore/BetLimits.h"
#include "tablecore/TurnClick.h"
#include "tablecore/TurnClock.h"

namespace zr {

// What a turn reads and writes at the acting seat (either engine's seat record).
template <class S>
concept TurnSeat = requires(S& s) {
  requires std::same_as<decltype(s.Button), std::string>;
  requires std::same_as<decltype(s.Amount), int64_t>;
  requires std::same_as<decltype(s.Bet), int64_t>;
  requires std::same_as<decltype(s.Chips), int64_t>;
  requires std::same_as<decltype(s.Cards), THoleCards>;
  requires std::same_as<decltype(s.Show), bool>;
  requires std::same_as<decltype(s.ShowMask), std::string>;
  requires std::same_as<decltype(s.Action), TPlayerAction>;
  requires std::same_as<decltype(s.Reconnect), bool>;
  requires std::same_as<decltype(s.LastAction), TDateTime>;
  requires std::same_as<decltype(s.TimeBank), int32_t>;
  requires std::same_as<decltype(s.DisTimeBank), int32_t>;
};

// Where a pass of the turn stands against the table's own state.
enum TTurnHold : uint8_t { thNone, thClosing, thPaused };

// The table side of a turn, implemented by each engine.
class ITurnTable {
 public:
  // A settled turn's line: to the hand history and the table.
  virtual void TurnLine(TLangKey key, TLineValues values) = 0;
  // The dealer's chat line.
  virtual void TurnSays(TLangKey key, TLineValues values) = 0;
  // An amount of the table's money as its lines show it.
  virtual std::string TurnMoney(int64_t amount) const = 0;
  // A shown fold's chat line comes before its history line.
  virtual bool FoldSaysFirst() const = 0;

  // The table closes or pauses.
  virtual TTurnHold TurnHold() = 0;
  // The acting player was sat out or left during his turn.
  virtual bool SatOutInTurn() = 0;
  // The acting player gave up the run: his turn folds.
  virtual bool QuitInTurn() = 0;
  // Waits while the table is paused.
  virtual void WaitOutPause() = 0;
  // Serves the table's queue once; true when something was served.
  virtual bool ServeTurnQueue() = 0;
  // Sleeps until input may have come or until nextTick (a GetTickCount64 time).
  virtual void AwaitTurnClick(bool served, int64_t nextTick) = 0;

  // A "Bet" or "Raise" click for amount: toRaise with the new bet in raiseTo, toFold, or
  // toNone when the turn offers no raise or the click does not fit the turn's bounds.
  virtual TTurnOutcome RaiseClick(int64_t amount, int64_t& raiseTo) = 0;
  // The turn clock ran out: the player is sat out and the lines say so.
  virtual void TimedOut() = 0;
  // After a timed-out turn has closed at the seat.
  virtual void AfterTimeOut() = 0;

  // The betting round's raise count and size.
  virtual int32_t& RoundRaises() = 0;
  virtual bool& RoundPartialRaise() = 0;
  virtual int64_t& RoundLastRaise() = 0;
  virtual int64_t RoundBet() const = 0;
  // A full raise reopens the betting for every seat.
  virtual void ReopenBetting() = 0;

 protected:
  virtual ~ITurnTable() = default;
};

// One turn's facts, fixed when its buttons go out.
struct TTurn {
  const std::string& Player;
  int32_t TimeBank;  // offered with the buttons
  int ClockSeconds, WarningSeconds;
  bool BringTurn;
  int64_t BringIn;  // what a bring-in puts in
  int64_t Call;     // what a call puts in
  bool FoldShow;    // a fold may show cards
  bool Raising;     // a bet already stands (or blinds are out preflop): "Bet"/"Raise" raises
  TLimitType Limit;
};

// Writes a settled turn's lines and marks the seat's action and, for a raise, the round's
// raise state. Answers what the turn puts in, -1 for a fold.
template <TurnSeat S>
int64_t SettleTurn(ITurnTable& table, S& s, const TTurn& turn, TTurnOutcome outcome, int64_t put,
                   int64_t raiseTo) {
  const std::string& player = turn.Player;
  if (outcome == toFold) {
    if (s.Show) {
      const std::string shown = CardsText(HideDownCards(s.Cards, s.ShowMask));
      const bool sayFirst = table.FoldSaysFirst();
      if (sayFirst) table.TurnSays(lkDealerShowsFold, TLineValues{player, shown});
      table.TurnLine(lkDealerShowsFold, TLineValues{player, shown});
      if (!sayFirst) table.TurnSays(lkDealerShowsFold, TLineValues{player, shown});
    } else {
      table.TurnLine(lkHHFolds, TLineValues{player});
    }
    s.Action = paFold;
    return -1;
  }
  const TTurnLine settled = SettledTurnLine(outcome, put, s.Chips, raiseTo, turn.Raising);
  if (settled.WithAmount)
    table.TurnLine(settled.Key, TLineValues{player, table.TurnMoney(settled.Amount)});
  else
    table.TurnLine(settled.Key, TLineValues{player});
  s.Action = settled.Action;
  if (outcome == toRaise) {
    if (settled.Raise) ++table.RoundRaises();
    const int64_t increment = raiseTo - table.RoundBet();
    table.RoundPartialRaise() = IsPartialRaise(turn.Limit, increment, table.RoundLastRaise());
    if (!table.RoundPartialRaise()) {
      table.ReopenBetting();
      table.RoundLastRaise() = increment;
    }
  }
  return put;
}

// The acting seat's turn: its buttons went out through clockSeat; passes run until the
// clock, a stop or a click settles it. Answers what the turn puts in, -1 for a fold and 0
// when the table closed during the turn.
template <TurnSeat S>
int64_t PlayTurn(ITurnTable& table, S& s, TTurnClockSeat& engineSeat, const TTurn& turn) {
  TOfferedButtons clockSeat(engineSeat);
  OpenTurn(s, clockSeat, turn.TimeBank);
  TTurnOutcome outcome = toNone;
  int64_t raiseTo = 0;
  bool timedOut = false;
  const bool nothingToCall = turn.Call == 0;
  TTurnClock clock(turn.ClockSeconds, turn.WarningSeconds);
  int64_t tick = GetTickCount64();

  while (outcome == toNone) {
    // The clock, in whole seconds of the tick count.
    outcome =
        TurnClockPass(tick, clock, clockSeat, turn.Player, s, turn.BringTurn, nothingToCall, [&] {
          table.TimedOut();
          timedOut = true;
        });
    if (outcome != toNone) break;
    if (table.SatOutInTurn()) {
      outcome = turn.BringTurn ? toBring : toFold;
      break;
    }
    const TTurnHold hold = table.TurnHold();
    if (hold == thClosing) {
      clockSeat.SendTimeLeft(0, false);
      clockSeat.SendClear();
      return 0;
    }
    if (hold == thPaused) {  // a pause stops the clock
      clockSeat.SendTimeLeft(0, false);
      const int64_t pausedAt = GetTickCount64();
      table.WaitOutPause();
      tick += GetTickCount64() - pausedAt;
      continue;
    }
    const bool served = table.ServeTurnQueue();
    // Back after a lost connection, then the click. One that does not fit this turn is
    // offered again and the clock runs on.
    outcome = TakeTurnInput(s, clock, clockSeat, turn.Player, turn.BringTurn, nothingToCall,
                            turn.FoldShow, [&] { return table.RaiseClick(s.Amount, raiseTo); });
    if (outcome == toNone && table.QuitInTurn()) outcome = toFold;
    if (outcome == toNone) table.AwaitTurnClick(served, tick + 1000);
  }

  clockSeat.SendTimeLeft(0, false);
  clockSeat.SendClear();
  if (timedOut) table.AfterTimeOut();
  const int64_t put = outcome == toBring  ? turn.BringIn
                      : outcome == toCall ? turn.Call
                                          : raiseTo - s.Bet;
  return SettleTurn(table, s, turn, outcome, put, raiseTo);
}

}  // namespace zr
