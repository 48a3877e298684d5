#pragma once
// The lookup tables behind the fast high-hand values, and the inline seven-card path.
// Included by HandEval.h; other code calls the functions there. The benchmark builds a
// private copy with BuildHandEvalTables to time it.
//
// Each card code has an additive 64-bit key (gCardKeys). A card of suit s adds 7 to the
// 6-bit field at bit 6 * s, so bit 5 of a field is set exactly when five or more of the hand
// share that suit; an absent code (0 and 53..255) adds 1 to the 3-bit field at bit 24; and
// bits 27-63 hold (5^(rank - 2) * kRankMul) << 27, so the sum over a hand is its base-5
// rank-count vector already multiplied by the hash constant (multiplication distributes over
// the sum, and the fields below never carry into it). Seven present cards without five of one
// suit (the common case) are then valued by one test of kRareBits and one perfect-hash lookup:
// the top bits of the sum pick a bucket, the 16 below them a slot, and the bucket's
// displacement, found when the tables are built, is XOR-ed into the slot so that no two rank
// multisets share one. Everything else (five of a suit, absent cards, the short deck) takes an
// out-of-line path. Until the tables are built every key reads as absent (the keys are
// constant-initialised so), which sends every hand to the out-of-line path too: the inline
// path needs no readiness check.
//
// Omaha values its 2 + 3 choices by their rank multisets alone (flushes aside) from one table:
// a board quadruple picks a row (quadRow, from two of the board's pairs), the hole pair a
// column (pairIdx), and the entry is the best over the four board triples inside the
// quadruple. Four quadruples hold every triple of five board cards (those leaving out the
// first, second, third and fourth card: a triple leaves out two cards, one of them among the
// first four), so a hole pair takes four reads instead of ten. Entries are 16-bit classes,
// the five-symbol multisets numbered in ascending order of value, so the best of a hand's
// entries is their plain maximum and one read of omahaValue at the end gives its value.
//
// Card codes index the keys by their low byte, so any code is memory-safe; 0 and 53..255 are
// absent. Card indexes (code - 1, as bytes) read the same keys one entry on, which the compiler
// folds into the address: entry 256 is there so that every byte has a key.
#include <array>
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
constexpr uint64_t kRankMul = 0x9E3779B97Full;  // odd: the product keeps its top bits
constexpr int kKeyShift = 27;                   // the suit and absent counts below the hash
constexpr uint64_t kAbsentKey = uint64_t(1) << 24;
constexpr uint32_t kFiveOfASuit = 0x820820;              // bit 5 of each suit field
constexpr uint32_t kRareBits = kFiveOfASuit | 7u << 24;  // also any absent card
constexpr int kPairs = 105;    // unordered pairs over 14 symbols (absent + 13 ranks)
constexpr int kQuads = 2380;   // unordered quadruples over 14 symbols
constexpr int kQuints = 8568;  // unordered quintuples over 14 symbols: the Omaha classes

struct Tables {
  uint32_t disp[1 << kBucketBits];   // bucket << 16 ^ its displacement
  HandValue rank7[1 << kSlotBits];   // seven present cards, no five of a suit
  HandValue flush[8192];             // five to seven suited cards by rank mask
  uint64_t suitBit[256];             // bit 16 * suit + (rank - 2)
  uint8_t sym[256];                  // 0 absent, 1..13 for ranks 2..14
  uint8_t pairIdx[14][14];           // Omaha: unordered symbol pair
  uint16_t quadRow[kPairs][kPairs];  // Omaha: the quadruple of two symbol pairs
  uint16_t omaha[kQuads * kPairs];   // best class of quadruple row + pair, no flushes
  HandValue omahaValue[kQuints];     // value of each class, ascending
  uint8_t lowBit[256];               // bit (low rank - 1) for ace..8
  uint8_t low8[65536];               // [hole mask][board mask] -> lowValues index
  LowValue lowValues[57];            // the 56 eight-or-better lows ascending, NoLow
  LowValue studLow[256];             // by low-rank mask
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
// The card keys (see above): every entry kAbsentKey until EnsureTables writes them, last.
extern std::array<uint64_t, 257> gCardKeys;
void EnsureTables();  // builds gTables and gCardKeys once; safe from any thread

// Five of a suit, an absent card or the short deck (also builds the tables when needed).
HandValue SevenCardValueRare(std::span<const CardNumber, 7> cards, bool shortDeck);
[[gnu::cold]] HandValue SevenCardValueRare(const CardNumber* cards, bool shortDeck);
[[gnu::cold]] HandValue SevenCardValueRare(const uint8_t* cards, bool shortDeck);
[[gnu::cold]] HandValue SevenIndexValueRare(const uint8_t* indexes);

inline const Tables& Tab() {
  if (!gTablesReady.load(std::memory_order_acquire)) [[unlikely]]
    EnsureTables();
  return gTables;
}

// The rank part of a hand's key sum for a base-5 rank-count vector.
constexpr uint64_t RankHash(uint64_t rankCounts) { return rankCounts * kRankMul << kKeyShift; }

// Slot in rank7 of a key sum (only its rank hash matters). The displacement entry holds the
// bucket's own bits too, so the XOR clears them and leaves a slot below 2^16 for any sum.
inline uint32_t Rank7Slot(const Tables& t, uint64_t keySum) {
  return uint32_t(keySum >> (64 - kBucketBits - kSlotBits)) ^ t.disp[keySum >> (64 - kBucketBits)];
}

// The seven-card value of codes of any integer type (see SevenCardValue). The tables are
// built during static initialisation (and on first use before that), so reading them here
// without a readiness check is ordered before any thread the program starts.
template <class Code>
inline HandValue Value7(const Code* c, bool shortDeck) {
  auto key = [](Code code) { return gCardKeys[CodeIndex(code)]; };
  const uint64_t k =
      key(c[0]) + key(c[1]) + key(c[2]) + key(c[3]) + key(c[4]) + key(c[5]) + key(c[6]);
  if ((k & kRareBits) != 0 || shortDeck) [[unlikely]]
    return SevenCardValueRare(c, shortDeck);
  return gTables.rank7[Rank7Slot(gTables, k)];
}

// The seven-card value of card indexes (see SevenIndexValue): the keys of Value7 one entry
// on, so that a hand costs the same seven reads and nothing to turn indexes into codes.
inline HandValue IndexValue7(const uint8_t* i) {
  const uint64_t* const keys = gCardKeys.data() + 1;
  const uint64_t k =
      keys[i[0]] + keys[i[1]] + keys[i[2]] + keys[i[3]] + keys[i[4]] + keys[i[5]] + keys[i[6]];
  if ((k & kRareBits) != 0) [[unlikely]]
    return SevenIndexValueRare(i);
  return gTables.rank7[Rank7Slot(gTables, k)];
}

}  // namespace handeval

inline HandValue SevenIndexValue(std::span<const uint8_t, 7> indexes) {
  return handeval::IndexValue7(indexes.data());
}

inline HandValue SevenCardValue(std::span<const CardNumber, 7> cards, bool shortDeck) {
  return handeval::Value7(cards.data(), shortDeck);
}

inline HandValue SevenCardValue(std::span<const uint8_t, 7> cards, bool shortDeck) {
  return handeval::Value7(cards.data(), shortDeck);
}

}  // namespace zr
