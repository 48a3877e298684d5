#pragma once
// The WebSocket frames the server speaks, for players and the console alike: masked text
// messages of at most 64 KiB from clients (one frame, or a text frame and its
// continuations), unmasked text frames and close frames from the server. Nothing else of
// the protocol is spoken: any other frame ends the connection with a close code that says
// why.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zr {

class TNetConnection;

inline constexpr uint64_t kMaxWSPayload = 65536;

// Close codes of the system.
inline constexpr uint16_t kWSCloseOrigin = 4000;      // Origin differs from Host
inline constexpr uint16_t kWSCloseMaxConns = 4001;    // 4000 + the limits' refusal 1
inline constexpr uint16_t kWSCloseMaxConnsIP = 4002;  // 4000 + the limits' refusal 2
inline constexpr uint16_t kWSCloseMaxSessions = 4003;
// Close codes of the protocol (RFC 6455 section 7.4.1).
inline constexpr uint16_t kWSCloseNormal = 1000;       // the answer to the client's close
inline constexpr uint16_t kWSCloseProtocol = 1002;     // a frame that breaks the rules
inline constexpr uint16_t kWSCloseUnsupported = 1003;  // binary data, ping, pong
inline constexpr uint16_t kWSCloseNotUtf8 = 1007;      // a text message that is not UTF-8
inline constexpr uint16_t kWSCloseTooBig = 1009;       // a message above the payload limit

// The bytes a reader takes: the player's connection and the console's link both give them.
class IWSByteSource {
 public:
  // True when at least one byte can be read without waiting.
  virtual bool DataWaiting() = 0;
  // Exactly n bytes, each read waiting at most the connection's time-out; raises the
  // connection's errors (time-out, peer gone).
  virtual void ReadExact(uint8_t* buffer, size_t n) = 0;

 protected:
  ~IWSByteSource() = default;
};

// What one read gives: a whole text message, or the code to close the connection with.
struct TWSRead {
  std::string text;
  uint16_t closeCode = 0;  // 0: the connection goes on
};

// Reads at most one message. Returns at once (no text, no code) when no byte waits; once
// the first byte is in, the rest of the message is read with the source's blocking reads,
// continuation frames included. A close code is set, and reading stops, for: a reserved
// bit, an unmasked frame, a reserved opcode, a continuation out of place or a fragmented
// or long control frame (1002); a message above maxPayload, whose payload stays unread
// (1009); binary data, ping and pong (1003); text that is not UTF-8 (1007); the client's
// own close frame (1000).
TWSRead ReadWSMessage(IWSByteSource& source, uint64_t maxPayload = kMaxWSPayload);

// ReadWSMessage on the connection: close is set when a code was; the code, when asked for,
// is what the caller sends (SendWSClose) before it closes.
void ReadWSFrame(TNetConnection& connection, bool& close, std::string& text,
                 uint16_t* closeCode = nullptr);

// The server text frame for the payload: 0x81, the shortest length form, the bytes.
std::string WSFrameHeader(uint64_t payloadLength);
// One text frame in one send; nothing for an empty text; write errors are swallowed.
void WriteWSFrame(TNetConnection* connection, std::string_view text);
// The same, answering false when the write failed.
bool TryWriteWSFrame(TNetConnection& connection, std::string_view text);
// The bytes of one text frame per text (empty texts skipped), back to back.
std::string WSFramesBytes(const std::vector<std::string_view>& texts);
// Those frames in one send; false when the write failed.
bool TryWriteWSFrames(TNetConnection& connection, const std::vector<std::string_view>& texts);
// The server close frame: 0x88 0x02 and the code big-endian.
std::string WSCloseFrame(uint16_t code);
// That frame in one send; errors are swallowed. Does not close.
void SendWSClose(TNetConnection* connection, uint16_t code);

// True when the bytes are valid UTF-8 (no surrogates, no overlong forms), as a text
// message must be. (The platform layer sits below foundation's IsValidUtf8.)
bool IsValidWSText(std::string_view bytes);

}  // namespace zr
