#pragma once
// The column layout of the label|value lines both table engines send in their information
// and statistics packets. A plain function of its input: any thread may call it.
#include <string>
#include <vector>

namespace zr {

// Each line's first "|" becomes two blanks and as many more as bring every value to the
// column of the longest label, widths counted in UTF-16 units as the client counts them.
// Lines without "|" stay as they are; a later "|" belongs to the value.
std::vector<std::string> AlignLines(const std::vector<std::string>& lines);

}  // namespace zr
