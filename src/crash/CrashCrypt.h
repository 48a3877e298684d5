#pragma once
// Blowfish (16 rounds, pi tables) applied to byte strings, and base64 (standard alphabet,
// "=" padding, no line breaks). Every call runs its own key schedule; nothing is shared, so
// any thread may call. Nothing raises.
#include <cstddef>
#include <cstdint>
#include <string>

namespace zr {

struct TBlowfishKey {
  uint32_t P[18];
  uint32_t S[4][256];
};

// The standard key schedule; key bytes repeat cyclically (count at least 1).
void SetBlowfishKey(TBlowfishKey& state, const void* key, size_t count);
// One block: left and right halves enciphered (P forward) or deciphered (P backward).
void BlowfishBlock(const TBlowfishKey& state, uint32_t& left, uint32_t& right, bool encipher);

// Works in place over the whole 8-byte blocks; a shorter tail is left unchanged. A start value
// other than 0 selects counter mode (the same operation both ways; the first block uses the
// start value plus one); 0 selects ECB in the standard or, with oldWordOrder, the old
// little-endian word order.
void BlowfishCrypt(void* buffer, size_t length, bool encipher, bool oldWordOrder, uint64_t start,
                   const std::string& key);

// Counter mode with a start value, else ECB deciphering; then strips a padding of n bytes of
// value n (1 to 8) when present.
void DecryptPadded(std::string& data, const std::string& key, uint64_t start);
// ECB in the old word order, no padding (the symbol tables' cipher).
void LegacyEncrypt(std::string& data, const std::string& key);
void LegacyDecrypt(std::string& data, const std::string& key);

std::string EncodeBase64Buffer(const void* data, ptrdiff_t length);
std::string EncodeBase64(const std::string& data);
// Length must be a positive multiple of 4; the first character outside the alphabet ends the
// decoding (a "=" as third or fourth character of its group gives 1 or 2 bytes).
std::string DecodeBase64Buffer(const char* text, ptrdiff_t length);
std::string DecodeBase64(const std::string& text);

// A stored mail, upload or bug-tracker password back to text: base64, then a pass keyed by the
// server text and one keyed by the account text (each skipped when its key is empty).
std::string DecryptSettingPassword(const std::string& stored, const std::string& account,
                                   const std::string& server);
inline constexpr uint64_t kServerPasswordStart = 0x5A52C7A1u;
inline constexpr uint64_t kAccountPasswordStart = 0x3C0B98E5u;

}  // namespace zr
