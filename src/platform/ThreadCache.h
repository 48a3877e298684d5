#pragma once

namespace zr {

// Turns off the allocator's per-thread cache for the calling thread, where the program is
// linked with jemalloc (elsewhere it does nothing). Connection threads call it: thousands
// of them mostly wait, and a cache each would cost more memory than the session itself,
// while the table threads, which allocate all the time, keep theirs.
void DisableThreadAllocCache() noexcept;

}  // namespace zr
