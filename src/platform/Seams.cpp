#include "platform/Seams.h"

#include <algorithm>
#include <utility>

namespace zr {

namespace {

struct TSeam {
  const char* name;
  bool (*bound)();
};

// Filled only during static initialisation (one thread), read afterwards.
std::vector<TSeam>& Registry() {
  static std::vector<TSeam> seams;
  return seams;
}

std::vector<std::string> Names(bool unboundOnly) {
  std::vector<std::string> out;
  for (const TSeam& s : Registry())
    if (!unboundOnly || !s.bound()) out.emplace_back(s.name);
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

TSeamEntry::TSeamEntry(const char* name, bool (*bound)()) noexcept {
  Registry().push_back({name, bound});
}

std::vector<std::string> UnboundSeams() { return Names(true); }
std::vector<std::string> SeamNames() { return Names(false); }

}  // namespace zr
