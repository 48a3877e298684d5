#include "platform/net/WebSocketFrames.h"

#include <algorithm>
#include <cstring>

#include "platform/net/Connection.h"

namespace zr {

namespace {

// The connection's bytes as the reader takes them.
class TConnectionSource final : public IWSByteSource {
 public:
  explicit TConnectionSource(TNetConnection& c) : c_(c) {}
  bool DataWaiting() override { return !c_.InputBufferEmpty() || c_.CheckForDataOnSource(0); }
  void ReadExact(uint8_t* buffer, size_t n) override {
    const std::string bytes = c_.ReadBytes(n);
    std::memcpy(buffer, bytes.data(), std::min(bytes.size(), n));
  }

 private:
  TNetConnection& c_;
};

TWSRead Refused(uint16_t code) {
  TWSRead r;
  r.closeCode = code;
  return r;
}

// The length of the valid UTF-8 sequence at p[i], or 0 when it is not one.
size_t Utf8SequenceAt(const unsigned char* p, size_t n, size_t i, size_t* consumed) {
  const unsigned char c = p[i];
  size_t len = 0;
  uint32_t cp = 0;
  uint32_t min = 0;
  if (c < 0x80) {
    *consumed = 1;
    return 1;
  } else if ((c & 0xE0) == 0xC0) {
    len = 2, cp = c & 0x1F, min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3, cp = c & 0x0F, min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    len = 4, cp = c & 0x07, min = 0x10000;
  }
  size_t k = 1;
  if (len > 0) {
    for (; k < len && i + k < n && (p[i + k] & 0xC0) == 0x80; ++k)
      cp = (cp << 6) | (p[i + k] & 0x3F);
  }
  *consumed = k;
  if (len > 0 && k == len && cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF))
    return len;
  return 0;
}

}  // namespace

TWSRead ReadWSMessage(IWSByteSource& source, uint64_t maxPayload) {
  if (!source.DataWaiting()) return {};
  std::string message;
  bool fragmented = false;  // a text frame without FIN came: continuations follow
  for (;;) {
    uint8_t head[2];
    source.ReadExact(head, 2);
    const bool fin = (head[0] & 0x80) != 0;
    const uint8_t opcode = head[0] & 0x0F;
    // No extension is ever agreed, so a reserved bit means a peer that does not speak ours.
    if ((head[0] & 0x70) != 0 || (head[1] & 0x80) == 0) return Refused(kWSCloseProtocol);
    uint64_t length = head[1] & 0x7F;
    if (length >= 126) {
      uint8_t b[8];
      const size_t n = length == 126 ? 2 : 8;
      source.ReadExact(b, n);
      length = 0;  // unsigned: a 64-bit length with the top bit set is simply too long
      for (size_t i = 0; i < n; ++i) length = (length << 8) | b[i];
    }
    const bool control = (opcode & 0x08) != 0;
    if (control && (!fin || length > 125)) return Refused(kWSCloseProtocol);
    if (length > maxPayload - message.size()) return Refused(kWSCloseTooBig);
    uint8_t key[4];
    source.ReadExact(key, 4);
    std::string payload(static_cast<size_t>(length), '\0');
    if (length) source.ReadExact(reinterpret_cast<uint8_t*>(payload.data()), payload.size());
    for (size_t i = 0; i < payload.size(); ++i)
      payload[i] = static_cast<char>(payload[i] ^ key[i % 4]);
    switch (opcode) {
      case 0x8:
        return Refused(kWSCloseNormal);
      case 0x2:
      case 0x9:
      case 0xA:
        return Refused(kWSCloseUnsupported);
      case 0x0:
        if (!fragmented) return Refused(kWSCloseProtocol);
        break;
      case 0x1:
        if (fragmented) return Refused(kWSCloseProtocol);
        break;
      default:
        return Refused(kWSCloseProtocol);  // reserved opcodes
    }
    message += payload;
    fragmented = !fin;
    if (fin) break;
  }
  // Checked on the whole message: a character may be split across fragments.
  if (!IsValidWSText(message)) return Refused(kWSCloseNotUtf8);
  TWSRead r;
  r.text = std::move(message);
  return r;
}

void ReadWSFrame(TNetConnection& connection, bool& close, std::string& text, uint16_t* closeCode) {
  TConnectionSource source(connection);
  TWSRead r = ReadWSMessage(source);
  text = std::move(r.text);
  close = r.closeCode != 0;
  if (closeCode) *closeCode = r.closeCode;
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
    for (int shift = 56; shift >= 0; shift -= 8)
      header += static_cast<char>((payloadLength >> shift) & 0xFF);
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

std::string WSFramesBytes(const std::vector<std::string_view>& texts) {
  // Copied into one buffer: the copy costs far less than a system call per frame.
  size_t total = 0;
  for (std::string_view t : texts) total += t.size() + 10;
  std::string bytes;
  bytes.reserve(total);
  for (std::string_view t : texts) {
    if (t.empty()) continue;
    bytes += WSFrameHeader(t.size());
    bytes += t;
  }
  return bytes;
}

bool TryWriteWSFrames(TNetConnection& connection, const std::vector<std::string_view>& texts) {
  if (texts.size() == 1) return texts[0].empty() || TryWriteWSFrame(connection, texts[0]);
  const std::string bytes = WSFramesBytes(texts);
  if (bytes.empty()) return true;
  try {
    connection.Write(bytes);
    return true;
  } catch (...) {
    return false;
  }
}

void WriteWSFrame(TNetConnection* connection, std::string_view text) {
  if (!connection || text.empty()) return;
  (void)TryWriteWSFrame(*connection, text);
}

std::string WSCloseFrame(uint16_t code) {
  return {static_cast<char>(0x88), 0x02, static_cast<char>(code >> 8),
          static_cast<char>(code & 0xFF)};
}

void SendWSClose(TNetConnection* connection, uint16_t code) {
  if (!connection) return;
  try {
    connection->OpenWriteBuffer();
    connection->Write(WSCloseFrame(code));
    connection->CloseWriteBuffer();
  } catch (...) {
    connection->CancelWriteBuffer();
  }
}

bool IsValidWSText(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  for (size_t i = 0, consumed = 0; i < bytes.size(); i += consumed)
    if (Utf8SequenceAt(p, bytes.size(), i, &consumed) == 0) return false;
  return true;
}

}  // namespace zr
