#pragma once
// The one process-wide dealing random stream: RC4 keyed once from the operating system's
// cryptographic random source, with the first 256 bytes dropped. Shuffles, seat draws,
// salts, codes and session keys all draw from it under one lock, and a shuffle takes the
// next global hand number under that same hold, so hand numbers follow the shuffle order.
#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "cards/Cards.h"
#include "foundation/Locks.h"
#include "platform/SeamSlot.h"

namespace zr {

// Serializes every use of the stream. Taken before the house accounts' lock, never after.
TCriticalSection& PRNGLock();

// Keys the stream; runs at program load (and on first use, whichever comes first).
// Raises std::runtime_error when the operating system gives no random bytes.
void SeedRandom();

// The next stream byte and an unbiased value in 0..n-1 (1 <= n <= 65535). The caller holds
// PRNGLock(). RandomBelow raises std::out_of_range for any other n.
uint8_t NextRandomByte();
uint16_t RandomBelow(int n);

// Take the lock themselves.
uint16_t LockedRandomBelow(int n);
// count bytes as 2 * count upper-case hex digits; "" for count <= 0.
std::string RandomHex(int count);

// Permute the deck in place from its current order under the lock, then return the next
// global hand number. Decks and numbers of different threads need not pair in order. An
// exception from the hand-number source leaves the deck shuffled and reaches the caller.
int ShuffleDeck(TCardDeck& deck);
int ShuffleDeck6(TCardDeck6& deck);

// Where global hand numbers come from: the house accounts' NextHandNumber, bound by
// BindAccountServices. Called with no lock held, from any table thread at once, so it must
// be thread-safe; what it raises reaches the shuffle's caller.
class IHandNumbers {
 public:
  virtual ~IHandNumbers() = default;
  virtual int NextHandNumber() = 0;
};
// Without the house accounts (tools, tests): a counter from 1.
class TNullHandNumbers : public IHandNumbers {
 public:
  int NextHandNumber() override { return ++counter_; }

 private:
  std::atomic<int> counter_{0};
};
IHandNumbers& HandNumbers();
void BindHandNumbers(IHandNumbers* numbers);
using ScopedHandNumbers = TScopedSeam<IHandNumbers, HandNumbers, BindHandNumbers>;

}  // namespace zr
