#pragma once
// The wal-index header SQLite keeps at the start of a store's -shm (two equal 48-byte copies
// in this machine's byte order), for tests and simulations that make one or leave one at an
// older state, as a power cut does: SQLite never syncs the file.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

namespace zr::test {

inline uint32_t WalIndexWord(const std::string& h, size_t at) {
  uint32_t v = 0;
  std::memcpy(&v, h.data() + at, 4);
  return v;
}
inline void PutWalIndexWord(std::string& h, size_t at, uint32_t v) {
  std::memcpy(h.data() + at, &v, 4);
}

// Sets the header's checksum over its first 40 bytes.
inline void SealWalIndexHeader(std::string& h) {
  uint32_t s0 = 0, s1 = 0;
  for (size_t i = 0; i < 40; i += 8) {
    s0 += WalIndexWord(h, i) + s1;
    s1 += WalIndexWord(h, i + 4) + s0;
  }
  PutWalIndexWord(h, 40, s0);
  PutWalIndexWord(h, 44, s1);
}

// A whole header for mxFrame frames of a log with that page size and those salts (the log
// header's bytes 16-23 as stored).
inline std::string WalIndexHeader(uint32_t mxFrame, uint32_t pageSize, const std::string& salts) {
  std::string h(48, '\0');
  PutWalIndexWord(h, 0, 3007000);
  h[12] = 1;  // isInit
  const uint16_t size = static_cast<uint16_t>(pageSize == 65536 ? 1 : pageSize);
  std::memcpy(h.data() + 14, &size, 2);
  PutWalIndexWord(h, 16, mxFrame);
  h.replace(32, 8, salts.substr(0, 8));
  SealWalIndexHeader(h);
  return h;
}

// Both copies of header, then the checkpoint record's 40 bytes: the shortest whole index.
inline std::string WalIndexFile(const std::string& header) {
  return header + header + std::string(40, '\0');
}

// An existing -shm's header as it stood when the log held mxFrame frames.
inline void SetWalIndexFrames(const std::string& path, uint32_t mxFrame) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  std::string h(48, '\0');
  f.read(h.data(), 48);
  PutWalIndexWord(h, 16, mxFrame);
  SealWalIndexHeader(h);
  f.seekp(0);
  f.write(h.data(), 48);
  f.write(h.data(), 48);
}

}  // namespace zr::test
