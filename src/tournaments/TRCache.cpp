#include "tournaments/TRCache.h"

#include "foundation/Text.h"

namespace zr {

void TTourneyResultsCache::CacheTourneyResult(std::string_view number,
                                              std::string_view text) noexcept {
  try {
    CSGuard g(cs_);
    std::string item = std::string(number) + "=" + std::string(text);
    if (items_.Count() < kCapacity)
      items_.Add(std::move(item));
    else
      items_.SetString(position_, std::move(item));
    position_ = (position_ + 1) % kCapacity;
  } catch (...) {
  }
}

std::string TTourneyResultsCache::FindTourneyResult(std::string_view number) noexcept {
  try {
    CSGuard g(cs_);
    // Not IndexOfName: the text holds line breaks and "=" of its own, so only the first
    // "=" of an item ends its number.
    for (const std::string& item : items_) {
      const size_t eq = item.find('=');
      if (eq != std::string::npos && SameText(std::string_view(item).substr(0, eq), number))
        return item.substr(eq + 1);
    }
  } catch (...) {
  }
  return {};
}

TTourneyResultsCache& TourneyResultsCache() {
  static TTourneyResultsCache* cache = new TTourneyResultsCache;  // lives to program end
  return *cache;
}

}  // namespace zr
