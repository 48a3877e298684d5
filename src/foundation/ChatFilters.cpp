#include "foundation/ChatFilters.h"

#include "foundation/StringList.h"
#include "foundation/SysSettings.h"
#include "foundation/Text.h"

namespace zr {

namespace {

// A blank entry would match every blank (or, empty, everywhere): it filters nothing.
bool IsBlankEntry(std::string_view entry) { return Trim(entry).empty(); }

// The emoji of an entry's hexadecimal code; 0 when the code names no character a chat
// line may carry (then the entry is skipped rather than putting a control or invalid
// value into the text).
char32_t EmojiCode(std::string_view hex) {
  if (hex.empty() || hex.size() > 8) return 0;
  uint32_t v = 0;
  for (char c : hex) {
    int d = (c >= '0' && c <= '9')   ? c - '0'
            : (c >= 'a' && c <= 'f') ? c - 'a' + 10
            : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                     : -1;
    if (d < 0) return 0;
    v = v * 16 + static_cast<uint32_t>(d);
  }
  if (v < 0x20 || (v >= 0x7F && v < 0xA0) || (v >= 0xD800 && v <= 0xDFFF) || v > 0x10FFFF) return 0;
  return static_cast<char32_t>(v);
}

}  // namespace

std::string ApplyEmoticons(std::string_view text) {
  std::string list = SysVar(vtChatEmoticons).sValue();
  if (Trim(list).empty()) return std::string(text);
  std::string current(text);
  TStringList entries(list);
  for (const std::string& entry : entries) {
    size_t eq = entry.find('=');
    if (eq == std::string::npos) continue;
    std::string_view emoticon = std::string_view(entry).substr(eq + 1);
    char32_t code = EmojiCode(std::string_view(entry).substr(0, eq));
    if (code == 0 || emoticon.empty()) continue;
    std::string padded = " " + current + " ";
    std::string from = " " + std::string(emoticon) + " ";
    std::string to = " " + EncodeUtf8(code) + " ";
    current = Trim(StringReplace(padded, from, to, true, false));
  }
  return current;
}

std::string FilterProfanity(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (!(c == ' ' && !out.empty() && out.back() == ' ')) out += c;
  TStringList entries(SysVar(vtChatFilter).sValue());
  for (const std::string& entry : entries) {
    if (IsBlankEntry(entry)) continue;
    out = StringReplace(out, entry, std::string(Utf16Length(entry), '*'), true, true);
  }
  return out;
}

bool HasProfanity(std::string_view text) {
  std::string lower = LowerCase(text);
  TStringList entries(SysVar(vtChatFilter).sValue());
  for (const std::string& entry : entries) {
    if (IsBlankEntry(entry)) continue;
    if (lower.find(entry) != std::string::npos) return true;
  }
  return false;
}

std::string NormalizeFilterList(std::string_view text) {
  TStringList lines(text);
  TStringList out;
  for (const std::string& line : lines)
    if (!Trim(line).empty()) out.Add(LowerCase(line));
  out.Sort();
  return out.Text();
}

}  // namespace zr
