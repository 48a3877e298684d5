#pragma once
// Shared with the test-only code in src/ring/testing/: a crash-list write can be stopped
// part-way, as if the process died there.
#include <atomic>

namespace zr::ring_crash_internal {

// Bytes of the temporary file the next write gets before it stops; -1: write normally.
std::atomic<int>& InterruptAfter();

}  // namespace zr::ring_crash_internal
