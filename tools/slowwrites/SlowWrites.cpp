// A preload that makes a program's writes to some files slow, as a saturated disk (its
// dirty-page throttling) or a network file system makes them: every write(2) and writev(2)
// to a regular file whose path holds ZR_SLOW_WRITES_MATCH first sleeps ZR_SLOW_WRITES_MS
// milliseconds. Other descriptors (sockets, pipes, other files) go straight through. For
// measurements of the optimised program, e.g. its event files:
//
//   LD_PRELOAD=build/tools/libzrslowwrites.so ZR_SLOW_WRITES_MS=200
//   ZR_SLOW_WRITES_MATCH=/Logs/EventLog build/tools/loadsim ...  (one command line)
//
// Unset or 0 ms leaves every write as it is (the control run, with the same preload).
#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

using WriteFn = ssize_t (*)(int, const void*, size_t);
using WritevFn = ssize_t (*)(int, const iovec*, int);

struct Settings {
  long ms = 0;
  const char* match = nullptr;
};

const Settings& Slow() {
  static const Settings s = [] {
    Settings r;
    if (const char* ms = std::getenv("ZR_SLOW_WRITES_MS")) r.ms = std::strtol(ms, nullptr, 10);
    r.match = std::getenv("ZR_SLOW_WRITES_MATCH");
    if (!r.match || !*r.match) r.ms = 0;
    return r;
  }();
  return s;
}

// Sleeps first when fd is a regular file whose path holds the match; errno is kept.
void MaybeWait(int fd) {
  const Settings& s = Slow();
  if (s.ms <= 0) return;
  const int saved = errno;
  struct stat st {};
  char link[64], path[4096];
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, path, sizeof path - 1);
    if (n > 0) {
      path[n] = '\0';
      if (std::strstr(path, s.match)) {
        timespec left{s.ms / 1000, (s.ms % 1000) * 1000000};
        while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
        }
      }
    }
  }
  errno = saved;
}

template <class Fn>
Fn Next(const char* name) {
  return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" ssize_t write(int fd, const void* data, size_t len) {
  static const WriteFn next = Next<WriteFn>("write");
  MaybeWait(fd);
  return next(fd, data, len);
}

extern "C" ssize_t writev(int fd, const iovec* iov, int count) {
  static const WritevFn next = Next<WritevFn>("writev");
  MaybeWait(fd);
  return next(fd, iov, count);
}
