#include "crash/CrashText.h"

#include <langinfo.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace zr::crash {

namespace {

bool IsBlank(unsigned char c) { return c <= 32; }

// Decodes one UTF-8 code point at i (advancing i); a malformed byte stands for itself.
uint32_t NextCodePoint(std::string_view s, size_t& i) {
  auto b = static_cast<unsigned char>(s[i]);
  int extra = b >= 0xF8 ? 0 : b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
  if (extra == 0 || i + extra >= s.size()) {
    ++i;
    return b;
  }
  uint32_t cp = b & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) {
      ++i;
      return b;
    }
    cp = cp << 6 | (c & 0x3F);
  }
  i += extra + 1;
  return cp;
}

void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | cp >> 6);
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | cp >> 12);
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | cp >> 18);
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

uint32_t FoldLower(uint32_t cp) {
  if ((cp >= 'A' && cp <= 'Z') || (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7)) return cp + 32;
  return cp;
}
uint32_t FoldUpper(uint32_t cp) {
  if ((cp >= 'a' && cp <= 'z') || (cp >= 0xE0 && cp <= 0xFE && cp != 0xF7)) return cp - 32;
  return cp;
}

template <typename Fold>
std::string MapCase(std::string_view text, Fold fold) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    size_t from = i;
    uint32_t cp = NextCodePoint(text, i);
    uint32_t mapped = fold(cp);
    if (mapped == cp)
      out.append(text.substr(from, i - from));
    else
      AppendUtf8(out, mapped);
  }
  return out;
}

bool SameAt(std::string_view text, size_t at, std::string_view what, bool caseSensitive) {
  if (caseSensitive) return text.compare(at, what.size(), what) == 0;
  return SameText(text.substr(at, what.size()), what);
}

size_t Find(std::string_view what, std::string_view text, size_t start, size_t end,
            bool caseSensitive) {
  if (start == 0 || end == 0 || what.empty() || text.size() < what.size()) return 0;
  size_t last = text.size() - what.size() + 1;  // highest 1-based start position
  if (start <= end) {
    for (size_t p = start; p <= std::min(end, last); ++p)
      if (SameAt(text, p - 1, what, caseSensitive)) return p;
  } else {
    for (size_t p = std::min(start, last); p >= end && p >= 1; --p)
      if (SameAt(text, p - 1, what, caseSensitive)) return p;
  }
  return 0;
}

bool IsIdentStart(unsigned char c) {
  return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80;
}

}  // namespace

std::string TrimText(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && IsBlank(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && IsBlank(static_cast<unsigned char>(text[e - 1]))) --e;
  return std::string(text.substr(b, e - b));
}

void TrimInPlace(std::string& text) { text = TrimText(text); }

bool SameText(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size())
    if (FoldLower(NextCodePoint(a, i)) != FoldLower(NextCodePoint(b, j))) return false;
  return i == a.size() && j == b.size();
}

std::string UpperCase(std::string_view text) { return MapCase(text, FoldUpper); }
std::string LowerCase(std::string_view text) { return MapCase(text, FoldLower); }

size_t FindText(std::string_view what, std::string_view text, size_t start, size_t end) {
  return Find(what, text, start, end, true);
}
size_t FindTextNoCase(std::string_view what, std::string_view text, size_t start, size_t end) {
  return Find(what, text, start, end, false);
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}

bool ReplaceText(std::string& text, std::string_view from, std::string_view to, bool caseSensitive,
                 bool repeating) {
  if (from.empty()) return false;
  bool found = false;
  size_t pos = 1;
  // Each repeat must make progress: a replacement containing the searched text would
  // otherwise grow forever.
  size_t guard = 0;
  while (pos <= text.size() && guard++ < (1u << 20)) {
    size_t at = Find(from, text, pos, SIZE_MAX, caseSensitive);
    if (at == 0) break;
    found = true;
    text.replace(at - 1, from.size(), to);
    pos = repeating ? at + 1 : at + to.size();
  }
  return found;
}

std::string DeleteCopy(std::string_view text, size_t pos, size_t count) {
  std::string out(text);
  if (pos >= 1 && pos <= out.size()) out.erase(pos - 1, count);
  return out;
}

void KeepPart(std::string& text, size_t pos, size_t count) {
  text = pos >= 1 && pos <= text.size() ? text.substr(pos - 1, count) : std::string();
}

std::string FillText(std::string_view text, size_t n, char fill, bool left) {
  std::string out(text);
  if (!left) return out.append(n, fill);
  size_t at = fill >= '0' && fill <= '9' && !out.empty() && out[0] == '-' ? 1 : 0;
  out.insert(at, n, fill);
  return out;
}

std::string PadText(std::string_view text, int minLength, char fill) {
  size_t want = static_cast<size_t>(minLength < 0 ? -static_cast<int64_t>(minLength) : minLength);
  if (text.size() >= want) return std::string(text);
  return FillText(text, want - text.size(), fill, minLength > 0);
}

std::string IntToDecText(int64_t value, int minLength, char fill) {
  return PadText(std::to_string(value), minLength, fill);
}

std::string CardToDecText(uint64_t value, int minLength, char fill) {
  return PadText(std::to_string(value), minLength, fill);
}

std::string IntToHexText(uint64_t value) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%llx", static_cast<unsigned long long>(value));
  return buf;
}

std::string IntToHexPad(uint64_t value, int minLength, char fill) {
  std::string digits = IntToHexText(value);
  bool hexFill =
      (fill >= '0' && fill <= '9') || (fill >= 'a' && fill <= 'f') || (fill >= 'A' && fill <= 'F');
  if (minLength < 0) return "$" + PadText(digits, minLength, fill);
  if (hexFill) return "$" + PadText(digits, minLength, fill);
  return PadText("$" + digits, minLength + 1, fill);
}

std::string AddressText(uint64_t address) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(address));
  return buf;
}

int64_t TextToInt(std::string_view text) {
  bool negative = !text.empty() && text[0] == '-';
  if (negative) text.remove_prefix(1);
  int base = 10;
  if (!text.empty() && text[0] == '$') {
    base = 16;
    text.remove_prefix(1);
  } else if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  uint64_t v = 0;
  for (char c : text) {
    int d = c >= '0' && c <= '9'   ? c - '0'
            : c >= 'a' && c <= 'f' ? c - 'a' + 10
            : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                   : 99;
    if (d >= base) break;
    v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
  }
  return negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
}

std::string SizeToText(int64_t bytes, char decimalSeparator) {
  uint64_t m = bytes < 0 ? 0 - static_cast<uint64_t>(bytes) : static_cast<uint64_t>(bytes);
  std::string sign = bytes < 0 ? "-" : "";
  if (m < 1024) return sign + std::to_string(m) + " Bytes";
  uint64_t hundredths;
  const char* unit;
  if (m < (1ull << 20)) {
    hundredths = m * 100 / 1024;
    unit = " KB";
  } else if (m < (1ull << 30)) {
    hundredths = (m / 1024) * 100 / 1024;
    unit = " MB";
  } else {
    hundredths = (m / 1024 / 1024) * 100 / 1024;
    unit = " GB";
  }
  std::string digits = PadText(std::to_string(hundredths), 3, '0');
  return sign + digits.substr(0, digits.size() - 2) + decimalSeparator +
         digits.substr(digits.size() - 2) + unit;
}

TCharSet MakeCharSet(std::string_view chars) {
  TCharSet set;
  for (char c : chars) set.set(static_cast<unsigned char>(c));
  return set;
}

size_t FindCharInSet(std::string_view text, const TCharSet& set, bool backwards) {
  for (size_t k = 0; k < text.size(); ++k) {
    size_t i = backwards ? text.size() - 1 - k : k;
    if (set.test(static_cast<unsigned char>(text[i]))) return i + 1;
  }
  return 0;
}

size_t FindCharNotInSet(std::string_view text, const TCharSet& set) {
  for (size_t i = 0; i < text.size(); ++i)
    if (!set.test(static_cast<unsigned char>(text[i]))) return i + 1;
  return 0;
}

bool RemoveChars(std::string& text, const TCharSet& set) {
  size_t before = text.size();
  std::erase_if(text, [&](char c) { return set.test(static_cast<unsigned char>(c)); });
  return text.size() != before;
}

bool RemoveText(std::string& text, std::string_view what) { return ReplaceText(text, what, ""); }

std::string SignText(bool positive) { return positive ? "+" : "-"; }

char DecimalSeparator() {
  static const char separator = [] {
    const char* radix = nl_langinfo(RADIXCHAR);
    return radix && radix[0] && !radix[1] ? radix[0] : ',';
  }();
  return separator;
}

size_t CountParts(std::string_view text, char separator) {
  if (text.empty()) return 0;
  size_t n = 1;
  for (char c : text) n += c == separator;
  return n;
}

std::string NthPart(std::string_view text, size_t n, char separator) {
  size_t part = 1, begin = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == separator) {
      if (part == n) return std::string(text.substr(begin, i - begin));
      ++part;
      begin = i + 1;
    }
  }
  return {};
}

bool ContainsWord(std::string_view text, std::string_view word, char delimiter,
                  bool caseSensitive) {
  if (word.empty()) return false;
  for (size_t at = Find(word, text, 1, SIZE_MAX, caseSensitive); at != 0;
       at = Find(word, text, at + 1, SIZE_MAX, caseSensitive)) {
    size_t before = at - 1, after = before + word.size();
    if ((before == 0 || text[before - 1] == delimiter) &&
        (after == text.size() || text[after] == delimiter))
      return true;
  }
  return false;
}

std::string CompactDelimited(std::string_view text, char delimiter) {
  std::string out;
  size_t begin = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != delimiter) continue;
    std::string part = TrimText(text.substr(begin, i - begin));
    begin = i + 1;
    if (part.empty()) continue;
    if (!out.empty()) out += delimiter;
    out += part;
  }
  return out;
}

std::string ErrorCodeText(int code) {
  char buf[256];
  const char* msg = strerror_r(code, buf, sizeof buf);  // GNU form: may return a static text
  std::string text = msg ? msg : "";
  if (text.empty() || text.rfind("Unknown error", 0) == 0)
    return "Unknown error " + IntToHexPad(static_cast<uint32_t>(code), 0);
  ReplaceText(text, "\r", " ");
  ReplaceText(text, "\n", "");
  return text;
}

std::u16string DecodeUtf8Text(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    uint32_t cp = NextCodePoint(text, i);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string EncodeUtf8Text(std::u16string_view text) {
  std::string out;
  out.reserve(text.size() * 3);
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t cp = text[i];
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp < 0xE000) {
      cp = 0xFFFD;
    }
    AppendUtf8(out, cp);
  }
  return out;
}

std::string WideToAnsiBytes(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char16_t c : text) out += static_cast<char>(c & 0xFF);
  return out;
}

bool IsIdentifierText(std::string_view text, bool allowDots) {
  if (text.empty() || !IsIdentStart(static_cast<unsigned char>(text[0]))) return false;
  for (char ch : text.substr(1)) {
    auto c = static_cast<unsigned char>(ch);
    if (!IsIdentStart(c) && !(c >= '0' && c <= '9') && !(allowDots && c == '.')) return false;
  }
  return true;
}

std::string FileNameOnly(std::string_view path) {
  size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string FileDirOnly(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

std::string FileExtOnly(std::string_view path) {
  std::string name = FileNameOnly(path);
  size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
}

std::string PathRootText(std::string_view path) {
  if (path.substr(0, 2) == "//") {
    size_t server = path.find('/', 2);
    if (server == std::string_view::npos) return std::string(path);
    size_t share = path.find('/', server + 1);
    return share == std::string_view::npos ? std::string(path) + "/"
                                           : std::string(path.substr(0, share + 1));
  }
  if (!path.empty() && path[0] == '/') return "/";
  return std::string(path);
}

std::string UnscrambleText(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(c ^ 0x5C);
  return out;
}

}  // namespace zr::crash
