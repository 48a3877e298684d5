#pragma once
// The lookup tables behind the fast high-hand values, and the inline seven-card path.
// Included by HandEval.h; other code calls the functions there. The benchmark builds a
// private copy with BuildHandEvalTables to time it.
//
// Each card code has an additive 64-bit key: bits 0-31 hold 5^(rank - 2), so the sum over a
// hand is its rank-count vector in base 5; bits 32-47 count the cards of each suit in a
// nibble; bits 48-51 count the cards present. Seven present cards without five of one suit
// (the common case) are valued by one perfect-hash lookup of the base-5 sum: a
// multiplication picks a bucket and a slot, and the bucket's displacement, found when the
// table is built, is XOR-ed into the slot so that no two hands share one. Everything else
// (five of a suit, absent cards, the short deck) takes an out-of-line path.
#include <atomic>
#include <cstdint>
#include <span>

namespace zr {

using HandValue = int32_t;
using LowValue = int32_t;
using CardNumber = int32_t;

namespace handeval {

constexpr int kBucketBits = 13;
constexpr int kSlotBits = 16;
constexpr uint64_t kRankMul = 0x9E3779B97F4A7C15ull;  // fixed so the hot path multiplies by a constant
constexpr int kPairs = 105;    // unordered pairs over 14 symbols (absent + 13 ranks)
constexpr int kTriples = 560;  // unordered triples over 14 symbols

struct Tables {
  uint64_t key[64];                          // additive card keys (codes 0, 53..63 absent)
  uint16_t disp[1 << kBucketBits];           // perfect-hash displacements
  HandValue rank7[1 << kSlotBits];           // seven present cards, no five of a suit
  HandValue flush[8192];                     // five to seven suited cards by rank mask
  uint64_t suitBit[64];                      // bit 16 * suit + (rank - 2)
  uint8_t sym[64];                           // 0 absent, 1..13 for ranks 2..14
  uint8_t pairIdx[14][14];                   // Omaha: unordered symbol pair
  uint16_t tripleRow[14][14][14];            // Omaha: unordered symbol triple * kPairs
  HandValue omaha[kTriples * kPairs];        // best of the five ranks, no flushes
  uint8_t lowBit[64];                        // bit (low rank - 1) for ace..8
  uint8_t low8[65536];                       // [hole mask][board mask] -> lowValues index
  LowValue lowValues[57];                    // the 56 eight-or-better lows ascending, NoLow
  LowValue studLow[256];                     // by low-rank mask
};

// Fills every table of t (about 2 ms).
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

inline uint32_t Rank7Slot(const Tables& t, uint32_t rankKey) {
  const uint64_t x = rankKey * kRankMul;
  return (uint32_t(x >> (64 - kBucketBits - kSlotBits)) & ((1u << kSlotBits) - 1)) ^
         t.disp[x >> (64 - kBucketBits)];
}

}  // namespace handeval

inline HandValue SevenCardValue(std::span<const CardNumber, 7> c, bool shortDeck) {
  const handeval::Tables& t = handeval::Tab();
  const uint64_t k = t.key[c[0] & 63] + t.key[c[1] & 63] + t.key[c[2] & 63] +
                     t.key[c[3] & 63] + t.key[c[4] & 63] + t.key[c[5] & 63] + t.key[c[6] & 63];
  // +3 sets bit 3 of a suit nibble holding five or more; +9 carries out of the present
  // count exactly when all seven are there.
  if ((((k >> 32) + 0x93333u) & 0x108888u) != 0x100000u || shortDeck) [[unlikely]]
    return handeval::SevenCardValueRare(c, shortDeck);
  return t.rank7[handeval::Rank7Slot(t, uint32_t(k))];
}

}  // namespace zr
