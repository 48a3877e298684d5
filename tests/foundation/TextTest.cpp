#include <gtest/gtest.h>

#include "foundation/StringList.h"
#include "foundation/Text.h"

namespace zr {
namespace {

TEST(TextTest, CompareFoldsUnicodeLetters) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  } cases[] = {
      {"Alice", "alice", 0}, {"ÄRGER", "ärger", 0}, {"Ωmega", "ωMEGA", 0}, {"Жора", "жОРА", 0},
      {"abc", "abd", -1},    {"abc", "ab", 1},      {"", "", 0},           {"Bob", "alice", 1},
  };
  for (const auto& c : cases) {
    int r = CompareText(c.a, c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    EXPECT_EQ(SameText(c.a, c.b), c.sign == 0) << c.a << " vs " << c.b;
  }
  // SameText settles ASCII without decoding; letters whose folding changes their length,
  // and bytes that are no letters, go through the full comparison.
  const std::string kelvin = "\xE2\x84\xAA";
  struct Same {
    std::string a, b;
    bool same;
  } same[] = {
      {"Bot1x1", "BOT1X1", true},
      {"Bot1x1", "Bot1x2", false},
      {"Bot1x1", "Bot1x10", false},
      {"[", "{", false},
      {"@", "`", false},
      {"SeatRequest", "ButtonClick", false},
      {"k", kelvin, true},
      {"ok", "o" + kelvin, true},
      {"Ok" + kelvin, "oK", false},
      {"ärger", "ÄRGER", true},
      {"a\xAF", "A\xAF", true},
      {"a\xAF", "a\xAE", true},  // invalid bytes both read as U+FFFD
  };
  for (const Same& c : same) {
    EXPECT_EQ(SameText(c.a, c.b), c.same) << c.a << " vs " << c.b;
    EXPECT_EQ(SameText(c.a, c.b), CompareText(c.a, c.b) == 0) << c.a << " vs " << c.b;
  }
  EXPECT_EQ(UpperCase("ärger"), "ÄRGER");
  EXPECT_EQ(UpperCase("Bob-9_x"), "BOB-9_X");
  EXPECT_EQ(LowerCase("Bob-9_X"), "bob-9_x");
  EXPECT_EQ(LowerCase("ÄRGER Ann"), "ärger ann");
}

// Lower-casing changes the UTF-8 length of some letters (U+023A 2 -> 3 bytes, U+212A 3 -> 1)
// and an invalid byte decodes to a 3-byte U+FFFD: offsets and replaced lengths must still
// be those of the original bytes.
TEST(TextTest, CaseInsensitiveSearchAnswersOriginalByteOffsets) {
  const std::string kelvin = "\xE2\x84\xAA", iDot = "\xC4\xB0", aStroke = "\xC8\xBA";
  struct Case {
    std::string s, from, to, replaced;
    size_t pos;
  } cases[] = {
      {"abc BAD rest", "bad", "***", "abc *** rest", 4},
      {kelvin + ">\xAF", ">", "&gt;", kelvin + "&gt;\xAF", 3},
      {aStroke + " bad " + iDot + " rest", "bad", "***", aStroke + " *** " + iDot + " rest", 3},
      {iDot + iDot + "x" + iDot, "X", "y", iDot + iDot + "y" + iDot, 4},
      {"\xAF\xAF"
       "a\xAF",
       "A\xAF", "-", "\xAF\xAF-", 2},
      {"k " + kelvin + " K", "k", "_", "_ _ _", 0},
      {"no match \xEF\xBF\xBD", "\xAF", "x", "no match \xEF\xBF\xBD", std::string::npos},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PosText(c.from, c.s), c.pos) << c.s;
    EXPECT_EQ(StringReplace(c.s, c.from, c.to, true, true), c.replaced) << c.s;
  }
  EXPECT_EQ(StringReplace("aXbxc", "x", "-", false, true), "a-bxc");
  EXPECT_EQ(StringReplace("aXbxc", "x", "-", true, false), "aXb-c");
}

TEST(TextTest, Utf16LengthCountsSurrogatePairs) {
  EXPECT_EQ(Utf16Length("abc"), 3u);
  EXPECT_EQ(Utf16Length("äöü"), 3u);
  EXPECT_EQ(Utf16Length("\xF0\x9F\x98\x80"), 2u);  // U+1F600 is two UTF-16 units
}

TEST(TextTest, CutUtf16NeverSplitsACharacter) {
  const std::string smile = "\xF0\x9F\x98\x80";  // U+1F600, two units
  struct Case {
    std::string in;
    size_t units;
    std::string out;
  } cases[] = {
      {"abcdef", 3, "abc"},
      {"abc", 10, "abc"},
      {"äöü", 2, "äö"},
      {"a" + smile + "b", 3, "a" + smile},
      {"a" + smile + "b", 2, "a"},  // the pair does not fit in one unit
      {smile, 1, ""},
      {"abc", 0, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CutUtf16(c.in, c.units), c.out) << c.in << " / " << c.units;
  }
}

TEST(TextTest, StrToIntDef) {
  EXPECT_EQ(StrToIntDef(" 42 ", 0), 42);
  EXPECT_EQ(StrToIntDef("-7", 0), -7);
  EXPECT_EQ(StrToIntDef("4x", 9), 9);
  EXPECT_EQ(StrToIntDef("", 9), 9);
  EXPECT_EQ(StrToIntDef("99999999999", 1), 1);
}

TEST(StringListTest, NameValueLinesAndText) {
  TStringList l;
  l.SetText("Command=\"X\"\r\nName=a=b\nEmpty=\rlast");
  ASSERT_EQ(l.Count(), 4);
  EXPECT_EQ(l.Values("name"), "a=b");
  EXPECT_EQ(l.Values("EMPTY"), "");
  EXPECT_EQ(l.IndexOfName("empty"), 2);
  l.SetValue("Name", "");
  EXPECT_EQ(l.IndexOfName("Name"), -1);
  l.SetValue("New", "1");
  EXPECT_EQ(l.Text(), "Command=\"X\"\r\nEmpty=\r\nlast\r\nNew=1\r\n");
}

TEST(StringListTest, SortedFindIgnoresCase) {
  TStringList l;
  l.SetSorted(true);
  for (const char* s : {"delta", "Bravo", "alpha", "Charlie"}) l.Add(s);
  EXPECT_EQ(l.JoinedText(","), "alpha,Bravo,Charlie,delta");
  int idx;
  EXPECT_TRUE(l.Find("CHARLIE", idx));
  EXPECT_EQ(idx, 2);
  EXPECT_FALSE(l.Find("beta", idx));
  EXPECT_EQ(idx, 1);
}

TEST(StringListTest, CommaTextRoundTrip) {
  TStringList l;
  l.Add("a");
  l.Add("b c");
  l.Add("say \"hi\"");
  TStringList back;
  back.SetCommaText(l.CommaText());
  EXPECT_EQ(back.Lines(), l.Lines());
}

}  // namespace
}  // namespace zr
