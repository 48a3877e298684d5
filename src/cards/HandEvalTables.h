#pragma once
// The lookup tables behind the fast high-hand values, and the inline seven-card path.
// Included by HandEval.h; other code calls the functions there. The benchmark builds a
// private copy with BuildHandEvalTables to time it.
//
// Each card code 1..52 has an additive 64-bit key: bits 0-15 count the cards of each suit in a
// nibble, bits 16-23 count the cards present, and bits 24-63 hold (5^(rank - 2) * kRankMul)
// << 24, so the sum over a hand is its base-5 rank-count vector already multiplied by the hash
// constant (multiplication distributes over the sum, and the low 24 bits never carry into
// it). Seven present cards without five of one suit (the common case) are valued by one
// perfect-hash lookup: the top bits of the sum pick a bucket, the next ones a slot, and the
// bucket's displacement, found when the table is built, is XOR-ed into the slot so that no
// two rank multisets share one. Everything else (five of a suit, absent cards, the short
// deck) takes an out-of-line path. Absent codes have the key 0, and so does every code until
// the tables are built, which sends those hands to the out-of-line path too: the inline path
// needs no readiness check.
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
constexpr uint64_t kRankMul = 0x9E3779B97Full;  // odd, 40 bits: the product keeps its top bits
constexpr int kKeyShift = 24;                    // the counts below the rank hash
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

// Five of a suit, an absent card or the short deck (also builds the tables when needed).
HandValue SevenCardValueRare(std::span<const CardNumber, 7> cards, bool shortDeck);
[[gnu::cold]] HandValue SevenCardValueRare(const CardNumber* cards, bool shortDeck);
[[gnu::cold]] HandValue SevenCardValueRare(const uint8_t* cards, bool shortDeck);

inline const Tables& Tab() {
  if (!gTablesReady.load(std::memory_order_acquire)) [[unlikely]]
    EnsureTables();
  return gTables;
}

// The rank part of a hand's key sum for a base-5 rank-count vector.
constexpr uint64_t RankHash(uint64_t rankCounts) { return rankCounts * kRankMul << kKeyShift; }

// Slot in rank7 of a key sum (only its rank hash matters).
inline uint32_t Rank7Slot(const Tables& t, uint64_t keySum) {
  return (uint32_t(keySum >> (64 - kBucketBits - kSlotBits)) & ((1u << kSlotBits) - 1)) ^
         t.disp[keySum >> (64 - kBucketBits)];
}

// The seven-card value of codes of any integer type (see SevenCardValue). The tables are
// built during static initialisation (and on first use before that), so reading them here
// without a readiness check is ordered before any thread the program starts.
template <class Code>
inline HandValue Value7(const Code* c, bool shortDeck) {
  const Tables& t = gTables;
  auto key = [&](Code code) { return t.key[CodeIndex(code)]; };
  const uint64_t k = key(c[0]) + key(c[1]) + key(c[2]) + key(c[3]) + key(c[4]) + key(c[5]) +
                     key(c[6]);
  // +3 sets bit 3 of a suit nibble holding five or more; -7 borrows into bit 23 unless
  // all seven cards are present.
  if (((k + 0x3333u - 0x70000u) & 0x808888u) != 0 || shortDeck) [[unlikely]]
    return SevenCardValueRare(c, shortDeck);
  return t.rank7[Rank7Slot(t, k)];
}

}  // namespace handeval

inline HandValue SevenCardValue(std::span<const CardNumber, 7> cards, bool shortDeck) {
  return handeval::Value7(cards.data(), shortDeck);
}

inline HandValue SevenCardValue(std::span<const uint8_t, 7> cards, bool shortDeck) {
  return handeval::Value7(cards.data(), shortDeck);
}

}  // namespace zr
