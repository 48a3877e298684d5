#include <gtest/gtest.h>

#include "foundation/Json.h"

namespace zr {
namespace {

TEST(JsonTest, StringEscapesExactlyEight) {
  EXPECT_EQ(JSONString("a\tb/c\x01"), "\"a\\tb\\/c\x01\"");
  EXPECT_EQ(JSONString("\b\n\f\r\"\\"), "\"\\b\\n\\f\\r\\\"\\\\\"");
  EXPECT_EQ(JSONString("äß"), "\"äß\"");
}

// Texts are scanned eight bytes at a time: every byte value, at every place in and around
// a word, is escaped exactly as a byte-by-byte writer does.
TEST(JsonTest, StringEscapesEveryByteAtEveryPlace) {
  auto oneByOne = [](std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
      switch (c) {
        case '\b':
          out += "\\b";
          break;
        case '\t':
          out += "\\t";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\f':
          out += "\\f";
          break;
        case '\r':
          out += "\\r";
          break;
        case '"':
          out += "\\\"";
          break;
        case '/':
          out += "\\/";
          break;
        case '\\':
          out += "\\\\";
          break;
        default:
          out += c;
      }
    }
    return out + "\"";
  };
  for (int byte = 0; byte < 256; ++byte)
    for (size_t length : {1u, 7u, 8u, 9u, 17u})
      for (size_t at = 0; at < length; ++at) {
        std::string text(length, 'a');
        text[at] = static_cast<char>(byte);
        ASSERT_EQ(JSONString(text), oneByOne(text)) << "byte " << byte << " at " << at;
      }
  // Several in one word, and a word with none after one with some.
  const std::string mixed = "a\"b/c\\d\re" + std::string(16, 'x') + "\x0E\x0F\x1F\x7F\xFF\x80";
  EXPECT_EQ(JSONString(mixed), oneByOne(mixed));
}

TEST(JsonTest, ObjectAndArrayBuilders) {
  TStringList l;
  EXPECT_EQ(JSONObject(l), "{}");
  l.Add("Command=\"PayoutImport\"");
  l.Add("N=5");
  EXPECT_EQ(JSONObject(l), "{\"Command\":\"PayoutImport\",\"N\":5}");
  TStringList items;
  EXPECT_EQ(JSONArray(items, true), "[]");
  items.Add("a\"b");
  items.Add("2");
  EXPECT_EQ(JSONArray(items, true), "[\"a\\\"b\",\"2\"]");
  EXPECT_EQ(JSONArray(items, false), "[a\"b,2]");
}

TEST(JsonTest, ParseObjectTable) {
  struct Case {
    const char* text;
    bool requote;
    const char* lines;  // Text() of the result
  } cases[] = {
      {R"({"a":"x\"y","b":12,"c":true})", false, "a=x\"y\r\nb=12\r\nc=true\r\n"},
      {R"({"a":"x\"y","b":12,"c":true})", true, "a=\"x\"y\"\r\nb=12\r\nc=true\r\n"},
      {R"({"L":[[1,2],[3]],"N":5})", false, "L=[[1,2],[3]]\r\nN=5\r\n"},
      {R"({"O":{"i":{"j":1}},"N":5})", false, "O={\"i\":{\"j\":1}}\r\nN=5\r\n"},
      {R"({"S":["a]b",{"x":"}"}],"N":1})", false, "S=[\"a]b\",{\"x\":\"}\"}]\r\nN=1\r\n"},
      {R"({"n":12 ,"m":1})", false, "n=12 \r\nm=1\r\n"},
      {R"({"a":1,"b":23)", false, "a=1\r\n"},
      {R"(junk {"u":"\u0041\/\\"})", false, "u=A/\\\r\n"},
      {R"({"a=b":1,"c":2})", false, "c=2\r\n"},
      {"{\"a\x01\":1,\"c\":\"\"}", false, "c=\r\n"},
      {R"({"e":"","f":" "})", false, "e=\r\nf= \r\n"},
      {"no object", false, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseJSONObject(c.text, c.requote).Text(), c.lines) << c.text;
  }
}

// "\uXXXX" as RFC 8259 reads it; a control character stays one (the input rules blank it).
TEST(JsonTest, ParseUnicodeEscapes) {
  struct Case {
    const char* name;
    const char* text;
    std::string value;
  } cases[] = {
      {"letter", R"({"v":"\u0041b"})", "Ab"},
      {"two bytes, either case", R"({"v":"\u00e9\u00E9"})", "\xC3\xA9\xC3\xA9"},
      {"three bytes", R"({"v":"\u20AC"})", "\xE2\x82\xAC"},
      {"surrogate pair", R"({"v":"\uD83C\uDCA1!"})", "\xF0\x9F\x82\xA1!"},
      {"lone high surrogate", R"({"v":"\uD83Cx"})", "\xEF\xBF\xBDx"},
      {"high then no low", R"({"v":"\uD83C\u0041"})",
       "\xEF\xBF\xBD"
       "A"},
      {"lone low surrogate", R"({"v":"\uDCA1"})", "\xEF\xBF\xBD"},
      {"control character", R"({"v":"a\u000Ab"})", "a\nb"},
      {"quote does not end the string", R"({"v":"\u0022","w":1})", "\""},
      {"too few digits", R"({"v":"\u12"})", "u12"},
      {"not hexadecimal", R"({"v":"\u12G4"})", "u12G4"},
      {"cut at the end: no value", "{\"v\":\"\\u00", ""},
  };
  for (const Case& c : cases) {
    const TStringList parsed = ParseJSONObject(c.text);
    EXPECT_EQ(parsed.Values("v"), c.value) << c.name;
  }
  EXPECT_EQ(ParseJSONArray(R"(["\u00e9"])").Text(), "\xC3\xA9\r\n");
}

// What the writer stores reads back as it was, a literal backslash-u included.
TEST(JsonTest, WrittenTextReadsBackUnchanged) {
  for (const std::string& text :
       {std::string("\\u0041"), std::string("a\x01\x1F\x7F\t\"/"), std::string("\xE2\x82\xAC")}) {
    const std::string written = JSONString(text);
    EXPECT_EQ(ParseJSONObject("{\"v\":" + written + "}").Values("v"), text) << written;
  }
}

TEST(JsonTest, ParseArrayTable) {
  struct Case {
    const char* text;
    const char* lines;
  } cases[] = {
      {"[]", ""},
      {"[1, 2]", "1\r\n 2\r\n"},
      {R"(["a","b\"c"])", "a\r\nb\"c\r\n"},
      {R"([{"x":1}])", "{\"x\":1}\r\n"},
      {"[1,2", "1\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseJSONArray(c.text).Text(), c.lines) << c.text;
}

}  // namespace
}  // namespace zr
