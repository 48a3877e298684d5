#include <gtest/gtest.h>

#include "foundation/JsonStrict.h"

namespace zr {
namespace {

TEST(JsonStrictTest, CompleteValues) {
  struct Case {
    std::string text;
    bool valid;
  } cases[] = {
      {"\"2\"", true},
      {"\"\\\"2\\\"\"", true},
      {"\"\\u00e9\\ud83d\\ude00\"", true},
      {"\"\\/\\b\\f\\n\\r\\t\"", true},
      {"-0.5e+3", true},
      {"0", true},
      {"true", true},
      {"null", true},
      {"[1,{\"a\":[]}]", true},
      {"[ 1 , 2 ]", true},
      {"{}", true},
      {"", false},
      {"\"\"2\"\"", false},
      {"\"open", false},
      {"\"tab\there\"", false},
      {"\"\\x\"", false},
      {"\"\\u12\"", false},
      {"\"\xC3\"", false},
      {"01", false},
      {"1.", false},
      {".5", false},
      {"1e", false},
      {"+1", false},
      {"tru", false},
      {"True", false},
      {"[1,]", false},
      {"{\"a\"}", false},
      {"{'a':1}", false},
      {" 1", false},
      {"1 2", false},
      {std::string(65, '[') + std::string(65, ']'), false},
      {std::string(64, '[') + std::string(64, ']'), true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsStrictJSONValue(c.text), c.valid) << c.text;
}

// Damaged members are left out and the rest kept; clean says whether anything was wrong.
TEST(JsonStrictTest, ObjectMembers) {
  struct Case {
    std::string text, members;  // members: the lines joined by "|"
    bool clean;
  } cases[] = {
      {"{}", "", true},
      {" { \"a\" : 1 , \"b\":\"x\" } ", "a=1|b=\"x\"", true},
      {"{\"Deck\":\"\\\"2\\\"\"}", "Deck=\"\\\"2\\\"\"", true},
      {"{\"Deck\":\"\"2\"\"}", "", false},
      {"{\"Deck\":\"\"2\"\",\"Sound\":\"Yes\"}", "Sound=\"Yes\"", false},
      {"{\"a\":1 2,\"b\":[1,\"],\"],\"c\":true}", "b=[1,\"],\"]|c=true", false},
      {"{\"a\":,\"b\":2}", "a=|b=2", false},
      {"{\"a=b\":1,\"\\u0001\":2,\"\\u00e9\":3}", "é=3", false},
      {"{\"a\":1,}", "a=1", false},
      {"{\"a\":1,\"b\":12", "a=1", false},  // cut short: the last value may be too
      {"{\"a\":1} tail", "a=1", false},
      {"[1]", "", false},
      {"", "", false},
  };
  for (const Case& c : cases) {
    bool clean = !c.clean;
    const TStringList members = StrictJSONMembers(c.text, clean);
    std::string joined;
    for (int i = 0; i < members.Count(); ++i) joined += (i ? "|" : "") + members[i];
    EXPECT_EQ(joined, c.members) << c.text;
    EXPECT_EQ(clean, c.clean) << c.text;
  }
}

}  // namespace
}  // namespace zr
