#include "tablecore/TurnClock.h"

#include "foundation/Text.h"

namespace zr {

std::vector<TClockEvent> TTurnClock::Second(int32_t& timeBank, int32_t& disTimeBank,
                                            const std::function<bool()>& silent) {
  std::vector<TClockEvent> out;
  --secondsLeft_;
  if (secondsLeft_ == warning_ && !bankActive_ && !disActive_) out.push_back({ceWarning, warning_});
  if (secondsLeft_ == 3) out.push_back({cePing, 0});
  if (bankActive_ && timeBank <= 0) bankActive_ = false;
  if (disActive_ && disTimeBank <= 0) disActive_ = bankActive_ = false;
  if (secondsLeft_ <= 0 && disTimeBank > 0 && !disActive_ && silent && silent()) {
    disActive_ = true;
    out.push_back({ceDisconnect, disTimeBank + secondsLeft_});
  }
  if (secondsLeft_ <= 0 && (bankActive_ || disActive_)) {
    secondsLeft_ = 1;
    int32_t& bank = disActive_ ? disTimeBank : timeBank;
    --bank;
    if (bank == warning_) out.push_back({ceBankWarning, warning_});
  }
  if (secondsLeft_ < 1) out.push_back({ceTimeUp, 0});
  return out;
}

bool TTurnClock::UseBank() {
  if (bankActive_) return false;
  bankActive_ = true;
  return true;
}

TReconnectStep TTurnClock::Reconnected(int32_t timeBank) {
  disActive_ = false;
  if (bankActive_) return {rkBank, timeBank + secondsLeft_};
  if (reconnectAllowance_ && secondsLeft_ < warning_) {
    reconnectAllowance_ = false;
    secondsLeft_ = warning_;
    return {rkRestored, secondsLeft_};
  }
  return {};
}

bool TurnClockSecond(TTurnClock& clock, TTurnClockSeat& seat, const std::string& player,
                     int32_t& timeBank, int32_t& disTimeBank, TDateTime& lastAction) {
  const std::vector<TClockEvent> events =
      clock.Second(timeBank, disTimeBank, [&] { return seat.PingPlayer(false) == lastAction; });
  bool timeUp = false;
  for (const TClockEvent& e : events) {
    switch (e.Kind) {
      case ceWarning:
        if (timeBank > 0) seat.SendButtons(timeBank);
        seat.SendTimeLeft(e.Seconds, true);
        seat.DealerSays(lkDealerSecondsAct, {player, IntToStr(e.Seconds)});
        break;
      case cePing:
        lastAction = seat.PingPlayer(true);
        break;
      case ceDisconnect:
        seat.SendTimeLeft(e.Seconds, false);
        seat.DealerSays(lkDealerDisconnect, {player});
        break;
      case ceBankWarning:
        seat.SendTimeLeft(e.Seconds, true);
        seat.DealerSays(lkDealerSecondsAct, {player, IntToStr(e.Seconds)});
        break;
      case ceTimeUp:
        timeUp = true;
        break;
    }
  }
  return timeUp;
}

void TurnClockReconnected(TTurnClock& clock, TTurnClockSeat& seat, int32_t timeBank) {
  const TReconnectStep back = clock.Reconnected(timeBank);
  if (back.Kind == rkBank) {
    seat.SendTimeLeft(back.Seconds, false);
    seat.SendClear();
  } else if (back.Kind == rkRestored) {
    seat.SendTimeLeft(back.Seconds, false);
  }
  seat.SendButtons(0);
}

void TurnClockUseBank(TTurnClock& clock, TTurnClockSeat& seat, const std::string& player,
                      int32_t timeBank) {
  if (!clock.UseBank()) return;
  seat.SendTimeLeft(timeBank + clock.SecondsLeft(), false);
  seat.DealerSays(lkDealerHasActivated, {player});
}

}  // namespace zr
