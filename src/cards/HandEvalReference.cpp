// The straightforward evaluation: category by category from the best down, rank by rank from
// the ace down, without enumerating five-card choices. It defines the value encoding and is
// the oracle the table-driven evaluation is built from and checked against.
#include <algorithm>
#include <stdexcept>

#include "cards/HandEval.h"

namespace zr {

namespace {

int SafeCard(CardNumber c) { return c >= 1 && c <= 52 ? c : 0; }

template <size_t N>
void SortDescending(CardNumber (&c)[N], size_t n = N) {
  for (size_t i = 0; i + 1 < n; ++i)
    for (size_t j = i + 1; j < n; ++j)
      if (c[j] > c[i]) std::swap(c[i], c[j]);
}

void SetOut(int out[5], int a, int b, int c, int d, int e) {
  out[0] = a;
  out[1] = b;
  out[2] = c;
  out[3] = d;
  out[4] = e;
}

// Straight over a list of ranks; lowTop 5 (ordinary) or 9 (short deck).
bool StraightOf(const int* ranks, size_t n, bool shortDeck, int out[5]) {
  bool present[15] = {};
  for (size_t k = 0; k < n; ++k)
    if (ranks[k] >= 2 && ranks[k] <= 14) present[ranks[k]] = true;
  const int lowTop = shortDeck ? 9 : 5;
  const int aceLow = lowTop - 4;  // the rank the ace stands in for
  for (int t = 14; t >= lowTop; --t) {
    bool all = true;
    for (int x = t; x > t - 5 && all; --x) all = present[x] || (x == aceLow && present[14]);
    if (all) {
      SetOut(out, t, t - 1, t - 2, t - 3, t - 4);
      return true;
    }
  }
  return false;
}

}  // namespace

// --- Seven-card category tests -------------------------------------------------------

char HoldemFlushSuit(std::span<const CardNumber, 7> sorted) {
  int count[5] = {};
  for (CardNumber c : sorted) ++count[CardSuit(c)];
  for (int s = 1; s <= 4; ++s)
    if (count[s] >= 5) return "xcdhs"[s];
  return 'x';
}

bool HoldemFlush(std::span<const CardNumber, 7> sorted, int out[5]) {
  char suit = HoldemFlushSuit(sorted);
  if (suit == 'x') return false;
  int k = 0;
  for (CardNumber c : sorted)
    if (c >= 1 && c <= 52 && CardSuitLetters[c] == suit && k < 5) out[k++] = CardRank(c);
  return true;
}

bool HoldemStraight(std::span<const int, 7> ranks, bool shortDeck, int out[5]) {
  return StraightOf(ranks.data(), ranks.size(), shortDeck, out);
}

bool HoldemStraightFlush(std::span<const CardNumber, 7> sorted, bool shortDeck, int out[5]) {
  char suit = HoldemFlushSuit(sorted);
  if (suit == 'x') return false;
  int ranks[7];
  for (size_t k = 0; k < 7; ++k) {
    CardNumber c = sorted[k];
    ranks[k] = c >= 1 && c <= 52 && CardSuitLetters[c] == suit ? CardRank(c) : 0;
  }
  return StraightOf(ranks, 7, shortDeck, out);
}

namespace {

void CountRanks(std::span<const int, 7> ranks, int count[15]) {
  std::fill(count, count + 15, 0);
  for (int r : ranks)
    if (r >= 2 && r <= 14) ++count[r];
}

// The first `want` ranks of the sorted list whose rank is neither a nor b; 0 beyond.
void Kickers(std::span<const int, 7> ranks, int a, int b, int want, int* out) {
  int k = 0;
  for (int r : ranks)
    if (k < want && (r == 0 || (r != a && r != b))) out[k++] = r;
  while (k < want) out[k++] = 0;
}

}  // namespace

bool HoldemFourOfAKind(std::span<const int, 7> ranks, int out[5]) {
  int count[15];
  CountRanks(ranks, count);
  for (int r = 14; r >= 2; --r)
    if (count[r] >= 4) {
      int k;
      Kickers(ranks, r, r, 1, &k);
      SetOut(out, r, r, r, r, k);
      return true;
    }
  return false;
}

bool HoldemFullHouse(std::span<const int, 7> ranks, int out[5]) {
  int count[15];
  CountRanks(ranks, count);
  for (int t = 14; t >= 2; --t) {
    if (count[t] != 3) continue;
    for (int p = 14; p >= 2; --p)
      if (p != t && count[p] >= 2) {
        SetOut(out, t, t, t, p, p);
        return true;
      }
    return false;
  }
  return false;
}

bool HoldemThreeOfAKind(std::span<const int, 7> ranks, int out[5]) {
  int count[15];
  CountRanks(ranks, count);
  for (int t = 14; t >= 2; --t)
    if (count[t] == 3) {
      int k[2];
      Kickers(ranks, t, t, 2, k);
      SetOut(out, t, t, t, k[0], k[1]);
      return true;
    }
  return false;
}

bool HoldemTwoPair(std::span<const int, 7> ranks, int out[5]) {
  int count[15];
  CountRanks(ranks, count);
  int hi = 0;
  for (int r = 14; r >= 2; --r) {
    if (count[r] != 2) continue;
    if (hi == 0) {
      hi = r;
      continue;
    }
    int k;
    Kickers(ranks, hi, r, 1, &k);
    SetOut(out, hi, hi, r, r, k);
    return true;
  }
  return false;
}

bool HoldemOnePair(std::span<const int, 7> ranks, int out[5]) {
  int count[15];
  CountRanks(ranks, count);
  for (int p = 14; p >= 2; --p)
    if (count[p] == 2) {
      int k[3];
      Kickers(ranks, p, p, 3, k);
      SetOut(out, p, p, k[0], k[1], k[2]);
      return true;
    }
  return false;
}

HandValue ReferenceSevenCardValue(std::span<const CardNumber, 7> cards, bool shortDeck) {
  CardNumber c[7];
  for (size_t k = 0; k < 7; ++k) c[k] = SafeCard(cards[k]);
  SortDescending(c);
  int r[7];
  for (size_t k = 0; k < 7; ++k) r[k] = CardRank(c[k]);
  std::span<const CardNumber, 7> sc(c);
  std::span<const int, 7> sr(r);
  int out[5];
  int cat;
  if (HoldemStraightFlush(sc, shortDeck, out))
    cat = 9;
  else if (HoldemFourOfAKind(sr, out))
    cat = 8;
  else if (!shortDeck && HoldemFullHouse(sr, out))
    cat = 7;
  else if (HoldemFlush(sc, out))
    cat = shortDeck ? 7 : 6;
  else if (shortDeck && HoldemFullHouse(sr, out))
    cat = 6;
  else if (HoldemStraight(sr, shortDeck, out))
    cat = 5;
  else if (HoldemThreeOfAKind(sr, out))
    cat = 4;
  else if (HoldemTwoPair(sr, out))
    cat = 3;
  else if (HoldemOnePair(sr, out))
    cat = 2;
  else {
    cat = 1;
    SetOut(out, r[0], r[1], r[2], r[3], r[4]);
  }
  return PackHandValue(cat, out);
}

// --- Omaha ---------------------------------------------------------------------------

namespace {

// Hole and board cards sorted high to low with their ranks and per-rank counts.
struct OmahaHand {
  int n = 0;
  CardNumber hc[6] = {};
  CardNumber bc[5] = {};
  int hr[6] = {};
  int br[5] = {};
  int hcnt[15] = {};
  int bcnt[15] = {};

  OmahaHand(std::span<const CardNumber> hole, std::span<const CardNumber, 5> board) {
    n = int(hole.size());
    for (int k = 0; k < n; ++k) hc[k] = SafeCard(hole[size_t(k)]);
    for (int k = 0; k < 5; ++k) bc[k] = SafeCard(board[size_t(k)]);
    SortDescending(hc, size_t(n));
    SortDescending(bc);
    for (int k = 0; k < n; ++k) ++hcnt[hr[k] = CardRank(hc[k])];
    for (int k = 0; k < 5; ++k) ++bcnt[br[k] = CardRank(bc[k])];
    hcnt[0] = bcnt[0] = 0;  // absent cards are not counted
  }
};

// The highest `want` ranks of a list, skipping ranks a and b (absent cards count as 0);
// false when fewer than `want` positions remain.
bool Best(const int* ranks, int n, int a, int b, int want, int* out) {
  int k = 0;
  for (int i = 0; i < n && k < want; ++i)
    if (ranks[i] == 0 || (ranks[i] != a && ranks[i] != b)) out[k++] = ranks[i];
  return k == want;
}

bool Better(const int* a, const int* b, int n) {  // lexicographically higher
  for (int i = 0; i < n; ++i)
    if (a[i] != b[i]) return a[i] > b[i];
  return false;
}

void SortRanksDesc(int* r, int n) {
  std::sort(r, r + n, [](int x, int y) { return x > y; });
}

// Suit number held by at least three board cards (first of c, d, h, s), or 0.
int OmahaFlushSuit(const OmahaHand& h) {
  int count[5] = {};
  for (CardNumber c : h.bc) ++count[CardSuit(c)];
  for (int s = 1; s <= 4; ++s)
    if (count[s] >= 3) return s;
  return 0;
}

bool OmahaStraightOf(const int* hr, int n, const int* br, int out[5]) {
  bool inHole[15] = {}, inBoard[15] = {};
  for (int k = 0; k < n; ++k) inHole[hr[k]] = true;
  for (int k = 0; k < 5; ++k) inBoard[br[k]] = true;
  inHole[0] = inBoard[0] = false;
  for (int t = 14; t >= 5; --t) {
    int holeHeld = 0, boardHeld = 0;
    bool all = true;
    for (int x = t; x > t - 5 && all; --x) {
      int q = x == 1 ? 14 : x;  // rank 1 stands for the ace
      all = inHole[q] || inBoard[q];
      holeHeld += inHole[q];
      boardHeld += inBoard[q];
    }
    if (all && holeHeld >= 2 && boardHeld >= 3) {
      SetOut(out, t, t - 1, t - 2, t - 3, t - 4);
      return true;
    }
  }
  return false;
}

bool OmahaStraightFlush(const OmahaHand& h, int out[5]) {
  int suit = OmahaFlushSuit(h);
  if (suit == 0) return false;
  int hr[6], br[5];
  for (int k = 0; k < h.n; ++k) hr[k] = CardSuit(h.hc[k]) == suit ? h.hr[k] : 0;
  for (int k = 0; k < 5; ++k) br[k] = CardSuit(h.bc[k]) == suit ? h.br[k] : 0;
  return OmahaStraightOf(hr, h.n, br, out);
}

bool OmahaFlush(const OmahaHand& h, int out[5]) {
  int suit = OmahaFlushSuit(h);
  if (suit == 0) return false;
  int r[5], nb = 0, nh = 0;
  for (int k = 0; k < 5 && nb < 3; ++k)
    if (CardSuit(h.bc[k]) == suit) r[nb++] = h.br[k];
  for (int k = 0; k < h.n && nh < 2; ++k)
    if (CardSuit(h.hc[k]) == suit) r[3 + nh++] = h.hr[k];
  if (nb < 3 || nh < 2) return false;
  SortRanksDesc(r, 5);
  SetOut(out, r[0], r[1], r[2], r[3], r[4]);
  return true;
}

bool OmahaFourOfAKind(const OmahaHand& h, int out[5]) {
  for (int r = 14; r >= 2; --r) {
    int k;
    if (h.hcnt[r] >= 1 && h.bcnt[r] >= 3 && Best(h.hr, h.n, r, r, 1, &k)) {
      SetOut(out, r, r, r, r, k);
      return true;
    }
    if (h.hcnt[r] >= 2 && h.bcnt[r] >= 2 && Best(h.br, 5, r, r, 1, &k)) {
      SetOut(out, r, r, r, r, k);
      return true;
    }
  }
  return false;
}

bool OmahaFullHouse(const OmahaHand& h, int out[5]) {
  for (int t = 14; t >= 2; --t)
    for (int p = 14; p >= 2; --p) {
      if (p == t) continue;
      bool fits = (h.bcnt[t] >= 3 && h.hcnt[p] >= 2) ||
                  (h.bcnt[t] >= 2 && h.hcnt[t] >= 1 && h.hcnt[p] >= 1 && h.bcnt[p] >= 1) ||
                  (h.bcnt[t] >= 1 && h.hcnt[t] >= 2 && h.bcnt[p] >= 2);
      if (fits) {
        SetOut(out, t, t, t, p, p);
        return true;
      }
    }
  return false;
}

bool OmahaThreeOfAKind(const OmahaHand& h, int out[5]) {
  for (int t = 14; t >= 2; --t) {
    bool found = false;
    int best[2] = {};
    auto consider = [&](int a, int b) {
      int k[2] = {std::max(a, b), std::min(a, b)};
      if (!found || Better(k, best, 2)) std::copy(k, k + 2, best);
      found = true;
    };
    int kh[2], kb[2];
    if (h.bcnt[t] >= 3 && Best(h.hr, h.n, 0, 0, 2, kh)) consider(kh[0], kh[1]);
    if (h.bcnt[t] >= 2 && h.hcnt[t] >= 1 && Best(h.hr, h.n, t, t, 1, kh) &&
        Best(h.br, 5, t, t, 1, kb))
      consider(kh[0], kb[0]);
    if (h.bcnt[t] >= 1 && h.hcnt[t] >= 2 && Best(h.br, 5, t, t, 2, kb)) consider(kb[0], kb[1]);
    if (found) {
      SetOut(out, t, t, t, best[0], best[1]);
      return true;
    }
  }
  return false;
}

bool OmahaTwoPair(const OmahaHand& h, int out[5]) {
  for (int a = 14; a >= 3; --a)
    for (int b = a - 1; b >= 2; --b) {
      int bestKick = -1;
      // ha, hb: cards of each pair taken from the hole; the rest of the pair from the board.
      for (int ha = 0; ha <= 2; ++ha)
        for (int hb = 0; hb <= 2; ++hb) {
          int fromHole = ha + hb;
          if (fromHole < 1 || fromHole > 2) continue;
          if (h.hcnt[a] < ha || h.bcnt[a] < 2 - ha || h.hcnt[b] < hb || h.bcnt[b] < 2 - hb)
            continue;
          int k;
          // Two from the hole leave one board card to take; one leaves one hole card.
          bool ok = fromHole == 2 ? Best(h.br, 5, a, b, 1, &k) : Best(h.hr, h.n, a, b, 1, &k);
          if (ok) bestKick = std::max(bestKick, k);
        }
      if (bestKick >= 0) {
        SetOut(out, a, a, b, b, bestKick);
        return true;
      }
    }
  return false;
}

bool OmahaOnePair(const OmahaHand& h, int out[5]) {
  for (int r = 14; r >= 2; --r) {
    bool found = false;
    int best[3] = {};
    auto consider = [&](int* k) {
      SortRanksDesc(k, 3);
      if (!found || Better(k, best, 3)) std::copy(k, k + 3, best);
      found = true;
    };
    int k[3];
    if (h.hcnt[r] >= 2 && Best(h.br, 5, r, r, 3, k)) consider(k);
    if (h.bcnt[r] >= 2 && Best(h.hr, h.n, r, r, 2, k) && Best(h.br, 5, r, r, 1, k + 2)) consider(k);
    if (h.hcnt[r] >= 1 && h.bcnt[r] >= 1 && Best(h.hr, h.n, r, r, 1, k) &&
        Best(h.br, 5, r, r, 2, k + 1))
      consider(k);
    if (found) {
      SetOut(out, r, r, best[0], best[1], best[2]);
      return true;
    }
  }
  return false;
}

void OmahaHighCard(const OmahaHand& h, int out[5]) {
  int r[5] = {h.hr[0], h.hr[1], h.br[0], h.br[1], h.br[2]};
  SortRanksDesc(r, 5);
  SetOut(out, r[0], r[1], r[2], r[3], r[4]);
}

void CheckHoleCount(size_t n) {
  if (n < 2 || n > 6) throw std::invalid_argument("Omaha hands hold 2 to 6 hole cards");
}

}  // namespace

HandValue ReferenceOmahaValue(std::span<const CardNumber> hole,
                              std::span<const CardNumber, 5> board) {
  CheckHoleCount(hole.size());
  OmahaHand h(hole, board);
  int out[5];
  int cat;
  if (OmahaStraightFlush(h, out))
    cat = 9;
  else if (OmahaFourOfAKind(h, out))
    cat = 8;
  else if (OmahaFullHouse(h, out))
    cat = 7;
  else if (OmahaFlush(h, out))
    cat = 6;
  else if (OmahaStraightOf(h.hr, h.n, h.br, out))
    cat = 5;
  else if (OmahaThreeOfAKind(h, out))
    cat = 4;
  else if (OmahaTwoPair(h, out))
    cat = 3;
  else if (OmahaOnePair(h, out))
    cat = 2;
  else {
    cat = 1;
    OmahaHighCard(h, out);
  }
  return PackHandValue(cat, out);
}

// --- Lows ----------------------------------------------------------------------------

void OmahaLow(std::span<const CardNumber> hole, std::span<const CardNumber, 5> board, int out[5]) {
  CheckHoleCount(hole.size());
  SetOut(out, 15, 15, 15, 15, 15);
  int taken[5], count = 0, holeOnly = 0, boardOnly = 0;
  for (int r = 1; r <= 8 && count < 5; ++r) {
    bool inHole = false, inBoard = false;
    for (CardNumber c : hole) inHole |= LowRank(c) == r;
    for (CardNumber c : board) inBoard |= LowRank(c) == r;
    if (inHole && inBoard) {
      taken[count++] = r;
    } else if (inHole) {
      if (holeOnly < 2) {
        ++holeOnly;
        taken[count++] = r;
      }
    } else if (inBoard) {
      if (boardOnly < 3) {
        ++boardOnly;
        taken[count++] = r;
      }
    }
  }
  if (count == 5) std::copy(taken, taken + 5, out);
}

int RazzGroupCards(int ranks[7]) {
  int count[14] = {};
  for (int k = 0; k < 7; ++k)
    if (ranks[k] >= 1 && ranks[k] <= 13) ++count[ranks[k]];
  std::fill(ranks, ranks + 7, 0);
  int n = 0;
  for (int times = 4; times >= 1; --times)
    for (int r = 13; r >= 1; --r)
      if (count[r] == times)
        for (int k = 0; k < times; ++k) ranks[n++] = r;
  return n;
}

namespace {

int RazzCategory(const int* e, int c) {
  if (c > 3 && e[0] == e[3]) return 8;
  if (c > 4 && e[0] == e[2] && e[3] == e[4]) return 7;
  if (c > 2 && e[0] == e[2]) return 4;
  if (c > 3 && e[0] == e[1] && e[2] == e[3]) return 3;
  if (c > 1 && e[0] == e[1]) return 2;
  return 1;
}

}  // namespace

LowValue ReferenceRazzValue(std::span<const int, 7> ranks) {
  int e[7];
  std::copy(ranks.begin(), ranks.end(), e);
  int c = RazzGroupCards(e);
  if (c == 0) return 0;
  if (c == 7) {
    e[0] = 0;
    c = RazzGroupCards(e);
  }
  if (c == 6) {
    e[0] = 0;
    c = RazzGroupCards(e);
  }
  return PackHandValue(RazzCategory(e, c), e);
}

}  // namespace zr
