#include "cards/testing/PRNGTesting.h"

#include <stdexcept>

#include "cards/PRNGInternal.h"

namespace zr {

void TestSeedRandomKey(std::span<const uint8_t> key, int drop) {
  using namespace prng_internal;
  if (key.empty() || key.size() > 256) throw std::invalid_argument("RC4 key must be 1..256 bytes");
  Stream& st = TheStream();
  CSGuard g(st.lock);
  InitRandomStream(st, key.data(), key.size());
  for (int k = 0; k < drop; ++k) NextByte(st);
}

}  // namespace zr
