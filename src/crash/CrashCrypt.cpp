#include "crash/CrashCrypt.h"

#include <cstring>
#include <memory>
#include <new>

#include "crash/BlowfishTables.h"

namespace zr {

namespace {

uint32_t F(const TBlowfishKey& k, uint32_t x) {
  return ((k.S[0][x >> 24] + k.S[1][(x >> 16) & 0xFF]) ^ k.S[2][(x >> 8) & 0xFF]) +
         k.S[3][x & 0xFF];
}

uint32_t GetBE(const unsigned char* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
void PutBE(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}
uint32_t GetLE(const unsigned char* p) {
  return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}
void PutLE(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

void CryptBlock(const TBlowfishKey& k, unsigned char* b, bool encipher, bool oldWordOrder) {
  uint32_t l, r;
  if (oldWordOrder) {
    l = GetLE(b + 4);
    r = GetLE(b);
  } else {
    l = GetBE(b);
    r = GetBE(b + 4);
  }
  BlowfishBlock(k, l, r, encipher);
  if (oldWordOrder) {
    PutLE(b + 4, l);
    PutLE(b, r);
  } else {
    PutBE(b, l);
    PutBE(b + 4, r);
  }
}

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

void SetBlowfishKey(TBlowfishKey& k, const void* key, size_t count) {
  std::memcpy(k.P, kBlowfishInitP, sizeof k.P);
  std::memcpy(k.S, kBlowfishInitS, sizeof k.S);
  const auto* bytes = static_cast<const unsigned char*>(key);
  size_t j = 0;
  for (int i = 0; i < 18; ++i) {
    uint32_t word = 0;
    for (int b = 0; b < 4; ++b) {
      word = word << 8 | (count ? bytes[j] : 0);
      if (count) j = (j + 1) % count;
    }
    k.P[i] ^= word;
  }
  uint32_t l = 0, r = 0;
  for (int i = 0; i < 18; i += 2) {
    BlowfishBlock(k, l, r, true);
    k.P[i] = l;
    k.P[i + 1] = r;
  }
  for (auto& box : k.S) {
    for (int i = 0; i < 256; i += 2) {
      BlowfishBlock(k, l, r, true);
      box[i] = l;
      box[i + 1] = r;
    }
  }
}

void BlowfishBlock(const TBlowfishKey& k, uint32_t& left, uint32_t& right, bool encipher) {
  uint32_t l = left, r = right;
  for (int i = 0; i < 16; ++i) {
    l ^= k.P[encipher ? i : 17 - i];
    r ^= F(k, l);
    std::swap(l, r);
  }
  std::swap(l, r);
  r ^= k.P[encipher ? 16 : 1];
  l ^= k.P[encipher ? 17 : 0];
  left = l;
  right = r;
}

void BlowfishCrypt(void* buffer, size_t length, bool encipher, bool oldWordOrder, uint64_t start,
                   const std::string& key) {
  size_t blocks = length / 8;
  if (blocks == 0 || key.empty()) return;
  // 4 KB: kept off the stack of a crashing thread.
  std::unique_ptr<TBlowfishKey> k(new (std::nothrow) TBlowfishKey);
  if (!k) return;
  SetBlowfishKey(*k, key.data(), key.size());
  auto* data = static_cast<unsigned char*>(buffer);
  if (start != 0) {
    unsigned char counter[8];
    for (int i = 0; i < 8; ++i) counter[i] = static_cast<unsigned char>(start >> (8 * i));
    for (size_t b = 0; b < blocks; ++b) {
      for (int i = 7; i >= 0 && ++counter[i] == 0; --i) {
      }
      unsigned char pad[8];
      std::memcpy(pad, counter, 8);
      CryptBlock(*k, pad, true, false);
      for (int i = 0; i < 8; ++i) data[8 * b + i] ^= pad[i];
    }
  } else {
    for (size_t b = 0; b < blocks; ++b) CryptBlock(*k, data + 8 * b, encipher, oldWordOrder);
  }
}

void DecryptPadded(std::string& data, const std::string& key, uint64_t start) {
  if (data.empty()) return;
  BlowfishCrypt(data.data(), data.size(), start != 0, false, start, key);
  auto n = static_cast<unsigned char>(data.back());
  if (n < 1 || n > 8 || n > data.size()) return;
  for (size_t i = data.size() - n; i < data.size(); ++i)
    if (static_cast<unsigned char>(data[i]) != n) return;
  data.resize(data.size() - n);
}

void LegacyEncrypt(std::string& data, const std::string& key) {
  BlowfishCrypt(data.data(), data.size(), true, true, 0, key);
}

void LegacyDecrypt(std::string& data, const std::string& key) {
  BlowfishCrypt(data.data(), data.size(), false, true, 0, key);
}

std::string EncodeBase64Buffer(const void* data, ptrdiff_t length) {
  if (length <= 0) return {};
  const auto* p = static_cast<const unsigned char*>(data);
  size_t n = static_cast<size_t>(length);
  std::string out;
  out.reserve((n + 2) / 3 * 4);
  for (size_t i = 0; i < n; i += 3) {
    uint32_t v = uint32_t(p[i]) << 16;
    if (i + 1 < n) v |= uint32_t(p[i + 1]) << 8;
    if (i + 2 < n) v |= p[i + 2];
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += i + 1 < n ? kAlphabet[(v >> 6) & 63] : '=';
    out += i + 2 < n ? kAlphabet[v & 63] : '=';
  }
  return out;
}

std::string EncodeBase64(const std::string& data) {
  return EncodeBase64Buffer(data.data(), static_cast<ptrdiff_t>(data.size()));
}

std::string DecodeBase64Buffer(const char* text, ptrdiff_t length) {
  if (length <= 0 || length % 4 != 0) return {};
  std::string out;
  out.reserve(static_cast<size_t>(length) / 4 * 3);
  for (ptrdiff_t g = 0; g < length; g += 4) {
    int v[4];
    for (int i = 0; i < 4; ++i) v[i] = Base64Value(text[g + i]);
    // A stray character in the first two places of a group ends the text with nothing more.
    if (v[0] < 0 || v[1] < 0) break;
    out += static_cast<char>(v[0] << 2 | v[1] >> 4);
    if (v[2] < 0) break;
    out += static_cast<char>((v[1] & 15) << 4 | v[2] >> 2);
    if (v[3] < 0) break;
    out += static_cast<char>((v[2] & 3) << 6 | v[3]);
  }
  return out;
}

std::string DecodeBase64(const std::string& text) {
  return DecodeBase64Buffer(text.data(), static_cast<ptrdiff_t>(text.size()));
}

std::string DecryptSettingPassword(const std::string& stored, const std::string& account,
                                   const std::string& server) {
  try {
    std::string bytes = DecodeBase64(stored);
    if (!server.empty()) DecryptPadded(bytes, server, kServerPasswordStart);
    if (!account.empty()) DecryptPadded(bytes, account, kAccountPasswordStart);
    return bytes;  // UTF-8 already: this system's text form
  } catch (...) {
    return {};
  }
}

}  // namespace zr
