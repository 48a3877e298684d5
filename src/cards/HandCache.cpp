#include "cards/HandCache.h"

#include "foundation/Text.h"

namespace zr {

namespace {

std::string_view HandKey(std::string_view handId) { return handId.substr(0, handId.find('-')); }

}  // namespace

void THandCache::CacheHand(std::string_view handId, std::string_view history) noexcept {
  // Every table caches each hand it finishes: the texts are copied outside the lock into
  // this thread's spare entry, which takes the buffers of the entry it replaces, so a full
  // cache copies each hand once and allocates nothing.
  thread_local std::pair<std::string, std::string> spare;
  try {
    spare.first.assign(HandKey(handId));
    spare.second.assign(history);
    CSGuard g(lock_);
    if (entries_.size() < size_t(Capacity))
      entries_.push_back(std::move(spare));
    else
      std::swap(entries_[size_t(ring_)], spare);
    ring_ = (ring_ + 1) % Capacity;
  } catch (...) {
    // Out of memory: the hand stays uncached and the table goes on.
  }
  spare.first.clear();
  spare.second.clear();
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
