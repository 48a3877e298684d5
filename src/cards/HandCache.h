#pragma once
// The hand-history texts of the last 1000 finished hands, from ring and tournament tables,
// so the HTTP API can answer a recent hand without reading the history files.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/Locks.h"

namespace zr {

class THandCache {
 public:
  static constexpr int Capacity = 1000;

  // Stores a finished hand under its global number (the identifier up to its first "-";
  // "1234-17" and "1234" name the same hand). Once full, the oldest entry is overwritten.
  // Never raises: a hand that cannot be stored is simply not cached.
  void CacheHand(std::string_view handId, std::string_view history) noexcept;
  // The history of the first entry with that number; empty when the hand is not cached.
  std::string FindCachedHand(std::string_view handId) const noexcept;
  int Count() const;

 private:
  mutable TCriticalSection lock_;
  std::vector<std::pair<std::string, std::string>> entries_;  // (number, history)
  int ring_ = 0;  // the entry to overwrite next once full
};

THandCache& HandCache();  // the process-wide cache
inline void CacheHand(std::string_view handId, std::string_view history) {
  HandCache().CacheHand(handId, history);
}
inline std::string FindCachedHand(std::string_view handId) {
  return HandCache().FindCachedHand(handId);
}

}  // namespace zr
