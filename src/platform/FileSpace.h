#pragma once
// Room on the disk taken before bytes are written, so that a write into it cannot run out
// of space part way and leave a piece behind that would have to be cut off again.
#include <cstdint>

namespace zr {

// Reserves the blocks of length bytes at offset without changing the file's size
// (fallocate with FALLOC_FL_KEEP_SIZE). Answers 0 when they are reserved or when the file
// system cannot reserve (the write then goes ahead unreserved), or the errno of a refusal
// for room (ENOSPC, EDQUOT).
int ReserveFileSpace(int fd, int64_t offset, int64_t length) noexcept;

}  // namespace zr
