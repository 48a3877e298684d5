#include "ring/testing/RingCrashTesting.h"

#include "ring/RingCrashInternal.h"

namespace zr {

void InterruptNextCrashListWrite(int bytes) { ring_crash_internal::InterruptAfter() = bytes; }

}  // namespace zr
