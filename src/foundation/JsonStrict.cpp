#include "foundation/JsonStrict.h"

#include "foundation/Text.h"

namespace zr {

namespace {

// Nesting deeper than this is refused rather than followed, so no text can exhaust the stack.
constexpr int kMaxDepth = 64;

bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A cursor over the text; each reader advances past what it accepted and answers false,
// leaving the position anywhere, on the first fault.
class TReader {
 public:
  explicit TReader(std::string_view text) : t_(text) {}
  size_t pos = 0;

  bool AtEnd() const { return pos >= t_.size(); }
  char Peek() const { return AtEnd() ? '\0' : t_[pos]; }
  void SkipWhite() {
    while (!AtEnd() && IsWhite(t_[pos])) ++pos;
  }

  bool Value(int depth) {
    if (depth >= kMaxDepth) return false;
    switch (Peek()) {
      case '"':
        return String(nullptr);
      case '{':
        return Container('}', depth);
      case '[':
        return Container(']', depth);
      case 't':
        return Word("true");
      case 'f':
        return Word("false");
      case 'n':
        return Word("null");
      default:
        return Number();
    }
  }

  // A string with its quotes; decoded into out when given (a \u escape of a lone surrogate
  // becomes U+FFFD).
  bool String(std::string* out) {
    if (Peek() != '"') return false;
    const size_t start = ++pos;
    while (!AtEnd()) {
      const char c = t_[pos];
      if (c == '"') {
        if (!IsValidUtf8(t_.substr(start, pos - start))) return false;
        ++pos;
        return true;
      }
      if (static_cast<unsigned char>(c) < 0x20) return false;
      ++pos;
      if (c != '\\') {
        if (out) *out += c;
        continue;
      }
      if (AtEnd()) return false;
      const char e = t_[pos++];
      char plain = 0;
      switch (e) {
        case '"':
        case '\\':
        case '/':
          plain = e;
          break;
        case 'b':
          plain = '\b';
          break;
        case 'f':
          plain = '\f';
          break;
        case 'n':
          plain = '\n';
          break;
        case 'r':
          plain = '\r';
          break;
        case 't':
          plain = '\t';
          break;
        case 'u': {
          char32_t cp = 0;
          if (!Hex4(cp)) return false;
          if (cp >= 0xD800 && cp <= 0xDBFF && t_.substr(pos, 2) == "\\u") {
            const size_t mark = pos;
            pos += 2;
            char32_t low = 0;
            if (!Hex4(low)) return false;
            if (low >= 0xDC00 && low <= 0xDFFF)
              cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            else
              pos = mark;  // the next escape stands on its own
          }
          if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
          if (out) *out += EncodeUtf8(cp);
          continue;
        }
        default:
          return false;
      }
      if (out) *out += plain;
    }
    return false;
  }

  // From a member's start, skips to the next "," or "}" at its level (outside strings and
  // inner brackets): where the member after a damaged one begins.
  void SkipMember() {
    int depth = 0;
    bool inString = false, escape = false;
    for (; !AtEnd(); ++pos) {
      const char c = t_[pos];
      if (inString) {
        if (escape)
          escape = false;
        else if (c == '\\')
          escape = true;
        else if (c == '"')
          inString = false;
      } else if (c == '"') {
        inString = true;
      } else if (c == '[' || c == '{') {
        ++depth;
      } else if ((c == ']' || c == '}') && depth > 0) {
        --depth;
      } else if ((c == ',' || c == '}') && depth == 0) {
        return;
      }
    }
  }

 private:
  bool Hex4(char32_t& cp) {
    if (t_.size() - pos < 4) return false;
    cp = 0;
    for (int i = 0; i < 4; ++i) {
      const int h = HexValue(t_[pos++]);
      if (h < 0) return false;
      cp = cp * 16 + static_cast<char32_t>(h);
    }
    return true;
  }

  bool Word(std::string_view w) {
    if (t_.substr(pos, w.size()) != w) return false;
    pos += w.size();
    return true;
  }

  bool Digits() {
    const size_t start = pos;
    while (IsDigit(Peek())) ++pos;
    return pos > start;
  }

  bool Number() {
    if (Peek() == '-') ++pos;
    if (Peek() == '0') {
      ++pos;
    } else if (!Digits()) {
      return false;
    }
    if (Peek() == '.') {
      ++pos;
      if (!Digits()) return false;
    }
    if (Peek() == 'e' || Peek() == 'E') {
      ++pos;
      if (Peek() == '+' || Peek() == '-') ++pos;
      if (!Digits()) return false;
    }
    return true;
  }

  bool Container(char close, int depth) {
    ++pos;
    SkipWhite();
    if (Peek() == close) {
      ++pos;
      return true;
    }
    for (;;) {
      if (close == '}') {
        if (!String(nullptr)) return false;
        SkipWhite();
        if (Peek() != ':') return false;
        ++pos;
        SkipWhite();
      }
      if (!Value(depth + 1)) return false;
      SkipWhite();
      if (Peek() == close) {
        ++pos;
        return true;
      }
      if (Peek() != ',') return false;
      ++pos;
      SkipWhite();
    }
  }

  std::string_view t_;
};

bool NameAcceptable(const std::string& name) {
  for (char c : name)
    if (c == '=' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  return true;
}

}  // namespace

bool IsStrictJSONValue(std::string_view text) noexcept {
  TReader r(text);
  return r.Value(0) && r.AtEnd();
}

TStringList StrictJSONMembers(std::string_view text, bool& clean) noexcept {
  TStringList out;
  clean = false;
  try {
    TReader r(text);
    r.SkipWhite();
    if (r.Peek() != '{') return out;
    ++r.pos;
    r.SkipWhite();
    bool ok = true;
    if (r.Peek() == '}') {
      ++r.pos;
    } else {
      for (;;) {
        const size_t member = r.pos;
        std::string name;
        bool good = r.String(&name) && NameAcceptable(name);
        if (good) {
          r.SkipWhite();
          good = r.Peek() == ':';
          if (good) ++r.pos;
        }
        if (good) {
          r.SkipWhite();
          const size_t start = r.pos;
          if (r.Peek() == ',' || r.Peek() == '}') {
            out.Add(name + "=");
            ok = false;  // kept, but no JSON
          } else if (r.Value(0)) {
            const size_t end = r.pos;
            r.SkipWhite();
            good = r.Peek() == ',' || r.Peek() == '}';
            if (good) out.Add(name + "=" + std::string(text.substr(start, end - start)));
          } else {
            good = false;
          }
        }
        if (!good) {
          // Found again from the member's start, so that its strings are told apart.
          ok = false;
          r.pos = member;
          r.SkipMember();
        }
        if (r.Peek() != ',') break;
        ++r.pos;
        r.SkipWhite();
      }
      if (r.Peek() != '}') return out;  // the object never closed
      ++r.pos;
    }
    r.SkipWhite();
    clean = ok && r.AtEnd();
  } catch (...) {
    // Out of memory: what was read so far, not clean.
  }
  return out;
}

}  // namespace zr
