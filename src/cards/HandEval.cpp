// Table-driven evaluation answering exactly the reference values (layout in HandEvalTables.h).
//
// The tables are built without the reference: the value of a rank multiset follows from four
// masks (ranks held at least once, twice, three and four times) by a few bit operations,
// which is fast enough to value every pattern at start-up and also serves the rare hands
// the perfect hash leaves out. Omaha takes the highest class over its 2 + 3 choices from a
// table indexed by (board-quadruple ranks, hole-pair ranks), eight at a time in vector
// registers, then that class's value, adding flushes only when three board cards and two hole
// cards share a suit.
#include <algorithm>
#include <array>
#include <bit>
#include <stdexcept>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "cards/HandEval.h"

namespace zr {

namespace handeval {

Tables gTables;
std::atomic<bool> gTablesReady{false};
constinit std::array<uint64_t, 257> gCardKeys = [] {
  std::array<uint64_t, 257> keys{};
  keys.fill(kAbsentKey);
  return keys;
}();

namespace {

constexpr uint32_t Pow5(int e) { return e == 0 ? 1 : 5 * Pow5(e - 1); }

// Rank masks: bit i stands for rank i + 2; mask[g] holds the ranks held more than g times.
struct RankMasks {
  uint32_t m[4] = {};
  void Add(int bit) {
    const uint32_t b = 1u << bit;
    m[3] |= m[2] & b;
    m[2] |= m[1] & b;
    m[1] |= m[0] & b;
    m[0] |= b;
  }
};

int Top(uint32_t m) { return 31 - std::countl_zero(m); }

// The n highest ranks of m, high first, one nibble each; 0 for each one missing.
uint32_t Kickers(uint32_t m, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) {
    v <<= 4;
    if (m) {
      const int b = Top(m);
      v |= uint32_t(b + 2);
      m ^= 1u << b;
    }
  }
  return v;
}

// Top rank of the best straight among the ranks of m, or 0. The ordinary deck lets the ace
// play as 1 (tops 5..14); the short deck lets it stand for the 5 (tops 9..14 only).
int StraightTop(uint32_t m, bool shortDeck) {
  if (!shortDeck) {
    const uint32_t e = m << 1 | (m >> 12 & 1);  // bit j: rank j + 1
    const uint32_t runs = e & e >> 1 & e >> 2 & e >> 3 & e >> 4;
    return runs ? Top(runs) + 5 : 0;
  }
  const uint32_t e = m | (m >> 12 & 1) << 3;  // bit j: rank j + 2
  const uint32_t runs = e & e >> 1 & e >> 2 & e >> 3 & e >> 4 & ~7u;
  return runs ? Top(runs) + 6 : 0;
}

constexpr uint32_t Run(int top) { return uint32_t(top) * 0x11111u - 0x01234u; }
constexpr uint32_t Cat(int c) { return uint32_t(c) << 20; }
constexpr uint32_t Bit(int b) { return 1u << b; }

HandValue FlushValue(uint32_t mask, bool shortDeck) {
  if (const int s = StraightTop(mask, shortDeck)) return HandValue(Cat(9) | Run(s));
  return HandValue(Cat(shortDeck ? 7 : 6) | Kickers(mask, 5));
}

// Value of a rank multiset (at most seven cards, no five of one suit); absent cards are 0s.
HandValue CountsValue(const RankMasks& r, bool shortDeck) {
  const uint32_t m1 = r.m[0], m2 = r.m[1], m3 = r.m[2], m4 = r.m[3];
  if (m4) {
    const int q = Top(m4);
    return HandValue(Cat(8) | uint32_t(q + 2) * 0x11110u | Kickers(m1 & ~Bit(q), 1));
  }
  const int trips = m3 ? Top(m3) : -1;
  if (m3) {
    if (const uint32_t pairs = m2 & ~Bit(trips))
      return HandValue(Cat(shortDeck ? 6 : 7) | uint32_t(trips + 2) * 0x11100u |
                       uint32_t(Top(pairs) + 2) * 0x11u);
  }
  if (const int s = StraightTop(m1, shortDeck)) return HandValue(Cat(5) | Run(s));
  if (m3) return HandValue(Cat(4) | uint32_t(trips + 2) * 0x11100u | Kickers(m1 & ~Bit(trips), 2));
  if (m2) {
    const int hi = Top(m2);
    if (const uint32_t rest = m2 & ~Bit(hi)) {
      const int lo = Top(rest);
      return HandValue(Cat(3) | uint32_t(hi + 2) * 0x11000u | uint32_t(lo + 2) * 0x110u |
                       Kickers(m1 & ~Bit(hi) & ~Bit(lo), 1));
    }
    return HandValue(Cat(2) | uint32_t(hi + 2) * 0x11000u | Kickers(m1 & ~Bit(hi), 3));
  }
  return HandValue(Cat(1) | Kickers(m1, 5));
}

struct Pattern {
  uint32_t key;
  HandValue value;
};

// Every multiset of exactly seven ranks (at most four of each) with its key and value.
std::vector<Pattern> SevenCardPatterns() {
  std::vector<Pattern> out;
  out.reserve(49205);
  auto rec = [&](auto&& self, int bit, int left, uint32_t key, RankMasks masks) -> void {
    if (left == 0) {
      out.push_back({key, CountsValue(masks, false)});
      return;
    }
    if (bit < 0 || left > 4 * (bit + 1)) return;
    self(self, bit - 1, left, key, masks);
    for (int c = 1; c <= std::min(4, left); ++c) {
      masks.Add(bit);
      self(self, bit - 1, left - c, key + uint32_t(c) * Pow5(bit), masks);
    }
  };
  rec(rec, 12, 7, 0, RankMasks{});
  return out;
}

// Places every pattern in rank7 through a displacement per bucket; false when the
// multiplier sends two patterns to one bucket and slot.
bool BuildPerfectHash(Tables& t, const std::vector<Pattern>& pats) {
  constexpr uint32_t kBuckets = 1u << kBucketBits, kSlots = 1u << kSlotBits;
  const size_t n = pats.size();
  std::vector<uint32_t> start(kBuckets + 1, 0), order(n), base(n);
  for (size_t i = 0; i < n; ++i) {
    const uint64_t x = RankHash(pats[i].key);
    base[i] = uint32_t(x >> (64 - kBucketBits - kSlotBits)) & (kSlots - 1);
    ++start[(x >> (64 - kBucketBits)) + 1];
  }
  for (uint32_t b = 0; b < kBuckets; ++b) start[b + 1] += start[b];
  {
    std::vector<uint32_t> fill(start.begin(), start.end() - 1);
    for (size_t i = 0; i < n; ++i)
      order[fill[RankHash(pats[i].key) >> (64 - kBucketBits)]++] = uint32_t(i);
  }
  // Largest buckets first, while the table is emptiest (a counting sort by size).
  constexpr uint32_t kMaxSize = 64;
  std::vector<uint32_t> bySize(kMaxSize + 1, 0), buckets(kBuckets);
  for (uint32_t b = 0; b < kBuckets; ++b) {
    if (start[b + 1] - start[b] > kMaxSize) return false;
    ++bySize[kMaxSize - (start[b + 1] - start[b])];
  }
  for (uint32_t s = 0, sum = 0; s <= kMaxSize; ++s) sum += std::exchange(bySize[s], sum);
  for (uint32_t b = 0; b < kBuckets; ++b)
    buckets[bySize[kMaxSize - (start[b + 1] - start[b])]++] = b;
  std::vector<uint64_t> used(kSlots / 64, 0);
  auto isUsed = [&](uint32_t s) { return used[s >> 6] >> (s & 63) & 1; };
  for (uint32_t b = 0; b < kBuckets; ++b) t.disp[b] = b << kSlotBits;  // empty: no displacement
  for (uint32_t b : buckets) {
    const uint32_t* first = order.data() + start[b];
    const uint32_t size = start[b + 1] - start[b];
    if (size == 0) break;
    for (uint32_t i = 0; i < size; ++i)
      for (uint32_t j = i + 1; j < size; ++j)
        if (base[first[i]] == base[first[j]]) return false;
    // Try the displacements that put the first member on a free slot, starting near its
    // own slot.
    const uint32_t b0 = base[first[0]], w0 = b0 >> 6;
    uint32_t d = kSlots;
    for (uint32_t w = 0; w < kSlots / 64 && d == kSlots; ++w) {
      const uint32_t word = (w0 + w) & (kSlots / 64 - 1);
      for (uint64_t free = ~used[word]; free && d == kSlots; free &= free - 1) {
        const uint32_t cand = (word * 64 + uint32_t(std::countr_zero(free))) ^ b0;
        uint32_t k = 1;
        while (k < size && !isUsed(base[first[k]] ^ cand)) ++k;
        if (k == size) d = cand;
      }
    }
    if (d == kSlots) return false;
    for (uint32_t k = 0; k < size; ++k) {
      const uint32_t slot = base[first[k]] ^ d;
      used[slot >> 6] |= uint64_t(1) << (slot & 63);
    }
    t.disp[b] = b << kSlotBits | d;
    for (uint32_t k = 0; k < size; ++k) t.rank7[base[first[k]] ^ d] = pats[first[k]].value;
  }
  return true;
}

// Written last, after the tables they lead to: until then every code reads as absent, which
// sends a hand to the out-of-line path, which waits for the tables.
void BuildCardKeys() {
  for (CardNumber c = 1; c <= 52; ++c) {
    const int r = CardRank(c) - 2, s = CardSuit(c) - 1;
    gCardKeys[size_t(c)] = RankHash(Pow5(r)) | uint64_t(7) << (6 * s);
  }
}

void BuildCardTables(Tables& t) {
  std::fill(std::begin(t.suitBit), std::end(t.suitBit), uint64_t(0));
  std::fill(std::begin(t.sym), std::end(t.sym), uint8_t(0));
  std::fill(std::begin(t.lowBit), std::end(t.lowBit), uint8_t(0));
  for (CardNumber c = 1; c <= 52; ++c) {
    const int r = CardRank(c) - 2, s = CardSuit(c) - 1;
    t.suitBit[c] = uint64_t(1) << (16 * s + r);
    t.sym[c] = uint8_t(r + 1);
    const int lr = LowRank(c);
    t.lowBit[c] = lr <= 8 ? uint8_t(1u << (lr - 1)) : 0;
  }
  for (uint32_t m = 0; m < 8192; ++m)
    t.flush[m] = std::popcount(m) >= 5 ? FlushValue(m, false) : 0;  // build time only
}

// Index of a multiset of five symbols s[0] >= ... >= s[4] among all kQuints of them (the
// combinatorial number system over s[k] + 4 - k, which strictly decrease).
int QuintIndex(const int (&s)[5]) {
  static constexpr auto kChoose = [] {
    std::array<std::array<uint16_t, 6>, 18> c{};
    for (size_t n = 0; n < 18; ++n) {
      c[n][0] = 1;
      for (size_t k = 1; k <= 5 && k <= n; ++k) c[n][k] = uint16_t(c[n - 1][k - 1] + c[n - 1][k]);
    }
    return c;
  }();
  return kChoose[size_t(s[0] + 4)][5] + kChoose[size_t(s[1] + 3)][4] +
         kChoose[size_t(s[2] + 2)][3] + kChoose[size_t(s[3] + 1)][2] + kChoose[size_t(s[4])][1];
}

void BuildOmahaTables(Tables& t) {
  // Classes: the multisets of five symbols numbered in ascending order of value, so that the
  // highest class of several is the class of the highest value.
  std::array<uint64_t, kQuints> byValue;  // value << 16 | quint index
  for (int a = 0; a < 14; ++a)
    for (int b = 0; b <= a; ++b)
      for (int c = 0; c <= b; ++c)
        for (int d = 0; d <= c; ++d)
          for (int e = 0; e <= d; ++e) {
            const int s[5] = {a, b, c, d, e};
            RankMasks m;
            for (int x : s)
              if (x > 0) m.Add(x - 1);
            const int q = QuintIndex(s);  // five of a rank: never dealt, valued all the same
            byValue[size_t(q)] = uint64_t(CountsValue(m, false)) << 16 | uint64_t(q);
          }
  std::sort(byValue.begin(), byValue.end());
  std::array<uint16_t, kQuints> classOf;
  for (size_t i = 0; i < byValue.size(); ++i) {
    t.omahaValue[i] = HandValue(byValue[i] >> 16);
    classOf[byValue[i] & 0xFFFF] = uint16_t(i);
  }
  std::vector<std::array<int, 2>> pairs;
  for (int a = 0; a < 14; ++a)
    for (int b = 0; b <= a; ++b) {
      t.pairIdx[a][b] = t.pairIdx[b][a] = uint8_t(pairs.size());
      pairs.push_back({a, b});
    }
  // The class of each symbol triple with each pair, then each quadruple's best over its four
  // triples.
  std::vector<uint16_t> tripleClass(size_t(14 * 14 * 14) * kPairs);  // [x][y][z], x >= y >= z
  auto triple = [&](int x, int y, int z) {
    return tripleClass.data() + size_t((x * 14 + y) * 14 + z) * kPairs;
  };
  for (int x = 0; x < 14; ++x)
    for (int y = 0; y <= x; ++y)
      for (int z = 0; z <= y; ++z) {
        const int three[3] = {x, y, z};
        uint16_t* row = triple(x, y, z);
        for (size_t p = 0; p < pairs.size(); ++p) {
          int s[5], i = 0, j = 0;  // the triple and the pair merged, high to low
          for (int& out : s)
            out = j == 2 || (i < 3 && three[i] >= pairs[p][j]) ? three[i++] : pairs[p][j++];
          row[p] = classOf[size_t(QuintIndex(s))];
        }
      }
  int quad = 0;
  for (int w = 0; w < 14; ++w)
    for (int x = 0; x <= w; ++x)
      for (int y = 0; y <= x; ++y)
        for (int z = 0; z <= y; ++z, ++quad) {
          const int four[4] = {w, x, y, z};
          for (int i = 0; i < 4; ++i)  // every split of the four into two pairs
            for (int j = i + 1; j < 4; ++j) {
              int k = 0;
              while (k == i || k == j) ++k;
              const int l = 6 - i - j - k;
              const uint8_t p = t.pairIdx[four[i]][four[j]], q = t.pairIdx[four[k]][four[l]];
              t.quadRow[p][q] = t.quadRow[q][p] = uint16_t(quad);
            }
          const uint16_t *a = triple(x, y, z), *b = triple(w, y, z), *c = triple(w, x, z),
                         *d = triple(w, x, y);
          uint16_t* row = t.omaha + size_t(quad) * kPairs;
          for (int p = 0; p < kPairs; ++p) row[p] = std::max({a[p], b[p], c[p], d[p]});
        }
}

void BuildLowTables(Tables& t) {
  std::array<LowValue, 256> lowOfMask{};  // by a mask of exactly five low ranks
  std::vector<LowValue> lows;
  for (uint32_t m = 0; m < 256; ++m) {
    int r[5], k = 0;
    for (int b = 0; b < 8 && k < 5; ++b)
      if (m >> b & 1) r[k++] = b + 1;
    t.studLow[m] = k == 5 ? PackLow8(r) : NoLow;
    if (std::popcount(m) == 5) lows.push_back(lowOfMask[m] = PackLow8(r));
  }
  std::sort(lows.begin(), lows.end());
  lows.push_back(NoLow);
  std::copy(lows.begin(), lows.end(), t.lowValues);
  std::array<uint8_t, 256> indexOfMask{};
  for (uint32_t m = 0; m < 256; ++m)
    indexOfMask[m] =
        std::popcount(m) == 5
            ? uint8_t(std::lower_bound(lows.begin(), lows.end() - 1, lowOfMask[m]) - lows.begin())
            : uint8_t(56);
  // Taken in ascending order until five: ranks in both, the two lowest only in the hole
  // and the three lowest only on the board.
  std::array<uint8_t, 256> lowest2{}, lowest3{}, lowest5{};  // the n lowest bits of a mask
  for (uint32_t m = 0; m < 256; ++m) {
    uint32_t rest = m, out = 0;
    for (int i = 1; i <= 5 && rest; ++i, rest &= rest - 1) {
      out |= rest & -rest;
      if (i <= 2) lowest2[m] = uint8_t(out);
      if (i <= 3) lowest3[m] = uint8_t(out);
      lowest5[m] = uint8_t(out);
    }
  }
  for (uint32_t hm = 0; hm < 256; ++hm)
    for (uint32_t bm = 0; bm < 256; ++bm) {
      const uint32_t pick = (hm & bm) | lowest2[hm & ~bm] | lowest3[bm & ~hm];
      t.low8[hm << 8 | bm] = indexOfMask[lowest5[pick]];
    }
}

}  // namespace

void BuildHandEvalTables(Tables& t) {
  BuildCardTables(t);
  if (!BuildPerfectHash(t, SevenCardPatterns()))
    throw std::logic_error("hand value tables: no perfect hash for this multiplier");
  BuildOmahaTables(t);
  BuildLowTables(t);
}

void EnsureTables() {
  static const bool built = [] {
    BuildHandEvalTables(gTables);
    BuildCardKeys();
    gTablesReady.store(true, std::memory_order_release);
    return true;
  }();
  (void)built;
}

HandValue SevenCardValueRare(std::span<const CardNumber, 7> c, bool shortDeck) {
  const Tables& t = Tab();
  uint64_t suits = 0, keys = 0;
  for (CardNumber code : c) {
    suits |= t.suitBit[CodeIndex(code)];
    keys += gCardKeys[CodeIndex(code)];
  }
  // Five of a suit rule out four of a kind and a full house among seven cards.
  if (const uint32_t five = uint32_t(keys) & kFiveOfASuit) {
    const uint32_t m = uint32_t(suits >> (std::countr_zero(five) / 6 * 16)) & 0x1FFF;
    return shortDeck ? FlushValue(m, true) : t.flush[m];
  }
  RankMasks masks;
  for (CardNumber code : c)
    if (const int s = t.sym[CodeIndex(code)]) masks.Add(s - 1);
  return CountsValue(masks, shortDeck);
}

HandValue SevenCardValueRare(const CardNumber* c, bool shortDeck) {
  return SevenCardValueRare(std::span<const CardNumber, 7>(c, 7), shortDeck);
}

HandValue SevenCardValueRare(const uint8_t* c, bool shortDeck) {
  const CardNumber w[7] = {c[0], c[1], c[2], c[3], c[4], c[5], c[6]};
  return SevenCardValueRare(w, shortDeck);
}

HandValue SevenIndexValueRare(const uint8_t* i) {
  // Bytes from 52 up become codes 53..256, which read as absent.
  const CardNumber w[7] = {i[0] + 1, i[1] + 1, i[2] + 1, i[3] + 1, i[4] + 1, i[5] + 1, i[6] + 1};
  return SevenCardValueRare(w, false);
}

namespace {
// Built before main, so that threads never race the first use (see Value7).
[[maybe_unused]] const bool gBuiltAtStart = (EnsureTables(), true);
}  // namespace

}  // namespace handeval

namespace {

using handeval::CodeIndex;
using handeval::kPairs;
using handeval::kQuints;
using handeval::Tab;
using handeval::Tables;

void CheckHoleCount(size_t n) {
  if (n < 2 || n > 6) throw std::invalid_argument("Omaha hands hold 2 to 6 hole cards");
}

// Hole-card pairs in an order where the first C(n, 2) are exactly the pairs of the first n.
constexpr uint8_t kHolePairs[15][2] = {{0, 1}, {0, 2}, {1, 2}, {0, 3}, {1, 3},
                                       {2, 3}, {0, 4}, {1, 4}, {2, 4}, {3, 4},
                                       {0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5}};
constexpr int kPairCount[7] = {0, 0, 1, 3, 6, 10, 15};
constexpr int kBoardRows = 4;  // board quadruples that hold every triple of five cards
using BoardRows = const uint16_t* const[kBoardRows];  // their rows of the omaha table

// Entry i (row i / NP, hole pair i % NP) of the four board-quadruple rows and NP hole pairs.
template <int NP>
inline uint16_t RowEntry(const BoardRows& rows, const uint32_t* pi, int i) {
  return rows[i / NP][pi[i % NP]];
}

#if defined(__SSE2__)
// Entries 8J..8J+7 in the lanes of a vector; lanes past the last entry stay 0, the lowest class.
template <int NP, int J, int... K>
inline __m128i EightEntries(const BoardRows& rows, const uint32_t* pi,
                            std::integer_sequence<int, K...>) {
  __m128i v = _mm_cvtsi32_si128(RowEntry<NP>(rows, pi, 8 * J));
  (
      [&] {
        if constexpr (8 * J + K + 1 < kBoardRows * NP)
          v = _mm_insert_epi16(v, RowEntry<NP>(rows, pi, 8 * J + K + 1), K + 1);
      }(),
      ...);
  return v;
}

template <int NP, int... J>
inline uint32_t MaxOfEntries(const BoardRows& rows, const uint32_t* pi,
                             std::integer_sequence<int, J...>) {
  __m128i v[] = {EightEntries<NP, J>(rows, pi, std::make_integer_sequence<int, 7>{})...};
  constexpr int n = sizeof...(J);
#pragma GCC unroll 8
  for (int w = 1; w < n; w *= 2)
#pragma GCC unroll 16
    for (int j = 0; j + w < n; j += 2 * w) v[j] = _mm_max_epi16(v[j], v[j + w]);
  static_assert(kQuints < 1 << 15, "classes compare as signed 16-bit lanes");
  __m128i m = _mm_max_epi16(v[0], _mm_shuffle_epi32(v[0], 0x4E));
  m = _mm_max_epi16(m, _mm_shuffle_epi32(m, 0xB1));
  m = _mm_max_epi16(m, _mm_srli_epi32(m, 16));
  return uint32_t(_mm_cvtsi128_si32(m)) & 0xFFFF;
}
#endif

// Highest class over four board-quadruple rows and NP hole pairs. The 4 * NP reads are
// independent; their maximum is taken eight at a time in vector registers where there are
// some: a short chain in few instructions, so that a hand's work fits the core's window and
// the next hand's reads start before this one ends.
template <int NP>
uint32_t BestOfRows(const BoardRows& rows, const uint32_t* pi) {
#if defined(__SSE2__)
  return MaxOfEntries<NP>(rows, pi, std::make_integer_sequence<int, (kBoardRows * NP + 7) / 8>{});
#else
  uint32_t best[NP];  // one running maximum per pair: independent chains
#pragma GCC unroll 16
  for (int p = 0; p < NP; ++p) best[p] = rows[0][pi[p]];
#pragma GCC unroll 4
  for (int r = 1; r < kBoardRows; ++r)
#pragma GCC unroll 16
    for (int p = 0; p < NP; ++p) best[p] = std::max<uint32_t>(best[p], rows[r][pi[p]]);
  uint32_t out = best[0];
#pragma GCC unroll 16
  for (int p = 1; p < NP; ++p) out = std::max(out, best[p]);
  return out;
#endif
}

// Best rank-only value of N hole cards with the four board-quadruple rows, every count unrolled.
template <int N>
HandValue BestOfHole(const Tables& t, const CardNumber* hole, const BoardRows& rows) {
  constexpr int np = kPairCount[N];
  uint32_t hs[N], pi[np];
#pragma GCC unroll 6
  for (int i = 0; i < N; ++i) hs[i] = t.sym[CodeIndex(hole[i])];
#pragma GCC unroll 15
  for (int p = 0; p < np; ++p) pi[p] = t.pairIdx[hs[kHolePairs[p][0]]][hs[kHolePairs[p][1]]];
  return t.omahaValue[BestOfRows<np>(rows, pi)];
}

// Best flush or straight flush of two hole and three board cards, given the rank masks of
// the suit that has at least two in the hole and three on the board.
HandValue BestFlush(const Tables& t, uint32_t hole, uint32_t board) {
  HandValue best = 0;
  for (uint32_t a = hole; a; a &= a - 1)
    for (uint32_t b = a & (a - 1); b; b &= b - 1) {
      const uint32_t two = (a & -a) | (b & -b);
      for (uint32_t x = board; x; x &= x - 1)
        for (uint32_t y = x & (x - 1); y; y &= y - 1)
          for (uint32_t z = y & (y - 1); z; z &= z - 1)
            best = std::max(best, t.flush[two | (x & -x) | (y & -y) | (z & -z)]);
    }
  return best;
}

}  // namespace

namespace {

// Best value of N hole cards and the board, every count unrolled.
template <int N>
HandValue OmahaHigh(const Tables& t, const CardNumber* hole, const CardNumber* board) {
  const uint8_t* sym = t.sym;
  const size_t b0 = sym[CodeIndex(board[0])], b1 = sym[CodeIndex(board[1])],
               b2 = sym[CodeIndex(board[2])], b3 = sym[CodeIndex(board[3])],
               b4 = sym[CodeIndex(board[4])];
  const size_t p01 = t.pairIdx[b0][b1], p02 = t.pairIdx[b0][b2], p12 = t.pairIdx[b1][b2],
               p24 = t.pairIdx[b2][b4], p34 = t.pairIdx[b3][b4];
  const uint16_t* om = t.omaha;
  const BoardRows rows = {// without card 0, 1, 2 and 3
                          om + t.quadRow[p12][p34] * kPairs, om + t.quadRow[p02][p34] * kPairs,
                          om + t.quadRow[p01][p34] * kPairs, om + t.quadRow[p01][p24] * kPairs};
  HandValue best = BestOfHole<N>(t, hole, rows);

  // A flush needs three board cards and two hole cards of one suit: adding 11 sets bit 5 of a
  // board suit field holding three or more (7 per card), adding 18 of a hole field holding two
  // or more.
  using handeval::gCardKeys;
  using handeval::kFiveOfASuit;
  constexpr uint32_t kEachSuit = 0x41041;  // 1 in each 6-bit suit field
  uint64_t boardKeys = 0, holeKeys = 0;
#pragma GCC unroll 5
  for (int i = 0; i < 5; ++i) boardKeys += gCardKeys[CodeIndex(board[i])];
#pragma GCC unroll 6
  for (int i = 0; i < N; ++i) holeKeys += gCardKeys[CodeIndex(hole[i])];
  if (const uint32_t suited = (uint32_t(boardKeys) + 11 * kEachSuit) &
                              (uint32_t(holeKeys) + 18 * kEachSuit) & kFiveOfASuit) [[unlikely]] {
    const int shift = std::countr_zero(suited) / 6 * 16;  // one suit can hold three of five
    uint64_t hm = 0, bm = 0;
    for (int i = 0; i < N; ++i) hm |= t.suitBit[CodeIndex(hole[i])];
    for (int i = 0; i < 5; ++i) bm |= t.suitBit[CodeIndex(board[i])];
    best = std::max(best,
                    BestFlush(t, uint32_t(hm >> shift) & 0x1FFF, uint32_t(bm >> shift) & 0x1FFF));
  }
  return best;
}

}  // namespace

HandValue OmahaValue(std::span<const CardNumber> hole, std::span<const CardNumber, 5> board) {
  const size_t n = hole.size();
  if (n < 2 || n > 6) [[unlikely]]
    CheckHoleCount(n);
  const Tables& t = Tab();
  switch (n) {
    case 2:
      return OmahaHigh<2>(t, hole.data(), board.data());
    case 3:
      return OmahaHigh<3>(t, hole.data(), board.data());
    case 4:
      return OmahaHigh<4>(t, hole.data(), board.data());
    case 5:
      return OmahaHigh<5>(t, hole.data(), board.data());
    default:
      return OmahaHigh<6>(t, hole.data(), board.data());
  }
}

LowValue OmahaLowValue(std::span<const CardNumber> hole, std::span<const CardNumber, 5> board) {
  CheckHoleCount(hole.size());
  const Tables& t = Tab();
  uint32_t hm = 0;
  for (CardNumber c : hole) hm |= t.lowBit[CodeIndex(c)];
  const uint32_t bm = t.lowBit[CodeIndex(board[0])] | t.lowBit[CodeIndex(board[1])] |
                      t.lowBit[CodeIndex(board[2])] | t.lowBit[CodeIndex(board[3])] |
                      t.lowBit[CodeIndex(board[4])];
  return t.lowValues[t.low8[hm << 8 | bm]];
}

LowValue StudLowValue(std::span<const CardNumber, 7> c) {
  const Tables& t = Tab();
  return t
      .studLow[t.lowBit[CodeIndex(c[0])] | t.lowBit[CodeIndex(c[1])] | t.lowBit[CodeIndex(c[2])] |
               t.lowBit[CodeIndex(c[3])] | t.lowBit[CodeIndex(c[4])] | t.lowBit[CodeIndex(c[5])] |
               t.lowBit[CodeIndex(c[6])]];
}

LowValue RazzValue(std::span<const int, 7> ranks) {
  // atLeast[g]: bit r - 1 set when rank r is held more than g times.
  uint32_t atLeast[4] = {};
  int c = 0;
  for (int r : ranks) {
    if (r < 1 || r > 13) continue;
    const uint32_t b = 1u << (r - 1);
    atLeast[3] |= atLeast[2] & b;
    atLeast[2] |= atLeast[1] & b;
    atLeast[1] |= atLeast[0] & b;
    atLeast[0] |= b;
    ++c;
  }
  if (c == 0) return 0;
  // exact[g]: ranks held exactly g + 1 times.
  uint32_t exact[4] = {atLeast[0] & ~atLeast[1], atLeast[1] & ~atLeast[2], atLeast[2] & ~atLeast[3],
                       atLeast[3]};
  // Beyond five cards drop the first card in group order (largest group, highest rank).
  for (; c > 5; --c) {
    int g = 3;
    while (!exact[g]) --g;
    const uint32_t top = uint32_t(1) << (31 - std::countl_zero(exact[g]));
    exact[g] &= ~top;
    if (g > 0) exact[g - 1] |= top;
  }
  int e[5] = {};
  int k = 0;
  for (int g = 3; g >= 0 && k < 5; --g)
    for (uint32_t m = exact[g]; m && k < 5;) {
      const int bit = 31 - std::countl_zero(m);
      m &= ~(1u << bit);
      for (int t = 0; t <= g && k < 5; ++t) e[k++] = bit + 1;
    }
  int cat = 1;
  if (c > 3 && e[0] == e[3])
    cat = 8;
  else if (c > 4 && e[0] == e[2] && e[3] == e[4])
    cat = 7;
  else if (c > 2 && e[0] == e[2])
    cat = 4;
  else if (c > 3 && e[0] == e[1] && e[2] == e[3])
    cat = 3;
  else if (c > 1 && e[0] == e[1])
    cat = 2;
  return PackHandValue(cat, e);
}

size_t HandEvalTableBytes() {
  Tab();
  return sizeof(Tables) + sizeof(handeval::gCardKeys);
}

}  // namespace zr
