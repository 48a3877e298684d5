// Table-driven evaluation answering exactly the reference values.
//
// Each card has an additive 64-bit key: bits 0-31 hold 5^(rank - 2), so the sum of a hand's
// keys is its rank-count vector written in base 5 (unique for every hand of up to seven
// cards, absent cards adding nothing); bits 32-47 count the cards of each suit in a nibble;
// bits 48-51 count cards below six. Without five cards of one suit the value depends only
// on the rank counts and comes from a minimal perfect hash of the base-5 sum; with five of a
// suit (at most one suit can have them among seven cards, and then no four of a kind or full
// house is possible) it comes from a table indexed by that suit's 13-bit rank mask.
//
// Tables hold 16-bit indexes into the sorted list of every distinct value, so comparing
// indexes compares values; Omaha takes the highest index over its 2 + 3 choices from a
// table indexed by (board-triple ranks, hole-pair ranks), adding flushes only when three
// board cards and two hole cards share a suit.
#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <stdexcept>
#include <vector>

#include "cards/HandEval.h"

namespace zr {

namespace {

constexpr uint32_t Pow5(int e) { return e == 0 ? 1 : 5 * Pow5(e - 1); }

// Minimal-memory perfect hash over a fixed key set ("hash and displace"): the top bits of a
// multiplicative hash pick a bucket, the next bits a slot, XOR-ed with the bucket's
// displacement so that no two keys share a slot.
template <int BucketBits, int SlotBits>
class PerfectHash {
 public:
  static constexpr size_t kBuckets = size_t(1) << BucketBits;
  static constexpr size_t kSlots = size_t(1) << SlotBits;

  bool Build(const std::vector<uint32_t>& keys, uint64_t mul) {
    mul_ = mul;
    std::vector<std::vector<uint32_t>> buckets(kBuckets);  // slot hashes per bucket
    for (uint32_t k : keys) buckets[Bucket(k)].push_back(Base(k));
    std::vector<uint32_t> order(kBuckets);
    for (uint32_t b = 0; b < kBuckets; ++b) order[b] = b;
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return buckets[a].size() > buckets[b].size(); });
    std::vector<uint8_t> used(kSlots, 0);
    disp_.assign(kBuckets, 0);
    for (uint32_t b : order) {
      auto& s = buckets[b];
      if (s.empty()) break;
      std::sort(s.begin(), s.end());
      if (std::adjacent_find(s.begin(), s.end()) != s.end()) return false;
      uint32_t d = 0;
      for (; d < kSlots; ++d) {
        bool free = true;
        for (uint32_t x : s)
          if (used[x ^ d]) {
            free = false;
            break;
          }
        if (free) break;
      }
      if (d == kSlots) return false;
      for (uint32_t x : s) used[x ^ d] = 1;
      disp_[b] = uint16_t(d);
    }
    return true;
  }

  uint32_t Slot(uint32_t key) const { return Base(key) ^ disp_[Bucket(key)]; }
  size_t Bytes() const { return disp_.size() * sizeof(uint16_t); }

 private:
  uint32_t Bucket(uint32_t key) const { return uint32_t((key * mul_) >> (64 - BucketBits)); }
  uint32_t Base(uint32_t key) const {
    return uint32_t((key * mul_) >> (64 - BucketBits - SlotBits)) & uint32_t(kSlots - 1);
  }

  uint64_t mul_ = 0;
  std::vector<uint16_t> disp_;
};

constexpr int kPairs = 105;     // unordered pairs over 14 symbols (absent + 13 ranks)
constexpr int kTriples = 560;   // unordered triples over 14 symbols

struct Tables {
  uint64_t key[64] = {};        // additive card keys by code (codes 0 and 53..63 add nothing)
  uint64_t cardBit[64] = {};    // bit 16 * suit + (rank - 2)
  uint8_t sym[64] = {};         // 0 absent, 1..13 rank 2..14
  uint8_t lowBit[64] = {};      // bit (low rank - 1) for ace..8
  std::vector<HandValue> values;        // every distinct high value, ascending
  PerfectHash<14, 17> ordHash;  // 76,155 rank-count vectors
  PerfectHash<11, 14> shortHash;  // 10,945 of ranks 6..14
  std::vector<uint16_t> ordSlots, shortSlots;
  std::vector<uint16_t> flushOrd, flushShort;  // by 13-bit rank mask
  uint8_t pairIdx[14][14] = {};
  uint16_t tripleIdx[14][14][14] = {};
  std::vector<uint16_t> omaha;                 // [triple][pair], no flushes
  std::vector<uint8_t> low8;                   // [hole mask][board mask] -> lowValues index
  LowValue lowValues[57] = {};                 // the 56 lows ascending, then NoLow
  LowValue studLow[256] = {};                  // by low-rank mask

  Tables();
  size_t Bytes() const;
};

// Cards of the given rank counts (index 0 = rank 2) with suits dealt round-robin, so no
// suit holds more than two of seven: the value depends on the ranks only.
std::array<CardNumber, 7> CardsOfCounts(const int* counts) {
  std::array<CardNumber, 7> c{};
  int k = 0;
  for (int r = 0; r < 13; ++r)
    for (int t = 0; t < counts[r]; ++t, ++k) c[size_t(k)] = MakeCard(r + 2, k % 4 + 1);
  return c;
}

// Every vector of counts 0..4 over the 13 ranks with sum <= 7, ranks below `first`
// (index 0 = rank 2) held zero times.
template <class F>
void ForEachCounts(int first, F&& f) {
  int counts[13] = {};
  auto rec = [&](auto&& self, int r, int left) -> void {
    if (r == 13) {
      f(counts);
      return;
    }
    if (r < first) {
      counts[r] = 0;
      self(self, r + 1, left);
      return;
    }
    for (int c = 0; c <= std::min(4, left); ++c) {
      counts[r] = c;
      self(self, r + 1, left - c);
    }
    counts[r] = 0;
  };
  rec(rec, 0, 7);
}

uint32_t CountsKey(const int* counts) {
  uint32_t k = 0;
  for (int r = 0; r < 13; ++r) k += uint32_t(counts[r]) * Pow5(r);
  return k;
}

template <class Hash>
bool BuildHash(Hash& ph, const std::vector<uint32_t>& keys) {
  uint64_t x = 0x9E3779B97F4A7C15ull;
  for (int attempt = 0; attempt < 64; ++attempt) {
    x += 0x9E3779B97F4A7C15ull;  // splitmix64 candidates, deterministic
    uint64_t z = x;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    if (ph.Build(keys, z | 1)) return true;
  }
  return false;
}

Tables::Tables() {
  for (CardNumber c = 1; c <= 52; ++c) {
    int r = CardRank(c) - 2, s = CardSuit(c) - 1;
    key[c] = uint64_t(Pow5(r)) | uint64_t(1) << (32 + 4 * s) | uint64_t(r < 4) << 48;
    cardBit[c] = uint64_t(1) << (16 * s + r);
    sym[c] = uint8_t(r + 1);
    int lr = LowRank(c);
    lowBit[c] = lr <= 8 ? uint8_t(1u << (lr - 1)) : 0;
  }

  // Raw values first; indexes once every value is known.
  std::vector<uint32_t> ordKeys, shortKeys;
  std::vector<HandValue> ordVals, shortVals;
  ForEachCounts(0, [&](const int* counts) {
    auto cards = CardsOfCounts(counts);
    ordKeys.push_back(CountsKey(counts));
    ordVals.push_back(ReferenceSevenCardValue(cards, false));
  });
  ForEachCounts(4, [&](const int* counts) {  // short deck: ranks 6..14 only
    auto cards = CardsOfCounts(counts);
    shortKeys.push_back(CountsKey(counts));
    shortVals.push_back(ReferenceSevenCardValue(cards, true));
  });
  std::vector<HandValue> flushOrdVals(8192, 0), flushShortVals(8192, 0);
  for (uint32_t m = 0; m < 8192; ++m) {
    int bits = std::popcount(m);
    if (bits < 5 || bits > 7) continue;
    std::array<CardNumber, 7> cards{};
    int k = 0;
    for (int r = 0; r < 13; ++r)
      if (m >> r & 1) cards[size_t(k++)] = MakeCard(r + 2, 1);
    flushOrdVals[m] = ReferenceSevenCardValue(cards, false);
    flushShortVals[m] = ReferenceSevenCardValue(cards, true);
  }
  // Omaha: symbol pairs a >= b and triples x >= y >= z.
  std::vector<std::array<int, 2>> pairs;
  std::vector<std::array<int, 3>> triples;
  for (int a = 0; a < 14; ++a)
    for (int b = 0; b <= a; ++b) {
      pairIdx[a][b] = pairIdx[b][a] = uint8_t(pairs.size());
      pairs.push_back({a, b});
    }
  for (int x = 0; x < 14; ++x)
    for (int y = 0; y <= x; ++y)
      for (int z = 0; z <= y; ++z) {
        uint16_t t = uint16_t(triples.size());
        int p[3] = {x, y, z};
        std::sort(p, p + 3);
        do tripleIdx[p[0]][p[1]][p[2]] = t;
        while (std::next_permutation(p, p + 3));
        triples.push_back({x, y, z});
      }
  std::vector<HandValue> omahaVals(size_t(kPairs) * kTriples, 0);  // [triple][pair]
  for (size_t p = 0; p < pairs.size(); ++p)
    for (size_t t = 0; t < triples.size(); ++t) {
      int counts[13] = {};
      bool ok = true;
      for (int s : {pairs[p][0], pairs[p][1], triples[t][0], triples[t][1], triples[t][2]})
        if (s > 0 && ++counts[s - 1] > 4) ok = false;
      if (ok) omahaVals[t * kPairs + p] = ReferenceSevenCardValue(CardsOfCounts(counts), false);
    }

  for (const auto* v : {&ordVals, &shortVals, &flushOrdVals, &flushShortVals, &omahaVals})
    values.insert(values.end(), v->begin(), v->end());
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  if (values.size() > 65536) throw std::logic_error("hand value tables: too many values");
  auto index = [&](HandValue v) {
    return uint16_t(std::lower_bound(values.begin(), values.end(), v) - values.begin());
  };

  if (!BuildHash(ordHash, ordKeys) || !BuildHash(shortHash, shortKeys))
    throw std::logic_error("hand value tables: no perfect hash found");
  ordSlots.assign(ordHash.kSlots, 0);
  for (size_t k = 0; k < ordKeys.size(); ++k) ordSlots[ordHash.Slot(ordKeys[k])] = index(ordVals[k]);
  shortSlots.assign(shortHash.kSlots, 0);
  for (size_t k = 0; k < shortKeys.size(); ++k)
    shortSlots[shortHash.Slot(shortKeys[k])] = index(shortVals[k]);
  flushOrd.resize(8192);
  flushShort.resize(8192);
  for (size_t m = 0; m < 8192; ++m) {
    flushOrd[m] = index(flushOrdVals[m]);
    flushShort[m] = index(flushShortVals[m]);
  }
  omaha.resize(omahaVals.size());
  for (size_t k = 0; k < omahaVals.size(); ++k) omaha[k] = index(omahaVals[k]);

  // Eight-or-better: the greedy choice depends only on which low ranks the hole and the
  // board hold.
  std::vector<LowValue> lows;
  for (uint32_t m = 0; m < 256; ++m)
    if (std::popcount(m) == 5) {
      int r[5], k = 0;
      for (int b = 0; b < 8; ++b)
        if (m >> b & 1) r[k++] = b + 1;
      lows.push_back(PackLow8(r));
    }
  std::sort(lows.begin(), lows.end());
  lows.push_back(NoLow);
  std::copy(lows.begin(), lows.end(), lowValues);
  low8.resize(65536);
  for (uint32_t hm = 0; hm < 256; ++hm)
    for (uint32_t bm = 0; bm < 256; ++bm) {
      int taken[5], count = 0, holeOnly = 0, boardOnly = 0;
      for (int b = 0; b < 8 && count < 5; ++b) {
        bool h = hm >> b & 1, o = bm >> b & 1;
        if (h && o)
          taken[count++] = b + 1;
        else if (h && holeOnly < 2)
          ++holeOnly, taken[count++] = b + 1;
        else if (o && !h && boardOnly < 3)
          ++boardOnly, taken[count++] = b + 1;
      }
      LowValue v = count == 5 ? PackLow8(taken) : NoLow;
      low8[hm << 8 | bm] = uint8_t(std::find(lowValues, lowValues + 57, v) - lowValues);
    }
  for (uint32_t m = 0; m < 256; ++m) {
    int r[5], k = 0;
    for (int b = 0; b < 8 && k < 5; ++b)
      if (m >> b & 1) r[k++] = b + 1;
    studLow[m] = k == 5 ? PackLow8(r) : NoLow;
  }
}

size_t Tables::Bytes() const {
  return sizeof(Tables) + values.size() * sizeof(HandValue) + ordHash.Bytes() +
         shortHash.Bytes() +
         (ordSlots.size() + shortSlots.size() + flushOrd.size() + flushShort.size() +
          omaha.size()) * sizeof(uint16_t) +
         low8.size();
}

std::atomic<const Tables*> gTables{nullptr};

const Tables& BuildTables() {
  static const Tables* t = [] {
    auto* p = new Tables;  // kept to program end; evaluation may run in exit paths
    gTables.store(p, std::memory_order_release);
    return p;
  }();
  return *t;
}

inline const Tables& Tab() {
  const Tables* t = gTables.load(std::memory_order_acquire);
  return t ? *t : BuildTables();
}

void CheckHoleCount(size_t n) {
  if (n < 2 || n > 6) throw std::invalid_argument("Omaha hands hold 2 to 6 hole cards");
}

}  // namespace

HandValue SevenCardValue(std::span<const CardNumber, 7> c, bool shortDeck) {
  const Tables& t = Tab();
  const uint64_t k = t.key[c[0] & 63] + t.key[c[1] & 63] + t.key[c[2] & 63] +
                     t.key[c[3] & 63] + t.key[c[4] & 63] + t.key[c[5] & 63] + t.key[c[6] & 63];
  const uint32_t five = (uint32_t(k >> 32) + 0x3333u) & 0x8888u;  // a suit with 5+ cards
  if (five) [[unlikely]] {
    const int shift = (std::countr_zero(five) >> 2) * 16;
    const uint64_t all = t.cardBit[c[0] & 63] | t.cardBit[c[1] & 63] | t.cardBit[c[2] & 63] |
                         t.cardBit[c[3] & 63] | t.cardBit[c[4] & 63] | t.cardBit[c[5] & 63] |
                         t.cardBit[c[6] & 63];
    const uint32_t m = uint32_t(all >> shift) & 0x1FFF;
    return t.values[shortDeck ? t.flushShort[m] : t.flushOrd[m]];
  }
  if (!shortDeck) return t.values[t.ordSlots[t.ordHash.Slot(uint32_t(k))]];
  // Cards below six are not in a short deck; value such a hand the slow way.
  if ((k >> 48) & 15) return ReferenceSevenCardValue(c, true);
  return t.values[t.shortSlots[t.shortHash.Slot(uint32_t(k))]];
}

namespace {

// Hole-card pairs in an order where the first C(n, 2) are exactly the pairs of the first n.
constexpr uint8_t kHolePairs[15][2] = {{0, 1}, {0, 2}, {1, 2}, {0, 3}, {1, 3}, {2, 3}, {0, 4},
                                       {1, 4}, {2, 4}, {3, 4}, {0, 5}, {1, 5}, {2, 5}, {3, 5},
                                       {4, 5}};
constexpr int kPairCount[7] = {0, 0, 1, 3, 6, 10, 15};

inline uint32_t Max(uint32_t a, uint32_t b) { return a > b ? a : b; }

}  // namespace

HandValue OmahaValue(std::span<const CardNumber> hole, std::span<const CardNumber, 5> board) {
  const size_t n = hole.size();
  if (n < 2 || n > 6) [[unlikely]]
    CheckHoleCount(n);
  const Tables& t = Tab();
  const uint8_t* sym = t.sym;
  const int b0 = sym[board[0] & 63], b1 = sym[board[1] & 63], b2 = sym[board[2] & 63],
            b3 = sym[board[3] & 63], b4 = sym[board[4] & 63];
  const uint32_t t0 = t.tripleIdx[b0][b1][b2], t1 = t.tripleIdx[b0][b1][b3],
                 t2 = t.tripleIdx[b0][b1][b4], t3 = t.tripleIdx[b0][b2][b3],
                 t4 = t.tripleIdx[b0][b2][b4], t5 = t.tripleIdx[b0][b3][b4],
                 t6 = t.tripleIdx[b1][b2][b3], t7 = t.tripleIdx[b1][b2][b4],
                 t8 = t.tripleIdx[b1][b3][b4], t9 = t.tripleIdx[b2][b3][b4];
  uint8_t hs[6] = {};
  for (size_t i = 0; i < n; ++i) hs[i] = sym[hole[i] & 63];
  // Pair indexes of the hole; with fewer than six pairs the rest repeat the first.
  uint32_t pi[15];
  const int np = kPairCount[n];
  for (int p = 0; p < np; ++p) pi[p] = t.pairIdx[hs[kHolePairs[p][0]]][hs[kHolePairs[p][1]]];
  for (int p = np; p < 6; ++p) pi[p] = pi[0];
  const uint16_t* om = t.omaha.data();
  const uint32_t tri[10] = {t0, t1, t2, t3, t4, t5, t6, t7, t8, t9};
  uint32_t best = 0;
  if (np <= 6) {
    for (uint32_t x : tri) {
      const uint16_t* r = om + size_t(x) * kPairs;
      best = Max(best, Max(Max(Max(r[pi[0]], r[pi[1]]), Max(r[pi[2]], r[pi[3]])),
                           Max(r[pi[4]], r[pi[5]])));
    }
  } else {
    for (uint32_t x : tri) {
      const uint16_t* r = om + size_t(x) * kPairs;
      for (int p = 0; p < np; ++p) best = Max(best, r[pi[p]]);
    }
  }

  // A flush needs three board cards and two hole cards of one suit.
  const uint64_t boardKeys = t.key[board[0] & 63] + t.key[board[1] & 63] + t.key[board[2] & 63] +
                             t.key[board[3] & 63] + t.key[board[4] & 63];
  const uint32_t three = (uint32_t(boardKeys >> 32) + 0x5555u) & 0x8888u;
  if (three) {
    const int shift = (std::countr_zero(three) >> 2) * 16;
    uint32_t hb[6], bb[5];
    int nh = 0, nb = 0;
    for (size_t i = 0; i < n; ++i)
      if (uint32_t m = uint32_t(t.cardBit[hole[i] & 63] >> shift) & 0x1FFF) hb[nh++] = m;
    if (nh >= 2) {
      for (size_t i = 0; i < 5; ++i)
        if (uint32_t m = uint32_t(t.cardBit[board[i] & 63] >> shift) & 0x1FFF) bb[nb++] = m;
      const uint16_t* fl = t.flushOrd.data();
      for (int i = 0; i + 1 < nh; ++i)
        for (int j = i + 1; j < nh; ++j)
          for (int x = 0; x + 2 < nb; ++x)
            for (int y = x + 1; y + 1 < nb; ++y)
              for (int z = y + 1; z < nb; ++z)
                best = Max(best, fl[hb[i] | hb[j] | bb[x] | bb[y] | bb[z]]);
    }
  }
  return t.values[best];
}

LowValue OmahaLowValue(std::span<const CardNumber> hole, std::span<const CardNumber, 5> board) {
  CheckHoleCount(hole.size());
  const Tables& t = Tab();
  uint32_t hm = 0;
  for (CardNumber c : hole) hm |= t.lowBit[c & 63];
  const uint32_t bm = t.lowBit[board[0] & 63] | t.lowBit[board[1] & 63] |
                      t.lowBit[board[2] & 63] | t.lowBit[board[3] & 63] |
                      t.lowBit[board[4] & 63];
  return t.lowValues[t.low8[hm << 8 | bm]];
}

LowValue StudLowValue(std::span<const CardNumber, 7> c) {
  const Tables& t = Tab();
  return t.studLow[t.lowBit[c[0] & 63] | t.lowBit[c[1] & 63] | t.lowBit[c[2] & 63] |
                   t.lowBit[c[3] & 63] | t.lowBit[c[4] & 63] | t.lowBit[c[5] & 63] |
                   t.lowBit[c[6] & 63]];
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
  uint32_t exact[4] = {atLeast[0] & ~atLeast[1], atLeast[1] & ~atLeast[2],
                       atLeast[2] & ~atLeast[3], atLeast[3]};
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

size_t HandEvalTableBytes() { return Tab().Bytes(); }

}  // namespace zr
