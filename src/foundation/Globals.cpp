#include "foundation/Globals.h"

#include "foundation/SysSettings.h"
#include "foundation/Text.h"

namespace zr {

TGlobalVar& Globals() {
  // Never destroyed: threads and destructors that run while the process ends may still ask.
  static TGlobalVar* instance = new TGlobalVar;
  return *instance;
}

std::string TGlobalVar::NextID(std::atomic<uint32_t>& counter) {
  // 32-bit wrapping increment; a negative value shows its two's-complement digits.
  return IntToHex(counter.fetch_add(1, std::memory_order_relaxed) + 1u, 8);
}

std::string TGlobalVar::NextSessionID() { return NextID(nextSessionID_); }

std::string TGlobalVar::NextAdminID() { return "A-" + NextID(nextAdminID_); }

std::string TGlobalVar::NextBlackListKey() { return NextID(nextBlacklistKey_); }

void TGlobalVar::ResetSessionID() { nextSessionID_.store(0, std::memory_order_relaxed); }

// Every send and receive of every connection adds here: atomics, so connection threads
// never queue on each other for a counter.
void TGlobalVar::SumBytesIn(int64_t value) { bytesIn_.fetch_add(value, std::memory_order_relaxed); }

void TGlobalVar::SumBytesOut(int64_t value) {
  bytesOut_.fetch_add(value, std::memory_order_relaxed);
}

int64_t TGlobalVar::ResetBytesIn() { return bytesIn_.exchange(0, std::memory_order_relaxed); }

int64_t TGlobalVar::ResetBytesOut() { return bytesOut_.exchange(0, std::memory_order_relaxed); }

std::string TGlobalVar::FontFamily(int lang) const {
  static const TVarType kSlots[] = {vtFontFamily,  vtFontFamily1, vtFontFamily2,
                                    vtFontFamily3, vtFontFamily4, vtFontFamily5};
  std::string value = (lang >= 0 && lang <= 5) ? SysVar(kSlots[lang]).sValue() : std::string();
  if (Trim(value).empty()) return SysVar(vtFontFamily).sValue();
  return value;
}

}  // namespace zr
