#include "foundation/Money.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "foundation/AmountRules.h"
#include "foundation/SysSettings.h"
#include "foundation/Text.h"

namespace zr {

namespace {

// "00" to "99": two digits a step halves the divisions of a long number.
constexpr char kDigitPairs[] =
    "0001020304050607080910111213141516171819202122232425262728293031323334353637383940414243"
    "4445464748495051525354555657585960616263646566676869707172737475767778798081828384858687"
    "888990919293949596979899";

char* PutPair(char* p, uint64_t twoDigits) {
  p -= 2;
  std::memcpy(p, kDigitPairs + 2 * twoDigits, 2);
  return p;
}

// Writes v's decimal digits so that they end just before p; answers the first digit.
char* PutDigits(char* p, uint64_t v) {
  while (v >= 100) {
    p = PutPair(p, v % 100);
    v /= 100;
  }
  if (v >= 10) return PutPair(p, v);
  *--p = static_cast<char>('0' + v);
  return p;
}

// Cents of a non-negative count, a half cent rounded up (display rounding), written so
// that it ends just before end (at most 24 characters); answers where it starts.
char* PutNonNegative(char* end, uint64_t count) {
  if (count % 10000 == 0) return PutDigits(end, count / 10000);
  const uint64_t cents = (count + 50) / 100;
  char* p = PutPair(end, cents % 100);
  *--p = '.';
  return PutDigits(p, cents / 100);
}

std::string FormatNonNegative(uint64_t count) {
  char buf[32];
  char* end = buf + sizeof buf;
  return std::string(PutNonNegative(end, count), end);
}

uint64_t Magnitude(Currency v) {
  return v < 0 ? static_cast<uint64_t>(-(v + 1)) + 1 : static_cast<uint64_t>(v);
}

// Half-to-even integer division of a non-negative count.
uint64_t DivRoundEven(uint64_t v, uint64_t d) {
  uint64_t q = v / d, r = v % d;
  if (r * 2 > d || (r * 2 == d && (q & 1))) ++q;
  return q;
}

// Where the text of an amount starts in a buffer that ends at end.
char* PutAmount(char* end, Currency amount) {
  char* p = PutNonNegative(end, Magnitude(amount));
  if (amount < 0) *--p = '-';
  return p;
}

}  // namespace

std::string FormatAmount(Currency amount) {
  // Amounts are formatted for every packet and record: no temporaries.
  char buf[32];
  char* end = buf + sizeof buf;
  return std::string(PutAmount(end, amount), end);
}

void AppendAmount(std::string& out, Currency amount) { out += TAmountText(amount); }

TAmountText::TAmountText(Currency amount)
    : start_(static_cast<size_t>(PutAmount(buf_ + sizeof buf_, amount) - buf_)) {}

std::string FormatAmountShort(Currency amount) {
  if (amount < 0) return FormatAmount(amount);
  uint64_t v = static_cast<uint64_t>(amount);
  const char* suffix = "";
  if (v >= 10000000000000ULL) {
    v = DivRoundEven(v, 1000000000ULL);
    suffix = "B";
  } else if (v >= 10000000000ULL) {
    v = DivRoundEven(v, 1000000ULL);
    suffix = "M";
  } else if (v >= 100000000ULL) {
    v = DivRoundEven(v, 1000ULL);
    suffix = "K";
  }
  return FormatNonNegative(v) + suffix;
}

std::string FormatAmountThousands(Currency amount) {
  uint64_t cents = (Magnitude(amount) + 50) / 100;
  std::string whole = std::to_string(cents / 100);
  std::string grouped;
  int n = 0;
  for (size_t i = whole.size(); i > 0; --i) {
    if (n && n % 3 == 0) grouped.insert(grouped.begin(), ',');
    grouped.insert(grouped.begin(), whole[i - 1]);
    ++n;
  }
  std::string frac = std::to_string(cents % 100);
  if (frac.size() < 2) frac.insert(frac.begin(), '0');
  return (amount < 0 ? "-" : "") + grouped + "." + frac;
}

std::string ApplyCurrencyMaskText(std::string_view text, std::string_view mask) {
  size_t p = mask.find("%1%");
  if (p == std::string_view::npos) return std::string(text);
  std::string out(mask.substr(0, p));
  out.append(text);
  out.append(mask.substr(p + 3));
  return out;
}

namespace {
// Decimal number as sign, digits and a decimal exponent: value = digits * 10^exp.
struct Decimal {
  bool negative = false;
  std::string digits;  // without leading zeros
  int64_t exp = 0;
};

bool ReadDecimal(std::string_view s, Decimal& d) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  s = s.substr(b, e - b);
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) d.negative = s[i++] == '-';
  bool any = false;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    d.digits += s[i++];
    any = true;
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      d.digits += s[i++];
      --d.exp;
      any = true;
    }
  }
  if (!any) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool eneg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) eneg = s[i++] == '-';
    int64_t ev = 0;
    bool edig = false;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      if (ev < 100000) ev = ev * 10 + (s[i] - '0');
      ++i;
      edig = true;
    }
    if (!edig) return false;
    d.exp += eneg ? -ev : ev;
  }
  if (i != s.size()) return false;
  size_t nz = d.digits.find_first_not_of('0');
  d.digits = nz == std::string::npos ? std::string() : d.digits.substr(nz);
  return true;
}

// Rounds the decimal to whole cents (half to even) and answers the count; false on overflow.
bool DecimalToCount(const Decimal& d, Currency& out) {
  if (d.digits.empty()) {
    out = 0;
    return true;
  }
  // Value in cents = digits * 10^(exp + 2).
  int64_t shift = d.exp + 2;
  std::string intPart, fracPart;
  if (shift >= 0) {
    if (static_cast<int64_t>(d.digits.size()) + shift > 19) return false;
    intPart = d.digits + std::string(static_cast<size_t>(shift), '0');
  } else {
    int64_t fracLen = -shift;
    if (fracLen >= static_cast<int64_t>(d.digits.size())) {
      fracPart =
          std::string(static_cast<size_t>(fracLen - static_cast<int64_t>(d.digits.size())), '0') +
          d.digits;
    } else {
      intPart = d.digits.substr(0, d.digits.size() - static_cast<size_t>(fracLen));
      fracPart = d.digits.substr(d.digits.size() - static_cast<size_t>(fracLen));
    }
  }
  if (intPart.size() > 19) return false;
  unsigned __int128 cents = 0;
  for (char c : intPart) cents = cents * 10 + static_cast<unsigned>(c - '0');
  if (!fracPart.empty()) {
    char first = fracPart[0];
    bool restNonZero = fracPart.find_first_not_of('0', 1) != std::string::npos;
    bool up = first > '5' || (first == '5' && (restNonZero || (cents & 1)));
    if (up) ++cents;
  }
  unsigned __int128 count = cents * 100;
  unsigned __int128 limit = d.negative ? static_cast<unsigned __int128>(INT64_MAX) + 1
                                       : static_cast<unsigned __int128>(INT64_MAX);
  if (count > limit) return false;
  if (d.negative) {
    out = count == static_cast<unsigned __int128>(INT64_MAX) + 1 ? INT64_MIN
                                                                 : -static_cast<Currency>(count);
  } else {
    out = static_cast<Currency>(count);
  }
  return true;
}
}  // namespace

bool TryParseAmount(std::string_view text, Currency& out) noexcept {
  try {
    Decimal d;
    if (!ReadDecimal(text, d)) return false;
    return DecimalToCount(d, out);
  } catch (...) {
    return false;
  }
}

int AmountTooLarge(std::string_view text) noexcept {
  try {
    Decimal d;
    Currency v;
    if (!ReadDecimal(text, d) || DecimalToCount(d, v)) return 0;
    return d.negative ? -1 : 1;
  } catch (...) {
    return 0;
  }
}

Currency RuleAmount(std::string_view text, Currency notANumber) noexcept {
  if (const int over = AmountTooLarge(text); over != 0)
    return over > 0 ? std::numeric_limits<Currency>::max() : std::numeric_limits<Currency>::min();
  return ParseAmount(text, notANumber);
}

Currency ParseAmount(std::string_view text, Currency def) noexcept {
  Currency v;
  if (TryParseAmount(text, v)) return v;
  try {
    Decimal d;
    if (!ReadDecimal(text, d)) {
      // Not a number: the default, rounded to whole cents like any parsed value.
      Decimal dd;
      dd.negative = def < 0;
      dd.digits = std::to_string(Magnitude(def));
      dd.exp = -4;
      size_t nz = dd.digits.find_first_not_of('0');
      dd.digits = nz == std::string::npos ? std::string() : dd.digits.substr(nz);
      if (DecimalToCount(dd, v)) return v;
    }
  } catch (...) {
  }
  return def;
}

Currency RoundDownToChip(Currency amount, Currency chip) {
  if (chip <= 0) return amount;
  Currency r = amount % chip;
  if (r < 0) r += chip;
  return amount - r;
}

}  // namespace zr

namespace zr {

std::string ApplyCurrencyMask(std::string_view text, bool primary) {
  return ApplyCurrencyMaskText(text,
                               SysVar(primary ? vtFormatPrimary : vtFormatSecondary).sValue());
}

std::string FormatCurrency(bool primary, Currency amount) {
  return ApplyCurrencyMask(FormatAmount(amount), primary);
}

}  // namespace zr
