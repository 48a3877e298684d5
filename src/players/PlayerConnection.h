#pragma once
// What a player session needs of its WebSocket connection. The network layer gives each
// player connection one object of this kind; the session keeps a shared reference while
// it speaks through it, so a table thread queueing a packet never meets a freed object.
//
// Thread rules: ReadFrame, SendClose and CloseSocket belong to the connection's own thread
// (CloseSocket may also be called by a sweep or a kill message on another thread);
// WriteText and WriteTexts are called under the session's send lock, so two writers
// never interleave (from another thread than the connection's, a frame is handed to it);
// Wake may be called from any thread at any time, also after the connection ended.
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DeferredWakes.h"

namespace zr {

class TConnContext;

class TPlayerConnection : public IWakeable {
 public:
  virtual ~TPlayerConnection();

  // The context that carries the connection record (its ID names the session).
  virtual TConnContext& Context() = 0;
  // Reads at most one frame without blocking when nothing waits: true with the text of a
  // complete text message; close is set when the frame broke the rules (or was the
  // client's close), its close frame already sent. Raises the network
  // layer's own exceptions when the peer has gone or a read timed out.
  virtual bool ReadFrame(std::string& text, bool& close) = 0;
  // One server text frame; raises when the write fails.
  virtual void WriteText(std::string_view text) = 0;
  // One text frame per text, in order, all in one write where the connection can (the
  // connection's thread); raises when the write fails. By default, WriteText each.
  virtual void WriteTexts(const std::vector<std::string_view>& texts);
  // The same from any thread without waiting: true when the frames went out (or will,
  // ahead of every later frame); false, with nothing written, when they cannot go now
  // (TLS, frames waiting, a full socket, a closed connection, another kind of
  // connection). The frames count as traffic for the idle sweep.
  virtual bool WriteTextsNow(const std::vector<std::string_view>& texts) noexcept;
  // One close frame with the code; errors swallowed. The socket stays open, but from then
  // on the writes above write nothing: their texts are dropped (WriteTextsNow answers true).
  virtual void SendClose(uint16_t code) noexcept = 0;
  // Closes the socket and drops unread input, ignoring every error.
  virtual void CloseSocket() noexcept = 0;
  virtual bool Connected() const noexcept = 0;
  // The socket's peer address (not the proxy's client address).
  virtual std::string PeerIP() const = 0;
  // Tells the connection's thread that packets wait in the session's out queue.
  void Wake() noexcept override = 0;
  // Asks for the next connection step no later than dueMs on the program clock (a ping
  // due, queued frames left over); the connection's thread only.
  virtual void RequestStepBy(int64_t dueMs) noexcept;
  // True for the network layer's own exceptions (peer gone, time-out, TLS failure), which
  // the session loop passes on without logging them.
  virtual bool IsNetworkError(const std::exception& e) const noexcept = 0;
};

}  // namespace zr
