#include "foundation/Crc.h"

#include <fstream>

#include "foundation/Text.h"

namespace zr {

void UpdateCrc(uint32_t& crc, const void* data, size_t length) noexcept {
  const auto* p = static_cast<const unsigned char*>(data);
  uint32_t c = crc;
  for (size_t i = 0; i < length; ++i) c = kCrcTable[(c ^ p[i]) & 0xFF] ^ (c >> 8);
  crc = c;
}

uint32_t StringCrc(std::string_view text) noexcept {
  uint32_t crc = 0xFFFFFFFFu;
  auto feed = [&crc](uint32_t unit) {
    unsigned char b = static_cast<unsigned char>(unit & 0xFF);
    UpdateCrc(crc, &b, 1);
  };
  try {
    for (char32_t cp : DecodeUtf8(text)) {
      if (cp >= 0x10000) {
        uint32_t v = static_cast<uint32_t>(cp) - 0x10000;
        feed(0xD800 + (v >> 10));
        feed(0xDC00 + (v & 0x3FF));
      } else {
        feed(static_cast<uint32_t>(cp));
      }
    }
  } catch (...) {
    // Only allocation can fail; the partial value is as good an answer as any.
  }
  return ~crc;
}

uint32_t FileCrc(const std::string& fileName) noexcept {
  if (fileName.empty()) return 0;
  try {
    std::ifstream in(fileName, std::ios::binary);
    if (!in) return 0;
    uint32_t crc = 0xFFFFFFFFu;
    char buf[65536];
    while (in) {
      in.read(buf, sizeof buf);
      std::streamsize n = in.gcount();
      if (n > 0) UpdateCrc(crc, buf, static_cast<size_t>(n));
    }
    if (in.bad()) return 0;
    return ~crc;
  } catch (...) {
    return 0;
  }
}

}  // namespace zr
