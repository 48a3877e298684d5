#pragma once
// What a console session needs of its network connection: the seam between the network
// layer (which upgrades the WebSocket and runs the connection's thread) and the console.
// The network layer implements TAdminLink for each console connection and calls
// AdminConnect, AdminExecute and AdminDisconnect (admin/AdminCommands.h) on that thread.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "accounts/ConnectionLog.h"

namespace zr {

// A failure of the connection itself (closed by the peer, read time-out, TLS): the
// console lets it pass without logging it.
class EAdminLinkError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TAdminLink : public TConnContext {
 public:
  // True when at least one byte can be read without waiting.
  virtual bool DataWaiting() = 0;
  // Exactly n bytes, waiting up to the connection's read time-out; raises EAdminLinkError.
  virtual void ReadExact(uint8_t* buffer, size_t n) = 0;
  // One buffered write that leaves in one send; raises EAdminLinkError.
  virtual void Write(std::string_view bytes) = 0;
  // Something was queued for this connection: its thread should write soon. Called from
  // any thread, possibly under the session's lock; must not block.
  virtual void WakeWriter() noexcept {}
};

}  // namespace zr
