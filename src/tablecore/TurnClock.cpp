#include "tablecore/TurnClock.h"

namespace zr {

std::vector<TClockEvent> TTurnClock::Second(int32_t& timeBank, int32_t& disTimeBank,
                                            const std::function<bool()>& silent) {
  std::vector<TClockEvent> out;
  --secondsLeft_;
  if (secondsLeft_ == warning_ && !bankActive_ && !disActive_)
    out.push_back({ceWarning, warning_});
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

}  // namespace zr
