#pragma once
// The connection every handler of the HTTP and WebSocket listeners receives: the network
// connection (reads, writes, waits) and the context that carries its TConnectRec for the
// connection limits. The connection's own thread creates and destroys it; its record goes
// first, before the socket.
#include <cstdint>

#include "accounts/ConnectionLog.h"
#include "platform/net/Connection.h"

namespace zr {

class TWebConnection final : public TNetConnection, public TConnContext {
 public:
  using TNetConnection::TNetConnection;
  ~TWebConnection() override;

  // The idle sweep's close: any thread, never waits; the owner thread then ends.
  void CloseConnection() noexcept override { Disconnect(); }

  // WebSocket steps: the step asks to run again no later than dueMs on the program clock
  // (a ping due, a queue left with more than one step can send: Clock() "now"). Without a
  // request the next step runs when input arrives, Wake() is called, or after
  // kIdleStepMs. Queueing threads call Wake().
  static constexpr int64_t kIdleStepMs = 1000;
  void RequestStepBy(int64_t dueMs) {
    if (nextDue_ < 0 || dueMs < nextDue_) nextDue_ = dueMs;
  }
  // The due time requested since the last call, cleared (-1 when none).
  int64_t TakeStepDue() {
    const int64_t due = nextDue_;
    nextDue_ = -1;
    return due;
  }

  // Where the connection arrived: HTTP or WebSocket listener, TLS or not.
  bool ArrivedSecure() const { return IsTLS(); }

 private:
  int64_t nextDue_ = -1;  // connection thread only
};

}  // namespace zr
