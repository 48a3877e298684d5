#include "platform/ThreadCache.h"

#include <dlfcn.h>

#include <cstddef>

namespace zr {

namespace {

using MallctlFn = int (*)(const char*, void*, size_t*, void*, size_t);

// Looked up at run time: sanitizer builds and other allocators have no such call.
MallctlFn Mallctl() {
  static const MallctlFn fn = reinterpret_cast<MallctlFn>(::dlsym(RTLD_DEFAULT, "mallctl"));
  return fn;
}

}  // namespace

void DisableThreadAllocCache() noexcept {
  if (MallctlFn fn = Mallctl()) {
    bool off = false;
    fn("thread.tcache.enabled", nullptr, nullptr, &off, sizeof off);
  }
}

}  // namespace zr
