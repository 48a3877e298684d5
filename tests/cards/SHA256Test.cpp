#include "cards/SHA256.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <random>
#include <string>

namespace zr {
namespace {

std::string Hex(const std::array<uint8_t, 32>& h) {
  static const char d[] = "0123456789abcdef";
  std::string s;
  for (uint8_t b : h) {
    s += d[b >> 4];
    s += d[b & 15];
  }
  return s;
}

std::string Digest(std::string_view msg) {
  TSHAObject sha;
  sha.HashBuffer(msg);
  sha.FinalizeHash();
  return Hex(sha.Hash());
}

std::string OpenSSLDigest(std::string_view msg) {
  std::array<uint8_t, 32> h{};
  unsigned len = 0;
  EVP_Digest(msg.data(), msg.size(), h.data(), &len, EVP_sha256(), nullptr);
  return Hex(h);
}

TEST(SHA256Test, PublishedVectors) {
  struct {
    std::string msg;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      // 56 bytes: the length no longer fits the first block
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlm"
       "nopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) EXPECT_EQ(Digest(c.msg), c.digest) << c.msg.size() << " bytes";
}

// Every length across the padding boundaries (55 fits one block, 56 needs two) and several
// blocks, against an independent implementation.
TEST(SHA256Test, EveryLengthUpToFourBlocks) {
  std::mt19937 rng(3);
  for (size_t len = 0; len <= 260; ++len) {
    std::string msg(len, '\0');
    for (char& ch : msg) ch = char(rng());
    EXPECT_EQ(Digest(msg), OpenSSLDigest(msg)) << len << " bytes";
  }
}

TEST(SHA256Test, PiecesOfAnySizeGiveTheSameDigest) {
  std::mt19937 rng(4);
  std::string msg(1000, '\0');
  for (char& ch : msg) ch = char(rng());
  const std::string whole = Digest(msg);
  for (int trial = 0; trial < 200; ++trial) {
    TSHAObject sha;
    for (size_t pos = 0; pos < msg.size();) {
      size_t n = std::min(msg.size() - pos, size_t(rng() % 130));  // 0-byte pieces too
      sha.HashBuffer(msg.data() + pos, n);
      pos += n;
    }
    EXPECT_EQ(sha.Total(), 1000);
    sha.FinalizeHash();
    ASSERT_EQ(Hex(sha.Hash()), whole);
  }
}

TEST(SHA256Test, OneMessagePerObject) {
  TSHAObject sha;
  EXPECT_EQ(Hex(sha.Hash()), std::string(64, '0'));  // nothing until finalized
  sha.HashBuffer("abc");
  sha.FinalizeHash();
  sha.FinalizeHash();  // a second finalize changes nothing
  EXPECT_EQ(Hex(sha.Hash()), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_THROW(sha.HashBuffer("d"), std::logic_error);
}

}  // namespace
}  // namespace zr
