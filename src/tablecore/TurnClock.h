#pragma once
// The clock of one player's turn, shared by both table engines: the turn's seconds with a
// warning, the time bank the player may switch on, and the disconnect protection that takes
// over when his connection has gone quiet. The engine counts whole seconds on its own tick
// (a pause simply stops calling Second) and carries out the events in the order given; the
// banks are the seat's own counters, passed in so they run down across turns.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/LangSettings.h"
#include "foundation/Types.h"

namespace zr {

enum TClockEventKind : uint8_t {
  ceWarning,      // the turn's seconds reached the warning (Seconds = the warning)
  cePing,         // three seconds left: ping the player and note his last activity
  ceDisconnect,   // protection starts (Seconds = what it now gives the player)
  ceBankWarning,  // a running bank reached the warning (Seconds = the warning)
  ceTimeUp,       // nothing left: the turn ends by the engine's default action
};

struct TClockEvent {
  TClockEventKind Kind;
  int Seconds = 0;
  bool operator==(const TClockEvent&) const = default;
};

enum TReconnectKind : uint8_t {
  rkNone,      // nothing to restore
  rkBank,      // the bank runs on (Seconds = bank + turn seconds left)
  rkRestored,  // the turn is put back to the warning, once per turn (Seconds = the warning)
};

struct TReconnectStep {
  TReconnectKind Kind = rkNone;
  int Seconds = 0;
};

class TTurnClock {
 public:
  TTurnClock(int turnSeconds, int warning) : secondsLeft_(turnSeconds), warning_(warning) {}

  // One second has passed. silent answers whether the player's connection has been quiet
  // since the last ping; it is asked only when protection could start.
  std::vector<TClockEvent> Second(int32_t& timeBank, int32_t& disTimeBank,
                                  const std::function<bool()>& silent);
  // The player clicked "Time": true when his bank starts now.
  bool UseBank();
  // The player came back during his turn; protection stops.
  TReconnectStep Reconnected(int32_t timeBank);

  int SecondsLeft() const { return secondsLeft_; }
  bool BankActive() const { return bankActive_; }
  bool DisconnectActive() const { return disActive_; }

 private:
  int secondsLeft_;
  int warning_;
  bool bankActive_ = false;
  bool disActive_ = false;
  bool reconnectAllowance_ = true;
};

// What a table sends and says for the clock of its acting seat. Each engine implements it
// around its own packets and dealer chat, so the events read the same at every table.
class TTurnClockSeat {
 public:
  virtual ~TTurnClockSeat() = default;
  // The seconds shown beside the seat; warning marks them as running out.
  virtual void SendTimeLeft(int seconds, bool warning) = 0;
  // The turn's buttons again, offering timeBank seconds of bank (0: none).
  virtual void SendButtons(int32_t timeBank) = 0;
  virtual void SendClear() = 0;
  virtual void DealerSays(TLangKey key, std::initializer_list<std::string_view> values) = 0;
  // The player's last activity; ping also asks his client for a sign of life.
  virtual TDateTime PingPlayer(bool ping) = 0;
};

// One second of player's turn, its events carried out at the seat. lastAction is the
// activity noted at the last ping. True when the time is up: the engine then takes the
// turn's default action.
bool TurnClockSecond(TTurnClock& clock, TTurnClockSeat& seat, const std::string& player,
                     int32_t& timeBank, int32_t& disTimeBank, TDateTime& lastAction);
// The player came back during his turn: the clock shown again and the buttons without a bank.
void TurnClockReconnected(TTurnClock& clock, TTurnClockSeat& seat, int32_t timeBank);
// The player clicked "Time": his bank starts unless it runs already.
void TurnClockUseBank(TTurnClock& clock, TTurnClockSeat& seat, const std::string& player,
                      int32_t timeBank);

}  // namespace zr
