#pragma once
// The WebSocket frames the server speaks: masked text frames of at most 64 KiB from
// clients, unmasked text frames and close frames with the system's codes from the
// server. Nothing else of the protocol is spoken: any other frame closes the connection.
#include <cstdint>
#include <string>
#include <string_view>

namespace zr {

class TNetConnection;

inline constexpr uint64_t kMaxWSPayload = 65536;

// Close codes of the system.
inline constexpr uint16_t kWSCloseOrigin = 4000;      // Origin differs from Host
inline constexpr uint16_t kWSCloseMaxConns = 4001;    // 4000 + the limits' refusal 1
inline constexpr uint16_t kWSCloseMaxConnsIP = 4002;  // 4000 + the limits' refusal 2
inline constexpr uint16_t kWSCloseMaxSessions = 4003;

// Reads at most one frame. Returns at once (empty text, close false) when no byte is
// buffered or waiting; once the first byte is in, the rest is read with the connection's
// blocking reads (time-out and peer close raise the connection's errors). close is set for
// an unmasked frame or a length above kMaxWSPayload (the rest stays unread) and for every
// opcode but text (its payload is read and dropped). A text payload that is not valid
// UTF-8 gets replacement characters.
void ReadWSFrame(TNetConnection& connection, bool& close, std::string& text);

// The server text frame for the payload: 0x81, the shortest length form, the bytes.
std::string WSFrameHeader(uint64_t payloadLength);
// One text frame in one send; nothing for an empty text; write errors are swallowed.
void WriteWSFrame(TNetConnection* connection, std::string_view text);
// The same, answering false when the write failed.
bool TryWriteWSFrame(TNetConnection& connection, std::string_view text);
// 0x88 0x02 and the code big-endian, in one send; errors are swallowed. Does not close.
void SendWSClose(TNetConnection* connection, uint16_t code);

// Valid UTF-8 stays as it is; every invalid sequence becomes U+FFFD.
std::string SanitizeUtf8(std::string_view bytes);

}  // namespace zr
