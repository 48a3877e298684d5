#pragma once
// What a console session needs of its network connection. The console's entry points
// (admin/ConsoleEntries.cpp) wrap the network layer's connection in one; tests use a fake.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "accounts/ConnectionLog.h"
#include "platform/net/NetErrors.h"
#include "platform/net/WebSocketFrames.h"

namespace zr {

class TAdminLink : public IWSByteSource {
 public:
  virtual ~TAdminLink() = default;
  // The context that carries the connection's TConnectRec.
  virtual TConnContext& Context() = 0;
  // The frame reader's DataWaiting and ReadExact (ENetError on failure) come from
  // IWSByteSource.
  // One buffered write that leaves in one send; raises ENetError.
  virtual void Write(std::string_view bytes) = 0;
  // Closes the socket and drops unread input.
  virtual void Close() noexcept = 0;
  // Something was queued for this connection: its thread should write soon. Called from
  // any thread, possibly under the session's lock; must not block.
  virtual void WakeWriter() noexcept {}
  // The next step should run by this time of the program clock (a ping falls due).
  virtual void RequestStepBy(int64_t /*dueMs*/) {}
};

}  // namespace zr
