#pragma once
// CRC-32 of IEEE 802.3 (the reflected form of zlib and PNG). The table is built by the
// compiler, so it is complete before any start-up code can ask for a checksum.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zr {

constexpr std::array<uint32_t, 256> BuildCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
    table[n] = c;
  }
  return table;
}

inline constexpr std::array<uint32_t, 256> kCrcTable = BuildCrcTable();

// Feeds bytes into a running value; start with 0xFFFFFFFF and invert all bits at the end.
void UpdateCrc(uint32_t& crc, const void* data, size_t length) noexcept;

// CRC-32 of the low byte of each UTF-16 unit of the text (for ASCII: of its bytes).
uint32_t StringCrc(std::string_view text) noexcept;

// CRC-32 of the file's bytes; 0 for an empty name or a missing or unreadable file.
uint32_t FileCrc(const std::string& fileName) noexcept;

}  // namespace zr
