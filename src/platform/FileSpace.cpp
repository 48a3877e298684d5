#include "platform/FileSpace.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>

namespace zr {

int ReserveFileSpace(int fd, int64_t offset, int64_t length) noexcept {
  if (length <= 0) return 0;
  for (;;) {
    if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, offset, length) == 0) return 0;
    if (errno == EINTR) continue;
    // Anything but a lack of room (no support, a file that cannot take it) leaves the
    // write to find out for itself.
    return errno == ENOSPC || errno == EDQUOT ? errno : 0;
  }
}

namespace {
int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

void TFileEnd::Look(int fd) noexcept {
  const int64_t now = SteadyMs();
  if (known_ && now - lookedMs_ < kLookMs) return;
  struct stat st {};
  // Not known, the write finds out for itself; the next append looks again.
  if (::fstat(fd, &st) != 0) return;
  // What was reserved past a file now shorter than written (or never seen) is not known to
  // be there any more.
  if (!known_ || st.st_size < end_) reserved_ = st.st_size;
  end_ = st.st_size;
  known_ = true;
  lookedMs_ = now;
}

int TFileEnd::Reserve(int fd, int64_t length, int64_t ahead) noexcept {
  Look(fd);
  if (end_ + length <= reserved_) return 0;
  if (ahead > 0 && ReserveFileSpace(fd, end_, length + ahead) == 0) {
    reserved_ = end_ + length + ahead;
    return 0;
  }
  const int refused = ReserveFileSpace(fd, end_, length);
  if (refused == 0 && end_ + length > reserved_) reserved_ = end_ + length;
  return refused;
}

}  // namespace zr
