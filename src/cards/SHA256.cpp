#include "cards/SHA256.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace zr {

namespace {

constexpr uint32_t K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

}  // namespace

TSHAObject::TSHAObject()
    : h_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
         0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19} {}

void TSHAObject::Compress(const uint8_t* block) {
  uint32_t w[64];
  for (int t = 0; t < 16; ++t)
    w[t] = uint32_t(block[4 * t]) << 24 | uint32_t(block[4 * t + 1]) << 16 |
           uint32_t(block[4 * t + 2]) << 8 | uint32_t(block[4 * t + 3]);
  for (int t = 16; t < 64; ++t) {
    uint32_t s0 = Rotr(w[t - 15], 7) ^ Rotr(w[t - 15], 18) ^ (w[t - 15] >> 3);
    uint32_t s1 = Rotr(w[t - 2], 17) ^ Rotr(w[t - 2], 19) ^ (w[t - 2] >> 10);
    w[t] = w[t - 16] + s0 + w[t - 7] + s1;
  }
  uint32_t a = h_[0], b = h_[1], c = h_[2], d = h_[3], e = h_[4], f = h_[5], g = h_[6], h = h_[7];
  for (int t = 0; t < 64; ++t) {
    uint32_t t1 = h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + K[t] + w[t];
    uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  h_[0] += a;
  h_[1] += b;
  h_[2] += c;
  h_[3] += d;
  h_[4] += e;
  h_[5] += f;
  h_[6] += g;
  h_[7] += h;
}

void TSHAObject::HashBuffer(const void* buffer, size_t size) {
  if (finalized_) throw std::logic_error("SHA-256 object already finalized");
  const auto* in = static_cast<const uint8_t*>(buffer);
  total_ += static_cast<int64_t>(size);
  while (size > 0) {
    size_t n = std::min(size, size_t(64 - p_));
    std::memcpy(ibuf_ + p_, in, n);
    p_ += static_cast<int32_t>(n);
    in += n;
    size -= n;
    if (p_ == 64) {
      Compress(ibuf_);
      p_ = 0;
    }
  }
}

void TSHAObject::FinalizeHash() {
  if (finalized_) return;
  finalized_ = true;
  uint64_t bits = uint64_t(total_) * 8;
  ibuf_[p_++] = 0x80;
  if (p_ > 56) {  // no room for the length: one more block
    std::memset(ibuf_ + p_, 0, size_t(64 - p_));
    Compress(ibuf_);
    p_ = 0;
  }
  std::memset(ibuf_ + p_, 0, size_t(56 - p_));
  for (int k = 0; k < 8; ++k) ibuf_[56 + k] = uint8_t(bits >> (56 - 8 * k));
  Compress(ibuf_);
  p_ = 0;
  for (int k = 0; k < 8; ++k) {
    hash_[4 * k] = uint8_t(h_[k] >> 24);
    hash_[4 * k + 1] = uint8_t(h_[k] >> 16);
    hash_[4 * k + 2] = uint8_t(h_[k] >> 8);
    hash_[4 * k + 3] = uint8_t(h_[k]);
  }
}

}  // namespace zr
