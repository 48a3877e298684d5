#pragma once
// Shared with the test-only code: a crash-list write can be stopped part-way, as if the
// process died there.
#include <atomic>

namespace zr::crash_list_internal {

// Bytes of the temporary file the next write gets before it stops; -1: write normally.
std::atomic<int>& InterruptAfter();

}  // namespace zr::crash_list_internal
