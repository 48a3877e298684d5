#pragma once
// The last 100 tournament results blocks in memory, found by tournament number, so that the
// HTTP API answers a recent run without reading the results files. Nothing is persisted.
// Any thread may call; one critical section serialises them.
#include <string>
#include <string_view>

#include "foundation/Locks.h"
#include "foundation/StringList.h"

namespace zr {

class TTourneyResultsCache {
 public:
  static constexpr int kCapacity = 100;

  // Appends number=text until the cache is full, then overwrites the oldest item.
  void CacheTourneyResult(std::string_view number, std::string_view text) noexcept;
  // The text stored first under the number (letter case ignored); empty when none.
  std::string FindTourneyResult(std::string_view number) noexcept;

 private:
  TCriticalSection cs_;
  TStringList items_;  // number=text, the text whole with its line breaks
  int position_ = 0;   // the item the next result replaces once full
};

// The process-wide cache, created on first use and never destroyed.
TTourneyResultsCache& TourneyResultsCache();

inline void CacheTourneyResult(std::string_view number, std::string_view text) noexcept {
  TourneyResultsCache().CacheTourneyResult(number, text);
}
inline std::string FindTourneyResult(std::string_view number) noexcept {
  return TourneyResultsCache().FindTourneyResult(number);
}

}  // namespace zr
