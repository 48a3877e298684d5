#include "cards/PRNG.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "cards/PRNGInternal.h"
#include "cards/SHA256.h"

namespace zr {

namespace prng_internal {

void InitRandomStream(Stream& st, const uint8_t* key, size_t len) {
  for (int k = 0; k < 256; ++k) st.s[k] = uint8_t(k);
  uint8_t j = 0;
  for (int k = 0; k < 256; ++k) {
    j = uint8_t(j + st.s[k] + key[size_t(k) % len]);
    std::swap(st.s[k], st.s[j]);
  }
  st.i = 0;
  st.j = 0;
}

uint8_t NextByte(Stream& st) {
  st.i = uint8_t(st.i + 1);
  st.j = uint8_t(st.j + st.s[st.i]);
  std::swap(st.s[st.i], st.s[st.j]);
  return st.s[uint8_t(st.s[st.i] + st.s[st.j])];
}

}  // namespace prng_internal

using namespace prng_internal;

namespace {

void OSRandomBytes(uint8_t* out, size_t len) {
  size_t got = 0;
  while (got < len) {
    ssize_t r = getrandom(out + got, len - got, 0);
    if (r < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(std::string("No random bytes from the operating system: ") +
                               std::strerror(errno));
    }
    got += size_t(r);
  }
}

void SeedStream(Stream& st) {
  uint8_t raw[32];
  OSRandomBytes(raw, sizeof raw);
  TSHAObject sha;
  sha.HashBuffer(raw, sizeof raw);
  sha.FinalizeHash();
  std::memset(raw, 0, sizeof raw);
  InitRandomStream(st, sha.Hash().data(), sha.Hash().size());
  for (int k = 0; k < 256; ++k) NextByte(st);
}

// Seeds at program load, before the service starts any thread.
[[maybe_unused]] const bool seededAtLoad = (TheStream(), true);

uint16_t Below(Stream& st, int n) {
  if (n < 1 || n > 65535) throw std::out_of_range("RandomBelow: n must be 1..65535");
  const uint32_t q = 65536u / uint32_t(n);
  const uint32_t limit = q * uint32_t(n);
  uint32_t v;
  do {
    v = uint32_t(NextByte(st)) << 8;
    v |= NextByte(st);
  } while (v >= limit);
  return uint16_t(v / q);
}

template <size_t N>
int Shuffle(std::array<CardNumber, N>& deck) {
  Stream& st = TheStream();
  {
    CSGuard g(st.lock);
    for (int n = int(N); n >= 2; --n) std::swap(deck[Below(st, n)], deck[size_t(n - 1)]);
  }
  // Drawn after the stream is released: the number takes the house's and the accounts
  // queue's locks, and every table's shuffle would otherwise wait behind them.
  return HandNumbers().NextHandNumber();
}

}  // namespace

namespace prng_internal {
Stream& TheStream() {
  static Stream* st = [] {
    auto* s = new Stream;  // lives to program end: threads may draw during shutdown
    SeedStream(*s);
    return s;
  }();
  return *st;
}
}  // namespace prng_internal

TCriticalSection& PRNGLock() { return TheStream().lock; }

void SeedRandom() {
  Stream& st = TheStream();
  CSGuard g(st.lock);
  SeedStream(st);
}

uint8_t NextRandomByte() { return NextByte(TheStream()); }

uint16_t RandomBelow(int n) { return Below(TheStream(), n); }

uint16_t LockedRandomBelow(int n) {
  Stream& st = TheStream();
  CSGuard g(st.lock);
  return Below(st, n);
}

std::string RandomHex(int count) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string s;
  if (count <= 0) return s;
  s.reserve(size_t(count) * 2);
  Stream& st = TheStream();
  CSGuard g(st.lock);
  for (int k = 0; k < count; ++k) {
    uint8_t b = NextByte(st);
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}

int ShuffleDeck(TCardDeck& deck) { return Shuffle(deck); }
int ShuffleDeck6(TCardDeck6& deck) { return Shuffle(deck); }

ZR_DEFINE_SEAM(IHandNumbers, TNullHandNumbers, HandNumbers, BindHandNumbers);

}  // namespace zr
