#pragma once
// Command-line helpers the simulators share.
#include <cerrno>
#include <cstdlib>

namespace zr::tools {

// A whole decimal number from lo to hi, the whole text and nothing else.
inline bool ParseInt(const char* text, long lo, long hi, long& out) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  if (errno || !end || end == text || *end || v < lo || v > hi) return false;
  out = v;
  return true;
}

}  // namespace zr::tools
