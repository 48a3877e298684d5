#include "crash/MapFile.h"

#include <cxxabi.h>
#include <dwarf.h>
#include <elfutils/libdw.h>
#include <elfutils/libdwfl.h>
#include <fcntl.h>
#include <gelf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <mutex>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "crash/BugReport.h"
#include "crash/CrashCrypt.h"
#include "crash/CrashText.h"
#include "crash/CrashZip.h"
#include "crash/HoldSafeMutex.h"

namespace zr {

using namespace crash;

namespace {

// The packed format's marker; any 14 bytes will do as long as writer and reader agree.
constexpr char kMarker[14] = {'Z', 'R', '-', 'S', 'Y', 'M', 'B', 'O', 'L', 'S', '-', 'P', 'C', '7'};
constexpr size_t kHeaderV2 = 22, kHeaderV3 = 34;
constexpr uint32_t kFlagReduced = 1;

std::string Demangle(const char* name) {
  int status = 0;
  char* d = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  std::string out = status == 0 && d ? d : name;
  std::free(d);
  return out;
}

// The key is derived from the payload length, so every table gets its own. It only keeps
// the format; the program itself is not stripped and carries the same symbols in clear.
std::string PackedKey(uint32_t n) {
  const std::string text = "zrSyms";
  char hex[16], dec[16];
  std::snprintf(hex, sizeof hex, "%07X", n);
  std::snprintf(dec, sizeof dec, "%08u", n);
  std::string s = text + "$" + hex + text + dec;
  s += s;
  std::string key = s;
  LegacyEncrypt(key, s);
  return key;
}

void Put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>(v >> (8 * i));
}
void Put16(std::string& out, uint32_t v) {
  out += static_cast<char>(v);
  out += static_cast<char>(v >> 8);
}
uint32_t Get32(const std::string& in, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(in[at + i]);
  return v;
}

void PutPacked(std::string& out, int64_t v) {
  if (v >= -127 && v <= 127) {
    out += static_cast<char>(static_cast<int8_t>(v));
  } else {
    out += static_cast<char>(-128);
    Put32(out, static_cast<uint32_t>(static_cast<int32_t>(v)));
  }
}

// At most 255 bytes, never cutting a UTF-8 sequence.
void PutText(std::string& out, const std::string& text) {
  size_t n = std::min<size_t>(text.size(), 255);
  while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  out += static_cast<char>(n);
  out.append(text, 0, n);
}

}  // namespace

std::string PackedSymbolName(const std::string& name) {
  constexpr size_t kMax = 255;
  std::string cut = name;
  // A clone suffix names a copy of the function: the name without it still says which.
  while (cut.size() > kMax && cut.ends_with(']')) {
    const size_t at = cut.rfind(" [clone ");
    if (at == std::string::npos || cut.find(']', at) != cut.size() - 1) break;
    cut.erase(at);
  }
  if (cut.size() <= kMax) return cut;
  size_t n = kMax;
  while (n > 0 && (static_cast<unsigned char>(cut[n]) & 0xC0) == 0x80) --n;
  cut.resize(n);
  // A bracket just opened says nothing of what it held.
  if (cut.ends_with(" [")) cut.resize(cut.size() - 2);
  return cut;
}

namespace {

// Reads the table stream; every read is bounds-checked and a short stream fails.
class StreamReader {
 public:
  explicit StreamReader(const std::string& s) : s_(s) {}
  bool U32(uint32_t& v) {
    if (s_.size() - pos_ < 4) return false;
    v = Get32(s_, pos_);
    pos_ += 4;
    return true;
  }
  bool Byte(uint8_t& v) {
    if (pos_ >= s_.size()) return false;
    v = static_cast<uint8_t>(s_[pos_++]);
    return true;
  }
  bool Packed(int64_t& v) {
    uint8_t b;
    if (!Byte(b)) return false;
    if (static_cast<int8_t>(b) != -128) {
      v = static_cast<int8_t>(b);
      return true;
    }
    uint32_t w;
    if (!U32(w)) return false;
    v = static_cast<int32_t>(w);
    return true;
  }
  bool Text(std::string& v) {
    uint8_t n;
    if (!Byte(n) || s_.size() - pos_ < n) return false;
    v.assign(s_, pos_, n);
    pos_ += n;
    return true;
  }
  size_t Remaining() const { return s_.size() - pos_; }

 private:
  const std::string& s_;
  size_t pos_ = 0;
};

uint32_t DosDateTimeUtcNow() {
  time_t now = time(nullptr);
  tm t{};
  gmtime_r(&now, &t);
  uint32_t date =
      static_cast<uint32_t>(((t.tm_year - 80) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
  uint32_t tim = static_cast<uint32_t>((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2));
  return date | tim << 16;  // date at offset 22, time at 24
}

// Separate debug files from this machine only: with DEBUGINFOD_URLS set, libdw would fetch
// them over the network, which a crash report must never wait for.
int LocalDebugInfo(Dwfl_Module* mod, void** userdata, const char* modname, Dwarf_Addr base,
                   const char* file_name, const char* debuglink_file, GElf_Word debuglink_crc,
                   char** debuginfo_file_name) {
  const char* urls = std::getenv("DEBUGINFOD_URLS");
  if (urls && *urls) return -1;
  return dwfl_standard_find_debuginfo(mod, userdata, modname, base, file_name, debuglink_file,
                                      debuglink_crc, debuginfo_file_name);
}

bool ReadFileBytes(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  out = s.str();
  return true;
}

struct FileStamp {
  int64_t mtimeNs = 0;
  int64_t size = -1;
  bool operator==(const FileStamp&) const = default;
};
FileStamp StampOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return {};
  return {int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, st.st_size};
}

}  // namespace

std::string VexFileName(const std::string& modulePath) {
  std::string dir = FileDirOnly(modulePath), name = FileNameOnly(modulePath);
  size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return dir + name + ".vex";
}

TMapFile::TMapFile(const std::string& packed) {
  try {
    valid_ = ImportPacked(packed);
    if (valid_) SortTables();
  } catch (...) {
    valid_ = false;
  }
  if (!valid_) ClearTables();
}

TMapFile::TMapFile(const TModuleImage& module, bool codeOnly, bool onlyAcceptVexFile,
                   bool skipVexFile)
    : codeOnly_(codeOnly),
      baseOfData_(module.dataStart),
      topOfData_(module.dataEnd),
      hInstance_(module.base),
      bias_(module.bias),
      baseOfCode_(module.codeStart),
      topOfCode_(module.codeEnd),
      moduleFileName_(module.path),
      mapFileName_(module.path) {
  try {
    if (!skipVexFile) valid_ = ReadVexFile();
    if (!valid_) ClearTables();
    if (!valid_ && !onlyAcceptVexFile && !skipVexFile) valid_ = ReadSiblingDebugFiles();
    if (!valid_) ClearTables();
    if (!valid_ && !onlyAcceptVexFile) valid_ = ReadElfDwarf();
    if (valid_) SortTables();
  } catch (...) {
    valid_ = false;
  }
  if (!valid_) ClearTables();
}

void TMapFile::ClearTables() {
  segments_.clear();
  publics_.clear();
  lines_.clear();
  minDebugInfo_.clear();
  lastAdded_[0] = lastAdded_[1] = -1;
}

bool TMapFile::ReadVexFile() {
  std::string path = VexFileName(mapFileName_);
  FileStamp vex = StampOf(path), module = StampOf(moduleFileName_);
  // A table older than its module belongs to an earlier build and would name wrong lines.
  if (vex.size < 0 || vex.mtimeNs < module.mtimeNs) return false;
  std::string data;
  return ReadFileBytes(path, data) && ImportPacked(data);
}

bool TMapFile::ImportPacked(const std::string& data) {
  if (data.size() <= kHeaderV2 || data.compare(0, 14, kMarker, 14) != 0) return false;
  uint32_t n = Get32(data, 14), version = Get32(data, 18);
  if (version != 2 && version != 3) return false;
  size_t header = version == 3 ? kHeaderV3 : kHeaderV2;
  if (data.size() < header || data.size() - header < n) return false;
  bool reduced = false;
  if (version == 3) {
    char print[40];
    std::snprintf(print, sizeof print, "$%08X, $%08X, $%08X", static_cast<uint32_t>(data.size()),
                  Get32(data, 22), Get32(data, 26));
    if (!minDebugInfo_.empty() && minDebugInfo_ != print) return false;
    reduced = (Get32(data, 30) & kFlagReduced) != 0;
    minDebugInfo_ = reduced ? std::string(print) : std::string();
  } else if (!minDebugInfo_.empty()) {
    return false;
  }
  std::string payload = data.substr(header, n);
  LegacyDecrypt(payload, PackedKey(n));
  std::string stream = UnpackCompressed(payload);
  if (stream.empty()) return false;

  StreamReader r(stream);
  uintptr_t base = baseOfCode_;
  uint32_t count;
  if (!r.U32(count) || count > r.Remaining()) return false;
  for (uint32_t i = 0; i < count; ++i) {
    TMfSegment s;
    uint32_t start, length;
    if (!r.U32(start) || !r.U32(length)) return false;
    s.IsValid = s.Code = true;
    s.StartAddress = base + start;
    s.Length = length;
    if (reduced) {
      uint8_t flag;
      if (!r.Byte(flag)) return false;
      s.LineNumbers = flag != 0;
      s.Unit_ = "segment%" + std::to_string(i);
    } else if (!r.Text(s.Unit_)) {
      return false;
    }
    segments_.push_back(std::move(s));
  }
  if (!r.U32(count) || count > r.Remaining()) return false;
  uintptr_t address = base;
  for (uint32_t i = 0; i < count; ++i) {
    TMfPublic p;
    p.IsValid = p.Code = true;
    if (reduced)
      p.Name = "public%" + std::to_string(i);
    else if (!r.Text(p.Name))
      return false;
    if (i == 0) {
      uint32_t first;
      if (!r.U32(first)) return false;
      address = base + first;
    } else {
      int64_t diff;
      if (!r.Packed(diff)) return false;
      address += static_cast<uintptr_t>(diff);
    }
    p.Address = address;
    publics_.push_back(std::move(p));
  }
  if (!r.U32(count) || count > r.Remaining()) return false;
  if (count > 0) {
    uint32_t line, first;
    if (!r.U32(line) || !r.U32(first)) return false;
    TMfLine l{static_cast<int32_t>(line), base + first};
    lines_.push_back(l);
    for (uint32_t i = 1; i < count; ++i) {
      int64_t dl, da;
      if (!r.Packed(dl) || !r.Packed(da)) return false;
      l.Line += static_cast<int32_t>(dl);
      l.Address += static_cast<uintptr_t>(da);
      lines_.push_back(l);
    }
  }
  uint32_t entry;
  if (r.Remaining() == 4 && r.U32(entry)) entryPoint_ = base + entry;
  return true;
}

bool TMapFile::ReadElfDwarf() {
  static const Dwfl_Callbacks callbacks = {dwfl_build_id_find_elf, LocalDebugInfo,
                                           dwfl_offline_section_address, nullptr};
  std::unique_ptr<Dwfl, decltype(&dwfl_end)> dwfl(dwfl_begin(&callbacks), &dwfl_end);
  if (!dwfl) return false;
  Dwfl_Module* mod = dwfl_report_elf(dwfl.get(), FileNameOnly(moduleFileName_).c_str(),
                                     moduleFileName_.c_str(), -1, bias_, true);
  if (!mod || dwfl_report_end(dwfl.get(), nullptr, nullptr) != 0) return false;
  GElf_Addr elfBias = 0;
  Elf* elf = dwfl_module_getelf(mod, &elfBias);
  if (!elf) return false;
  GElf_Ehdr ehdr;
  if (gelf_getehdr(elf, &ehdr) && ehdr.e_entry) entryPoint_ = ehdr.e_entry + elfBias;

  auto inCode = [&](uintptr_t a) { return a >= baseOfCode_ && a < topOfCode_; };

  // Publics: the functions of the symbol table, one per address.
  int symbols = dwfl_module_getsymtab(mod);
  std::vector<std::pair<uintptr_t, const char*>> funcs;
  std::unordered_set<uintptr_t> funcStarts, funcEnds;
  for (int i = 1; i < symbols; ++i) {
    if (i % 4096 == 0) NoteReportProgress();
    GElf_Sym sym;
    GElf_Addr addr;
    GElf_Word shndx;
    const char* name = dwfl_module_getsym_info(mod, i, &sym, &addr, &shndx, nullptr, nullptr);
    int type = GELF_ST_TYPE(sym.st_info);
    if (!name || !*name || (type != STT_FUNC && type != STT_GNU_IFUNC)) continue;
    if (sym.st_shndx == SHN_UNDEF || !inCode(addr)) continue;
    funcs.emplace_back(addr, name);
    funcStarts.insert(addr);
    if (sym.st_size) funcEnds.insert(addr + sym.st_size);
  }
  std::stable_sort(funcs.begin(), funcs.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (size_t i = 0; i < funcs.size(); ++i)
    if (i == 0 || funcs[i].first != funcs[i - 1].first)
      AddPublic(true, Demangle(funcs[i].second), funcs[i].first);

  // Lines: each row holds up to the next row of its unit; rows at one address give way to
  // the last of them. Consecutive ranges of one source file form a segment. The rows come
  // sorted by address, a sequence's end before the other rows at its address: a row at the
  // address where a sequence ends and a function ends, with no function starting there, is
  // the ending sequence's empty last row, not the start of the code that follows (padding
  // up to the next function has no line).
  struct Range {
    uintptr_t start, end;
    int line;
    uint32_t file;
  };
  std::vector<Range> ranges;
  std::vector<std::string> files;
  std::unordered_map<std::string, uint32_t> fileIndex;
  std::unordered_set<uintptr_t> sequenceEnds;
  Dwarf_Addr cuBias = 0;
  for (Dwarf_Die* cu = nullptr; (cu = dwfl_module_nextcu(mod, cu, &cuBias)) != nullptr;) {
    // A large program's lines take seconds to read: a faulting thread waiting for its report
    // must see it move on.
    NoteReportProgress();
    Dwarf_Lines* lines = nullptr;
    size_t count = 0;
    if (dwarf_getsrclines(cu, &lines, &count) != 0) continue;
    for (size_t i = 0; i + 1 < count; ++i) {
      Dwarf_Line* l = dwarf_onesrcline(lines, i);
      Dwarf_Line* next = dwarf_onesrcline(lines, i + 1);
      Dwarf_Addr a = 0, b = 0;
      bool end = false;
      int lineNo = 0;
      if (!l || !next || dwarf_lineaddr(l, &a) != 0 || dwarf_lineaddr(next, &b) != 0 ||
          dwarf_lineendsequence(l, &end) != 0)
        continue;
      a += cuBias;
      b += cuBias;
      if (end) sequenceEnds.insert(a);
      if (end || b <= a || !inCode(a)) continue;
      if (sequenceEnds.count(a) && funcEnds.count(a) && !funcStarts.count(a)) continue;
      dwarf_lineno(l, &lineNo);
      const char* src = dwarf_linesrc(l, nullptr, nullptr);
      std::string file = src ? src : "";
      auto [it, added] = fileIndex.emplace(file, static_cast<uint32_t>(files.size()));
      if (added) files.push_back(file);
      ranges.push_back({a, std::min<uintptr_t>(b, topOfCode_), lineNo, it->second});
    }
  }
  std::stable_sort(ranges.begin(), ranges.end(),
                   [](const Range& x, const Range& y) { return x.start < y.start; });
  const Range* prev = nullptr;
  for (const Range& r : ranges) {
    if (prev && prev->end < r.start) lines_.push_back({0, prev->end});
    lines_.push_back({r.line, r.start});
    bool joins = prev && prev->file == r.file && prev->end >= r.start && !segments_.empty();
    if (joins) {
      TMfSegment& s = segments_.back();
      s.Length = static_cast<uint32_t>(std::max<uintptr_t>(s.StartAddress + s.Length, r.end) -
                                       s.StartAddress);
    } else {
      AddSegment(true, files[r.file], r.start, static_cast<uint32_t>(r.end - r.start), false);
    }
    prev = &r;
  }
  if (prev) lines_.push_back({0, prev->end});
  return !publics_.empty() || !segments_.empty();
}

void TMapFile::AddSegment(bool code, const std::string& unit, uintptr_t start, uint32_t length,
                          bool merge) {
  if (codeOnly_ && !code) return;
  long& last = lastAdded_[code ? 1 : 0];
  if (merge && last >= 0) {
    TMfSegment& s = segments_[static_cast<size_t>(last)];
    if (s.Unit_ == unit && start >= s.StartAddress && start <= s.StartAddress + s.Length + 2) {
      s.Length = static_cast<uint32_t>(
          std::max<uintptr_t>(s.StartAddress + s.Length, start + length) - s.StartAddress);
      return;
    }
  }
  segments_.push_back({true, code, start, length, unit, false});
  last = static_cast<long>(segments_.size() - 1);
}

void TMapFile::AddPublic(bool code, const std::string& name, uintptr_t address) {
  if (codeOnly_ && !code) return;
  publics_.push_back({true, code, name, address});
}

void TMapFile::SortTables() {
  std::stable_sort(segments_.begin(), segments_.end(),
                   [](const TMfSegment& a, const TMfSegment& b) {
                     if (a.Code != b.Code) return a.Code;
                     if (a.StartAddress != b.StartAddress) return a.StartAddress < b.StartAddress;
                     return a.Length > b.Length;
                   });
  std::stable_sort(publics_.begin(), publics_.end(),
                   [](const TMfPublic& a, const TMfPublic& b) { return a.Address < b.Address; });
  std::stable_sort(lines_.begin(), lines_.end(),
                   [](const TMfLine& a, const TMfLine& b) { return a.Address < b.Address; });
  JoinSegments();
}

// Cuts overlaps so that every address lies in at most one segment of each kind.
void TMapFile::JoinSegments() {
  std::vector<TMfSegment> out;
  for (TMfSegment& s : segments_) {
    if (!out.empty()) {
      TMfSegment& cur = out.back();
      if (cur.Code == s.Code && (cur.StartAddress == s.StartAddress || cur.Length == 0)) {
        cur = std::move(s);
        continue;
      }
      if (cur.Code == s.Code && cur.StartAddress + cur.Length > s.StartAddress)
        cur.Length = static_cast<uint32_t>(s.StartAddress - cur.StartAddress);
    }
    out.push_back(std::move(s));
  }
  segments_ = std::move(out);
}

TMfSegment TMapFile::FindSegment(bool code, uintptr_t address) const {
  auto it = std::upper_bound(segments_.begin(), segments_.end(), std::make_pair(code, address),
                             [](const std::pair<bool, uintptr_t>& key, const TMfSegment& s) {
                               if (key.first != s.Code) return key.first;  // code sorts first
                               return key.second < s.StartAddress;
                             });
  if (it == segments_.begin()) return {};
  --it;
  if (it->Code != code || address < it->StartAddress || address - it->StartAddress >= it->Length)
    return {};
  return *it;
}

TMfSegment TMapFile::FindSegmentAt(size_t index) const {
  return index < segments_.size() ? segments_[index] : TMfSegment{};
}

TMfPublic TMapFile::FindPublic(uintptr_t address) const {
  auto it = std::upper_bound(publics_.begin(), publics_.end(), address,
                             [](uintptr_t a, const TMfPublic& p) { return a < p.Address; });
  if (it == publics_.begin()) return {};
  if (it == publics_.end() && topOfCode_ != 0 && address >= topOfCode_) return {};
  return *(it - 1);
}

TMfPublic TMapFile::FindPublicAt(size_t index) const {
  return index < publics_.size() ? publics_[index] : TMfPublic{};
}

uintptr_t TMapFile::FindPublic(bool code, const std::string& unit, const std::string& name,
                               bool caseSensitive) const {
  auto search = [&](const std::string& u) -> uintptr_t {
    for (const TMfSegment& s : segments_) {
      if (s.Code != code || !(SameText(s.Unit_, u) || SameText(FileNameOnly(s.Unit_), u))) continue;
      for (const TMfPublic& p : publics_) {
        if (p.Code != code || p.Address < s.StartAddress || p.Address > s.StartAddress + s.Length)
          continue;
        if (caseSensitive ? p.Name == name : SameText(p.Name, name)) return p.Address;
      }
    }
    return 0;
  };
  uintptr_t found = search(unit);
  if (found || unit.find('.') != std::string::npos) return found;
  for (const char* ext : {".cpp", ".h", ".c"})
    if ((found = search(unit + ext)) != 0) return found;
  return 0;
}

int TMapFile::FindLine(uintptr_t address) const {
  uintptr_t next = 0;
  return FindLine(address, next);
}

int TMapFile::FindLine(uintptr_t address, uintptr_t& next) const {
  next = 0;
  if (lines_.empty()) {
    TMfSegment s = FindSegment(true, address);
    return s.IsValid && s.LineNumbers ? -1 : 0;
  }
  auto it = std::upper_bound(lines_.begin(), lines_.end(), address,
                             [](uintptr_t a, const TMfLine& l) { return a < l.Address; });
  if (it == lines_.begin()) return 0;
  if (it == lines_.end()) {
    if (topOfCode_ != 0 && address >= topOfCode_) return 0;
    next = topOfCode_;  // 0 when the code end is unknown
  } else {
    next = it->Address;
  }
  const TMfLine& l = *(it - 1);
  TMfSegment s = FindSegment(true, address);
  if (!s.IsValid || l.Address < s.StartAddress || l.Address > s.StartAddress + s.Length) return 0;
  return l.Line;
}

uintptr_t TMapFile::FindAddress(const std::string& unit, const std::string& name) const {
  return FindPublic(true, unit, name, false);
}

std::string PackSymbolTable(const std::string& stream, bool newFormat, bool reduced) {
  try {
    std::string payload = PackCompressed(stream);
    if (payload.empty()) return {};
    uint32_t crc = Get32(payload, 8);
    uint32_t n = static_cast<uint32_t>(payload.size());
    LegacyEncrypt(payload, PackedKey(n));
    std::string out(kMarker, 14);
    Put32(out, n);
    Put32(out, newFormat ? 3 : 2);
    if (newFormat) {
      uint32_t dos = DosDateTimeUtcNow();
      Put16(out, dos & 0xFFFF);
      Put16(out, dos >> 16);
      Put32(out, crc);
      Put32(out, reduced ? kFlagReduced : 0);
    }
    out += payload;
    out.append((4 - out.size() % 4) % 4, '\0');
    return out;
  } catch (...) {
    return {};
  }
}

std::string TMapFile::Export(bool newFormat, bool minDebugInfoOnly, bool hideUglyItems) const {
  if (!valid_) return {};
  try {
    uintptr_t base = baseOfCode_;
    std::string stream;
    std::vector<const TMfSegment*> segs;
    for (const TMfSegment& s : segments_)
      if (s.Code && s.StartAddress >= base) segs.push_back(&s);
    Put32(stream, static_cast<uint32_t>(segs.size()));
    for (const TMfSegment* s : segs) {
      Put32(stream, static_cast<uint32_t>(s->StartAddress - base));
      Put32(stream, s->Length);
      if (!minDebugInfoOnly) {
        PutText(stream, s->Unit_);
      } else {
        uintptr_t lastByte = s->StartAddress + (s->Length ? s->Length - 1 : 0);
        stream += static_cast<char>(s->LineNumbers || FindLine(lastByte) > 0 ? 1 : 0);
      }
    }
    std::vector<const TMfPublic*> pubs;
    for (const TMfPublic& p : publics_)
      if (p.Code && p.Address >= base) pubs.push_back(&p);
    Put32(stream, static_cast<uint32_t>(pubs.size()));
    uintptr_t prev = 0;
    for (size_t i = 0; i < pubs.size(); ++i) {
      if (!minDebugInfoOnly)
        PutText(stream, hideUglyItems && FindLine(pubs[i]->Address) <= 0
                            ? std::string()
                            : PackedSymbolName(pubs[i]->Name));
      if (i == 0)
        Put32(stream, static_cast<uint32_t>(pubs[i]->Address - base));
      else
        PutPacked(stream, static_cast<int64_t>(pubs[i]->Address - prev));
      prev = pubs[i]->Address;
    }
    std::vector<const TMfLine*> lines;
    if (!minDebugInfoOnly)
      for (const TMfLine& l : lines_)
        if (l.Address >= base) lines.push_back(&l);
    Put32(stream, static_cast<uint32_t>(lines.size()));
    for (size_t i = 0; i < lines.size(); ++i) {
      if (i == 0) {
        Put32(stream, static_cast<uint32_t>(lines[0]->Line));
        Put32(stream, static_cast<uint32_t>(lines[0]->Address - base));
      } else {
        PutPacked(stream, int64_t(lines[i]->Line) - lines[i - 1]->Line);
        PutPacked(stream, static_cast<int64_t>(lines[i]->Address - lines[i - 1]->Address));
      }
    }
    if (entryPoint_ >= base && entryPoint_ - base <= 0xFFFFFFFFu)
      Put32(stream, static_cast<uint32_t>(entryPoint_ - base));

    return PackSymbolTable(stream, newFormat, minDebugInfoOnly);
  } catch (...) {
    return {};
  }
}

namespace {

struct CacheEntry {
  std::string path;
  FileStamp stamp;
  uintptr_t base;
  std::shared_ptr<const TMapFile> map;
};

THoldSafeMutex& CacheMutex() {
  static auto* m = new THoldSafeMutex;
  return *m;
}
std::vector<CacheEntry>& Cache() {
  static auto* c = new std::vector<CacheEntry>;
  return *c;
}

}  // namespace

std::shared_ptr<const TMapFile> GetModuleMapFile(uintptr_t address) {
  try {
    TModuleImage image;
    if (address == 0) {
      std::vector<TModuleImage> all = ModuleImages();
      if (all.empty() || !all.front().isProgram) return std::make_shared<TMapFile>();
      image = all.front();
    } else if (!ModuleOfAddress(address, image)) {
      return std::make_shared<TMapFile>();
    }
    FileStamp stamp = StampOf(image.path);
    std::lock_guard<THoldSafeMutex> g(CacheMutex());
    auto& cache = Cache();
    for (size_t i = 0; i < cache.size(); ++i) {
      if (cache[i].path != image.path) continue;
      if (cache[i].stamp == stamp && cache[i].base == image.base) return cache[i].map;
      cache[i] = std::move(cache.back());
      cache.pop_back();
      break;
    }
    auto map = std::make_shared<const TMapFile>(image, true, false);
    if (map->IsValid()) cache.push_back({image.path, stamp, image.base, map});
    return map;
  } catch (...) {
    return std::make_shared<TMapFile>();
  }
}

void ClearMapFileCache() {
  std::lock_guard<THoldSafeMutex> g(CacheMutex());
  Cache().clear();
}

bool AddressSymbolInfo(uintptr_t address, TAddressSymbol& info) {
  if (address == 0) address = reinterpret_cast<uintptr_t>(__builtin_return_address(0)) - 1;
  auto map = GetModuleMapFile(address);
  if (!map->IsValid()) return false;
  info = {};
  info.module = map->ModuleFileName();
  info.unit = map->FindSegment(true, address).Unit_;
  info.line = map->FindLine(address);
  TMfPublic p = map->FindPublic(address);
  if (p.IsValid) {
    info.functionStart = p.Address;
    info.function = p.Name;
  }
  return true;
}

std::string CodeAddrName(uintptr_t address) {
  auto map = GetModuleMapFile(address);
  TMfPublic p = map->FindPublic(address);
  if (!p.IsValid || p.Address != address) return {};
  std::string unit = FileNameOnly(map->FindSegment(true, address).Unit_);
  std::string name = unit.empty() ? p.Name : unit + "." + p.Name;
  if (p.Name.find('%') != std::string::npos)
    name += " (" + FileNameOnly(map->ModuleFileName()) + ")";
  return name;
}

void CodeAddrLine(uintptr_t address, int& line, uintptr_t& rangeStart, uintptr_t& rangeEnd) {
  if (line != 0 && address >= rangeStart && address < rangeEnd) return;
  uintptr_t next = 0;
  line = std::max(0, GetModuleMapFile(address)->FindLine(address, next));
  rangeStart = address;
  rangeEnd = next;
}

std::string ExportProgramSymbols(const std::string& path) {
  std::vector<TModuleImage> all = ModuleImages();
  if (all.empty() || !all.front().isProgram) return "the program's module was not found";
  TMapFile map(all.front(), true, false, true);
  if (!map.IsValid()) return "the program has no symbols";
  std::string packed = map.Export(true, false, false);
  if (packed.empty()) return "packing the symbol table failed";
  std::string target = path.empty() ? VexFileName(all.front().path) : path;
  std::string temp = target + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(packed.data(), static_cast<std::streamsize>(packed.size()));
    out.close();
    if (!out) {
      std::remove(temp.c_str());
      return "cannot write " + temp;
    }
  }
  if (std::rename(temp.c_str(), target.c_str()) != 0) {
    std::string reason = ErrorCodeText(errno);
    std::remove(temp.c_str());
    return "cannot write " + target + ": " + reason;
  }
  return {};
}

}  // namespace zr
