#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <sstream>

#include "CrashTestSupport.h"
#include "crash/CrashText.h"
#include "crash/CrashZip.h"
#include "crash/MapFile.h"

namespace zr {
namespace {

using crash::AddressText;
using crash::FileNameOnly;
using crash::IntToHexText;
using crashtest::ReadFile;
using crashtest::RunCommand;
using crashtest::TempDir;

TModuleImage ProgramImage() {
  std::vector<TModuleImage> all = ModuleImages();
  EXPECT_FALSE(all.empty());
  EXPECT_TRUE(all.front().isProgram);
  return all.front();
}

// The program's table as read from its debug information: seconds of work under the
// sanitizers, so the cases of a suite share one.
const TMapFile& ProgramMap() {
  static const TMapFile map(ProgramImage(), true, false, true);
  return map;
}

// The function symbols of an ELF file as [start, end) of the file's own addresses, sorted.
// The alignment bytes between two functions lie in none: no return address or fault lies
// there, the line table's last row runs on over them, and addr2line names no line.
using TRanges = std::vector<std::pair<uintptr_t, uintptr_t>>;
TRanges FunctionSymbolRanges(const std::string& path) {
  TRanges out;
  const std::string bytes = ReadFile(path);
  if (bytes.size() < sizeof(Elf64_Ehdr)) return out;
  const auto* eh = reinterpret_cast<const Elf64_Ehdr*>(bytes.data());
  for (int i = 0; i < eh->e_shnum; ++i) {
    const size_t at = eh->e_shoff + size_t(i) * eh->e_shentsize;
    if (at + sizeof(Elf64_Shdr) > bytes.size()) break;
    const auto* sh = reinterpret_cast<const Elf64_Shdr*>(bytes.data() + at);
    if (sh->sh_type != SHT_SYMTAB) continue;
    for (size_t k = sh->sh_offset; k + sizeof(Elf64_Sym) <= sh->sh_offset + sh->sh_size &&
                                   k + sizeof(Elf64_Sym) <= bytes.size();
         k += sizeof(Elf64_Sym)) {
      const auto* sym = reinterpret_cast<const Elf64_Sym*>(bytes.data() + k);
      if (ELF64_ST_TYPE(sym->st_info) == STT_FUNC && sym->st_size > 0)
        out.emplace_back(sym->st_value, sym->st_value + sym->st_size);
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Addresses of this program's own library code (built with line tables): every function
// start and one address inside each function's symbol, up to a few hundred. toFile turns a
// table address into the file's own. The parts an optimised build splits off a function
// (".cold") start in the middle of its code, often inside inlined code, so they count as
// insides, never as starts.
std::vector<uintptr_t> SampleAddresses(const TMapFile& map, bool starts, const std::string& units,
                                       const TRanges& functions, uintptr_t toFile) {
  std::vector<uintptr_t> out;
  std::mt19937 rng(142);
  for (size_t i = 0; i + 1 < map.PublicCount() && out.size() < 200; ++i) {
    TMfPublic p = map.FindPublicAt(i), next = map.FindPublicAt(i + 1);
    TMfSegment s = map.FindSegment(true, p.Address);
    if (!s.IsValid || s.Unit_.find(units) == std::string::npos) continue;
    if (starts) {
      if (p.Name.find("[clone .cold]") == std::string::npos && !p.Name.ends_with(".cold"))
        out.push_back(p.Address);
      continue;
    }
    const uintptr_t file = p.Address + toFile;
    auto holder =
        std::upper_bound(functions.begin(), functions.end(), std::make_pair(file, UINTPTR_MAX));
    if (holder == functions.begin() || (--holder)->second <= file) continue;
    const uintptr_t end = std::min(next.Address, holder->second - toFile);
    out.push_back(p.Address + rng() % (end - p.Address));
  }
  return out;
}

// What addr2line tells of one address: the function that holds it (the outermost of the
// inline chain: an optimised build may start a function with inlined code) and the line of
// the innermost.
struct Addr2Line {
  std::string function, location;
};

std::vector<Addr2Line> RunAddr2Line(const TModuleImage& image,
                                    const std::vector<uintptr_t>& addrs) {
  TempDir dir;
  std::string list;
  for (uintptr_t a : addrs) list += "0x" + IntToHexText(a - image.bias) + "\n";
  std::string file = dir.Write("addrs", list);
  // -a starts each address's answer with the address; -i adds the inline chain, innermost
  // first.
  auto r = RunCommand("addr2line -a -i -f -C -e '" + image.path + "' < '" + file + "'");
  EXPECT_EQ(r.exitCode, 0);
  std::vector<Addr2Line> out;
  std::istringstream in(r.output);
  std::string line, function, location;
  bool first = false;
  while (std::getline(in, line)) {
    if (line.starts_with("0x") &&
        line.find_first_not_of("0123456789abcdef", 2) == std::string::npos) {
      out.emplace_back();
      first = true;
      continue;
    }
    if (out.empty() || !std::getline(in, location)) break;
    size_t d = location.find(" (discriminator");
    if (d != std::string::npos) location.erase(d);
    out.back().function = line;
    if (first) out.back().location = location;
    first = false;
  }
  return out;
}

// "file:line"; every form without a line ("??:0", "file:?", padding after a function that
// addr2line gives its unit's name) reads "no line".
std::string Location(const std::string& file, const std::string& line) {
  return line == "?" || line == "0" ? "no line" : file + ":" + line;
}
std::string OurLocation(const TMapFile& map, uintptr_t a) {
  int line = map.FindLine(a);
  return Location(map.FindSegment(true, a).Unit_, std::to_string(line));
}
std::string TheirLocation(const std::string& location) {
  size_t colon = location.rfind(':');
  return Location(location.substr(0, colon), location.substr(colon + 1));
}

// file:line per module address as llvm-symbolizer reads it (the second referee, below).
std::vector<std::string> SymbolizerLocations(const std::string& path,
                                             const std::vector<uintptr_t>& addrs) {
  TempDir dir;
  std::string list;
  for (uintptr_t a : addrs) list += "0x" + IntToHexText(a) + "\n";
  const std::string file = dir.Write("addrs", list);
  auto r =
      RunCommand("llvm-symbolizer --no-inlines --obj='" + path + "' < '" + file + "' 2>/dev/null");
  std::vector<std::string> out;
  std::istringstream in(r.output);
  std::string function, location, blank;
  while (std::getline(in, function) && std::getline(in, location)) {
    std::getline(in, blank);
    // "file:line:column"
    const size_t column = location.rfind(':');
    out.push_back(column == std::string::npos ? location : location.substr(0, column));
  }
  return out;
}

// Compares file:line at addresses inside functions, and the function name at function starts
// (where nothing is inlined yet), with addr2line. offset: the table's addresses plus offset
// are the module's addresses.
void ExpectAddr2LineAnswers(const TMapFile& map, const TModuleImage& image, uintptr_t offset,
                            const std::string& units) {
  const TRanges functions = FunctionSymbolRanges(image.path);
  ASSERT_FALSE(functions.empty()) << image.path;
  std::vector<uintptr_t> inside =
      SampleAddresses(map, false, units, functions, offset - image.bias);
  std::vector<uintptr_t> starts = SampleAddresses(map, true, units, functions, offset - image.bias);
  ASSERT_GE(inside.size(), 100u);
  std::vector<uintptr_t> all = inside;
  all.insert(all.end(), starts.begin(), starts.end());
  std::vector<uintptr_t> moduleAddrs;
  for (uintptr_t a : all) moduleAddrs.push_back(a + offset);
  std::vector<Addr2Line> expected = RunAddr2Line(image, moduleAddrs);
  ASSERT_EQ(expected.size(), all.size());
  // binutils 2.40 reads a line sequence that never sets its file as the primary source file
  // (entry 0), where DWARF 5's default is entry 1, which gcc leaves set for functions defined
  // in a header (implicit destructors, inline members emitted out of line). llvm-symbolizer
  // reads entry 1, as libdw does, and settles these disagreements; it has no say elsewhere.
  std::vector<size_t> disputed;
  for (size_t i = 0; i < all.size(); ++i)
    if (OurLocation(map, all[i]) != TheirLocation(expected[i].location)) disputed.push_back(i);
  std::vector<uintptr_t> disputedAddrs;
  for (size_t i : disputed) disputedAddrs.push_back(moduleAddrs[i] - image.bias);
  const std::vector<std::string> second = disputed.empty()
                                              ? std::vector<std::string>()
                                              : SymbolizerLocations(image.path, disputedAddrs);
  for (size_t k = 0; k < disputed.size(); ++k) {
    const size_t i = disputed[k];
    const std::string ours = OurLocation(map, all[i]), theirs = TheirLocation(expected[i].location);
    const bool sameLine = ours.substr(ours.rfind(':') + 1) == theirs.substr(theirs.rfind(':') + 1);
    if (sameLine && k < second.size() && TheirLocation(second[k]) == ours) continue;
    EXPECT_EQ(ours, theirs) << AddressText(moduleAddrs[i]);
  }
  // Packed names keep their first 255 bytes. An optimised build emits some functions only as
  // concrete copies of an abstract one, which addr2line names by their bare name ("_M_invoke",
  // "EachTable<...>"): our name must then hold that identifier. Clone suffixes ("[clone
  // .isra.0]") are left out on both sides: either tool may name a clone by its origin.
  for (size_t i = inside.size(); i < all.size(); ++i) {
    auto unclone = [](std::string name) { return name.substr(0, name.find(" [clone .")); };
    const std::string packed = map.FindPublic(all[i]).Name.substr(0, 255);
    const std::string ours = unclone(packed);
    const std::string theirs = unclone(expected[i].function);
    const std::string id = theirs.substr(0, theirs.find_first_of("<("));
    if (id.find("::") == std::string::npos && ours != theirs) {
      // A packed name may have lost the identifier with its tail.
      if (packed.size() < 255) {
        EXPECT_NE(ours.find(id), std::string::npos)
            << ours << " / " << theirs << " " << AddressText(moduleAddrs[i]);
      }
    } else {
      EXPECT_EQ(ours, theirs.substr(0, 255)) << AddressText(moduleAddrs[i]);
    }
  }
}

TEST(MapFileTest, LinesAndFunctionsMatchAddr2line) {
  const TMapFile& map = ProgramMap();
  ASSERT_TRUE(map.IsValid());
  ExpectAddr2LineAnswers(map, ProgramImage(), 0, "/src/crash/");
}

// The code start of an ELF file: the virtual address of its executable segment.
uintptr_t ElfCodeStart(const std::string& path) {
  std::string bytes = ReadFile(path);
  if (bytes.size() < sizeof(Elf64_Ehdr)) return 0;
  const auto* eh = reinterpret_cast<const Elf64_Ehdr*>(bytes.data());
  for (int i = 0; i < eh->e_phnum; ++i) {
    size_t at = eh->e_phoff + size_t(i) * eh->e_phentsize;
    if (at + sizeof(Elf64_Phdr) > bytes.size()) break;
    const auto* ph = reinterpret_cast<const Elf64_Phdr*>(bytes.data() + at);
    if (ph->p_type == PT_LOAD && (ph->p_flags & PF_X)) return ph->p_vaddr;
  }
  return 0;
}

TEST(MapFileTest, ProgramSymbolFileFromTheBuildMatchesAddr2line) {
  std::string program = std::string(ZR_BINARY_DIR) + "/src/service/main/pokercorvane7";
  // A tree that builds the crash reporter's tests alone has no program (scripts/test
  // checks it in the optimised tree).
  if (access(program.c_str(), F_OK) != 0) GTEST_SKIP() << "no program in this build tree";
  std::string packed = ReadFile(VexFileName(program));
  ASSERT_FALSE(packed.empty()) << "the build writes " << VexFileName(program);
  TMapFile map(packed);
  ASSERT_TRUE(map.IsValid());
  uintptr_t codeStart = ElfCodeStart(program);
  ASSERT_NE(codeStart, 0u);
  TModuleImage image;
  image.path = program;  // addr2line reads the file's own virtual addresses
  ExpectAddr2LineAnswers(map, image, codeStart, "/src/");
}

TEST(MapFileTest, LookupEdges) {
  TModuleImage image = ProgramImage();
  const TMapFile& map = ProgramMap();
  ASSERT_TRUE(map.IsValid());
  TMfPublic last = map.FindPublicAt(map.PublicCount() - 1);
  ASSERT_TRUE(last.IsValid);
  ASSERT_LT(last.Address, map.TopOfCode());
  EXPECT_EQ(map.FindPublic(map.TopOfCode() - 1).Address, last.Address);
  EXPECT_FALSE(map.FindPublic(map.TopOfCode()).IsValid);
  EXPECT_FALSE(map.FindPublic(map.FindPublicAt(0).Address - 1).IsValid);
  EXPECT_FALSE(map.FindPublicAt(map.PublicCount()).IsValid);
  EXPECT_FALSE(map.FindSegmentAt(map.SegmentCount()).IsValid);
  EXPECT_EQ(map.FindLine(0), 0);
  EXPECT_EQ(map.FindLine(map.TopOfCode()), 0);
  // Named lookups: by source file and function name.
  auto crc = reinterpret_cast<uintptr_t>(&AddToCrc32);
  EXPECT_EQ(map.FindAddress("CrashZip.cpp", "zr::AddToCrc32(unsigned int, void const*, long)"),
            crc);
  EXPECT_EQ(
      map.FindPublic(true, "CrashZip", "zr::AddToCrc32(unsigned int, void const*, long)", true),
      crc);
  EXPECT_EQ(
      map.FindPublic(true, "CrashZip", "ZR::ADDTOCRC32(UNSIGNED INT, VOID CONST*, LONG)", true),
      0u);
  EXPECT_EQ(CodeAddrName(crc), "CrashZip.cpp.zr::AddToCrc32(unsigned int, void const*, long)");
  EXPECT_EQ(CodeAddrName(crc + 1), "");
  int line = 0;
  uintptr_t from = 0, to = 0;
  CodeAddrLine(crc, line, from, to);
  EXPECT_GT(line, 0);
  EXPECT_EQ(from, crc);
  EXPECT_GT(to, crc);
  TAddressSymbol info;
  ASSERT_TRUE(AddressSymbolInfo(crc + 4, info));
  EXPECT_EQ(info.module, image.path);
  EXPECT_EQ(FileNameOnly(info.unit), "CrashZip.cpp");
  EXPECT_EQ(info.functionStart, crc);
  EXPECT_GT(info.line, 0);
}

// The packed table read back alone answers like the tables it came from (relative to the
// code start).
void ExpectSameAnswers(const TMapFile& full, const TMapFile& packed, uintptr_t offset,
                       bool names = true) {
  std::mt19937 rng(9);
  uintptr_t span = full.TopOfCode() - full.BaseOfCode();
  for (int i = 0; i < 2000; ++i) {
    uintptr_t a = full.BaseOfCode() + rng() % span;
    TMfPublic p = full.FindPublic(a), q = packed.FindPublic(a - offset);
    ASSERT_EQ(p.IsValid, q.IsValid) << AddressText(a);
    if (p.IsValid) {
      EXPECT_EQ(p.Address - offset, q.Address);
      if (names) {
        EXPECT_EQ(p.Name.substr(0, 200), q.Name.substr(0, 200));
      }
    }
    if (names) {
      EXPECT_EQ(full.FindLine(a), packed.FindLine(a - offset)) << AddressText(a);
      EXPECT_EQ(full.FindSegment(true, a).Unit_, packed.FindSegment(true, a - offset).Unit_);
    }
  }
}

TEST(MapFileTest, ExportImportGivesSameAnswers) {
  const TMapFile& map = ProgramMap();
  ASSERT_TRUE(map.IsValid());
  for (bool newFormat : {true, false}) {
    std::string packed = map.Export(newFormat, false, false);
    ASSERT_EQ(packed.size() % 4, 0u);
    TMapFile back(packed);
    ASSERT_TRUE(back.IsValid());
    EXPECT_EQ(back.MinDebugInfo(), "");
    EXPECT_EQ(back.PublicCount(), map.PublicCount());
    EXPECT_EQ(back.EntryPoint(), map.EntryPoint() - map.BaseOfCode());
    ExpectSameAnswers(map, back, map.BaseOfCode());
  }
}

TEST(MapFileTest, ReducedSymbolsAndFingerprint) {
  const TMapFile& map = ProgramMap();
  std::string packed = map.Export(true, true, false);
  TMapFile reduced(packed);
  ASSERT_TRUE(reduced.IsValid());
  EXPECT_EQ(reduced.LineCount(), 0u);
  EXPECT_EQ(reduced.FindPublicAt(0).Name, "public%0");
  EXPECT_EQ(reduced.FindPublicAt(2).Name, "public%2");
  EXPECT_EQ(reduced.FindSegmentAt(1).Unit_, "segment%1");
  ASSERT_EQ(reduced.MinDebugInfo().size(), 31u);
  EXPECT_EQ(
      reduced.MinDebugInfo().substr(0, 9), "$" + [&] {
        char b[16];
        snprintf(b, sizeof b, "%08X", static_cast<unsigned>(packed.size()));
        return std::string(b);
      }());
  ExpectSameAnswers(map, reduced, map.BaseOfCode(), false);
  // A segment with lines answers -1 without a line table.
  uintptr_t crc = reinterpret_cast<uintptr_t>(&AddToCrc32) - map.BaseOfCode();
  EXPECT_EQ(reduced.FindLine(crc), -1);
}

TEST(MapFileTest, DamagedPackedTablesAreRefused) {
  const TMapFile& map = ProgramMap();
  std::string good = map.Export(true, false, false);
  ASSERT_TRUE(TMapFile(good).IsValid());
  std::vector<std::pair<const char*, std::string>> cases;
  cases.push_back({"empty", ""});
  cases.push_back({"header only", good.substr(0, 22)});
  cases.push_back({"cut payload", good.substr(0, good.size() / 2)});
  std::string marker = good;
  marker[0] ^= 1;
  cases.push_back({"marker", marker});
  std::string version = good;
  version[18] = 4;
  cases.push_back({"version", version});
  std::string payload = good;
  payload[good.size() / 2] ^= 0x40;
  cases.push_back({"payload byte", payload});
  std::string length = good;
  length[14] ^= 8;
  cases.push_back({"payload length", length});
  for (const auto& [name, bytes] : cases) EXPECT_FALSE(TMapFile(bytes).IsValid()) << name;
}

std::string Le32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

TEST(MapFileTest, HandMadeTableStreamAndEveryCutOfIt) {
  // Two segments, three publics (one 300 bytes after the previous: a long difference), two
  // lines, an entry point.
  std::string stream = Le32(2) + Le32(0) + Le32(0x100) +
                       "\x05"
                       "a.cpp" +
                       Le32(0x100) + Le32(0x400) +
                       "\x03"
                       "b.h" +
                       Le32(3) +
                       "\x01"
                       "f" +
                       Le32(0x10) +
                       "\x01"
                       "g" +
                       "\x20" +
                       "\x01"
                       "h" +
                       "\x80" + Le32(300) + Le32(2) + Le32(7) + Le32(0x10) + "\x03" + "\x05" +
                       Le32(0x20);
  TMapFile map(PackSymbolTable(stream, true, false));
  ASSERT_TRUE(map.IsValid());
  EXPECT_EQ(map.FindSegment(true, 0xFF).Unit_, "a.cpp");
  EXPECT_EQ(map.FindSegment(true, 0x100).Unit_, "b.h");
  EXPECT_FALSE(map.FindSegment(true, 0x500).IsValid);
  EXPECT_FALSE(map.FindSegment(false, 0x10).IsValid);
  EXPECT_EQ(map.FindPublic(0x2F).Name, "f");
  EXPECT_EQ(map.FindPublic(0x30).Name, "g");
  EXPECT_EQ(map.FindPublic(0x30 + 300).Name, "h");
  EXPECT_EQ(map.FindPublic(0x30 + 299).Name, "g");
  EXPECT_EQ(map.FindLine(0x14), 7);
  EXPECT_EQ(map.FindLine(0x15), 10);
  EXPECT_EQ(map.FindLine(0x15 + 50), 10);    // the code end is unknown in a table alone
  EXPECT_EQ(map.FindLine(0x15 + 0x400), 0);  // but not outside every segment
  EXPECT_EQ(map.EntryPoint(), 0x20u);
  EXPECT_EQ(map.FindPublic(true, "a", "f", true), 0x10u);  // "a" is also tried as "a.cpp"
  EXPECT_EQ(map.FindAddress("A.CPP", "G"), 0x30u);
  // Without the entry point the table is whole; any shorter cut is refused.
  EXPECT_TRUE(
      TMapFile(PackSymbolTable(stream.substr(0, stream.size() - 4), false, false)).IsValid());
  for (size_t cut = 0; cut < stream.size() - 4; ++cut)
    EXPECT_FALSE(TMapFile(PackSymbolTable(stream.substr(0, cut), true, false)).IsValid()) << cut;
  // A count beyond what the stream holds.
  std::string big = stream;
  big.replace(0, 4, Le32(0x7FFFFFFF));
  EXPECT_FALSE(TMapFile(PackSymbolTable(big, true, false)).IsValid());
}

TEST(MapFileTest, LongNamesAreCutCleanly) {
  const std::string head = "zr::TakeReconnectToken(" + std::string(210, 'x') + ")";  // 234 bytes
  const std::string wide(84, 'x');
  const std::string euro = "\xE2\x82\xAC";
  struct Case {
    const char* what;
    std::string name, packed;
  };
  const Case cases[] = {
      {"short names stay whole", "f(int) [clone .cold]", "f(int) [clone .cold]"},
      {"255 bytes stay whole", std::string(255, 'a'), std::string(255, 'a')},
      {"a clone suffix goes whole", head + " [clone .isra.0] [clone .cold]",
       head + " [clone .isra.0]"},
      {"every clone suffix goes when needed",
       std::string(250, 'a') + " [clone .constprop.0] [clone .isra.0]", std::string(250, 'a')},
      {"too long without its suffix: cut at 255", std::string(300, 'a') + " [clone .cold]",
       std::string(255, 'a')},
      {"never inside a character", std::string(254, 'a') + euro + "b", std::string(254, 'a')},
      {"never after a bracket just opened", std::string(253, 'a') + " [abi:x]",
       std::string(253, 'a')},
      {"a bracket not a clone suffix is cut", wide + wide + wide + " [with T]",
       wide + wide + wide + " [w"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PackedSymbolName(c.name), c.packed) << c.what;
    EXPECT_LE(PackedSymbolName(c.name).size(), 255u) << c.what;
  }
}

class MapFileVexTest : public ::testing::Test {
 protected:
  // A copy of this program, so its ".vex" file is the test's own.
  void SetUp() override {
    image_ = ProgramImage();
    copy_ = image_;
    copy_.path = dir_.File("program");
    std::filesystem::copy_file(image_.path, copy_.path);
    vex_ = VexFileName(copy_.path);
  }
  void SetTimes(const std::string& path, time_t seconds) {
    timespec t[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), t, 0), 0);
  }

  TempDir dir_;
  TModuleImage image_, copy_;
  std::string vex_;
};

TEST_F(MapFileVexTest, PackedFileIsTriedFirstAndDamageFallsBack) {
  EXPECT_EQ(vex_, dir_.File("program.vex"));
  TMapFile elf(copy_, true, false, true);
  ASSERT_TRUE(elf.IsValid());
  EXPECT_FALSE(TMapFile(copy_, true, true).IsValid());  // no packed file yet
  std::string packed = elf.Export(true, false, false);
  dir_.Write("program.vex", packed);
  TMapFile fromVex(copy_, true, true);
  ASSERT_TRUE(fromVex.IsValid());
  ExpectSameAnswers(elf, fromVex, 0);

  std::string damaged = packed;
  damaged[packed.size() / 3] ^= 0x11;
  dir_.Write("program.vex", damaged);
  EXPECT_FALSE(TMapFile(copy_, true, true).IsValid());
  TMapFile fallback(copy_, true, false);
  ASSERT_TRUE(fallback.IsValid());
  ExpectSameAnswers(elf, fallback, 0);

  // A packed file older than its module belongs to an earlier build.
  dir_.Write("program.vex", packed);
  SetTimes(vex_, 1000000000);
  EXPECT_FALSE(TMapFile(copy_, true, true).IsValid());
}

TEST_F(MapFileVexTest, ExportCommandWritesTheProgramTable) {
  std::string out = dir_.File("exported.vex");
  EXPECT_EQ(ExportProgramSymbols(out), "");
  TMapFile back(ReadFile(out));
  ASSERT_TRUE(back.IsValid());
  TMapFile elf(image_, true, false, true);
  ExpectSameAnswers(elf, back, elf.BaseOfCode());
  EXPECT_NE(ExportProgramSymbols(dir_.File("no/such/dir/x.vex")), "");
}

TEST(MapFileCacheTest, RewrittenModuleGetsFreshTable) {
  // A private copy of zlib, loaded beside the one in use, stands for a module whose file
  // changes while the process runs.
  TModuleImage zlib;
  ASSERT_TRUE(ModuleOfAddress(reinterpret_cast<uintptr_t>(&zlibVersion), zlib));
  TempDir dir;
  std::string copy = dir.File("libzcopy.so");
  std::filesystem::copy_file(zlib.path, copy);
  void* handle = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  auto address = reinterpret_cast<uintptr_t>(dlsym(handle, "zlibVersion"));
  ASSERT_NE(address, 0u);
  auto first = GetModuleMapFile(address);
  ASSERT_TRUE(first->IsValid());
  EXPECT_EQ(first->ModuleFileName(), copy);
  EXPECT_EQ(first->FindPublic(address).Name, "zlibVersion");
  EXPECT_EQ(GetModuleMapFile(address), first);
  timespec t[2] = {{2000000000, 0}, {2000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, copy.c_str(), t, 0), 0);
  auto second = GetModuleMapFile(address);
  EXPECT_NE(second, first);
  EXPECT_TRUE(second->IsValid());
  EXPECT_FALSE(GetModuleMapFile(1)->IsValid());  // in no module
  ClearMapFileCache();
  dlclose(handle);
}

}  // namespace
}  // namespace zr
