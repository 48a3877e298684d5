#include "cards/HandCache.h"

#include "foundation/Text.h"

namespace zr {

namespace {

std::string_view HandKey(std::string_view handId) { return handId.substr(0, handId.find('-')); }

}  // namespace

void THandCache::CacheHand(std::string_view handId, std::string_view history) noexcept {
  try {
    std::pair<std::string, std::string> entry{std::string(HandKey(handId)), std::string(history)};
    CSGuard g(lock_);
    if (entries_.size() < size_t(Capacity))
      entries_.push_back(std::move(entry));
    else
      entries_[size_t(ring_)] = std::move(entry);
    ring_ = (ring_ + 1) % Capacity;
  } catch (...) {
    // Out of memory: the hand stays uncached and the table goes on.
  }
}

std::string THandCache::FindCachedHand(std::string_view handId) const noexcept {
  try {
    const std::string_view key = HandKey(handId);
    CSGuard g(lock_);
    for (const auto& [number, history] : entries_)
      if (SameText(number, key)) return history;
  } catch (...) {
  }
  return {};
}

int THandCache::Count() const {
  CSGuard g(lock_);
  return int(entries_.size());
}

THandCache& HandCache() {
  static THandCache* cache = new THandCache;  // table threads may store during shutdown
  return *cache;
}

}  // namespace zr
