#include "tablecore/AlignLines.h"

#include <algorithm>

#include "foundation/Text.h"

namespace zr {

std::vector<std::string> AlignLines(const std::vector<std::string>& lines) {
  size_t widest = 0;
  for (const std::string& l : lines)
    if (const size_t bar = l.find('|'); bar != std::string::npos)
      widest = std::max(widest, Utf16Length(l.substr(0, bar)));
  std::vector<std::string> out;
  out.reserve(lines.size());
  for (const std::string& l : lines) {
    const size_t bar = l.find('|');
    if (bar == std::string::npos) {
      out.push_back(l);
      continue;
    }
    const size_t pad = 2 + widest - Utf16Length(l.substr(0, bar));
    out.push_back(l.substr(0, bar) + std::string(pad, ' ') + l.substr(bar + 1));
  }
  return out;
}

}  // namespace zr
