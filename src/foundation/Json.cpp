#include "foundation/Json.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "foundation/Text.h"

namespace zr {

std::string JSONString(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  AppendJSONString(out, text);
  return out;
}

namespace {

// The escape of each byte that needs one (b t n f r " / \\), else 0.
constexpr std::array<char, 256> kJSONEscape = [] {
  std::array<char, 256> t{};
  t['\b'] = 'b';
  t['\t'] = 't';
  t['\n'] = 'n';
  t['\f'] = 'f';
  t['\r'] = 'r';
  t['"'] = '"';
  t['/'] = '/';
  t['\\'] = '\\';
  return t;
}();

// Whether one of the eight bytes of w may need an escape: one below 0x0E (the control
// characters escaped are all there) or '"', '/', '\\'. Every packet's texts go through
// here, and almost none of their bytes needs one: they are passed over a word at a time.
inline bool MayNeedEscape(uint64_t w) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL, kHighs = 0x8080808080808080ULL;
  auto hasZero = [](uint64_t v) { return (v - kOnes) & ~v & kHighs; };
  return ((w - kOnes * 0x0E) & ~w & kHighs) | hasZero(w ^ (kOnes * '"')) |
         hasZero(w ^ (kOnes * '/')) | hasZero(w ^ (kOnes * '\\'));
}

}  // namespace

void AppendJSONString(std::string& out, std::string_view text) {
  out += '"';
  size_t start = 0;  // characters not yet copied
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    if (n - i >= 8) {
      uint64_t w;
      std::memcpy(&w, text.data() + i, 8);
      if (!MayNeedEscape(w)) {
        i += 8;
        continue;
      }
    }
    const char esc = kJSONEscape[static_cast<unsigned char>(text[i])];
    if (esc) {
      out.append(text.substr(start, i - start));
      const char pair[2] = {'\\', esc};
      out.append(pair, 2);
      start = i + 1;
    }
    ++i;
  }
  out.append(text.substr(start));
  out += '"';
}

std::string JSONArray(const TStringList& items, bool quote) {
  std::string out = "[";
  for (int i = 0; i < items.Count(); ++i) {
    if (i) out += ',';
    out += quote ? JSONString(items[i]) : items[i];
  }
  out += ']';
  return out;
}

std::string JSONObject(const TStringList& lines) {
  std::string out = "{";
  for (int i = 0; i < lines.Count(); ++i) {
    const std::string& line = lines[i];
    size_t eq = line.find('=');
    if (i) out += ',';
    out += '"';
    if (eq == std::string::npos) {
      out += line;
      out += "\":";
    } else {
      out.append(line, 0, eq);
      out += "\":";
      out.append(line, eq + 1, std::string::npos);
    }
  }
  out += '}';
  return out;
}

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The four hexadecimal digits of "\uXXXX" at text[i], or -1.
int32_t Hex4(std::string_view text, size_t i) {
  if (i + 4 > text.size()) return -1;
  int32_t v = 0;
  for (size_t k = 0; k < 4; ++k) {
    const int d = HexDigit(text[i + k]);
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

// The escape whose letter is text[i] (the character after the backslash), appended to out;
// answers the index of its last character. "\uXXXX" is decoded, a surrogate pair to one
// character and a lone surrogate to U+FFFD; a "u" without four digits stays a letter.
size_t Unescape(std::string_view text, size_t i, std::string& out) {
  switch (text[i]) {
    case 'b':
      out += '\b';
      return i;
    case 'f':
      out += '\f';
      return i;
    case 'n':
      out += '\n';
      return i;
    case 'r':
      out += '\r';
      return i;
    case 't':
      out += '\t';
      return i;
    case 'u':
      break;
    default:
      out += text[i];
      return i;
  }
  const int32_t unit = Hex4(text, i + 1);
  if (unit < 0) {
    out += 'u';
    return i;
  }
  constexpr char32_t kReplacement = 0xFFFD;
  if (unit >= 0xD800 && unit <= 0xDBFF && i + 6 < text.size() && text[i + 5] == '\\' &&
      text[i + 6] == 'u') {
    const int32_t low = Hex4(text, i + 7);
    if (low >= 0xDC00 && low <= 0xDFFF) {
      const char32_t high = static_cast<char32_t>(unit) - 0xD800;
      out += EncodeUtf8(0x10000 + (high << 10) + (static_cast<char32_t>(low) - 0xDC00));
      return i + 10;
    }
  }
  out += EncodeUtf8(unit >= 0xD800 && unit <= 0xDFFF ? kReplacement : static_cast<char32_t>(unit));
  return i + 4;
}

bool KeyAcceptable(const std::string& key) {
  for (char c : key)
    if (c == '=' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  return true;
}

}  // namespace

TStringList ParseJSONObject(std::string_view text, bool requote) noexcept {
  TStringList out;
  try {
    size_t i = text.find('{');
    if (i == std::string_view::npos) return out;
    ++i;
    enum { KeyWait, Key, ColonWait, ValueStart, StringValue, ValueEnd, RawValue } state = KeyWait;
    std::string key, value;
    bool isString = false, escape = false, rawInString = false;
    char open = 0, close = 0;
    int depth = 0;
    auto add = [&] {
      if (KeyAcceptable(key)) out.Add(key + "=" + value);
      key.clear();
      value.clear();
    };
    for (; i < text.size(); ++i) {
      char c = text[i];
      switch (state) {
        case KeyWait:
          if (c == '"') {
            key.clear();
            state = Key;
          }
          break;
        case Key:
          if (c == '"')
            state = ColonWait;
          else
            key += c;
          break;
        case ColonWait:
          if (c == ':') state = ValueStart;
          break;
        case ValueStart:
          if (c == ' ') break;
          value.clear();
          isString = false;
          if (c == '"') {
            isString = true;
            escape = false;
            state = StringValue;
          } else if (c == '[' || c == '{') {
            open = c;
            close = c == '[' ? ']' : '}';
            depth = 1;
            rawInString = false;
            escape = false;
            value += c;
            state = RawValue;
          } else {
            value += c;
            state = ValueEnd;
          }
          break;
        case StringValue:
          if (escape) {
            i = Unescape(text, i, value);
            escape = false;
          } else if (c == '\\') {
            escape = true;
          } else if (c == '"') {
            state = ValueEnd;
          } else {
            value += c;
          }
          break;
        case ValueEnd:
          if (c == ',' || c == '}') {
            if (isString && requote) value = "\"" + value + "\"";
            add();
            if (c == '}') return out;
            state = KeyWait;
          } else if (!isString) {
            value += c;
          }
          break;
        case RawValue:
          value += c;
          if (escape) {
            escape = false;
          } else if (c == '\\') {
            escape = true;
          } else if (c == '"') {
            rawInString = !rawInString;
          } else if (!rawInString) {
            if (c == open) {
              ++depth;
            } else if (c == close && --depth == 0) {
              add();
              state = KeyWait;
            }
          }
          break;
      }
    }
  } catch (...) {
  }
  return out;
}

TStringList ParseJSONArray(std::string_view text) noexcept {
  TStringList out;
  try {
    size_t i = text.find('[');
    if (i == std::string_view::npos) return out;
    ++i;
    enum { ItemStart, Quoted, ItemEnd } state = ItemStart;
    std::string item;
    bool quoted = false, escape = false;
    for (; i < text.size(); ++i) {
      char c = text[i];
      switch (state) {
        case ItemStart:
          item.clear();
          if (c == '"') {
            quoted = true;
            escape = false;
            state = Quoted;
          } else {
            // Any other character, blanks and "]" included, begins a bare item.
            quoted = false;
            item += c;
            state = ItemEnd;
          }
          break;
        case Quoted:
          if (escape) {
            i = Unescape(text, i, item);
            escape = false;
          } else if (c == '\\') {
            escape = true;
          } else if (c == '"') {
            state = ItemEnd;
          } else {
            item += c;
          }
          break;
        case ItemEnd:
          if (c == ',' || c == ']') {
            out.Add(item);
            if (c == ']') return out;
            state = ItemStart;
          } else if (!quoted) {
            item += c;
          }
          break;
      }
    }
  } catch (...) {
  }
  return out;
}

}  // namespace zr
