// The label|value column layout of the information packets: the value column follows the
// longest label in UTF-16 units, and lines without a bar pass through untouched.
#include "tablecore/AlignLines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zr {
namespace {

struct AlignCase {
  const char* name;
  std::vector<std::string> in, out;
};

TEST(AlignLinesTest, ValuesShareOneColumn) {
  const std::vector<AlignCase> cases = {
      {"nothing in, nothing out", {}, {}},
      {"one label: two blanks", {"Seats:|10"}, {"Seats:  10"}},
      {"shorter labels pad to the longest",
       {"Seats:|10", "Min buy-in:|5.00", "Rake:|5%"},
       {"Seats:       10", "Min buy-in:  5.00", "Rake:        5%"}},
      {"a line without a bar is kept and sets no width",
       {"A very long heading line", "Ante:|1", "", "Big blind:|2"},
       {"A very long heading line", "Ante:       1", "", "Big blind:  2"}},
      {"only the first bar splits; later bars stay in the value",
       {"Game:|Hold'em|Omaha", "Level:|3"},
       {"Game:   Hold'em|Omaha", "Level:  3"}},
      {"an empty label or value", {"|x", "Label|"}, {"       x", "Label  "}},
      // e-acute is one unit, not its two UTF-8 bytes; a clef (outside the BMP) is two.
      {"widths count UTF-16 units, not bytes",
       {"\u00e9t\u00e9s:|1", "abcd:|2", "\U0001D11E:|3"},
       {"\u00e9t\u00e9s:  1", "abcd:  2", "\U0001D11E:    3"}},
  };
  for (const AlignCase& c : cases) EXPECT_EQ(AlignLines(c.in), c.out) << c.name;
}

}  // namespace
}  // namespace zr
