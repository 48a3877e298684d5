#include "platform/SameFile.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace zr {

namespace {

[[noreturn]] void Fail(const std::string& path, const std::string& why) {
  throw std::runtime_error("Cannot open " + path + ": " + why);
}

// The path below the folder, without a leading "/"; empty when it is not below it.
std::string Below(const std::string& path, const std::string& folder) {
  std::string f = folder;
  if (f.empty() || f.back() != '/') f += '/';
  if (path.size() <= f.size() || path.compare(0, f.size(), f) != 0) return {};
  return path.substr(f.size());
}

}  // namespace

bool FileIdentityOf(const std::string& path, TFileIdentity& id) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  id = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  return true;
}

int OpenSameFile(const std::string& path, const TFileIdentity& id, const std::string& beneath) {
  int fd = -1;
  if (beneath.empty()) {
    fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) Fail(path, std::strerror(errno));
  } else {
    const std::string rel = Below(path, beneath);
    if (rel.empty()) Fail(path, "not inside " + beneath);
    const int dir = ::open(beneath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) Fail(path, std::strerror(errno));
    open_how how{};
    how.flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    // EAGAIN: a rename raced the walk; a few tries, not forever.
    for (int tries = 0; tries < 8; ++tries) {
      fd = static_cast<int>(::syscall(SYS_openat2, dir, rel.c_str(), &how, sizeof how));
      if (fd >= 0 || (errno != EINTR && errno != EAGAIN)) break;
    }
    const int saved = errno;
    ::close(dir);
    if (fd < 0) Fail(path, std::strerror(saved));
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_dev) != id.dev ||
      static_cast<uint64_t>(st.st_ino) != id.ino) {
    ::close(fd);
    Fail(path, "the file changed since its link was made");
  }
  return fd;
}

}  // namespace zr
