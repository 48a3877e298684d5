#include "platform/FileSpace.h"

#include <fcntl.h>

#include <cerrno>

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

}  // namespace zr
