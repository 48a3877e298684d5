#pragma once
// Text and number helpers of crash reporting. Crash capture formats its own texts rather than
// rely on code that might be what failed. Texts are UTF-8; positions are 1-based and a range
// may run backwards (start above end) to search from the end. Nothing raises.
#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

// In their own namespace: the foundation has general text helpers of the same names.
namespace zr::crash {

// Removes characters 0 to 32 at both ends.
std::string TrimText(std::string_view text);
void TrimInPlace(std::string& text);

// Case folding of crash texts: A-Z and the Latin-1 capitals (U+00C0 to U+00DE but U+00D7)
// fold to their small letters; everything else compares exactly.
bool SameText(std::string_view a, std::string_view b);
std::string UpperCase(std::string_view text);  // a-z and U+00E0 to U+00FE but U+00F7
std::string LowerCase(std::string_view text);

// 1-based position of what between the positions start and end (backwards when start > end);
// 0 when absent or when a position is 0.
size_t FindText(std::string_view what, std::string_view text, size_t start = 1,
                size_t end = SIZE_MAX);
size_t FindTextNoCase(std::string_view what, std::string_view text, size_t start = 1,
                      size_t end = SIZE_MAX);
bool StartsWith(std::string_view text, std::string_view prefix);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
// Replaces every occurrence; the repeating mode searches again from one character after the
// start of each replacement, so the replacement itself is searched too. Tells whether any
// was found.
bool ReplaceText(std::string& text, std::string_view from, std::string_view to,
                 bool caseSensitive = true, bool repeating = false);
std::string DeleteCopy(std::string_view text, size_t pos, size_t count);
void KeepPart(std::string& text, size_t pos, size_t count);

// n fill characters appended, or put in front (a leading "-" stays in front of a digit fill).
std::string FillText(std::string_view text, size_t n, char fill, bool left);
// Pads to a minimum length: positive pads on the left, negative on the right.
std::string PadText(std::string_view text, int minLength, char fill = ' ');

std::string IntToDecText(int64_t value, int minLength = 0, char fill = ' ');
std::string CardToDecText(uint64_t value, int minLength = 0, char fill = ' ');
// Lower-case digits without prefix, "0" for 0.
std::string IntToHexText(uint64_t value);
// "$" and lower-case digits padded to minLength: 161, 4, '0' -> "$00a1"; 161, 4, ' ' ->
// "  $a1"; a negative length pads the digits on the right.
std::string IntToHexPad(uint64_t value, int minLength, char fill = '0');
// A code address: 16 lower-case digits.
std::string AddressText(uint64_t address);
// Decimal or hexadecimal ("$" or "0x" prefixed) with an optional leading "-"; no validation.
int64_t TextToInt(std::string_view text);

// "512 Bytes", "1.50 KB", "1.00 MB", "2.00 GB": two decimals cut, not rounded; a decimal
// point as everywhere else in the report.
std::string SizeToText(int64_t bytes, char decimalSeparator = '.');

// A set of bytes; characters beyond one byte never belong to it.
using TCharSet = std::bitset<256>;
TCharSet MakeCharSet(std::string_view chars);
// 1-based position of the first byte in (or not in) the set, searching backwards when asked;
// 0 when none.
size_t FindCharInSet(std::string_view text, const TCharSet& set, bool backwards = false);
size_t FindCharNotInSet(std::string_view text, const TCharSet& set);
// Remove every byte of the set / every occurrence of a text; tell whether any was removed.
bool RemoveChars(std::string& text, const TCharSet& set);
bool RemoveText(std::string& text, std::string_view what);
std::string SignText(bool positive);  // "+" or "-"
// The locale's decimal separator, "," when the locale has none.
char DecimalSeparator();

// 1 + the number of separators (0 for an empty text); the n-th part (1-based) or "".
size_t CountParts(std::string_view text, char separator);
std::string NthPart(std::string_view text, size_t n, char separator);
// Whether word occurs with the delimiter, or the text's start or end, on both sides.
bool ContainsWord(std::string_view text, std::string_view word, char delimiter,
                  bool caseSensitive = true);
// Trims control characters and blanks at both ends and around every delimiter, and drops
// repeated delimiters.
std::string CompactDelimited(std::string_view text, char delimiter);

// The system's message for an errno value; "Unknown error $code" without one.
std::string ErrorCodeText(int code);

std::u16string DecodeUtf8Text(std::string_view text);
// Never ends in half a sequence; an unpaired surrogate becomes U+FFFD.
std::string EncodeUtf8Text(std::u16string_view text);
// The low byte of each UTF-16 unit.
std::string WideToAnsiBytes(std::u16string_view text);

// Letter or "_" first, then letters, digits, "_" (and "." when allowed); non-ASCII accepted.
bool IsIdentifierText(std::string_view text, bool allowDots = false);
// Path parts with "/" as the separator.
std::string FileNameOnly(std::string_view path);
std::string FileDirOnly(std::string_view path);  // up to and including the last "/"
std::string FileExtOnly(std::string_view path);  // ".ext" of the name, or ""
// "/" for an absolute path, "//server/share/" for a network path, else the text unchanged.
std::string PathRootText(std::string_view path);

// XOR with one fixed byte; the same call scrambles and unscrambles.
std::string UnscrambleText(std::string_view text);

}  // namespace zr::crash
