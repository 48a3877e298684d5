#include <gtest/gtest.h>

#include "crash/CrashText.h"

namespace zr::crash {
namespace {

TEST(CrashTextTest, FindTextForwardBackwardAndZeroPositions) {
  const std::string text = "abcABCabc";
  EXPECT_EQ(FindText("abc", text), 1u);
  EXPECT_EQ(FindText("abc", text, 2), 7u);
  EXPECT_EQ(FindText("abc", text, 9, 1), 7u);  // backwards: the last occurrence
  EXPECT_EQ(FindText("abc", text, 6, 1), 1u);
  EXPECT_EQ(FindText("abc", text, 0), 0u);
  EXPECT_EQ(FindText("abc", text, 1, 0), 0u);
  EXPECT_EQ(FindText("xyz", text), 0u);
  EXPECT_EQ(FindTextNoCase("ABC", text, 2), 4u);
  EXPECT_EQ(FindTextNoCase("\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89"), 1u);
}

TEST(CrashTextTest, CaseAndTrim) {
  EXPECT_TRUE(
      SameText("Stra\xC3\x9F"
               "e \xC3\x84rger",
               "STRA\xC3\x9F"
               "E \xC3\xA4RGER"));
  EXPECT_FALSE(SameText("abc", "abcd"));
  EXPECT_EQ(UpperCase("m\xC3\xBCller \xC3\xB7"), "M\xC3\x9CLLER \xC3\xB7");
  EXPECT_EQ(LowerCase("\xC3\x96L \xC3\x97"), "\xC3\xB6l \xC3\x97");
  EXPECT_EQ(TrimText("\t\r\n  x y \x01"), "x y");
  EXPECT_EQ(TrimText("  \n"), "");
  EXPECT_TRUE(StartsWith("abc", ""));
  EXPECT_TRUE(StartsWithNoCase("ABCdef", "abc"));
}

TEST(CrashTextTest, ReplaceModes) {
  std::string s = "aaa";
  EXPECT_TRUE(ReplaceText(s, "aa", "ba"));
  EXPECT_EQ(s, "baa");
  s = "aaa";
  EXPECT_TRUE(ReplaceText(s, "aa", "ba", true, true));  // the replacement is searched again
  EXPECT_EQ(s, "bba");
  s = "A-b-A";
  EXPECT_TRUE(ReplaceText(s, "a", "x", false));
  EXPECT_EQ(s, "x-b-x");
  EXPECT_FALSE(ReplaceText(s, "zz", "y"));
  s = "ab";
  EXPECT_TRUE(ReplaceText(s, "a", "aa", true, true));  // a growing replacement must end
  EXPECT_EQ(DeleteCopy("abcdef", 2, 3), "aef");
  std::string k = "abcdef";
  KeepPart(k, 3, 2);
  EXPECT_EQ(k, "cd");
}

TEST(CrashTextTest, NumbersAndPadding) {
  struct Case {
    std::string got, expected;
  };
  const Case cases[] = {
      {IntToHexPad(161, 4, '0'), "$00a1"},
      {IntToHexPad(161, 4, ' '), "  $a1"},
      {IntToHexPad(161, -4, '0'), "$a100"},
      {IntToHexPad(0, 0, '0'), "$0"},
      {IntToHexText(0), "0"},
      {IntToHexText(0xDEADBEEF), "deadbeef"},
      {AddressText(0x401000), "0000000000401000"},
      {IntToDecText(-42, 6, '0'), "-00042"},
      {IntToDecText(42, -5, '.'), "42..."},
      {CardToDecText(7, 3, ' '), "  7"},
      {PadText("abcdef", 3), "abcdef"},
      {FillText("-5", 2, '0', true), "-005"},
      {FillText("-5", 2, ' ', true), "  -5"},
      {SizeToText(0), "0 Bytes"},
      {SizeToText(1023), "1023 Bytes"},
      {SizeToText(1536), "1.50 KB"},
      {SizeToText(1048576), "1.00 MB"},
      {SizeToText(3LL << 30), "3.00 GB"},
      {SizeToText(3LL << 30, ','), "3,00 GB"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
  EXPECT_EQ(TextToInt("-123"), -123);
  EXPECT_EQ(TextToInt("$ff"), 255);
  EXPECT_EQ(TextToInt("0x10"), 16);
}

TEST(CrashTextTest, PartsWordsAndPaths) {
  EXPECT_EQ(CountParts("", ','), 0u);
  EXPECT_EQ(CountParts("a,,b", ','), 3u);
  EXPECT_EQ(NthPart("a,,b", 3, ','), "b");
  EXPECT_EQ(NthPart("a,,b", 4, ','), "");
  EXPECT_TRUE(ContainsWord("x;abc;y", "abc", ';'));
  EXPECT_FALSE(ContainsWord("x;abcd;y", "abc", ';'));
  EXPECT_TRUE(ContainsWord("ABC;y", "abc", ';', false));
  EXPECT_EQ(CompactDelimited(" \ta ; ;b ;\r\n", ';'), "a;b");
  EXPECT_EQ(FileNameOnly("/opt/pc7/bugreport.txt"), "bugreport.txt");
  EXPECT_EQ(FileDirOnly("/opt/pc7/bugreport.txt"), "/opt/pc7/");
  EXPECT_EQ(FileDirOnly("bugreport.txt"), "");
  EXPECT_EQ(FileExtOnly("/a.b/file.tar.gz"), ".gz");
  EXPECT_EQ(FileExtOnly("/a.b/file"), "");
  EXPECT_EQ(PathRootText("//server/share/dir/file.txt"), "//server/share/");
  EXPECT_EQ(PathRootText("/var/log"), "/");
  EXPECT_EQ(PathRootText("relative/x"), "relative/x");
  EXPECT_TRUE(IsIdentifierText("_TMapFile1"));
  EXPECT_FALSE(IsIdentifierText("1abc"));
  EXPECT_TRUE(IsIdentifierText("zr.TMapFile", true));
  EXPECT_FALSE(IsIdentifierText("zr.TMapFile"));
  EXPECT_EQ(UnscrambleText(UnscrambleText("libdw.so")), "libdw.so");
  EXPECT_EQ(ErrorCodeText(2), "No such file or directory");
  EXPECT_EQ(ErrorCodeText(99999), "Unknown error $1869f");
}

TEST(CrashTextTest, CharacterSets) {
  TCharSet digits = MakeCharSet("0123456789");
  EXPECT_EQ(FindCharInSet("ab1c2", digits), 3u);
  EXPECT_EQ(FindCharInSet("ab1c2", digits, true), 5u);
  EXPECT_EQ(FindCharInSet("abc", digits), 0u);
  EXPECT_EQ(FindCharNotInSet("12a", digits), 3u);
  EXPECT_EQ(FindCharNotInSet("12", digits), 0u);
  std::string s = "a1b2c3";
  EXPECT_TRUE(RemoveChars(s, digits));
  EXPECT_EQ(s, "abc");
  EXPECT_FALSE(RemoveChars(s, digits));
  EXPECT_TRUE(RemoveText(s, "b"));
  EXPECT_EQ(s, "ac");
  EXPECT_EQ(SignText(true) + SignText(false), "+-");
  EXPECT_EQ(DecimalSeparator(), '.');  // the C locale's
}

TEST(CrashTextTest, Utf8Conversions) {
  const std::u16string wide = u"A\u00E9\u20AC\U0001F0A1";
  const std::string utf8 = "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x82\xA1";
  EXPECT_EQ(EncodeUtf8Text(wide), utf8);
  EXPECT_EQ(DecodeUtf8Text(utf8), wide);
  EXPECT_EQ(EncodeUtf8Text(u"x\u20AC"), "x\xE2\x82\xAC");  // a last 3-byte character stays whole
  EXPECT_EQ(EncodeUtf8Text(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
  EXPECT_EQ(DecodeUtf8Text("\xE2\x82"), u"\u00E2\u0082");  // a cut sequence: bytes stand alone
  EXPECT_EQ(DecodeUtf8Text(""), u"");
  EXPECT_EQ(WideToAnsiBytes(u"A\u0141"), "A\x41");
}

}  // namespace
}  // namespace zr::crash
