#pragma once
// The acting seat's side of the turn clock at ring and tournament tables alike: the
// clock's packets go out through the player services, and say is the table's own dealer
// line. Lives as long as the turn; it keeps references to the turn's values.
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "ring/PlayerServices.h"
#include "tablecore/TurnClock.h"

namespace zr {

class TServicesClockSeat final : public TTurnClockSeat {
 public:
  using TSay = std::function<void(TLangKey, std::initializer_list<std::string_view>)>;

  TServicesClockSeat(const std::string& table, const char* type, const std::string& player,
                     int seat, const TButtonsPacket& buttons, TSay say)
      : table_(table),
        type_(type),
        player_(player),
        seat_(seat),
        buttons_(buttons),
        say_(std::move(say)) {}

  void SendTimeLeft(int seconds, bool warning) override {
    PlayerServices().SendTimeLeft(table_, type_, seat_, seconds, warning);
  }
  void SendButtons(int32_t timeBank) override {
    TButtonsPacket again = buttons_;
    again.TimeBank = timeBank;
    PlayerServices().SendButtons(player_, table_, type_, again);
  }
  void SendClear() override { PlayerServices().SendClear(player_, table_, type_); }
  void DealerSays(TLangKey key, std::initializer_list<std::string_view> values) override {
    say_(key, values);
  }
  TDateTime PingPlayer(bool ping) override { return PlayerServices().PingPlayer(player_, ping); }

 private:
  const std::string& table_;
  const char* type_;
  const std::string& player_;
  int seat_;
  const TButtonsPacket& buttons_;
  TSay say_;
};

}  // namespace zr
