#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/ClientLogGate.h"

namespace zr {
namespace {

// A client's text in a log line: cut by characters (never inside one), control characters
// and bytes that are not UTF-8 shown as "?", so one request makes one short line.
TEST(ClientLogGateTest, ClientTextIsCutAndShownOnOneLine) {
  const std::string euro = "\xE2\x82\xAC", more = "\xE2\x80\xA6";
  const size_t n = kClientLogTextChars;
  struct Case {
    const char* name;
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {"short", "Table 1", "Table 1"},
      {"empty", "", ""},
      {"exactly the limit", std::string(n, 'a'), std::string(n, 'a')},
      {"one over", std::string(n + 1, 'a'), std::string(n, 'a') + more},
      {"characters, not bytes", std::string(n - 1, 'a') + euro, std::string(n - 1, 'a') + euro},
      {"a character after the limit", std::string(n, 'a') + euro, std::string(n, 'a') + more},
      {"line breaks and tabs", "a\r\nb\tc", "a??b?c"},
      {"a forged line", "x\n2026-01-01 00:00:00|FORGED", "x?2026-01-01 00:00:00|FORGED"},
      {"DEL and NUL", std::string("a\x7F") + '\0' + "b", "a??b"},
      {"a C1 control and a Latin letter", "\xC2\x85\xC3\xA9", "?\xC3\xA9"},
      {"bytes that are not UTF-8", "a\xFF\xC3z\xE2\x82", "a??z??"},
      {"a control counts as a character", std::string(n, '\n') + "z", std::string(n, '?') + more},
  };
  for (const Case& k : cases) EXPECT_EQ(ClientLogText(k.in), k.out) << k.name;
  EXPECT_EQ(ClientLogText(std::string(70000, 'x')).size(), n + more.size());
}

}  // namespace
}  // namespace zr
