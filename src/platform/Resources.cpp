#include "platform/Resources.h"

#include <mutex>
#include <vector>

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

std::mutex& TablesLock() {
  static std::mutex m;
  return m;
}

std::vector<const TResourceTable*>& Tables() {
  static std::vector<const TResourceTable*> v;
  return v;
}

}  // namespace

const TResource* TResourceTable::Find(std::string_view resName) const noexcept {
  for (const TResource& r : entries)
    if (SameAsciiText(r.name, resName)) return &r;
  return nullptr;
}

void RegisterResourceTable(const TResourceTable& table) noexcept {
  std::lock_guard<std::mutex> g(TablesLock());
  for (const TResourceTable* t : Tables())
    if (t == &table) return;
  try {
    Tables().push_back(&table);
  } catch (...) {
    // Out of memory at start-up: the table's files answer "not found", which the loaders
    // report.
  }
}

const TResource* FindResource(std::string_view resName) noexcept {
  std::lock_guard<std::mutex> g(TablesLock());
  for (const TResourceTable* t : Tables())
    if (const TResource* r = t->Find(resName)) return r;
  return nullptr;
}

}  // namespace zr
