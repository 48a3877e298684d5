#pragma once
// Linked into test executables only: the shipped program has no way to choose the key.
#include <cstdint>
#include <span>

namespace zr {

// Rekeys the dealing stream with a known RC4 key (1..256 bytes, used as the key schedule's
// key without hashing), then drops `drop` bytes (256 in the real stream).
void TestSeedRandomKey(std::span<const uint8_t> key, int drop = 256);

}  // namespace zr
