#include "platform/Resources.h"

namespace zr {

namespace {

bool SameAsciiText(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

const TResource* TResourceTable::Find(std::string_view resName) const noexcept {
  for (const TResource& r : entries)
    if (SameAsciiText(r.name, resName)) return &r;
  return nullptr;
}

}  // namespace zr
