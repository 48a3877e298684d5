#include "foundation/Text.h"

#include <algorithm>

#include <locale.h>
#include <wctype.h>
#include <clocale>
#include <cwctype>

#include <charconv>
#include <cstring>

namespace zr {

namespace {

// glibc carries full Unicode case tables in its C.UTF-8 locale; made once, read-only.
locale_t UnicodeLocale() {
  static locale_t loc = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (!l) l = newlocale(LC_CTYPE_MASK, "C.utf8", static_cast<locale_t>(nullptr));
    return l;
  }();
  return loc;
}

char32_t FoldLower(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  locale_t l = UnicodeLocale();
  if (l) return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), l));
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;
  return c;
}

char32_t FoldUpper(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 32 : c;
  locale_t l = UnicodeLocale();
  if (l) return static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), l));
  if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 32;
  return c;
}

// Decodes one code point at s[i], advancing i. Invalid bytes give U+FFFD and advance one.
char32_t NextCodePoint(std::string_view s, size_t& i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) {
    ++i;
    return c;
  }
  int len = 0;
  char32_t cp = 0;
  if ((c & 0xE0) == 0xC0) {
    len = 2;
    cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3;
    cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    len = 4;
    cp = c & 0x07;
  } else {
    ++i;
    return 0xFFFD;
  }
  if (i + len > s.size()) {
    ++i;
    return 0xFFFD;
  }
  for (int k = 1; k < len; ++k) {
    unsigned char cc = static_cast<unsigned char>(s[i + k]);
    if ((cc & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (cc & 0x3F);
  }
  static const char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return 0xFFFD;
  }
  i += len;
  return cp;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool IsBlank(unsigned char c) { return c <= ' '; }

}  // namespace

int CompareText(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    unsigned char ca = static_cast<unsigned char>(a[i]);
    unsigned char cb = static_cast<unsigned char>(b[j]);
    if (ca < 0x80 && cb < 0x80) {
      int la = (ca >= 'A' && ca <= 'Z') ? ca + 32 : ca;
      int lb = (cb >= 'A' && cb <= 'Z') ? cb + 32 : cb;
      if (la != lb) return la < lb ? -1 : 1;
      ++i;
      ++j;
      continue;
    }
    char32_t pa = FoldLower(NextCodePoint(a, i));
    char32_t pb = FoldLower(NextCodePoint(b, j));
    if (pa != pb) return pa < pb ? -1 : 1;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

bool SameText(std::string_view a, std::string_view b) {
  if (a == b) return true;
  // Names and command words are ASCII: while both sides are, the answer needs no decoding
  // (CompareText walks ASCII pairs in step and folds only A-Z); the first other byte hands
  // the whole comparison to CompareText.
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const unsigned char ca = static_cast<unsigned char>(a[i]);
    const unsigned char cb = static_cast<unsigned char>(b[i]);
    if ((ca | cb) >= 0x80) return CompareText(a, b) == 0;
    if (ca == cb) continue;
    const unsigned char la = ca >= 'A' && ca <= 'Z' ? ca + 32 : ca;
    const unsigned char lb = cb >= 'A' && cb <= 'Z' ? cb + 32 : cb;
    if (la != lb) return false;
  }
  return a.size() == b.size();
}

namespace {
bool AllAscii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}
}  // namespace

std::string UpperCase(std::string_view s) {
  if (AllAscii(s)) return AsciiUpper(s);
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) AppendUtf8(out, FoldUpper(NextCodePoint(s, i)));
  return out;
}

std::string LowerCase(std::string_view s) {
  if (AllAscii(s)) return AsciiLower(s);
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) AppendUtf8(out, FoldLower(NextCodePoint(s, i)));
  return out;
}

std::string AsciiUpper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

namespace {

// Text as case-folded code points, each with the byte offset it came from (plus the end),
// so that a match found among the code points maps back to exact bytes even where
// lower-casing changes a letter's UTF-8 length (U+0130, U+023A, U+212A).
struct TFoldedText {
  std::vector<char32_t> cps;
  std::vector<size_t> at;
};

TFoldedText FoldText(std::string_view s) {
  TFoldedText f;
  f.cps.reserve(s.size());
  f.at.reserve(s.size() + 1);
  for (size_t i = 0; i < s.size();) {
    const size_t start = i;
    char32_t c = NextCodePoint(s, i);
    // An invalid byte matches only the same byte, never another one or U+FFFD itself.
    if (c == 0xFFFD && s.substr(start, i - start) != "\xEF\xBF\xBD")
      c = 0x110000 + static_cast<unsigned char>(s[start]);
    else
      c = FoldLower(c);
    f.cps.push_back(c);
    f.at.push_back(start);
  }
  f.at.push_back(s.size());
  return f;
}

// The first match of sub in s at or after code point `from`: its first code point, or
// npos.
size_t FindFolded(const TFoldedText& s, const TFoldedText& sub, size_t from) {
  auto it = std::search(s.cps.begin() + static_cast<std::ptrdiff_t>(from), s.cps.end(),
                        sub.cps.begin(), sub.cps.end());
  return it == s.cps.end() ? std::string_view::npos : static_cast<size_t>(it - s.cps.begin());
}

}  // namespace

size_t PosText(std::string_view sub, std::string_view s) {
  if (sub.empty()) return 0;
  const TFoldedText fs = FoldText(s);
  const size_t k = FindFolded(fs, FoldText(sub), 0);
  return k == std::string_view::npos ? k : fs.at[k];
}

bool ContainsText(std::string_view s, std::string_view sub) {
  return PosText(sub, s) != std::string_view::npos;
}

bool StartsText(std::string_view prefix, std::string_view s) {
  if (prefix.size() > s.size()) {
    return CompareText(prefix, s) == 0;
  }
  return CompareText(prefix, s.substr(0, prefix.size())) == 0;
}

bool EndsText(std::string_view suffix, std::string_view s) {
  if (suffix.size() > s.size()) return false;
  return CompareText(suffix, s.substr(s.size() - suffix.size())) == 0;
}

size_t Utf16Length(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size();) n += NextCodePoint(s, i) >= 0x10000 ? 2 : 1;
  return n;
}

std::string CutUtf16(std::string_view s, size_t n) {
  std::string out;
  size_t units = 0;
  for (char32_t cp : DecodeUtf8(s)) {
    const size_t w = cp > 0xFFFF ? 2 : 1;
    if (units + w > n) break;
    units += w;
    out += EncodeUtf8(cp);
  }
  return out;
}

std::vector<char32_t> DecodeUtf8(std::string_view s) {
  std::vector<char32_t> out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) out.push_back(NextCodePoint(s, i));
  return out;
}

std::string EncodeUtf8(char32_t cp) {
  std::string out;
  AppendUtf8(out, cp);
  return out;
}

std::string EncodeUtf8(const std::vector<char32_t>& cps) {
  std::string out;
  for (char32_t c : cps) AppendUtf8(out, c);
  return out;
}

bool IsValidUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    size_t before = i;
    char32_t c = NextCodePoint(s, i);
    if (c == 0xFFFD && !(i - before == 3 && s.substr(before, 3) == "\xEF\xBF\xBD")) return false;
  }
  return true;
}

bool IsLetterOrDigit(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  if (c == 0xFFFD) return false;
  locale_t l = UnicodeLocale();
  return l && (iswalpha_l(static_cast<wint_t>(c), l) || iswdigit_l(static_cast<wint_t>(c), l));
}

std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && IsBlank(static_cast<unsigned char>(s[e - 1]))) --e;
  return std::string(s.substr(b, e - b));
}

std::string TrimLeft(std::string_view s) {
  size_t b = 0;
  while (b < s.size() && IsBlank(static_cast<unsigned char>(s[b]))) ++b;
  return std::string(s.substr(b));
}

std::string TrimRight(std::string_view s) {
  size_t e = s.size();
  while (e > 0 && IsBlank(static_cast<unsigned char>(s[e - 1]))) --e;
  return std::string(s.substr(0, e));
}

std::string StringReplace(std::string_view s, std::string_view from, std::string_view to, bool all,
                          bool ignoreCase) {
  if (from.empty()) return std::string(s);
  std::string out;
  out.reserve(s.size());
  size_t pos = 0;
  if (ignoreCase) {
    const TFoldedText fs = FoldText(s), ffrom = FoldText(from);
    for (size_t k = 0; (k = FindFolded(fs, ffrom, k)) != std::string_view::npos;) {
      out.append(s.substr(pos, fs.at[k] - pos));
      out.append(to);
      k += ffrom.cps.size();
      pos = fs.at[k];
      if (!all) break;
    }
  } else {
    for (size_t hit; (hit = s.find(from, pos)) != std::string_view::npos;) {
      out.append(s.substr(pos, hit - pos));
      out.append(to);
      pos = hit + from.size();
      if (!all) break;
    }
  }
  out.append(s.substr(pos));
  return out;
}

std::vector<std::string> SplitString(std::string_view s, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t p = s.find(sep, start);
    if (p == std::string_view::npos) {
      out.emplace_back(s.substr(start));
      break;
    }
    out.emplace_back(s.substr(start, p - start));
    start = p + 1;
  }
  return out;
}

std::string JoinStrings(const std::vector<std::string>& items, std::string_view sep) {
  std::string out;
  size_t total = items.empty() ? 0 : sep.size() * (items.size() - 1);
  for (const std::string& s : items) total += s.size();
  out.reserve(total);
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out.append(sep);
    out.append(items[i]);
  }
  return out;
}

std::string IntToStr(int64_t v) { return std::to_string(v); }

bool TryStrToInt64(std::string_view s, int64_t& out) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] == ' ') ++b;
  while (e > b && s[e - 1] == ' ') --e;
  if (b == e) return false;
  if (s[b] == '+') ++b;
  if (b == e) return false;
  const char* first = s.data() + b;
  const char* last = s.data() + e;
  auto r = std::from_chars(first, last, out);
  return r.ec == std::errc() && r.ptr == last;
}

int64_t StrToInt64Def(std::string_view s, int64_t def) {
  int64_t v;
  return TryStrToInt64(s, v) ? v : def;
}

int StrToIntDef(std::string_view s, int def) {
  int64_t v;
  if (!TryStrToInt64(s, v) || v < INT32_MIN || v > INT32_MAX) return def;
  return static_cast<int>(v);
}

std::string IntToHex(uint64_t v, int digits) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  do {
    out.insert(out.begin(), kHex[v & 15]);
    v >>= 4;
  } while (v);
  while (static_cast<int>(out.size()) < digits) out.insert(out.begin(), '0');
  return out;
}

}  // namespace zr
