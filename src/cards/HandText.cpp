#include "cards/HandText.h"

#include <array>

#include "foundation/LangSettings.h"

namespace zr {

namespace {

// Indexed by rank 1..14.
constexpr TLangKey kSingular[15] = {lkCount,      lkCardsAce,  lkCardsDeuce, lkCardsThree,
                                    lkCardsFour,  lkCardsFive, lkCardsSix,   lkCardsSeven,
                                    lkCardsEight, lkCardsNine, lkCardsTen,   lkCardsJack,
                                    lkCardsQueen, lkCardsKing, lkCardsAce};
constexpr TLangKey kPlural[15] = {lkCount,       lkCardsAces,  lkCardsDeuces, lkCardsThrees,
                                  lkCardsFours,  lkCardsFives, lkCardsSixes,  lkCardsSevens,
                                  lkCardsEights, lkCardsNines, lkCardsTens,   lkCardsJacks,
                                  lkCardsQueens, lkCardsKings, lkCardsAces};

std::string Text(TLangKey key, int slot) { return LangVar(key).Value(slot, false); }

// Kicker letters: rank 1 and 14 "A", 10 "T" ...; rank 0 (and anything else) nothing.
std::string Letters(std::initializer_list<int> ranks) {
  std::string s;
  for (int r : ranks)
    if (r >= 1 && r <= 14) s += "A23456789TJQKA"[r - 1];
  return s;
}

struct Fields {
  int cat, r[5];
  explicit Fields(int32_t v) : cat(v >> 20) {
    for (int k = 0; k < 5; ++k) r[k] = ValueRank(v, k + 1);
  }
};

}  // namespace

std::string CardName(int rank, int slot) {
  return rank >= 1 && rank <= 14 ? Text(kSingular[rank], slot) : "?";
}

std::string CardNamePlural(int rank, int slot) {
  return rank >= 1 && rank <= 14 ? Text(kPlural[rank], slot) : "?";
}

std::string HandValueText(HandValue value, bool withKickers, bool shortDeck, int slot) {
  if (value == RoyalFlushValue) return Text(lkHandRoyalFlush, slot);
  const Fields f(value);
  const int* r = f.r;
  // The lowest card of a straight: rank 1, and in the short deck the 5 of A-6-7-8-9, is the ace.
  auto low = [&] { return CardName(r[4] == 1 || (shortDeck && r[4] == 5) ? 14 : r[4], slot); };
  const int flushCat = shortDeck ? 7 : 6, fullHouseCat = shortDeck ? 6 : 7;
  auto fill = [&](TLangKey key, std::initializer_list<std::string_view> values) {
    return FillPlaceholders(Text(key, slot), values);
  };
  if (f.cat == 9) return fill(lkHandStraightFlushLong, {low(), CardName(r[0], slot)});
  if (f.cat == 8) return fill(lkHandFourOfAKindLong, {CardNamePlural(r[0], slot), Letters({r[4]})});
  if (f.cat == fullHouseCat)
    return fill(lkHandFullHouseLong, {CardNamePlural(r[0], slot), CardNamePlural(r[3], slot)});
  if (f.cat == flushCat)
    return fill(lkHandFlushLong, {CardName(r[0], slot), Letters({r[1], r[2], r[3], r[4]})});
  if (f.cat == 5) return fill(lkHandStraightLong, {low(), CardName(r[0], slot)});
  if (f.cat == 4)
    return fill(lkHandThreeOfAKindLong, {CardNamePlural(r[0], slot), Letters({r[3], r[4]})});
  if (f.cat == 3)
    return fill(lkHandTwoPairLong,
                {CardNamePlural(r[0], slot), CardNamePlural(r[2], slot), Letters({r[4]})});
  if (f.cat == 2)
    return withKickers
               ? fill(lkHandPairLong, {CardNamePlural(r[0], slot), Letters({r[2], r[3], r[4]})})
               : fill(lkHandPairShort, {CardNamePlural(r[0], slot)});
  if (f.cat == 1)
    return withKickers
               ? fill(lkHandHighCardLong, {CardName(r[0], slot), Letters({r[1], r[2], r[3], r[4]})})
               : fill(lkHandHighCardShort, {CardName(r[0], slot)});
  return "?";
}

std::string HandValueName(HandValue value, int slot, bool shortDeck) {
  if (value == RoyalFlushValue) return Text(lkHandRoyalFlush, slot);
  switch (value >> 20) {
    case 9:
      return Text(lkHandStraightFlush, slot);
    case 8:
      return Text(lkHandFourOfAKind, slot);
    case 7:
      return Text(shortDeck ? lkHandFlush : lkHandFullHouse, slot);
    case 6:
      return Text(shortDeck ? lkHandFullHouse : lkHandFlush, slot);
    case 5:
      return Text(lkHandStraight, slot);
    case 4:
      return Text(lkHandThreeOfAKind, slot);
    case 3:
      return Text(lkHandTwoPair, slot);
    case 2:
      return Text(lkHandPair, slot);
    case 1:
      return Text(lkHandHighCard, slot);
    default:
      return "?";
  }
}

std::string LowValueText(LowValue value, int slot) {
  if (value == NoLow) return Text(lkGameNone, slot);
  std::string s;
  for (int k = 1; k <= 5; ++k) {
    int r = ValueRank(value, k);
    if (r >= 1 && r <= 13) s += "A23456789TJQK"[r - 1];
  }
  return s;
}

// --- Masks ---------------------------------------------------------------------------

namespace {

// A list of card positions with the marks being built; absent cards never match.
template <size_t N>
struct Marker {
  std::array<CardNumber, N> cards{};
  std::array<bool, N> mark{};
  size_t n = N;

  bool Is(size_t i, int rank) const { return rank != 0 && CardRank(cards[i]) == rank; }
  bool IsCard(size_t i, int rank, int suit) const {
    return Is(i, rank) && CardSuit(cards[i]) == suit;
  }
  // Marks every position of the rank within [from, to).
  void All(int rank, size_t from = 0, size_t to = N) {
    for (size_t i = from; i < std::min(to, n); ++i)
      if (Is(i, rank)) mark[i] = true;
  }
  // Marks up to `count` unmarked positions of the rank within [from, to); returns how many.
  int First(int rank, int count = 1, size_t from = 0, size_t to = N) {
    int done = 0;
    for (size_t i = from; i < std::min(to, n) && done < count; ++i)
      if (!mark[i] && Is(i, rank)) mark[i] = true, ++done;
    return done;
  }
  bool Has(int rank, size_t from = 0, size_t to = N) const {
    for (size_t i = from; i < std::min(to, n); ++i)
      if (Is(i, rank)) return true;
    return false;
  }
  int Count(int rank, size_t from = 0, size_t to = N) const {
    int c = 0;
    for (size_t i = from; i < std::min(to, n); ++i) c += Is(i, rank);
    return c;
  }
  bool HasCard(int rank, int suit) const {
    for (size_t i = 0; i < n; ++i)
      if (IsCard(i, rank, suit)) return true;
    return false;
  }
  void FirstCard(int rank, int suit) {
    for (size_t i = 0; i < n; ++i)
      if (IsCard(i, rank, suit)) {
        mark[i] = true;
        return;
      }
  }
  int Marked(size_t from = 0, size_t to = N) const {
    int c = 0;
    for (size_t i = from; i < std::min(to, n); ++i) c += mark[i];
    return c;
  }
  std::string Text() const {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += mark[i] ? '1' : '0';
    return s;
  }
};

// The rank a straight field stands for: 1 is the ace; in the short deck the 5 of A-6-7-8-9
// is the ace too (a real five only where no ace is held).
template <class HasAce>
int StraightRank(int r, bool shortDeck, HasAce hasAce) {
  if (r == 1) return 14;
  if (shortDeck && r == 5 && hasAce()) return 14;
  return r;
}

// The seven-position mask of Hold'em (board then hole) and stud (the seat's cards).
Marker<7> SevenMask(std::span<const CardNumber, 7> cards, bool shortDeck, HandValue value) {
  Marker<7> m;
  std::copy(cards.begin(), cards.end(), m.cards.begin());
  const Fields f(value);
  const int* r = f.r;
  const int flushCat = shortDeck ? 7 : 6, fullHouseCat = shortDeck ? 6 : 7;
  if (f.cat == 9 || f.cat == flushCat) {
    int count[5] = {};
    for (CardNumber c : cards) ++count[CardSuit(c)];
    int suit = 0;
    for (int s = 1; s <= 4 && !suit; ++s)
      if (count[s] >= 5) suit = s;
    if (!suit) return m;
    for (int k = 0; k < 5; ++k) {
      int rank =
          f.cat == 9 ? StraightRank(r[k], shortDeck, [&] { return m.HasCard(14, suit); }) : r[k];
      m.FirstCard(rank, suit);
    }
  } else if (f.cat == 8) {
    m.All(r[0]);
    m.First(r[4]);
  } else if (f.cat == fullHouseCat) {
    m.All(r[0]);
    m.First(r[3], 2);
  } else if (f.cat == 5) {
    for (int k = 0; k < 5; ++k) m.First(StraightRank(r[k], shortDeck, [&] { return m.Has(14); }));
  } else if (f.cat == 4) {
    for (int rank : {r[0], r[3], r[4]}) m.All(rank);
  } else if (f.cat == 3) {
    m.All(r[0]);
    m.All(r[2]);
    m.First(r[4]);
  } else if (f.cat == 2) {
    for (int rank : {r[0], r[2], r[3], r[4]}) m.All(rank);
  } else if (f.cat == 1) {
    for (int k = 0; k < 5; ++k) m.All(r[k]);
  }
  return m;
}

// Lays a seat's seven marks out on the twelve stud positions.
std::string StudLayout(const std::array<bool, 7>& seat, int com7) {
  std::string s(12, '0');
  for (size_t k = 0; k < 6; ++k)
    if (seat[k]) s[5 + k] = '1';
  if (seat[6]) s[com7 > 0 ? 4 : 11] = '1';
  return s;
}

}  // namespace

std::string HoldemUsedCardsMask(std::span<const CardNumber, 5> board, CardNumber hole1,
                                CardNumber hole2, bool shortDeck, HandValue value) {
  const std::array<CardNumber, 7> cards{board[0], board[1], board[2], board[3],
                                        board[4], hole1,    hole2};
  return SevenMask(cards, shortDeck, value).Text();
}

std::string StudUsedCardsMask(std::span<const CardNumber, 7> cards, int com7, HandValue value) {
  return StudLayout(SevenMask(cards, false, value).mark, com7);
}

std::string RazzUsedCardsMask(std::span<const CardNumber, 7> cards, int com7, LowValue value) {
  std::array<bool, 7> mark{};
  for (int k = 1; k <= 5; ++k) {
    const int e = ValueRank(value, k);
    if (e == 0) continue;
    for (size_t i = 0; i < 7; ++i)
      if (!mark[i] && LowRank(cards[i]) == e) {
        mark[i] = true;
        break;
      }
  }
  return StudLayout(mark, com7);
}

std::string OmahaUsedCardsMask(std::span<const CardNumber, 5> board,
                               std::span<const CardNumber> hole, HandValue value) {
  constexpr size_t B = 5;  // board positions come first
  Marker<11> m;
  m.n = B + std::min<size_t>(hole.size(), 6);
  std::copy(board.begin(), board.end(), m.cards.begin());
  std::copy(hole.begin(), hole.begin() + long(m.n - B), m.cards.begin() + B);
  const size_t H = m.n;
  const Fields f(value);
  const int* r = f.r;
  auto onBoard = [&](int rank) { return m.Count(rank, 0, B); };
  auto inHole = [&](int rank) { return m.Count(rank, B, H); };

  switch (f.cat) {
    case 9:
    case 6: {
      int count[5] = {};
      for (size_t i = 0; i < B; ++i) ++count[CardSuit(m.cards[i])];
      int suit = 0;
      for (int s = 1; s <= 4 && !suit; ++s)
        if (count[s] >= 3) suit = s;
      if (!suit) break;
      for (int k = 0; k < 5; ++k) m.FirstCard(f.cat == 9 && r[k] == 1 ? 14 : r[k], suit);
      break;
    }
    case 8:
      m.All(r[0]);
      if (onBoard(r[0]) >= 3)
        m.First(r[4], 1, B, H);
      else
        m.First(r[4], 1, 0, B);
      break;
    case 7: {
      const int t = r[0], p = r[3];
      int bt, bp, ht, hp;  // quotas
      if (onBoard(t) >= 3 && inHole(p) >= 2)
        bt = 3, bp = 0, ht = 0, hp = 2;
      else if (onBoard(t) >= 1 && onBoard(p) >= 2 && inHole(t) >= 2)
        bt = 1, bp = 2, ht = 2, hp = 0;
      else
        bt = 2, bp = 1, ht = 1, hp = 1;
      m.First(t, bt, 0, B);
      m.First(p, bp, 0, B);
      m.First(t, ht, B, H);
      m.First(p, hp, B, H);
      break;
    }
    case 5: {
      int both[5], nboth = 0;
      for (int k = 0; k < 5; ++k) {
        const int rank = r[k] == 1 ? 14 : r[k];
        const bool b = m.Has(rank, 0, B), h = m.Has(rank, B, H);
        if (b && h)
          both[nboth++] = rank;
        else if (b)
          m.First(rank, 1, 0, B);
        else if (h)
          m.First(rank, 1, B, H);
      }
      for (int k = 0; k < nboth; ++k)
        if (m.Marked(0, B) >= 3)
          m.First(both[k], 1, B, H);
        else
          m.First(both[k], 1, 0, B);
      break;
    }
    case 4: {
      // Omaha plays at most three board cards: with four of the rank on the board only
      // the first three make the set.
      const int t = r[0];
      const int nb = std::min(onBoard(t), 3);
      m.First(t, nb, 0, B);
      m.First(t, std::min(3 - nb, 2), B, H);
      if (nb == 1) {
        m.First(r[3], 1, 0, B);
        m.First(r[4], 1, 0, B);
      } else if (nb == 2) {
        if (!m.First(r[3], 1, 0, B)) m.First(r[4], 1, 0, B);
        if (!m.First(r[3], 1, B, H)) m.First(r[4], 1, B, H);
      } else if (nb == 3) {
        m.First(r[3], 1, B, H);
        m.First(r[4], 1, B, H);
      }
      break;
    }
    case 3: {
      // Up to three board and two hole cards of the two pairs' ranks, then the kicker on
      // the board when two board cards are marked, in the hole when three are.
      int boardLeft = 3, holeLeft = 2;
      for (size_t i = 0; i < H; ++i) {
        int& left = i < B ? boardLeft : holeLeft;
        if (left > 0 && (m.Is(i, r[0]) || m.Is(i, r[2]))) m.mark[i] = true, --left;
      }
      const int marked = m.Marked(0, B);
      if (marked == 2)
        m.First(r[4], 1, 0, B);
      else if (marked == 3)
        m.First(r[4], 1, B, H);
      break;
    }
    case 2: {
      const int p = r[0];
      const int nb = onBoard(p);
      m.All(p, 0, B);
      m.First(p, 2, B, H);
      // Kickers: the first positions whose rank is one of r3..r5.
      auto kick = [&](int count, size_t from, size_t to) {
        for (size_t i = from; i < to && count > 0; ++i)
          if (!m.mark[i] && (m.Is(i, r[2]) || m.Is(i, r[3]) || m.Is(i, r[4])))
            m.mark[i] = true, --count;
      };
      if (nb >= 2) {
        kick(1, 0, B);
        kick(2, B, H);
      } else if (nb == 1) {
        kick(2, 0, B);
        kick(1, B, H);
      } else {
        kick(3, 0, B);
      }
      break;
    }
    case 1:
      for (int k = 0; k < 5; ++k) m.First(r[k]);
      break;
    default:
      break;
  }
  return m.Text();
}

}  // namespace zr
