#include "foundation/Json.h"

#include <array>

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

}  // namespace

void AppendJSONString(std::string& out, std::string_view text) {
  out += '"';
  size_t start = 0;  // characters not yet copied
  for (size_t i = 0; i < text.size(); ++i) {
    const char esc = kJSONEscape[static_cast<unsigned char>(text[i])];
    if (!esc) continue;
    out.append(text.substr(start, i - start));
    const char pair[2] = {'\\', esc};
    out.append(pair, 2);
    start = i + 1;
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

char Unescape(char c) {
  switch (c) {
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    default: return c;
  }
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
          if (c == '"') state = ColonWait;
          else key += c;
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
            value += Unescape(c);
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
            item += Unescape(c);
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
