#pragma once
// The dealing stream's state, shared with the test-only keying in src/cards/testing/.
#include <cstddef>
#include <cstdint>

#include "cards/PRNG.h"
#include "foundation/Locks.h"

namespace zr::prng_internal {

struct Stream {
  TCriticalSection lock;
  uint8_t s[256];
  uint8_t i = 0;
  uint8_t j = 0;
};

Stream& TheStream();
void InitRandomStream(Stream& st, const uint8_t* key, size_t len);
uint8_t NextByte(Stream& st);

}  // namespace zr::prng_internal
