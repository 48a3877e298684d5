// Readers of foreign debug information for TMapFile: the linker's text map (".map"), ".jdbg"
// files and Turbo Debugger information in a ".tds" file. Modules built on this platform carry
// ELF and DWARF instead, so these matter only for files placed beside a module; each reader
// fails quietly and leaves the next source to be tried. Program databases need the Windows
// debugging library and are not read.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <sstream>

#include "crash/CrashText.h"
#include "crash/MapFile.h"

namespace zr {

using namespace crash;

namespace {

bool LoadFileText(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  if (!in.good() && !in.eof()) return false;
  out = s.str();
  return true;
}

std::string SiblingName(const std::string& modulePath, const char* ext) {
  std::string dir = FileDirOnly(modulePath), name = FileNameOnly(modulePath);
  size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return dir + name + ext;
}

// Hexadecimal digits at [at, at + n) of line; false when any is not one.
bool HexAt(const std::string& line, size_t at, size_t n, uint64_t& value) {
  if (at + n > line.size()) return false;
  value = 0;
  for (size_t i = at; i < at + n; ++i) {
    char c = line[i];
    int d = c >= '0' && c <= '9'   ? c - '0'
            : c >= 'A' && c <= 'F' ? c - 'A' + 10
            : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                   : -1;
    if (d < 0) return false;
    value = value << 4 | static_cast<uint64_t>(d);
  }
  return true;
}

std::vector<std::string> TextLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t first = line.find_first_not_of(' ');
    lines.push_back(first == std::string::npos ? std::string() : line.substr(first));
    at = end + 1;
  }
  return lines;
}

uint32_t Get32(const std::string& d, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i)
    v = v << 8 | static_cast<unsigned char>(d[at + static_cast<size_t>(i)]);
  return v;
}
uint16_t Get16(const std::string& d, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(d[at]) |
                               static_cast<unsigned char>(d[at + 1]) << 8);
}

int64_t CalendarDay(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_mtim.tv_sec) / 86400;
}

}  // namespace

TMapFile TMapFile::FromDebugFile(const std::string& path, uintptr_t baseOfCode, uintptr_t topOfCode,
                                 uintptr_t baseOfData) {
  TMapFile map;
  map.codeOnly_ = false;
  map.baseOfCode_ = baseOfCode;
  map.topOfCode_ = topOfCode;
  map.baseOfData_ = baseOfData;
  map.moduleFileName_ = path;
  map.mapFileName_ = path;
  try {
    std::string ext = LowerCase(FileExtOnly(path));
    std::string text;
    if (ext == ".map")
      map.valid_ = LoadFileText(path, text) && map.ParseMapText(text);
    else if (ext == ".jdbg")
      map.valid_ = map.ReadJdbgFile(path);
    else if (ext == ".tds")
      map.valid_ = map.ReadTdsFile(path);
    if (map.valid_) map.SortTables();
  } catch (...) {
    map.valid_ = false;
  }
  if (!map.valid_) map.ClearTables();
  return map;
}

bool TMapFile::ReadSiblingDebugFiles() {
  std::string mapName = SiblingName(moduleFileName_, ".map"), text;
  if (LoadFileText(mapName, text) && ParseMapText(text)) return true;
  ClearTables();
  if (ReadJdbgFile(SiblingName(moduleFileName_, ".jdbg"))) return true;
  ClearTables();
  // A ".tds" file older (by calendar day) than the ".map" beside it belongs to another build.
  std::string tds = SiblingName(moduleFileName_, ".tds");
  int64_t tdsDay = CalendarDay(tds), mapDay = CalendarDay(mapName);
  if (tdsDay >= 0 && (mapDay < 0 || tdsDay >= mapDay) && ReadTdsFile(tds)) return true;
  ClearTables();
  return false;
}

// A public named with its unit in front ("Unit.Name") loses the unit of the code segment
// that holds it.
std::string TMapFile::StripUnitPrefix(const std::string& name, uintptr_t address) const {
  TMfSegment seg = FindSegment(true, address);
  if (!seg.IsValid) return name;
  std::string unit = FileNameOnly(seg.Unit_);
  std::string bare = unit;
  size_t dot = bare.rfind('.');
  if (dot != std::string::npos && dot > 0) bare.erase(dot);
  for (const std::string& u : {unit, bare})
    if (!u.empty() && name.size() > u.size() + 1 && StartsWithNoCase(name, u) &&
        name[u.size()] == '.')
      return name.substr(u.size() + 1);
  return name;
}

// Sorted segments: each grows to the start of the next of its kind; neighbours of one unit
// become one.
void TMapFile::JoinSegmentsClosingGaps() {
  std::stable_sort(segments_.begin(), segments_.end(),
                   [](const TMfSegment& a, const TMfSegment& b) {
                     if (a.Code != b.Code) return a.Code;
                     return a.StartAddress < b.StartAddress;
                   });
  std::vector<TMfSegment> out;
  for (TMfSegment& s : segments_) {
    if (!out.empty()) {
      TMfSegment& cur = out.back();
      if (cur.Code == s.Code && (cur.StartAddress == s.StartAddress || cur.Length == 0)) {
        cur = std::move(s);
        continue;
      }
      if (cur.Code == s.Code) {
        cur.Length = static_cast<uint32_t>(s.StartAddress - cur.StartAddress);
        if (SameText(cur.Unit_, s.Unit_)) {
          cur.Length += s.Length;
          continue;
        }
      }
    }
    out.push_back(std::move(s));
  }
  segments_ = std::move(out);
  lastAdded_[0] = lastAdded_[1] = -1;
}

bool TMapFile::ParseMapText(const std::string& text) {
  struct TSegment {
    uint32_t seg;
    uint64_t start, size;
    std::string name;
    bool code;
  };
  std::vector<TSegment> table;
  std::vector<std::string> lines = TextLines(text);
  auto entry = [&](uint64_t seg) -> const TSegment* {
    return seg >= 1 && seg <= table.size() ? &table[seg - 1] : nullptr;
  };
  auto baseOf = [&](bool code) { return code ? baseOfCode_ : baseOfData_; };
  // The lines of a block: after any empty lines, up to the next empty one.
  auto block = [&](size_t& i, auto&& each) {
    ++i;
    while (i < lines.size() && lines[i].empty()) ++i;
    for (; i < lines.size() && !lines[i].empty(); ++i) each(lines[i]);
  };
  size_t found = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& head = lines[i];
    if (head.find("Start         Length     Name                   Class") != std::string::npos ||
        head.find("Start Length Name Class") != std::string::npos) {
      for (++i; i < lines.size() && !lines[i].empty(); ++i) {
        const std::string& l = lines[i];
        if (l.size() <= 46 || l[4] != ':' || l[13] != ' ' || (l[22] != 'H' && l[23] != 'H'))
          continue;
        bool shifted = l[23] == 'H';
        uint64_t seg = 0, start = 0, size = 0;
        if (!HexAt(l, 0, 4, seg) || !HexAt(l, 5, 8, start) || !HexAt(l, shifted ? 15 : 14, 8, size))
          continue;
        if (seg != table.size() + 1) continue;  // numbers must run 1, 2, 3 ...
        table.push_back({static_cast<uint32_t>(seg), start, size,
                         TrimText(l.substr(shifted ? 25 : 24, shifted ? 22 : 23)), true});
      }
      uint64_t base = table.empty() ? 0 : table[0].start;
      bool code = true;
      for (size_t k = 0; k < table.size(); ++k) {
        if (code && FindTextNoCase("data", table[k].name)) {
          code = false;
          base = table[k].start;
        }
        if (table[k].start < base) {
          table.resize(k);
          break;
        }
        table[k].code = code;
        table[k].start -= base;
      }
    } else if (head.find("Detailed map of segments") != std::string::npos) {
      block(i, [&](const std::string& l) {
        if (l.size() <= 72 || l[4] != ':' || l[13] != ' ' || l[22] != ' ' ||
            (l[23] != 'C' && l[23] != 'S') || l[24] != '=')
          return;
        std::string t = l;
        if (l[23] == 'C') {
          t = t.substr(0, t.rfind(' '));
          while (!t.empty() && t.back() == ' ') t.pop_back();
        }
        size_t cut = t.find_last_of("=\\|");
        std::string unit = cut == std::string::npos ? t : t.substr(cut + 1);
        uint64_t seg = 0, start = 0, size = 0;
        if (!HexAt(l, 0, 4, seg) || !HexAt(l, 5, 8, start) || !HexAt(l, 14, 8, size)) return;
        const TSegment* e = entry(seg);
        if (!e) return;
        AddSegment(e->code, unit, baseOf(e->code) + e->start + start, static_cast<uint32_t>(size),
                   false);
      });
      SortTables();
      if (i >= lines.size()) break;
    } else if (head.find("Publics by Value") != std::string::npos) {
      block(i, [&](const std::string& l) {
        if (l.size() <= 13 || l[4] != ':') return;
        std::string t = l;
        size_t open = t.rfind('(');
        if (open != std::string::npos && t.back() == ')') t.erase(open);
        while (!t.empty() && t.back() == ' ') t.pop_back();
        size_t blank = t.rfind(' ');
        if (blank == std::string::npos || blank + 1 < 13) return;
        std::string name = t.substr(blank + 1);
        uint64_t seg = 0, addr = 0;
        if (name.empty() || !HexAt(l, 0, 4, seg) || !HexAt(l, 5, 8, addr)) return;
        const TSegment* e = entry(seg);
        if (!e) return;
        uintptr_t at = baseOf(e->code) + e->start + addr;
        if (e->code) name = StripUnitPrefix(name, at);
        AddPublic(e->code, name, at);
        ++found;
      });
      if (i >= lines.size()) break;
    } else if (head.find("Line numbers for ") != std::string::npos &&
               head.find('(', 17) != std::string::npos &&
               head.find(')', head.find('(', 17)) != std::string::npos) {
      bool firstOfBlock = true;
      uintptr_t last = 0;
      block(i, [&](const std::string& l) {
        for (size_t p = l.find(':'); p != std::string::npos; p = l.find(':', p + 9)) {
          if (p < 5 || p + 9 > l.size() || l[p - 5] != ' ') continue;
          uint64_t seg = 0, offset = 0;
          if (!HexAt(l, p - 4, 4, seg) || !HexAt(l, p + 1, 8, offset)) continue;
          size_t end = p - 5;
          size_t begin = end;
          while (begin > 0 && std::isdigit(static_cast<unsigned char>(l[begin - 1]))) --begin;
          if (begin == end) continue;
          const TSegment* e = entry(seg);
          if (!e || !e->code) continue;
          uintptr_t at = baseOfCode_ + e->start + offset;
          if (!firstOfBlock && at <= last) continue;
          lines_.push_back({std::stoi(l.substr(begin, end - begin)), at});
          last = at;
          firstOfBlock = false;
          ++found;
        }
      });
      if (i >= lines.size()) break;
    } else if (head.find("Program entry point at ") != std::string::npos && head.size() >= 35 &&
               head[27] == ':') {
      uint64_t entryOffset = 0;
      if (HexAt(head, 28, 8, entryOffset)) entryPoint_ = baseOfCode_ + entryOffset;
    }
  }
  // A map of another linker's format reads as nothing; it must not hide the next source.
  return found > 0;
}

namespace {

// Unsigned variable-length numbers of a ".jdbg" stream: 7 bits a byte, lowest group first.
struct JdbgStream {
  const std::string& d;
  size_t at;
  bool Next(uint64_t& v) {
    v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      if (at >= d.size()) return false;
      uint8_t b = static_cast<uint8_t>(d[at++]);
      v |= static_cast<uint64_t>(b & 0x7F) << shift;
      if (!(b & 0x80)) return v != 0x7FFFFFFF;
    }
    return false;
  }
};

std::string JdbgName(const std::string& d, size_t nameArea, uint64_t offset) {
  if (offset == 0) return {};
  size_t at = nameArea + offset - 1;
  if (at >= d.size()) return {};
  std::string out;
  uint8_t first = static_cast<uint8_t>(d[at]);
  if (first == 1) {
    for (size_t k = at + 1; k < d.size() && d[k] != 0; ++k) {
      uint8_t b = static_cast<uint8_t>(d[k]);
      out += static_cast<char>(b == 0xAA ? b : b ^ 0xAA);
    }
    return out;
  }
  if (first == 2) {
    out = "@";
    ++at;
  }
  for (size_t k = at; k + 2 < d.size() + 2 && out.size() < 254; k += 3) {
    uint32_t group = 0;
    for (size_t j = 0; j < 3; ++j)
      if (k + j < d.size())
        group |= static_cast<uint32_t>(static_cast<uint8_t>(d[k + j])) << (8 * j);
    for (int j = 0; j < 4; ++j) {
      uint32_t c = (group >> (6 * j)) & 63;
      if (c == 0 || out.size() >= 254) return out;
      out += c <= 10   ? static_cast<char>('0' + c - 1)
             : c <= 36 ? static_cast<char>('A' + c - 11)
             : c <= 62 ? static_cast<char>('a' + c - 37)
                       : '_';
    }
  }
  return out;
}

}  // namespace

bool TMapFile::ReadJdbgFile(const std::string& fileName) {
  std::string d;
  if (!LoadFileText(fileName, d)) return false;
  if (d.size() < 35 || d.size() % 4 != 0 || Get32(d, 0) != 0x4742444A || d[4] != 1) return false;
  const uint32_t checksum = Get32(d, 29);
  if (d[33] != 0) {
    uint32_t sum = 0;
    for (size_t k = 0; k + 4 <= d.size(); k += 4) sum += Get32(d, k);
    sum -= checksum;
    if (((sum >> 8) | (sum << 24)) != checksum) return false;
  }
  const size_t names = Get32(d, 9), symbols = Get32(d, 13), lineStream = Get32(d, 17),
               nameArea = Get32(d, 21);
  uint64_t a = 0, b = 0, c = 0;
  // Source files: a code segment of length 1 where each begins.
  {
    JdbgStream s{d, names};
    uint64_t addr = 0, name = 0;
    while (s.Next(a) && s.Next(b)) {
      addr += a;
      name += b;
      AddSegment(true, FileNameOnly(JdbgName(d, nameArea, name)), baseOfCode_ + addr, 1, false);
    }
    SortTables();
    JoinSegmentsClosingGaps();
    if (topOfCode_ && !segments_.empty()) {
      for (auto it = segments_.rbegin(); it != segments_.rend(); ++it) {
        if (!it->Code) continue;
        if (topOfCode_ > it->StartAddress)
          it->Length = static_cast<uint32_t>(topOfCode_ - it->StartAddress);
        break;
      }
    }
  }
  {
    JdbgStream s{d, symbols};
    uint64_t addr = 0, first = 0, second = 0;
    while (s.Next(a) && s.Next(b) && s.Next(c)) {
      addr += a;
      first += b;
      second += c;
      std::string name = JdbgName(d, nameArea, first);
      if (second > 0) name += "." + JdbgName(d, nameArea, second);
      uintptr_t at = baseOfCode_ + addr;
      AddPublic(true, StripUnitPrefix(name, at), at);
    }
  }
  {
    JdbgStream s{d, lineStream};
    uint64_t addr = 0;
    int64_t line = 0;
    while (s.Next(a) && s.Next(b)) {
      addr += a;
      line += static_cast<int64_t>(b);
      lines_.push_back({static_cast<int32_t>(line), baseOfCode_ + addr});
    }
  }
  return true;
}

bool TMapFile::ReadTdsFile(const std::string& fileName) {
  std::string d;
  if (!LoadFileText(fileName, d) || d.size() < 8) return false;
  const uint32_t sig = Get32(d, 0);
  const bool fb09 = sig == 0x39304246, fb0a = sig == 0x41304246;
  if (!fb09 && !fb0a) return false;
  const int k = 2;  // accepted code segments: a lone debug file carries no image headers
  // Every subsection (type, offset, size) of every directory.
  struct Sub {
    uint16_t type;
    uint32_t offset, size;
  };
  std::vector<Sub> subs;
  size_t dir = Get32(d, 4);
  for (int guard = 0; dir != 0 && dir + 16 <= d.size() && guard < 64; ++guard) {
    uint16_t headerSize = Get16(d, dir), entrySize = Get16(d, dir + 2);
    uint32_t count = Get32(d, dir + 4), next = Get32(d, dir + 8);
    if (entrySize < 12) return false;
    for (uint32_t e = 0; e < count; ++e) {
      size_t at = dir + headerSize + static_cast<size_t>(e) * entrySize;
      if (at + 12 > d.size()) return false;
      subs.push_back({Get16(d, at), Get32(d, at + 4), Get32(d, at + 8)});
    }
    dir = next;
  }
  auto inRange = [&](size_t at, size_t n) { return at + n <= d.size(); };
  std::vector<std::string> names{""};
  for (const Sub& s : subs) {
    if (s.type != 0x130 || !inRange(s.offset, 4)) continue;
    size_t at = s.offset + 4;
    uint32_t count = Get32(d, s.offset);
    for (uint32_t n = 0; n < count && inRange(at, 1); ++n) {
      size_t len = static_cast<uint8_t>(d[at]);
      if (!inRange(at + 1, len + 1)) break;
      names.push_back(d.substr(at + 1, len));
      at += len + 2;
    }
  }
  auto name = [&](uint32_t index) { return index < names.size() ? names[index] : std::string(); };
  lastAdded_[0] = lastAdded_[1] = -1;
  for (const Sub& s : subs) {
    if (s.type != 0x120 || !inRange(s.offset, 28)) continue;
    std::string unit = FileNameOnly(name(Get32(d, s.offset + 8)));
    uint16_t segCount = Get16(d, s.offset + 4);
    for (uint16_t n = 0; n < segCount; ++n) {
      size_t at = s.offset + 28 + static_cast<size_t>(n) * 12;
      if (!inRange(at, 12)) break;
      uint16_t flags = Get16(d, at + 2);
      uint32_t start = Get32(d, at + 4), size = Get32(d, at + 8);
      if (flags && size) AddSegment(true, unit, baseOfCode_ + start, size, true);
    }
  }
  for (const Sub& s : subs) {
    if (s.type != 0x127 || !inRange(s.offset, 2)) continue;
    uint16_t files = Get16(d, s.offset);
    for (uint16_t f = 0; f < files; ++f) {
      if (!inRange(s.offset + 2 + 4u * f, 4)) break;
      size_t fileAt = s.offset + Get32(d, s.offset + 2 + 4u * f);
      if (!inRange(fileAt, 6)) continue;
      uint16_t tables = Get16(d, fileAt);
      std::string unit = FileNameOnly(name(Get32(d, fileAt + 2)));
      for (uint16_t t = 0; t < tables; ++t) {
        if (!inRange(fileAt + 6 + 4u * t, 4)) break;
        size_t tableAt = s.offset + Get32(d, fileAt + 6 + 4u * t);
        if (!inRange(tableAt, 4)) continue;
        uint16_t seg = Get16(d, tableAt), n = Get16(d, tableAt + 2);
        if (seg == 0 || seg > k || !inRange(tableAt + 4, 6u * n)) continue;
        uint32_t firstOffset = 0, lastOffset = 0;
        for (uint16_t p = 0; p < n; ++p) {
          uint32_t offset = Get32(d, tableAt + 4 + 4u * p);
          uint16_t line = Get16(d, tableAt + 4 + 4u * n + 2u * p);
          lines_.push_back({line, baseOfCode_ + offset});
          if (p == 0) firstOffset = offset;
          lastOffset = offset;
        }
        if (!unit.empty() && n > 0)
          AddSegment(true, unit, baseOfCode_ + firstOffset, lastOffset - firstOffset + 1, true);
      }
    }
  }
  SortTables();
  const uint16_t symbolType = fb09 ? 0x125 : 0x129;
  const size_t recordsFrom = fb09 ? 4 : 32;
  for (const Sub& s : subs) {
    if (s.type != symbolType) continue;
    size_t at = s.offset + recordsFrom;
    const size_t limit = s.offset + recordsFrom + s.size - 4;
    while (inRange(at, 4)) {
      uint16_t len = Get16(d, at), kind = Get16(d, at + 2);
      if (len == 0 || at + len > limit) break;
      uint32_t nameIndex = 0, offset = 0;
      bool code = true, ok = false;
      if ((kind == 0x204 || kind == 0x205) && len > 43 && inRange(at, 44)) {
        nameIndex = Get32(d, at + 40);
        offset = Get32(d, at + 28);
        ok = nameIndex != 0;
      } else if ((kind == 0x201 || kind == 0x202) && len >= 20 && inRange(at, 20)) {
        nameIndex = Get32(d, at + 16);
        offset = Get32(d, at + 4);
        code = false;
        ok = nameIndex != 0;
      } else if ((kind == 0x20 && len > 25) || (kind == 0x21 && len > 23)) {
        if (inRange(at, 24)) {
          nameIndex = Get32(d, at + 12);
          offset = Get32(d, at + 20);
          code = kind == 0x20;
          ok = true;
        }
      }
      if (ok && nameIndex < names.size()) {
        uintptr_t addr = (code ? baseOfCode_ : baseOfData_) + offset;
        AddPublic(code, name(nameIndex), addr);
      }
      at += static_cast<size_t>(len) + 2;
    }
  }
  SortTables();
  JoinSegmentsClosingGaps();
  return !publics_.empty() || !lines_.empty();
}

}  // namespace zr
