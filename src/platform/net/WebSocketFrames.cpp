#include "platform/net/WebSocketFrames.h"

#include "platform/net/Connection.h"

namespace zr {

void ReadWSFrame(TNetConnection& connection, bool& close, std::string& text) {
  text.clear();
  close = false;
  if (connection.InputBufferEmpty() && !connection.CheckForDataOnSource(0)) return;
  const uint8_t opcode = connection.ReadByte() & 0x0F;  // FIN and RSV bits are not looked at
  const uint8_t second = connection.ReadByte();
  if ((second & 0x80) == 0) {  // client frames must be masked
    close = true;
    return;
  }
  uint64_t length = second & 0x7F;
  if (length == 126) {
    length = connection.ReadUInt16();
  } else if (length == 127) {
    length = connection.ReadUInt64();  // unsigned: a top bit set is simply too long
  }
  if (length > kMaxWSPayload) {
    close = true;
    return;
  }
  const std::string key = connection.ReadBytes(4);
  std::string payload = connection.ReadBytes(static_cast<size_t>(length));
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(payload[i] ^ key[i % 4]);
  if (opcode != 1) {
    close = true;
    return;
  }
  text = SanitizeUtf8(payload);
}

std::string WSFrameHeader(uint64_t payloadLength) {
  std::string header(1, static_cast<char>(0x81));
  if (payloadLength < 126) {
    header += static_cast<char>(payloadLength);
  } else if (payloadLength <= 0xFFFF) {
    header += static_cast<char>(126);
    header += static_cast<char>(payloadLength >> 8);
    header += static_cast<char>(payloadLength & 0xFF);
  } else {
    header += static_cast<char>(127);
    for (int shift = 56; shift >= 0; shift -= 8) header += static_cast<char>((payloadLength >> shift) & 0xFF);
  }
  return header;
}

bool TryWriteWSFrame(TNetConnection& connection, std::string_view text) {
  try {
    // Header and payload in one send, the payload not copied.
    connection.WriteParts(WSFrameHeader(text.size()), text);
    return true;
  } catch (...) {
    return false;
  }
}

void WriteWSFrame(TNetConnection* connection, std::string_view text) {
  if (!connection || text.empty()) return;
  (void)TryWriteWSFrame(*connection, text);
}

void SendWSClose(TNetConnection* connection, uint16_t code) {
  if (!connection) return;
  try {
    connection->OpenWriteBuffer();
    const char frame[4] = {static_cast<char>(0x88), 0x02, static_cast<char>(code >> 8),
                           static_cast<char>(code & 0xFF)};
    connection->Write(std::string_view(frame, 4));
    connection->CloseWriteBuffer();
  } catch (...) {
    connection->CancelWriteBuffer();
  }
}

std::string SanitizeUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    const unsigned char c = p[i];
    size_t len = 0;
    uint32_t cp = 0;
    uint32_t min = 0;
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2, cp = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3, cp = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4, cp = c & 0x07, min = 0x10000;
    }
    size_t k = 1;
    if (len > 0) {
      for (; k < len && i + k < n && (p[i + k] & 0xC0) == 0x80; ++k) cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    if (len > 0 && k == len && cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF)) {
      out.append(bytes.substr(i, len));
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      i += std::max<size_t>(1, k);  // one replacement per broken sequence
    }
  }
  return out;
}

}  // namespace zr
