#pragma once
// The buttons of a betting turn, shared by both table engines: what a click asks for, the
// clock's and the input's parts of one pass of the turn, and how the settled turn reads in
// the history and at the seat. tablecore/TurnLoop.h runs the turn from these.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "cards/Cards.h"
#include "foundation/GameTypes.h"
#include "foundation/LangSettings.h"
#include "foundation/SysSettings.h"
#include "foundation/Types.h"
#include "platform/Clock.h"
#include "tablecore/BetLimits.h"
#include "tablecore/TurnClock.h"

namespace zr {

enum TTurnOutcome : uint8_t { toNone, toFold, toCall, toBring, toRaise };

// One click during the seat's turn ("Time", the bank, is the caller's). A click that does
// not fit the turn answers toNone: it spends nothing and folds nothing. "Bet" and "Raise"
// answer raise(), which holds the amount to the engine's bounds (toNone where the turn
// offers no raise). A "Fold" click that folds turns the cards face up (show) when showOnFold.
template <class Raise>
TTurnOutcome TurnClick(std::string_view button, bool bringTurn, bool nothingToCall, bool showOnFold,
                       bool& show, Raise&& raise) {
  if (button == "Fold") {
    if (bringTurn) return toNone;
    if (showOnFold) show = true;
    return toFold;
  }
  // A stale "Check" must never put chips in.
  if (button == "Check") return !bringTurn && nothingToCall ? toCall : toNone;
  if (button == "Call") return bringTurn ? toNone : toCall;
  if (button == "Bring") return bringTurn ? toBring : toNone;
  if (button == "Bet" || button == "Raise") return raise();
  return toNone;
}

// The clock's part of one pass of the turn: once a whole second has passed since tick, the
// clock counts it. When time is up a bring-in is brought, nothing to call is checked where
// the room checks for the player, and otherwise timedOut() sits the player out and the turn
// folds. Answers toNone while the turn goes on.
template <class SeatT, class TimedOut>
TTurnOutcome TurnClockPass(int64_t& tick, TTurnClock& clock, TTurnClockSeat& clockSeat,
                           const std::string& player, SeatT& s, bool bringTurn, bool nothingToCall,
                           TimedOut&& timedOut) {
  if (GetTickCount64() - tick < 1000) return toNone;
  tick += 1000;
  if (!TurnClockSecond(clock, clockSeat, player, s.TimeBank, s.DisTimeBank, s.LastAction))
    return toNone;
  if (bringTurn) return toBring;
  if (nothingToCall && SysVar(vtAutoCheck).bValue()) return toCall;
  timedOut();
  return toFold;
}

// The acting seat (either engine's seat record) at the start of its turn: the last turn's
// click, show choice and action are cleared, the clock's panel is cleared and the turn's
// buttons go out (offering timeBank seconds of bank); a reconnect or activity counts from here.
template <class SeatT>
void OpenTurn(SeatT& s, TTurnClockSeat& clockSeat, int32_t timeBank) {
  s.Button.clear();
  s.Amount = 0;
  s.Show = false;
  s.ShowMask.clear();
  s.Action = paNone;
  clockSeat.SendClear();
  s.Reconnect = false;
  s.LastAction = 0;
  clockSeat.SendButtons(timeBank);
}

// The acting seat's clock seat as the turn sees it: it notes the bank its last buttons
// offered, so that buttons sent again show the player what he last saw.
class TOfferedButtons final : public TTurnClockSeat {
 public:
  explicit TOfferedButtons(TTurnClockSeat& seat) : seat_(seat) {}
  void SendTimeLeft(int seconds, bool warning) override { seat_.SendTimeLeft(seconds, warning); }
  void SendButtons(int32_t timeBank) override {
    bank_ = timeBank;
    seat_.SendButtons(timeBank);
  }
  void SendClear() override { seat_.SendClear(); }
  void DealerSays(TLangKey key, std::initializer_list<std::string_view> values) override {
    seat_.DealerSays(key, values);
  }
  TDateTime PingPlayer(bool ping) override { return seat_.PingPlayer(ping); }
  // The turn's buttons once more, as last offered; a bank that runs is not offered again.
  void OfferAgain(bool bankRunning) { seat_.SendButtons(bankRunning ? 0 : bank_); }

 private:
  TTurnClockSeat& seat_;
  int32_t bank_ = 0;
};

// One pass over the input waiting at the acting seat (either engine's seat record): a
// player back after a lost connection sees the clock again, then the click is taken and
// cleared, "Time" starting the bank. A click the turn does not offer gets the buttons again
// (once per click: the seat holds one click) and the clock runs on as it stands.
template <class SeatT, class Raise>
TTurnOutcome TakeTurnInput(SeatT& s, TTurnClock& clock, TOfferedButtons& clockSeat,
                           const std::string& player, bool bringTurn, bool nothingToCall,
                           bool foldShow, Raise&& raise) {
  if (s.Reconnect) {
    s.Reconnect = false;
    TurnClockReconnected(clock, clockSeat, s.TimeBank);
  }
  const std::string button = s.Button;
  s.Button.clear();
  if (button.empty()) return toNone;
  if (button == "Time") {
    TurnClockUseBank(clock, clockSeat, player, s.TimeBank);
    return toNone;
  }
  const bool showOnFold = foldShow && s.ShowMask.find('u') != std::string::npos;
  const TTurnOutcome outcome =
      TurnClick(button, bringTurn, nothingToCall, showOnFold, s.Show, raise);
  if (outcome == toNone) clockSeat.OfferAgain(clock.BankActive());
  return outcome;
}

// How a settled turn that put chips in (or checked) reads.
struct TTurnLine {
  TLangKey Key;
  TPlayerAction Action;
  bool WithAmount = true;  // the line names Amount (a check names none)
  int64_t Amount = 0;      // a raise shows its new bet, the rest what they put in
  bool Raise = false;      // a raise (not a bet): counts toward the raise cap
};

// put: what the turn puts in; chips: the seat's stack before; raiseTo: a raise's new bet;
// raising: a bet already stands (or blinds are out preflop), so "Bet"/"Raise" raises.
TTurnLine SettledTurnLine(TTurnOutcome outcome, int64_t put, int64_t chips, int64_t raiseTo,
                          bool raising);

using TLineValues = std::initializer_list<std::string_view>;

}  // namespace zr
