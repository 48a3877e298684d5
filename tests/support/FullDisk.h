#pragma once
// A disk with only so many bytes free, for the hand-history files: writes take what fits
// (a short write, as a real full disk gives) and then fail with ENOSPC until Free().
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "tablecore/HandHistoryFile.h"

namespace zr::test {

class ScopedFullDisk {
 public:
  explicit ScopedFullDisk(long freeBytes) {
    left_.store(freeBytes);
    SetHandHistoryWrite(&Write);
  }
  ~ScopedFullDisk() { SetHandHistoryWrite(nullptr); }
  ScopedFullDisk(const ScopedFullDisk&) = delete;
  ScopedFullDisk& operator=(const ScopedFullDisk&) = delete;

  // Room for everything from now on.
  void Free() { left_.store(-1); }

 private:
  static ssize_t Write(int fd, const void* bytes, size_t count) {
    const long left = left_.load();
    if (left < 0) return ::write(fd, bytes, count);
    if (left == 0) {
      errno = ENOSPC;
      return -1;
    }
    const ssize_t n = ::write(fd, bytes, std::min<size_t>(count, static_cast<size_t>(left)));
    if (n > 0) left_.fetch_sub(n);
    return n;
  }
  static inline std::atomic<long> left_{-1};
};

}  // namespace zr::test
