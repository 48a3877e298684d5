#include "admin/JsonCheck.h"

#include <cstdint>

namespace zr {

namespace {

class TChecker {
 public:
  explicit TChecker(std::string_view t) : t_(t) {}

  bool Whole() {
    Blanks();
    if (!Value(0)) return false;
    Blanks();
    return i_ == t_.size();
  }

 private:
  void Blanks() {
    while (i_ < t_.size() && (t_[i_] == ' ' || t_[i_] == '\t' || t_[i_] == '\n' || t_[i_] == '\r'))
      ++i_;
  }
  bool Eat(char c) {
    if (i_ < t_.size() && t_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }
  bool Word(std::string_view w) {
    if (t_.substr(i_, w.size()) != w) return false;
    i_ += w.size();
    return true;
  }
  static bool Digit(char c) { return c >= '0' && c <= '9'; }
  static bool Hex(char c) { return Digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

  bool String() {
    if (!Eat('"')) return false;
    while (i_ < t_.size()) {
      const auto c = static_cast<unsigned char>(t_[i_++]);
      if (c == '"') return true;
      if (c < 0x20) return false;
      if (c == '\\') {
        if (i_ >= t_.size()) return false;
        const char e = t_[i_++];
        if (e == 'u') {
          for (int k = 0; k < 4; ++k)
            if (i_ >= t_.size() || !Hex(t_[i_++])) return false;
        } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
          return false;
        }
      }
    }
    return false;
  }
  bool Number() {
    Eat('-');
    if (Eat('0')) {
    } else if (i_ < t_.size() && Digit(t_[i_])) {
      while (i_ < t_.size() && Digit(t_[i_])) ++i_;
    } else {
      return false;
    }
    if (Eat('.')) {
      if (i_ >= t_.size() || !Digit(t_[i_])) return false;
      while (i_ < t_.size() && Digit(t_[i_])) ++i_;
    }
    if (Eat('e') || Eat('E')) {
      if (!Eat('+')) Eat('-');
      if (i_ >= t_.size() || !Digit(t_[i_])) return false;
      while (i_ < t_.size() && Digit(t_[i_])) ++i_;
    }
    return true;
  }
  bool Value(int depth) {
    if (depth > 64 || i_ >= t_.size()) return false;
    const char c = t_[i_];
    if (c == '"') return String();
    if (c == '{' || c == '[') {
      const bool obj = c == '{';
      ++i_;
      Blanks();
      if (Eat(obj ? '}' : ']')) return true;
      for (;;) {
        Blanks();
        if (obj) {
          if (!String()) return false;
          Blanks();
          if (!Eat(':')) return false;
          Blanks();
        }
        if (!Value(depth + 1)) return false;
        Blanks();
        if (Eat(obj ? '}' : ']')) return true;
        if (!Eat(',')) return false;
      }
    }
    if (c == 't') return Word("true");
    if (c == 'f') return Word("false");
    if (c == 'n') return Word("null");
    return Number();
  }

  std::string_view t_;
  size_t i_ = 0;
};

}  // namespace

bool IsJSONText(std::string_view text) noexcept { return TChecker(text).Whole(); }

}  // namespace zr
