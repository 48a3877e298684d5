#include "accounts/PWHack.h"

#include "foundation/SysSettings.h"
#include "platform/Clock.h"

namespace zr {

void TInvalidLogins::Prune(int64_t now) {
  const int64_t cutoff = now - kWindowMs;
  while (!list_.empty() && list_.front().tick < cutoff) list_.pop_front();
}

void TInvalidLogins::AddIP(std::string_view ip) noexcept {
  try {
    if (SysVar(vtBadPasswordMax).iValue() <= 0) return;
    WriteGuard g(lock_);
    const int64_t now = GetTickCount64();
    Prune(now);  // keeps the list bounded even where no door asks IsBlocked first
    list_.push_back({std::string(ip), now});
  } catch (...) {
  }
}

bool TInvalidLogins::IsBlocked(std::string_view ip) noexcept {
  try {
    const int max = SysVar(vtBadPasswordMax).iValue();
    if (max <= 0) return false;  // off
    WriteGuard g(lock_);
    Prune(GetTickCount64());
    int count = 0;
    for (const Failure& f : list_) {
      if (f.ip == ip) ++count;
    }
    return count >= max;
  } catch (...) {
    return false;
  }
}

TInvalidLogins& InvalidLogins() {
  static TInvalidLogins* guard = new TInvalidLogins;  // lives to program end
  return *guard;
}

}  // namespace zr
