#include "foundation/TextUtils.h"

#include <locale.h>
#include <openssl/evp.h>
#include <wctype.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "foundation/LangSettings.h"
#include "foundation/SysSettings.h"
#include "foundation/Text.h"
#include "foundation/ZRObject.h"
#include "platform/HostResolver.h"
#include "platform/ProcessInfo.h"
#include "platform/Seams.h"
#include "platform/ShellFolders.h"
#include "platform/UrlParser.h"

namespace zr {

namespace {

const char kHexDigits[] = "0123456789ABCDEF";

int HexValue(char16_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void AppendPercent(std::string& out, unsigned char b) {
  out += '%';
  out += kHexDigits[b >> 4];
  out += kHexDigits[b & 15];
}

// The routines below count characters as UTF-16 units, as the clients and files do.
std::u16string ToUtf16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  for (char32_t cp : DecodeUtf8(s)) {
    if (cp >= 0x10000) {
      char32_t v = cp - 0x10000;
      out += static_cast<char16_t>(0xD800 + (v >> 10));
      out += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Code point at u[i] (a pair when complete; a lone surrogate reads as U+FFFD); advances i.
char32_t NextUnitCodePoint(const std::u16string& u, size_t& i) {
  char16_t c = u[i++];
  if (IsHighSurrogate(c) && i < u.size() && IsLowSurrogate(u[i])) {
    char16_t lo = u[i++];
    return 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (lo - 0xDC00);
  }
  if (IsHighSurrogate(c) || IsLowSurrogate(c)) return 0xFFFD;
  return c;
}

// Valid UTF-8 from bytes that may not be (each bad byte becomes U+FFFD).
std::string SanitizeUtf8(const std::string& bytes) {
  if (IsValidUtf8(bytes)) return bytes;
  return EncodeUtf8(DecodeUtf8(bytes));
}

// Four dot-separated groups of one to three decimal digits, each at most 255.
bool IsIPv4Text(std::string_view s) {
  auto parts = SplitString(s, '.');
  if (parts.size() != 4) return false;
  for (const auto& p : parts) {
    if (p.empty() || p.size() > 3) return false;
    int v = 0;
    for (char c : p) {
      if (c < '0' || c > '9') return false;
      v = v * 10 + (c - '0');
    }
    if (v > 255) return false;
  }
  return true;
}

// At most max groups; text after the max-th separator is dropped; missing groups are empty.
std::vector<std::string> SplitGroups(std::string_view s, char sep, size_t max) {
  std::vector<std::string> groups;
  size_t start = 0;
  while (groups.size() < max) {
    size_t p = s.find(sep, start);
    if (p == std::string_view::npos) {
      groups.emplace_back(s.substr(start));
      break;
    }
    groups.emplace_back(s.substr(start, p - start));
    start = p + 1;
  }
  groups.resize(max);
  return groups;
}

std::string Digest(const EVP_MD* md, std::string_view data) {
  unsigned char buf[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(data.data(), data.size(), buf, &len, md, nullptr) != 1) return {};
  return std::string(reinterpret_cast<char*>(buf), len);
}

}  // namespace

// --- Escaping and decoding -------------------------------------------------------------------

std::string URLDecode(std::string_view text) {
  std::u16string u = ToUtf16(text);
  std::string bytes;
  bytes.reserve(text.size());
  size_t i = 0;
  while (i < u.size()) {
    char16_t c = u[i];
    if (c == '+') {
      bytes += ' ';
      ++i;
    } else if (c == '%') {
      if (i + 2 < u.size() && HexValue(u[i + 1]) >= 0 && HexValue(u[i + 2]) >= 0) {
        bytes += static_cast<char>(HexValue(u[i + 1]) * 16 + HexValue(u[i + 2]));
      } else {
        bytes += '?';
      }
      i = std::min(i + 3, u.size());
    } else if (c < 0x80) {
      bytes += static_cast<char>(c);
      ++i;
    } else {
      bytes += EncodeUtf8(NextUnitCodePoint(u, i));
    }
  }
  return SanitizeUtf8(bytes);
}

std::string PercentDecode(std::string_view text) {
  std::u16string u = ToUtf16(text);
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < u.size()) {
    if (u[i] == '%') {
      if (i + 2 < u.size() && HexValue(u[i + 1]) >= 0 && HexValue(u[i + 2]) >= 0) {
        out += EncodeUtf8(static_cast<char32_t>(HexValue(u[i + 1]) * 16 + HexValue(u[i + 2])));
      } else {
        out += '%';
      }
      i = std::min(i + 3, u.size());
    } else {
      out += EncodeUtf8(NextUnitCodePoint(u, i));
    }
  }
  return out;
}

std::string URLEncode(std::string_view text) {
  static constexpr std::string_view kKeep = "-_.!~*'()";
  std::string out;
  out.reserve(text.size() * 3);
  for (char ch : text) {
    unsigned char b = static_cast<unsigned char>(ch);
    bool keep = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
                (b < 0x80 && kKeep.find(static_cast<char>(b)) != std::string_view::npos);
    if (keep)
      out += static_cast<char>(b);
    else
      AppendPercent(out, b);
  }
  return out;
}

std::string EscapeFileName(std::string_view text) {
  static constexpr std::string_view kEscape = "/\\?*:|\"<>%";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    if (kEscape.find(ch) != std::string_view::npos)
      AppendPercent(out, static_cast<unsigned char>(ch));
    else
      out += ch;
  }
  return out;
}

std::string JSEscape(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    switch (ch) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '<':
        out += "\\x3C";
        break;
      case '>':
        out += "\\x3E";
        break;
      case '"':
        out += "\\x22";
        break;
      case '\'':
        out += "\\x27";
        break;
      case '&':
        out += "\\x26";
        break;
      default:
        if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) {
          out += "\\x";
          out += kHex[static_cast<unsigned char>(ch) >> 4];
          out += kHex[static_cast<unsigned char>(ch) & 15];
        } else if (ch == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80' &&
                   (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
          // U+2028 and U+2029 end a line inside a script string.
          out += text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
          i += 2;
        } else {
          out += ch;
        }
    }
  }
  return out;
}

std::string XMLEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    switch (ch) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\n':
        out += "&#10;";
        break;
      case '\r':
        out += "&#13;";
        break;
      default:
        out += ch;
    }
  }
  return out;
}

std::string XMLUnescape(std::string_view text) {
  static const std::pair<std::string_view, std::string_view> kEntities[] = {
      {"&lt;", "<"},   {"&gt;", ">"},   {"&apos;", "'"}, {"&quot;", "\""},
      {"&#10;", "\n"}, {"&#13;", "\r"}, {"&amp;", "&"},
  };
  std::string s(text);
  if (s.find('&') == std::string::npos) return s;
  for (const auto& [entity, ch] : kEntities) s = StringReplace(s, entity, ch, true, true);
  return s;
}

bool ParseSimpleXML(const std::string& fileName, TStringList& list) {
  std::string text;
  try {
    TStringList2 file;
    file.LoadFromFile(fileName);
    text = file.Text();
  } catch (...) {
    return false;
  }
  return ParseSimpleXMLText(text, list);
}

bool ParseSimpleXMLText(const std::string& text, TStringList& list) {
  try {
    list.Clear();
    constexpr size_t kMaxDepth = 10;
    std::vector<std::string> stack;
    size_t pos = 0;
    for (;;) {
      size_t lt = text.find('<', pos);
      if (lt == std::string::npos) break;
      if (lt + 1 < text.size() && text[lt + 1] == '/') {
        if (!stack.empty()) stack.pop_back();
        size_t gt = text.find('>', lt);
        if (gt == std::string::npos) break;
        pos = gt + 1;
        continue;
      }
      size_t gt = text.find('>', lt + 1);
      if (gt == std::string::npos) break;  // the scan reached the end inside a tag
      std::string tag = text.substr(lt + 1, gt - lt - 1);
      bool selfClosing = gt > lt + 1 && text[gt - 1] == '/';
      std::string value;
      if (!selfClosing) {
        size_t next = text.find('<', gt + 1);
        value = text.substr(gt + 1, (next == std::string::npos ? text.size() : next) - gt - 1);
      }
      pos = gt + 1;
      if (tag.starts_with("?xml version")) continue;
      if (selfClosing) tag.pop_back();
      tag = Trim(tag);
      std::string line;
      for (const auto& t : stack) line += "<" + t + ">";
      line += "<" + tag + ">=" + XMLUnescape(value);
      list.Add(std::move(line));
      if (!selfClosing && stack.size() < kMaxDepth) stack.push_back(tag);
    }
    return true;
  } catch (...) {
    return false;
  }
}

// --- Checks --------------------------------------------------------------------------------------

namespace {

// The reserved names as every session may see them: the built-in texts, and in each
// language in use both the stored translation and what is displayed for it (an empty or
// blank translation displays the built-in text).
bool IsReservedName(std::string_view name) {
  for (TLangKey key : {lkReservedAdmin, lkReservedDealer, lkReservedSystem}) {
    const TLangVar& var = LangVar(key);
    std::vector<std::string> names{var.Value(0, false)};
    for (int slot = 0; slot < LanguageSlotCount; ++slot) {
      if (!LanguageEnabled(slot)) continue;
      names.push_back(var.Value(slot, true));
      names.push_back(var.Value(slot, false));
    }
    for (const auto& reserved : names)
      if (!reserved.empty() && SameText(name, reserved)) return true;
  }
  return false;
}

bool IsNameCharacter(char32_t c, bool unicode) {
  if (c == '-' || c == '_') return true;
  if (unicode) return IsLetterOrDigit(c);
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

void ValidatePlayerName(std::string_view name, std::string_view password, std::string_view email,
                        std::string& error, int slot, bool checkName) {
  error.clear();
  try {
    auto text = [slot](TLangKey key) { return LangVar(key).Value(slot, false); };
    if (checkName) {
      constexpr size_t kMaxName = 12;
      const TSysVar& minVar = SysVar(vtPlayerNameMin);
      int minLen = minVar.iValue();
      size_t len = Utf16Length(name);
      if ((minLen > 0 && len < static_cast<size_t>(minLen)) || len > kMaxName) {
        error = FillPlaceholders(text(lkAccountNameLengths), {minVar.sValue(), "12"});
        return;
      }
      bool unicode = SysVar(vtAllowUnicodeNames).bValue();
      for (char32_t c : DecodeUtf8(name)) {
        if (!IsNameCharacter(c, unicode)) {
          error = text(lkAccountNameChar);
          return;
        }
      }
      if (IsReservedName(name)) {
        error = FillPlaceholders(text(lkAccountNameReserved), {name});
        return;
      }
    }
    if (password.empty()) {
      error = text(lkAccountPWLength);
      return;
    }
    if (Utf16Length(email) > 100) {
      error = text(lkAccountEmailLength);
    } else if (email.find('@') == std::string_view::npos ||
               email.find('.') == std::string_view::npos) {
      error = text(lkAccountEmailBad);
    }
  } catch (...) {
    // A check that cannot run must not pass the name.
    if (error.empty()) error = "Player name could not be checked";
  }
}

bool ValidToken(std::string_view text, bool allowNegation) {
  if (text.empty()) return true;
  size_t limit = 15;
  std::string_view body = text;
  if (text[0] == '-') {
    if (!allowNegation || text.size() == 1) return false;
    body.remove_prefix(1);
    limit = 16;
  }
  if (Utf16Length(text) > limit) return false;
  for (char32_t c : DecodeUtf8(body))
    if (!IsLetterOrDigit(c)) return false;
  return true;
}

ZR_DEFINE_SEAM(IAccountEmails, TNullAccountEmails, AccountEmails, BindAccountEmails);

bool IAccountEmails::InUse(std::string_view email, std::string_view player) {
  bool found = false;
  Walk([&](std::string_view name, std::string_view mail) {
    if (!mail.empty() && !SameText(name, player) && SameText(mail, email)) found = true;
    return !found;
  });
  return found;
}

bool EmailInUse(std::string_view email, std::string_view player) {
  if (email.empty()) return false;
  try {
    return AccountEmails().InUse(email, player);
  } catch (...) {
    return false;
  }
}

// --- Addresses and hosts
// ---------------------------------------------------------------------------

bool IPMatches(std::string_view ip, std::string_view pattern) {
  try {
    bool ipv6 = ip.find(':') != std::string_view::npos;
    std::string pat(pattern);
    bool patV6;
    if (pat.find(':') != std::string::npos) {
      patV6 = true;
    } else if (pat.find('*') != std::string::npos || IsIPv4Text(pat)) {
      patV6 = false;
    } else {
      pat = ResolveHostAddress(pat, ipv6);
      patV6 = ipv6;
    }
    if (pat.empty() || patV6 != ipv6) return false;
    char sep = ipv6 ? ':' : '.';
    size_t count = ipv6 ? 8 : 4;
    auto a = SplitGroups(ip, sep, count);
    auto p = SplitGroups(pat, sep, count);
    for (size_t i = 0; i < count; ++i)
      if (p[i] != "*" && p[i] != a[i]) return false;
    return true;
  } catch (...) {
    return false;
  }
}

bool HostIsName(std::string_view host) {
  std::string h = UrlHostPart("http://" + std::string(host));
  size_t dot = h.rfind('.');
  if (dot == std::string::npos) return false;
  std::string_view last = std::string_view(h).substr(dot + 1);
  if (last.empty()) return false;
  int64_t v;
  return !(TryStrToInt64(last, v) && v >= 0);
}

bool IsLocalHost(std::string_view host) {
  std::string h = UrlHostPart("http://" + std::string(host));
  return h == "localhost" || h == "127.0.0.1" || h == "[0:0:0:0:0:0:0:1]" || h == "[::1]";
}

std::string IPWithProxy(std::string_view ip, std::string_view proxyIP) {
  std::string out(ip);
  if (!proxyIP.empty()) out += " (proxy " + std::string(proxyIP) + ")";
  return out;
}

std::string URLHost(std::string_view url) { return UrlHostPart(url); }

// --- Keys, digests and streams
// ---------------------------------------------------------------------

std::string WebSocketAcceptKey(std::string_view clientKey) {
  std::string digest =
      Digest(EVP_sha1(), std::string(clientKey) + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11");
  if (digest.empty()) return {};
  unsigned char out[64] = {};
  int n = EVP_EncodeBlock(out, reinterpret_cast<const unsigned char*>(digest.data()),
                          static_cast<int>(digest.size()));
  return std::string(reinterpret_cast<char*>(out), n > 0 ? static_cast<size_t>(n) : 0);
}

std::string SHA256Hex(std::string_view text) {
  std::string digest = Digest(EVP_sha256(), text);
  std::string out;
  out.reserve(64);
  for (unsigned char b : digest) {
    out += kHexDigits[b >> 4];
    out += kHexDigits[b & 15];
  }
  return out;
}

bool SplitSaltHash(std::string_view text, std::string& salt, std::string& hash) {
  salt.clear();
  hash.clear();
  size_t dash = text.find('-');
  if (dash == std::string_view::npos) return false;
  salt = std::string(text.substr(0, dash));
  std::string_view rest = text.substr(dash + 1);
  if (Utf16Length(rest) <= 64) {
    hash = std::string(rest);
    return true;
  }
  // At most 64 characters (UTF-16 units), never splitting a pair.
  size_t units = 0;
  for (char32_t cp : DecodeUtf8(rest)) {
    size_t w = cp >= 0x10000 ? 2 : 1;
    if (units + w > 64) break;
    units += w;
    hash += EncodeUtf8(cp);
  }
  return true;
}

std::string StreamToAnsiString(std::istream& stream, [[maybe_unused]] bool utf8) {
  std::string out;
  try {
    stream.clear();
    std::streampos saved = stream.tellg();
    stream.seekg(0, std::ios::beg);
    char buf[8192];
    while (stream) {
      stream.read(buf, sizeof buf);
      out.append(buf, static_cast<size_t>(stream.gcount()));
    }
    stream.clear();
    if (saved != std::streampos(-1)) stream.seekg(saved);
  } catch (...) {
  }
  return out;
}

// --- Yes and no
// ----------------------------------------------------------------------------------------

bool ParseYesNo(std::string_view text, bool def) {
  if (SameText(text, "yes")) return true;
  if (SameText(text, "no")) return false;
  return def;
}

// --- Process figures
// -------------------------------------------------------------------------------------

uint64_t ProcessMemoryUsage() { return ProcessResidentBytes(); }

int ProcessThreadCount() { return static_cast<int>(ProcessThreadIdList().size()); }

std::string ProcessThreadIDs() {
  std::string out;
  for (uint32_t id : ProcessThreadIdList()) out += std::to_string(id) + "\r\n";
  return out;
}

std::string SpecialFolderPath(int csidl) {
  try {
    return ShellFolderPath(csidl);
  } catch (...) {
    return {};
  }
}

}  // namespace zr
