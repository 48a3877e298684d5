#pragma once
#include <cstdint>

namespace zr {

extern const uint32_t kBlowfishInitP[18];
extern const uint32_t kBlowfishInitS[4][256];

}  // namespace zr
