#include "crash/CrashCrypt.h"

#define OPENSSL_SUPPRESS_DEPRECATED
#include <gtest/gtest.h>
#include <openssl/blowfish.h>

#include <algorithm>
#include <random>

#include "CrashTestSupport.h"

namespace zr {
namespace {

std::string FromHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

std::string ToHex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::string RandomBytes(std::mt19937& rng, size_t n) {
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

std::string EcbStandard(std::string block, const std::string& key, bool encipher) {
  BlowfishCrypt(block.data(), block.size(), encipher, false, 0, key);
  return block;
}

TEST(CrashCryptTest, PublishedVectors) {
  struct Vector {
    const char* key;
    const char* plain;
    const char* cipher;
  };
  const Vector vectors[] = {
      {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
      {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
      {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
      {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
      {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
      {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
  };
  for (const Vector& v : vectors) {
    std::string key = FromHex(v.key);
    EXPECT_EQ(ToHex(EcbStandard(FromHex(v.plain), key, true)), v.cipher) << v.key;
    EXPECT_EQ(ToHex(EcbStandard(FromHex(v.cipher), key, false)), v.plain) << v.key;
  }
}

TEST(CrashCryptTest, MatchesOpenSslOnRandomKeys) {
  std::mt19937 rng(38);
  for (int round = 0; round < 200; ++round) {
    std::string key = RandomBytes(rng, 1 + rng() % 72);
    std::string data = RandomBytes(rng, 8 * (1 + rng() % 6));
    BF_KEY ref;
    BF_set_key(&ref, static_cast<int>(key.size()),
               reinterpret_cast<const unsigned char*>(key.data()));
    std::string expected = data;
    for (size_t i = 0; i < data.size(); i += 8) {
      auto* p = reinterpret_cast<unsigned char*>(expected.data() + i);
      BF_ecb_encrypt(p, p, &ref, BF_ENCRYPT);
    }
    ASSERT_EQ(ToHex(EcbStandard(data, key, true)), ToHex(expected)) << "key " << ToHex(key);
    ASSERT_EQ(EcbStandard(expected, key, false), data);
  }
}

TEST(CrashCryptTest, OldWordOrderIsStandardOnReversedBlock) {
  std::mt19937 rng(7);
  std::string key = RandomBytes(rng, 16);
  std::string block = RandomBytes(rng, 8);
  std::string reversed(block.rbegin(), block.rend());
  std::string viaStandard = EcbStandard(reversed, key, true);
  std::reverse(viaStandard.begin(), viaStandard.end());
  std::string legacy = block + "tail";
  LegacyEncrypt(legacy, key);
  EXPECT_EQ(legacy, viaStandard + "tail");  // a tail under 8 bytes stays as it was
  LegacyDecrypt(legacy, key);
  EXPECT_EQ(legacy, block + "tail");
}

TEST(CrashCryptTest, CounterMode) {
  std::string key = "counter key";
  const uint64_t start = 0xFE00000000000001ull;
  std::string data(13, 'z');
  std::string once = data;
  BlowfishCrypt(once.data(), once.size(), true, false, start, key);
  EXPECT_NE(once.substr(0, 8), data.substr(0, 8));
  EXPECT_EQ(once.substr(8), data.substr(8));  // only whole blocks change
  std::string twice = once;
  BlowfishCrypt(twice.data(), twice.size(), true, false, start, key);
  EXPECT_EQ(twice, data);
  std::string seven = "1234567";
  BlowfishCrypt(seven.data(), seven.size(), true, false, start, key);
  EXPECT_EQ(seven, "1234567");

  // Keystream of zero blocks: the counter block starts little-endian and is incremented as a
  // big-endian number before each block, so block 2 uses a carry into byte 6.
  std::string zeros(16, '\0');
  BlowfishCrypt(zeros.data(), zeros.size(), true, false, start, key);
  std::string c1("\x01\0\0\0\0\0\0\xFF", 8);
  std::string c2("\x01\0\0\0\0\0\x01\x00", 8);
  EXPECT_EQ(zeros.substr(0, 8), EcbStandard(c1, key, true));
  EXPECT_EQ(zeros.substr(8), EcbStandard(c2, key, true));
}

TEST(CrashCryptTest, DecryptPaddedStripsOnlyValidPadding) {
  std::string key = "pad key";
  struct Case {
    std::string plain;
    std::string expected;
  };
  const Case cases[] = {
      {std::string("abcde\x03\x03\x03", 8), "abcde"},
      {std::string("abcdefg\x00", 8), std::string("abcdefg\x00", 8)},
      {std::string("abcdefg\x09", 8), std::string("abcdefg\x09", 8)},
      {std::string("abcdef\x02\x03", 8), std::string("abcdef\x02\x03", 8)},
      {std::string(8, '\x08'), ""},
  };
  for (uint64_t start : {uint64_t{0}, uint64_t{0x1234}}) {
    for (const Case& c : cases) {
      std::string cipher = c.plain;
      if (start)
        BlowfishCrypt(cipher.data(), cipher.size(), true, false, start, key);
      else
        BlowfishCrypt(cipher.data(), cipher.size(), true, false, 0, key);
      DecryptPadded(cipher, key, start);
      EXPECT_EQ(cipher, c.expected) << ToHex(c.plain) << " start " << start;
    }
  }
  std::string empty;
  DecryptPadded(empty, key, 0);
  EXPECT_EQ(empty, "");
}

TEST(CrashCryptTest, SettingPasswordRoundTrip) {
  std::string password = "s3cr\xC3\xA9t!";
  std::string padded = password + std::string(6, '\x06');  // 10 + 6 = two blocks
  std::string cipher = padded;
  BlowfishCrypt(cipher.data(), cipher.size(), true, false, kAccountPasswordStart, "user@mail");
  cipher += std::string(8, '\x08');
  BlowfishCrypt(cipher.data(), cipher.size(), true, false, kServerPasswordStart, "smtp.example");
  EXPECT_EQ(DecryptSettingPassword(EncodeBase64(cipher), "user@mail", "smtp.example"), password);
  EXPECT_EQ(DecryptSettingPassword(EncodeBase64("plain"), "", ""), "plain");
  EXPECT_EQ(DecryptSettingPassword("", "user", "server"), "");
}

TEST(CrashCryptTest, Base64Table) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  const Case cases[] = {{"", ""},
                        {"f", "Zg=="},
                        {"fo", "Zm8="},
                        {"foo", "Zm9v"},
                        {"foob", "Zm9vYg=="},
                        {"fooba", "Zm9vYmE="},
                        {"foobar", "Zm9vYmFy"},
                        {std::string("\xFF\xFE\x00", 3), "//4A"}};
  for (const Case& c : cases) {
    EXPECT_EQ(EncodeBase64(c.bytes), c.text);
    EXPECT_EQ(DecodeBase64(c.text), c.bytes) << c.text;
  }
  struct Decode {
    const char* text;
    std::string bytes;
  };
  const Decode decodes[] = {
      {"Zm9", ""},  // not a multiple of 4
      {"Zm9vY", ""},
      {"Zm8=Zm9v", "fo"},  // the padding ends the text
      {"Zg==", "f"},
      {"Zm9v Zg=", "foo"},  // white space is not skipped
      {"Zm\nv", std::string("f")},
  };
  for (const Decode& d : decodes) EXPECT_EQ(DecodeBase64(d.text), d.bytes) << d.text;
  EXPECT_EQ(EncodeBase64Buffer("abc", -1), "");
}

TEST(CrashCryptTest, Base64MatchesPython) {
  std::mt19937 rng(64);
  crashtest::TempDir dir;
  std::string lines, expected;
  for (int i = 0; i < 100; ++i) {
    std::string bytes = RandomBytes(rng, rng() % 40);
    lines += ToHex(bytes) + "\n";
    expected += EncodeBase64(bytes) + "\n";
    ASSERT_EQ(DecodeBase64(EncodeBase64(bytes)), bytes);
  }
  std::string input = dir.Write("in.txt", lines);
  auto py = crashtest::RunCommand(
      "python3 -c \"import sys, base64\n"
      "for l in open(sys.argv[1]): print(base64.b64encode(bytes.fromhex(l.strip())).decode())\n"
      "\" '" +
      input + "'");
  ASSERT_EQ(py.exitCode, 0);
  EXPECT_EQ(py.output, expected);
}

}  // namespace
}  // namespace zr
