#include "tournaments/TourneyChop.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/Text.h"

namespace zr {

namespace {

constexpr __int128 kInt64Max = std::numeric_limits<int64_t>::max();

int64_t Saturate(__int128 v) {
  if (v > kInt64Max) return std::numeric_limits<int64_t>::max();
  if (v < -kInt64Max) return -std::numeric_limits<int64_t>::max();
  return static_cast<int64_t>(v);
}

// A percentage as num / scale. Beyond 1000 % every share takes all that is left anyway,
// so larger numbers are read as 1000; fraction digits past the fifteenth are dropped,
// which keeps pool * num inside 128 bits.
struct TPercent {
  __int128 num = 0;
  __int128 scale = 1;
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

TPercent ParsePercent(std::string_view text) {
  const std::string t = Trim(text);
  size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  __int128 whole = 0, frac = 0, scale = 1;
  int digits = 0;
  for (; i < t.size() && IsDigit(t[i]); ++i, ++digits)
    if (whole <= 1000) whole = whole * 10 + (t[i] - '0');
  if (i < t.size() && t[i] == '.') {
    ++i;
    for (int kept = 0; i < t.size() && IsDigit(t[i]); ++i, ++digits) {
      if (kept == 15) continue;
      frac = frac * 10 + (t[i] - '0');
      scale *= 10;
      ++kept;
    }
  }
  // Not a number pays nothing; nor does a negative share, which would pay the other
  // places more than the pool holds and charge this one.
  if (digits == 0 || i != t.size() || negative) return {};
  if (whole > 1000) return {1000, 1};
  return {whole * scale + frac, scale};
}

// A payout row's items: comma-separated, a double-quoted item may hold commas; blank
// items are dropped.
std::vector<std::string> RowItems(std::string_view row) {
  std::vector<std::string> items;
  std::string cur;
  bool quoted = false;
  auto flush = [&] {
    std::string item = Trim(cur);
    if (!item.empty()) items.push_back(std::move(item));
    cur.clear();
  };
  for (char c : row) {
    if (c == '"')
      quoted = !quoted;
    else if (c == ',' && !quoted)
      flush();
    else
      cur += c;
  }
  flush();
  return items;
}

// The entrant range of a row: "lo-hi" (at most four characters of hi) or one number.
void RowRange(const std::string& range, int& lo, int& hi) {
  const size_t dash = range.find('-');
  if (dash == std::string::npos) {
    lo = hi = StrToIntDef(Trim(range), 0);
    return;
  }
  lo = StrToIntDef(Trim(range.substr(0, dash)), 0);
  hi = StrToIntDef(Trim(range.substr(dash + 1, 4)), 0);
}

// The items after the range of the row chosen for n counting entries; false when none.
bool ChoosePayoutRow(std::string_view payout, int64_t n, std::vector<std::string>& chosen) {
  bool found = false;
  for (const std::string& row : SplitString(payout, '|')) {
    std::vector<std::string> items = RowItems(row);
    int lo = 0, hi = 0;
    if (!items.empty()) RowRange(items.front(), lo, hi);
    if (lo > n) break;
    chosen = std::move(items);
    found = true;
    if (hi >= n) break;
  }
  if (found && !chosen.empty()) chosen.erase(chosen.begin());
  return found;
}

}  // namespace

int64_t DivRoundHalfEven(__int128 n, __int128 d) {
  if (d < 0) {
    n = -n;
    d = -d;
  }
  __int128 q = n / d, r = n % d;
  if (r < 0) {  // floor, so that r is the distance above q
    r += d;
    --q;
  }
  if (2 * r > d || (2 * r == d && (q & 1) != 0)) ++q;
  return Saturate(q);
}

int UnpaidTicketEntrants(bool ticketRequired, bool ticketFunded, int ticketPlayers,
                         int previousTickets, int noShowTickets) {
  if (ticketRequired || ticketFunded) return 0;
  return ticketPlayers + previousTickets - noShowTickets;
}

std::vector<std::string> SplitPayoutTickets(std::string_view text) {
  std::vector<std::string> out;
  if (Trim(text).empty()) return out;
  for (const std::string& item : SplitString(text, ',')) out.push_back(Trim(item));
  return out;
}

int AutoChopCount(Currency prizePool, int prizePlaces, const TPrizeArray& prizes,
                  const std::vector<std::string>& ticketPrizes) {
  int count = 1;
  if (prizePool > 0 && prizePlaces >= 2) {
    for (int p = 2; p <= prizePlaces && prizes[static_cast<size_t>(p)] == prizes[1]; ++p) ++count;
  } else if (prizePool == 0 && ticketPrizes.size() >= 2) {
    for (size_t i = 1; i < ticketPrizes.size() && ticketPrizes[i] == ticketPrizes[0]; ++i) ++count;
  }
  return count == 1 ? 0 : count;
}

TPrizeTable CalcPrizeTable(const TPrizeInputs& in) {
  TPrizeTable t;
  t.TicketPrizes = SplitPayoutTickets(in.PayoutTickets);
  const Currency minPrize = in.MinPrize > 0 ? in.MinPrize : kCurrencyUnit;

  // The entries that count, and those of them that paid into the pool.
  const int64_t n = std::max<int64_t>(0, int64_t{in.Entrants} - in.NoShowCount);
  const int64_t paying = std::max<int64_t>(0, n - in.TicketEntrants);
  __int128 pool = static_cast<__int128>(std::max<Currency>(0, in.BuyIn - in.Bounty)) * paying +
                  static_cast<__int128>(int64_t{in.RebuyCount} + in.AddOnCount) * in.RebuyCost;
  pool = std::max<__int128>(0, pool);
  __int128 bonus;
  if (in.MultiplyBonus == "Yes")
    bonus = static_cast<__int128>(in.PrizeBonus) * n;
  else if (in.MultiplyBonus == "No")
    bonus = in.PrizeBonus;
  else  // a guaranteed prize pool
    bonus = in.PrizeBonus > pool ? in.PrizeBonus - pool : 0;
  bonus = std::max<__int128>(0, bonus);
  t.NetBonus = Saturate(bonus);
  t.PrizePool = Saturate(pool + bonus);

  // Whole prize units to hand out, rounded down: rounding up would pay what the pool does
  // not hold. The part of a unit below goes to first place at the end.
  int64_t left = static_cast<int64_t>(t.PrizePool / minPrize);
  const Currency belowUnit = t.PrizePool - left * minPrize;
  t.Prizes[1] = t.PrizePool;
  t.PrizePlaces = t.PrizePool > 0 ? 1 : 0;

  std::vector<std::string> items;
  if (ChoosePayoutRow(in.Payout, n, items)) {
    t.PrizePlaces = 0;
    t.Prizes[1] = 0;
    for (const std::string& item : items) {
      const size_t x = item.find('x');
      const TPercent p = ParsePercent(x == std::string::npos ? item : item.substr(0, x));
      const int count = x == std::string::npos ? 1 : StrToIntDef(Trim(item.substr(x + 1, 4)), 1);
      const int64_t share = DivRoundHalfEven(static_cast<__int128>(t.PrizePool) * p.num,
                                             static_cast<__int128>(minPrize) * 100 * p.scale);
      for (int c = 0; c < count && !t.PlacesCapped; ++c) {
        if (t.PrizePlaces == kMaxPrizePlaces) {
          t.PlacesCapped = true;
          break;
        }
        const int64_t s = std::min(share, left);
        left -= s;
        t.Prizes[static_cast<size_t>(++t.PrizePlaces)] = s * minPrize;
      }
      if (t.PlacesCapped) break;
    }
    if (in.AutoChop)
      t.ChopCount = AutoChopCount(t.PrizePool, t.PrizePlaces, t.Prizes, t.TicketPrizes);
    // The units left over: an equal part to every paid place, the rest one unit each from
    // first place (all of it to first place when no place is paid).
    if (t.PrizePlaces == 0) {
      t.Prizes[1] += left * minPrize;
    } else {
      const int64_t each = left / t.PrizePlaces, extra = left % t.PrizePlaces;
      for (int p = 1; p <= t.PrizePlaces; ++p)
        t.Prizes[static_cast<size_t>(p)] += (each + (p <= extra ? 1 : 0)) * minPrize;
    }
    t.Prizes[1] += belowUnit;
  }
  if (t.PrizePlaces == 0 && t.Prizes[1] > 0) t.PrizePlaces = 1;
  if (t.PrizePool == 0) t.PrizePlaces = 0;
  return t;
}

int CompareFinishOrder(const TFinishKey& a, const TFinishKey& b) {
  if (a.LastChips != b.LastChips) return a.LastChips < b.LastChips ? -1 : 1;
  if (a.LastPosition != b.LastPosition) return a.LastPosition < b.LastPosition ? -1 : 1;
  return 0;
}

Currency AbortShare(std::span<const Currency> prizes, std::span<const Currency> ownBounties,
                    Currency minPrize) {
  const size_t n = ownBounties.size();
  if (n == 0 || minPrize <= 0) return 0;
  __int128 total = 0;
  for (size_t i = 0; i < n; ++i) total += (i < prizes.size() ? prizes[i] : 0) + ownBounties[i];
  if (total <= 0) return 0;
  int64_t share = DivRoundHalfEven(total, minPrize) / static_cast<int64_t>(n);
  // A total rounded up must not make the house pay more than the prizes and bounties.
  if (share > 0 && static_cast<__int128>(share) * static_cast<__int128>(n) * minPrize > total)
    --share;
  return share * minPrize;
}

TFiftyFiftyChop SetupFiftyFiftyChop(std::span<const Currency> prizes,
                                    std::span<const int64_t> chips) {
  TFiftyFiftyChop chop;
  for (Currency p : prizes) chop.Pool += p;
  for (int64_t c : chips) chop.Chips += c;
  chop.Remaining = chop.Pool;
  return chop;
}

Currency TakeFiftyFiftyShare(TFiftyFiftyChop& chop, Currency placePrize, int64_t chips, bool last) {
  if (chop.Chips <= 0) return placePrize;
  Currency share = chop.Remaining;
  if (!last) {
    const int64_t units = DivRoundHalfEven(
        static_cast<__int128>(placePrize) * chop.Chips + static_cast<__int128>(chop.Pool) * chips,
        static_cast<__int128>(2) * chop.Chips * kCurrencyUnit);
    // Rounding up for the earlier players must never leave the last one less than nothing.
    share = std::clamp<Currency>(Saturate(static_cast<__int128>(units) * kCurrencyUnit), 0,
                                 chop.Remaining);
  }
  chop.Remaining -= share;
  return share;
}

bool ComputeICMChop(int n, int k, const int64_t* stacks, const double* prizes, double* shares) {
  if (n < 2 || n > 10 || k < 1 || k > n) return false;
  int64_t total = 0;
  for (int i = 0; i < n; ++i) {
    if (stacks[i] < 0) return false;
    total += stacks[i];
  }
  if (total == 0) return false;
  // f[mask]: the probability that the players in mask took the first |mask| places.
  const size_t masks = size_t{1} << n;
  std::vector<double> f(masks, 0.0);
  std::vector<int64_t> placedChips(masks, 0);
  std::vector<double> equity(static_cast<size_t>(n), 0.0);
  f[0] = 1.0;
  for (size_t mask = 0; mask < masks; ++mask) {
    if (mask != 0) {
      const int low = __builtin_ctzll(mask);
      placedChips[mask] = placedChips[mask & (mask - 1)] + stacks[low];
    }
    const int placed = __builtin_popcountll(mask);
    if (f[mask] == 0.0 || placed >= k) continue;
    const int64_t rest = total - placedChips[mask];
    const int others = n - placed;
    for (int i = 0; i < n; ++i) {
      if (mask & (size_t{1} << i)) continue;
      // Players left with no chips at all are placed in equal chance.
      const double p =
          rest > 0 ? static_cast<double>(stacks[i]) / static_cast<double>(rest) : 1.0 / others;
      const double q = f[mask] * p;
      equity[static_cast<size_t>(i)] += q * prizes[placed];
      f[mask | (size_t{1} << i)] += q;
    }
  }
  std::copy(equity.begin(), equity.end(), shares);
  return true;
}

bool ICMChopShares(std::span<const int64_t> stacks, std::span<const Currency> prizes,
                   Currency minPrize, std::vector<Currency>& shares) {
  const int n = static_cast<int>(stacks.size()), k = static_cast<int>(prizes.size());
  if (minPrize <= 0 || n < 2 || n > 10 || k < 1 || k > n) return false;
  std::vector<double> prizeUnits(static_cast<size_t>(k)), exact(static_cast<size_t>(n));
  Currency total = 0;
  for (int j = 0; j < k; ++j) {
    prizeUnits[static_cast<size_t>(j)] =
        static_cast<double>(prizes[static_cast<size_t>(j)]) / kCurrencyUnit;
    total += prizes[static_cast<size_t>(j)];
  }
  if (!ComputeICMChop(n, k, stacks.data(), prizeUnits.data(), exact.data())) return false;

  // Exact shares in prize units; rounding with the default mode is half to even.
  const double perUnit = static_cast<double>(kCurrencyUnit) / static_cast<double>(minPrize);
  shares.assign(static_cast<size_t>(n), 0);
  Currency rest = total;
  for (size_t i = 1; i < shares.size(); ++i) {
    shares[i] = static_cast<Currency>(std::nearbyint(exact[i] * perUnit)) * minPrize;
    rest -= shares[i];
  }
  while (rest < 0) {
    size_t most = 0;
    double up = -1e300;
    for (size_t i = 1; i < shares.size(); ++i) {
      const double over = static_cast<double>(shares[i] / minPrize) - exact[i] * perUnit;
      if (shares[i] >= minPrize && over > up) {
        up = over;
        most = i;
      }
    }
    if (most == 0) return false;  // cannot happen: the others hold more than the total
    shares[most] -= minPrize;
    rest += minPrize;
  }
  shares[0] = rest;
  return true;
}

TBountySplit SplitProgressiveBounty(Currency ownBounty, Currency unit) {
  TBountySplit split;
  if (unit <= 0) unit = kCurrencyUnit;
  const int64_t units = DivRoundHalfEven(ownBounty, unit);
  split.Cash = (units / 2) * unit;
  split.Rest = ownBounty - split.Cash;
  return split;
}

}  // namespace zr
