#include <openssl/evp.h>

#include <string>
#include <string_view>

#include "accounts/PData.h"

namespace zr {

namespace {

void XorPositions(std::string& bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<char>(static_cast<unsigned char>(bytes[i]) ^ ((i + 1) & 0xFF));
  }
}

}  // namespace

std::string NoteEncrypt(std::string_view note) {
  if (note.empty()) return {};
  std::string bytes(note);
  XorPositions(bytes);
  std::string b64(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()),
                                static_cast<int>(bytes.size()));
  b64.resize(static_cast<size_t>(n));
  // Stored notes carry a line break after every 76 characters, also after the last full line.
  std::string out;
  out.reserve(b64.size() + b64.size() / 38 + 2);
  for (size_t i = 0; i < b64.size(); i += 76) {
    out.append(b64, i, 76);
    if (i + 76 <= b64.size()) out += "\r\n";
  }
  return out;
}

std::string NoteDecrypt(std::string_view enote) {
  std::string b64;
  b64.reserve(enote.size());
  for (char c : enote) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f') continue;
    b64 += c;
  }
  if (b64.empty() || b64.size() % 4 != 0) return {};
  std::string bytes(b64.size() / 4 * 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                reinterpret_cast<const unsigned char*>(b64.data()),
                                static_cast<int>(b64.size()));
  if (n < 0) return {};  // not base64: nothing readable
  size_t len = static_cast<size_t>(n);
  // The decoder counts padding as zero bytes.
  if (b64.back() == '=') --len;
  if (b64[b64.size() - 2] == '=') --len;
  bytes.resize(len);
  XorPositions(bytes);
  return bytes;
}

}  // namespace zr
