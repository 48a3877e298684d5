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
      {"Alice", "alice", 0},   {"ÄRGER", "ärger", 0},     {"Ωmega", "ωMEGA", 0},
      {"Жора", "жОРА", 0},     {"abc", "abd", -1},        {"abc", "ab", 1},
      {"", "", 0},             {"Bob", "alice", 1},
  };
  for (const auto& c : cases) {
    int r = CompareText(c.a, c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
  }
  EXPECT_EQ(UpperCase("ärger"), "ÄRGER");
}

TEST(TextTest, Utf16LengthCountsSurrogatePairs) {
  EXPECT_EQ(Utf16Length("abc"), 3u);
  EXPECT_EQ(Utf16Length("äöü"), 3u);
  EXPECT_EQ(Utf16Length("\xF0\x9F\x98\x80"), 2u);  // U+1F600 is two UTF-16 units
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
