#include "ring/testing/RingCrashTesting.h"

#include "accounts/CrashListsInternal.h"

namespace zr {

void InterruptNextCrashListWrite(int bytes) { crash_list_internal::InterruptAfter() = bytes; }

}  // namespace zr
