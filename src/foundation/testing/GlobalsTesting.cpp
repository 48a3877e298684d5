// Linked into test executables only.
#include "foundation/Globals.h"

namespace zr {

void TGlobalVar::SetCountersForTest(int32_t session, int32_t admin, int32_t blacklist) {
  WriteGuard g(lock_);
  nextSessionID_ = session;
  nextAdminID_ = admin;
  nextBlacklistKey_ = blacklist;
}

}  // namespace zr
