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

// The end of a file its one writer appends to: how far it has written and how far room is
// reserved past that, so that an append into room reserved already costs no system call but
// its write. The file itself is looked at (fstat) when first used, after a Forget, and
// otherwise at most once a second: a file cut shorter under the writer (a rotation that
// copies and truncates, which also frees the room reserved past its new end) is found then.
class TFileEnd {
 public:
  // How far past an append's own bytes room is reserved when the disk has it.
  static constexpr int64_t kAhead = 64 * 1024;
  static constexpr int64_t kLookMs = 1000;

  // Room for length more bytes at the file's end: length + ahead when the disk has it, else
  // length alone. Answers 0 when there is room (or the file system cannot reserve), else the
  // errno of the refusal, with nothing more reserved.
  int Reserve(int fd, int64_t length, int64_t ahead = kAhead) noexcept;
  // The file's end as known now (after a Reserve, the offset an append goes to).
  int64_t End() const { return end_; }
  // bytes were appended.
  void Appended(int64_t bytes) { end_ += bytes; }
  // A write failed or part of one was cut off again: the next Reserve looks at the file.
  void Forget() { known_ = false; }

 private:
  void Look(int fd) noexcept;

  bool known_ = false;
  int64_t end_ = 0;       // bytes in the file
  int64_t reserved_ = 0;  // room reserved up to here
  int64_t lookedMs_ = 0;  // steady milliseconds of the last look
};

}  // namespace zr
