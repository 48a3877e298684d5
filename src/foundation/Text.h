#pragma once
// Text helpers shared by every subsystem. All text is UTF-8 std::string.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zr {

// Case-insensitive comparison that folds non-ASCII letters too (player names may be
// Unicode). The one comparison every registry and Name=Value lookup uses.
int CompareText(std::string_view a, std::string_view b);
bool SameText(std::string_view a, std::string_view b);
struct TextLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return CompareText(a, b) < 0; }
};

// Unicode-aware case mapping of UTF-8 text.
std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);
// ASCII-only case mapping (hex digits, keywords).
std::string AsciiUpper(std::string_view s);
std::string AsciiLower(std::string_view s);

bool StartsText(std::string_view prefix, std::string_view s);  // case-insensitive
bool EndsText(std::string_view suffix, std::string_view s);    // case-insensitive
bool ContainsText(std::string_view s, std::string_view sub);   // case-insensitive
size_t PosText(std::string_view sub, std::string_view s);      // npos when absent

// Length as the client and the rules count it: UTF-16 code units.
size_t Utf16Length(std::string_view s);
// The first n UTF-16 code units' worth of whole characters (a pair is never cut in half).
std::string CutUtf16(std::string_view s, size_t n);
// Code points of UTF-8 text (invalid bytes decode as U+FFFD, one per byte).
std::vector<char32_t> DecodeUtf8(std::string_view s);
std::string EncodeUtf8(char32_t cp);
std::string EncodeUtf8(const std::vector<char32_t>& cps);
bool IsValidUtf8(std::string_view s);
// Letters of every script and decimal digits (glibc's Unicode tables); U+FFFD, which
// stands for an invalid byte, is neither.
bool IsLetterOrDigit(char32_t c);

std::string Trim(std::string_view s);  // blanks and control characters at both ends
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);

// Replaces every occurrence (or only the first); optionally ignoring letter case.
std::string StringReplace(std::string_view s, std::string_view from, std::string_view to,
                          bool all = true, bool ignoreCase = false);

std::vector<std::string> SplitString(std::string_view s, char sep);
std::string JoinStrings(const std::vector<std::string>& items, std::string_view sep);

std::string IntToStr(int64_t v);
// Decimal integer with optional sign and surrounding blanks; anything else gives def.
int64_t StrToInt64Def(std::string_view s, int64_t def);
int StrToIntDef(std::string_view s, int def);
bool TryStrToInt64(std::string_view s, int64_t& out);
std::string IntToHex(uint64_t v, int digits);  // upper-case, zero-padded

}  // namespace zr
