#pragma once
// The seams: each place where a lower layer calls code that a higher layer binds at
// start-up (docs/architecture.md, "Seams bound at start-up"). Every seam registers itself
// beside the accessor that defines it, so the start-up check that refuses to open the
// listeners while one is unbound needs no list kept by hand. A seam is defined in one line
// of its .cpp (platform/SeamSlot.h), which also registers it:
//
//   ZR_DEFINE_SEAM(IRingConsole, TNullRingConsole, RingConsole, BindRingConsole);
//
// Registration runs during static initialisation; UnboundSeams is read after it.
#include <string>
#include <vector>

namespace zr {

class TSeamEntry {
 public:
  // name: how the error log names the seam; bound: whether the program bound it.
  TSeamEntry(const char* name, bool (*bound)()) noexcept;
};

// The names of the registered seams that answer "not bound", in name order.
std::vector<std::string> UnboundSeams();
// Every registered name, in name order (tests).
std::vector<std::string> SeamNames();

}  // namespace zr

#define ZR_SEAM_JOIN2(a, b) a##b
#define ZR_SEAM_JOIN(a, b) ZR_SEAM_JOIN2(a, b)
// Registers the seam `name` (an identifier) with its bound test.
#define ZR_SEAM(name, bound) \
  static const ::zr::TSeamEntry ZR_SEAM_JOIN(gSeamEntry_, __COUNTER__)(#name, bound)
