#pragma once
// The lookup tables behind the fast high-hand values, and the inline seven-card path.
// Included by HandEval.h; other code calls the functions there. The benchmark builds a
// private copy with BuildHandEvalTables to time it.
//
// Each card code has an additive 64-bit key: bits 0-15 count the cards of each suit in a
// nibble, bits 16-19 count the cards present, and bits 32-63 hold 5^(rank - 2), so the sum
// over a hand carries its rank-count vector in base 5. Seven present cards without five of
// one suit (the common case) are valued by one perfect-hash lookup of the base-5 sum: a
// multiplication picks a bucket and a slot, and the bucket's displacement, found when the
// table is built, is XOR-ed into the slot so that no two hands share one. Everything else
// (five of a suit, absent cards, the short deck) takes an out-of-line path.
//
// Card codes index the tables by their low byte, so any code is memory-safe; 0 and 53..255
// are absent.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

namespace zr {

using HandValue = int32_t;
using LowValue = int32_t;
using CardNumber = int32_t;

namespace handeval {

constexpr int kBucketBits = 14;
constexpr int kSlotBits = 16;
constexpr uint64_t kRankMul = 0x9E3779B97F4A7C15ull;  // a constant, so the hot path needs no load
constexpr int kPairs = 105;    // unordered pairs over 14 symbols (absent + 13 ranks)
constexpr int kTriples = 560;  // unordered triples over 14 symbols

struct Tables {
  uint64_t key[256];                         // additive card keys by code
  uint16_t disp[1 << kBucketBits];           // perfect-hash displacements
  HandValue rank7[1 << kSlotBits];           // seven present cards, no five of a suit
  HandValue flush[8192];                     // five to seven suited cards by rank mask
  uint64_t suitBit[256];                     // bit 16 * suit + (rank - 2)
  uint8_t sym[256];                          // 0 absent, 1..13 for ranks 2..14
  uint8_t pairIdx[14][14];                   // Omaha: unordered symbol pair
  uint16_t tripleRow[14][14][14];            // Omaha: unordered symbol triple * kPairs
  HandValue omaha[kTriples * kPairs];        // best of the five ranks, no flushes
  uint8_t lowBit[256];                       // bit (low rank - 1) for ace..8
  uint8_t low8[65536];                       // [hole mask][board mask] -> lowValues index
  LowValue lowValues[57];                    // the 56 eight-or-better lows ascending, NoLow
  LowValue studLow[256];                     // by low-rank mask
};

// Index of a card code into the tables by code.
template <class Code>
constexpr size_t CodeIndex(Code c) {
  return uint8_t(c);
}

// Fills every table of t (a few milliseconds).
void BuildHandEvalTables(Tables& t);

extern Tables gTables;
extern std::atomic<bool> gTablesReady;
void EnsureTables();  // builds gTables once; safe from any thread

// Five of a suit, an absent card or the short deck.
HandValue SevenCardValueRare(std::span<const CardNumber, 7> cards, bool shortDeck);

inline const Tables& Tab() {
  if (!gTablesReady.load(std::memory_order_acquire)) [[unlikely]]
    EnsureTables();
  return gTables;
}

// Slot in rank7 of the base-5 rank sum of seven cards.
inline uint32_t Rank7Slot(const Tables& t, uint64_t rankSum) {
  const uint64_t x = rankSum * kRankMul;
  return (uint32_t(x >> (64 - kBucketBits - kSlotBits)) & ((1u << kSlotBits) - 1)) ^
         t.disp[x >> (64 - kBucketBits)];
}

// The seven-card value of codes of any integer type (see SevenCardValue).
template <class Code>
inline HandValue Value7(const Code* c, bool shortDeck) {
  const Tables& t = Tab();
  auto key = [&](Code code) { return t.key[CodeIndex(code)]; };
  const uint64_t k = key(c[0]) + key(c[1]) + key(c[2]) + key(c[3]) + key(c[4]) + key(c[5]) +
                     key(c[6]);
  // +3 sets bit 3 of a suit nibble holding five or more; +9 carries out of the present
  // count exactly when all seven are there.
  if (((uint32_t(k) + 0x93333u) & 0x108888u) != 0x100000u || shortDeck) [[unlikely]] {
    if constexpr (std::is_same_v<Code, CardNumber>) {
      return SevenCardValueRare(std::span<const CardNumber, 7>(c, 7), shortDeck);
    } else {
      const CardNumber w[7] = {c[0], c[1], c[2], c[3], c[4], c[5], c[6]};
      return SevenCardValueRare(w, shortDeck);
    }
  }
  return t.rank7[Rank7Slot(t, k >> 32)];
}

}  // namespace handeval

inline HandValue SevenCardValue(std::span<const CardNumber, 7> cards, bool shortDeck) {
  return handeval::Value7(cards.data(), shortDeck);
}

inline HandValue SevenCardValue(std::span<const uint8_t, 7> cards, bool shortDeck) {
  return handeval::Value7(cards.data(), shortDeck);
}

}  // namespace zr
