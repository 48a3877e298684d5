#pragma once
// Failed-login guard: remembers failed password checks per network address for five
// minutes. Player logins, console logins and API calls share one list, so failures at
// any door count against the address everywhere.
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "foundation/Locks.h"

namespace zr {

class TInvalidLogins {
 public:
  static constexpr int64_t kWindowMs = 300000;

  // Records one failure of the address; nothing while BadPasswordMax is 0.
  void AddIP(std::string_view ip) noexcept;
  // True when the address failed at least BadPasswordMax times within the window
  // (addresses compared as exact text). Always false while BadPasswordMax is 0.
  bool IsBlocked(std::string_view ip) noexcept;

 private:
  struct Failure {
    std::string ip;
    int64_t tick;  // monotonic: wall-clock changes never extend or end a block
  };
  void Prune(int64_t now);

  TMREWSync lock_;
  std::deque<Failure> list_;  // oldest first
};

TInvalidLogins& InvalidLogins();

}  // namespace zr
