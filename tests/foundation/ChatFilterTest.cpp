#include <gtest/gtest.h>

#include "support/SettingOverride.h"

#include <string>

#include "foundation/ChatFilters.h"
#include "foundation/SysSettings.h"

namespace zr {
namespace {

const std::string kSmile = "\xF0\x9F\x98\x8A";   // U+1F60A
const std::string kTongue = "\xF0\x9F\x98\x9D";  // U+1F61D
const std::string kFrown = "\xE2\x98\xB9";       // U+2639

TEST(ChatFilterTest, DefaultEmoticonsReplaceOnlyStandAloneCodes) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"nice hand :)", "nice hand " + kSmile},
      {":) gg", kSmile + " gg"},
      {":)", kSmile},
      {"nice:)", "nice:)"},  // written against a word
      {":)nice", ":)nice"},
      {":) :)", kSmile + " :)"},  // the blank between is used up by the first match
      {":) x :)", kSmile + " x " + kSmile},
      {"lol :P", "lol " + kTongue},
      {"lol :p", "lol :p"},             // letter case counts
      {"  sad :(  ", "sad " + kFrown},  // trimmed whenever the list is not empty
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ApplyEmoticons(c.in), c.out) << c.in;
}

TEST(ChatFilterTest, EmoticonListEdges) {
  {
    SettingOverride list(vtChatEmoticons, "  \r\n");
    EXPECT_EQ(ApplyEmoticons("  as it came :)  "), "  as it came :)  ");
  }
  {
    // Bad codes, a missing "=", an empty emoticon and a control code are skipped; the
    // rest still work, longer emoticons included.
    SettingOverride list(vtChatEmoticons,
                         "zz=:)\r\nnothing\r\n1F600=\r\n0=:|\r\nD800=:(\r\n"
                         "110000=:o\r\n1F44D=(y)\r\n2764=<3\n");
    EXPECT_EQ(ApplyEmoticons(" :) :| :( :o (y) <3 "), ":) :| :( :o \xF0\x9F\x91\x8D \xE2\x9D\xA4");
  }
}

TEST(ChatFilterTest, ProfanityMaskingKeepsTheRestAroundLengthChangingLetters) {
  SettingOverride list(vtChatFilter, "bad");
  EXPECT_EQ(FilterProfanity("\xC8\xBA bad \xC4\xB0 rest"), "\xC8\xBA *** \xC4\xB0 rest");
  EXPECT_EQ(FilterProfanity("\xE2\x84\xAA BAD \xAF end"), "\xE2\x84\xAA *** \xAF end");
}

TEST(ChatFilterTest, ProfanityMasking) {
  SettingOverride list(vtChatFilter,
                       "bad\r\n\r\n   \r\n\xD0\xB4\xD1\x83\xD1\x80\xD0\xB0\xD0\xBA\r\nscheiß\r\n");
  struct Case {
    std::string in, out;
  } cases[] = {
      {"Badminton is BAD", "***minton is ***"},  // also inside longer words, any case
      {"so   bad", "so ***"},                    // runs of blanks become one
      {"  lead  ", " lead "},
      {"\xD0\x94\xD0\xA3\xD0\xA0\xD0\x90\xD0\x9A!", "*****!"},  // Cyrillic, by characters
      {"SCHEIß", "******"},
      {"clean text", "clean text"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FilterProfanity(c.in), c.out) << c.in;
}

TEST(ChatFilterTest, HasProfanity) {
  {
    SettingOverride list(vtChatFilter, "bad\r\n\xD0\xB4\xD1\x83\xD1\x80\xD0\xB0\xD0\xBA\r\n");
    EXPECT_TRUE(HasProfanity("BAD"));
    EXPECT_TRUE(HasProfanity("xxbadxx"));
    EXPECT_TRUE(HasProfanity("\xD0\x94\xD1\x83\xD1\x80\xD0\xB0\xD0\xBA"));
    EXPECT_FALSE(HasProfanity("good"));
  }
  {
    SettingOverride list(vtChatFilter, "");
    EXPECT_FALSE(HasProfanity("bad"));
  }
  {
    SettingOverride list(vtChatFilter, "\r\n \r\n");  // blank entries match nothing
    EXPECT_FALSE(HasProfanity("any text at all"));
    EXPECT_EQ(FilterProfanity("any text"), "any text");
  }
}

TEST(ChatFilterTest, NormalizeFilterList) {
  EXPECT_EQ(NormalizeFilterList("Zed\r\n\r\napple"), "apple\r\nzed\r\n");
  EXPECT_EQ(NormalizeFilterList("B Word \n  \rA\r\n\xC3\x84RGER"),
            "a\r\nb word \r\n\xC3\xA4rger\r\n");
  EXPECT_EQ(NormalizeFilterList(""), "");
}

}  // namespace
}  // namespace zr
