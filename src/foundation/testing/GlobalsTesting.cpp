// Linked into test executables only.
#include "foundation/Globals.h"

namespace zr {

void TGlobalVar::SetCountersForTest(int32_t session, int32_t admin, int32_t blacklist) {
  nextSessionID_.store(static_cast<uint32_t>(session), std::memory_order_relaxed);
  nextAdminID_.store(static_cast<uint32_t>(admin), std::memory_order_relaxed);
  nextBlacklistKey_.store(static_cast<uint32_t>(blacklist), std::memory_order_relaxed);
}

}  // namespace zr
