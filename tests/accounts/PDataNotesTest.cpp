#include <gtest/gtest.h>

#include <string>

#include "accounts/PData.h"

namespace zr {
namespace {

TEST(NoteCodecTest, KnownForms) {
  EXPECT_EQ(NoteEncrypt("abc"), "YGBg");  // bytes 0x60 0x60 0x60
  EXPECT_EQ(NoteDecrypt("YGBg"), "abc");
  EXPECT_EQ(NoteEncrypt(""), "");
  EXPECT_EQ(NoteDecrypt(""), "");
  EXPECT_EQ(NoteEncrypt("a"), "YA==");
  EXPECT_EQ(NoteDecrypt("YA=="), "a");
}

TEST(NoteCodecTest, LineBreakAfterEvery76Characters) {
  // 57 bytes make exactly 76 characters: the break also follows the last full line.
  const std::string e57 = NoteEncrypt(std::string(57, 'x'));
  ASSERT_EQ(e57.size(), 78u);
  EXPECT_EQ(e57.substr(76), "\r\n");
  const std::string e58 = NoteEncrypt(std::string(58, 'x'));
  EXPECT_EQ(e58.find("\r\n"), 76u);
  EXPECT_NE(e58.substr(e58.size() - 2), "\r\n");
}

TEST(NoteCodecTest, LongNotesRoundTrip) {
  std::string note;
  for (int i = 0; note.size() < 200; ++i)
    note += "line " + std::to_string(i) + "\r\nzweite Zeile äöü\n";
  note.resize(200);
  const std::string e = NoteEncrypt(note);
  EXPECT_EQ(e.find_first_of("\n"), 77u);
  EXPECT_EQ(NoteDecrypt(e), note);

  std::string all;  // positions past 255 wrap the key to 0
  for (int i = 0; i < 600; ++i) all += static_cast<char>(i & 0xFF);
  EXPECT_EQ(NoteDecrypt(NoteEncrypt(all)), all);
}

TEST(NoteCodecTest, DecodeSkipsWhiteSpaceAndRefusesGarbage) {
  EXPECT_EQ(NoteDecrypt(" YG\r\nBg \t"), "abc");
  EXPECT_EQ(NoteDecrypt("not base64!"), "");
  EXPECT_EQ(NoteDecrypt("YGB"), "");
}

}  // namespace
}  // namespace zr
