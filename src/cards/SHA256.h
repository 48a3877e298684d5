#pragma once
// Incremental SHA-256 (FIPS 180-4). Create, feed any number of pieces, finalize once,
// then read the digest.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zr {

class TSHAObject {
 public:
  TSHAObject();

  // Appends bytes to the message. Raises std::logic_error after FinalizeHash.
  void HashBuffer(const void* buffer, size_t size);
  void HashBuffer(std::string_view bytes) { HashBuffer(bytes.data(), bytes.size()); }
  // Pads, compresses the last block(s) and stores the digest. A second call does nothing.
  void FinalizeHash();

  // The digest; all zero until FinalizeHash.
  const std::array<uint8_t, 32>& Hash() const { return hash_; }
  int64_t Total() const { return total_; }

 private:
  void Compress(const uint8_t* block);

  uint32_t h_[8];
  int32_t p_ = 0;      // bytes waiting in ibuf_
  int64_t total_ = 0;  // message bytes so far
  uint8_t ibuf_[64] = {};
  std::array<uint8_t, 32> hash_{};
  bool finalized_ = false;
};

}  // namespace zr
