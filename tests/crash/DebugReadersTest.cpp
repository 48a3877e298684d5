#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "crash/CrashTestSupport.h"
#include "crash/MapFile.h"

namespace zr {
namespace {

using crashtest::TempDir;

constexpr uintptr_t kCode = 0x10000000, kData = 0x20000000;

std::string Seg(int n, uint32_t start, uint32_t length, const char* name, const char* cls) {
  char line[128];
  snprintf(line, sizeof line, " %04X:%08X %08XH %-23s %s\r\n", n, start, length, name, cls);
  return line;
}

std::string MapText(bool gap) {
  std::string t = "\r\n Start         Length     Name                   Class\r\n";
  t += Seg(1, 0x401000, 0x2100, ".text", "CODE");
  t += Seg(gap ? 3 : 2, 0x403000, 0x100, ".itext", "ICODE");
  t += Seg(gap ? 4 : 3, 0x404000, 0x800, ".data", "DATA");
  t += "\r\n\r\nDetailed map of segments\r\n\r\n";
  t += " 0001:00000000 00000100 C=CODE     S=.text    G=(none)   M=System       ACBP=A9\r\n";
  t += " 0001:00000100 00002000 C=CODE     S=.text    G=(none)   M=Main         ACBP=A9\r\n";
  t += " 0002:00000000 00000100 C=ICODE    S=.itext   G=(none)   M=Init         ACBP=A9\r\n";
  t += "\r\n\r\n  Address             Publics by Value\r\n\r\n";
  t += " 0001:00000010       System.Move\r\n";
  t += " 0001:00000120       Main.Run\r\n";
  t += " 0002:00000010       InitUnits (near)\r\n";
  t += " 0003:00000004       Main.Counter\r\n";
  t += "\r\n\r\nLine numbers for Main(main.pas) segment .text\r\n\r\n";
  t += "    10 0001:00000100    11 0001:00000108    12 0001:00000110     9 0001:00000105\r\n";
  t += "\r\n\r\nProgram entry point at 0001:00000120\r\n";
  return t;
}

TEST(DebugReadersTest, LinkerMapText) {
  TempDir dir;
  TMapFile map =
      TMapFile::FromDebugFile(dir.Write("prog.map", MapText(false)), kCode, kCode + 0x3000, kData);
  ASSERT_TRUE(map.IsValid());
  struct Case {
    uintptr_t address;
    const char* function;
    const char* unit;
    int line;
  };
  const Case cases[] = {
      {kCode + 0x10, "Move", "System", 0},
      {kCode + 0x109, "Move", "Main", 11},
      {kCode + 0x124, "Run", "Main", 12},
      {kCode + 0x2010, "InitUnits", "Init", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(map.FindPublic(c.address).Name, c.function) << std::hex << c.address;
    EXPECT_EQ(map.FindSegment(true, c.address).Unit_, c.unit) << std::hex << c.address;
    EXPECT_EQ(map.FindLine(c.address), c.line) << std::hex << c.address;
  }
  bool counter = false;
  for (size_t i = 0; i < map.PublicCount(); ++i) {
    TMfPublic p = map.FindPublicAt(i);
    if (p.Address == kData + 4) counter = p.Name == "Main.Counter" && !p.Code;
  }
  EXPECT_TRUE(counter) << "data publics keep their unit";
  EXPECT_EQ(map.EntryPoint(), kCode + 0x120);
  EXPECT_EQ(map.LineCount(), 3u) << "a line below the previous one is dropped";
}

TEST(DebugReadersTest, MapSegmentTableStopsAtAGap) {
  TempDir dir;
  TMapFile map =
      TMapFile::FromDebugFile(dir.Write("prog.map", MapText(true)), kCode, kCode + 0x3000, kData);
  ASSERT_TRUE(map.IsValid());
  EXPECT_EQ(map.FindPublic(kCode + 0x124).Name, "Run");
  EXPECT_EQ(map.PublicCount(), 2u) << "segment 3 lies beyond the gap";
  // A map of another linker's format gives nothing, so the next source is tried.
  EXPECT_FALSE(TMapFile::FromDebugFile(dir.Write("ld.map", "Memory Configuration\n\nName Origin\n"),
                                       kCode, kCode + 0x3000)
                   .IsValid());
}

// ---------------------------------------------------------------------------------------

void Put32(std::string& s, size_t at, uint32_t v) {
  if (s.size() < at + 4) s.resize(at + 4, '\0');
  for (int i = 0; i < 4; ++i) s[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
}
void Put16(std::string& s, size_t at, uint32_t v) {
  if (s.size() < at + 2) s.resize(at + 2, '\0');
  s[at] = static_cast<char>(v);
  s[at + 1] = static_cast<char>(v >> 8);
}
void Var(std::string& s, uint64_t v) {
  do {
    uint8_t b = v & 0x7F;
    v >>= 7;
    s += static_cast<char>(v ? b | 0x80 : b);
  } while (v);
}
std::string XorName(const std::string& name) {
  std::string out(1, '\1');
  for (char c : name) {
    uint8_t b = static_cast<uint8_t>(c);
    out += static_cast<char>(b == 0xAA ? b : b ^ 0xAA);
  }
  return out + '\0';
}
// Packed 6-bit characters, four to three bytes.
std::string PackedName(const std::string& name) {
  std::vector<uint32_t> codes;
  for (char c : name) {
    codes.push_back(c >= '0' && c <= '9'   ? c - '0' + 1
                    : c >= 'A' && c <= 'Z' ? c - 'A' + 11
                    : c >= 'a' && c <= 'z' ? c - 'a' + 37
                                           : 63);
  }
  codes.push_back(0);
  while (codes.size() % 4) codes.push_back(0);
  std::string out;
  for (size_t i = 0; i < codes.size(); i += 4) {
    uint32_t g = codes[i] | codes[i + 1] << 6 | codes[i + 2] << 12 | codes[i + 3] << 18;
    out += static_cast<char>(g);
    out += static_cast<char>(g >> 8);
    out += static_cast<char>(g >> 16);
  }
  return out;
}

enum Checksum { ckValid, ckWrong, ckUnchecked };

std::string JdbgFile(Checksum checksum) {
  std::string names;
  auto addName = [&](const std::string& packed) {
    uint64_t offset = names.size() + 1;
    names += packed;
    return offset;
  };
  uint64_t mainPas = addName(XorName("src/main.pas"));
  uint64_t utilPas = addName(XorName("util.pas"));
  uint64_t run = addName(PackedName("Run"));
  uint64_t odd = addName(XorName(std::string("Ma\xAAin")));
  uint64_t unit = addName(PackedName("util"));
  uint64_t helper = addName(PackedName("Helper_2"));
  const std::string end = "\xFF\xFF\xFF\xFF\x07";

  std::string sources, symbols, lines;
  Var(sources, 0);
  Var(sources, mainPas);
  Var(sources, 0x100);
  Var(sources, utilPas - mainPas);
  sources += end;
  Var(symbols, 0x10);
  Var(symbols, run);
  Var(symbols, 0);
  Var(symbols, 0x20);
  Var(symbols, odd - run);
  Var(symbols, 0);
  Var(symbols, 0xE0);
  Var(symbols, unit - odd);
  Var(symbols, helper);
  symbols += end;
  Var(lines, 0x10);
  Var(lines, 5);
  Var(lines, 0x8);
  Var(lines, 1);
  lines += end;

  std::string f(36, '\0');
  f[0] = 'J', f[1] = 'D', f[2] = 'B', f[3] = 'G', f[4] = 1;
  Put32(f, 9, static_cast<uint32_t>(f.size()));
  f += sources;
  Put32(f, 13, static_cast<uint32_t>(f.size()));
  f += symbols;
  Put32(f, 17, static_cast<uint32_t>(f.size()));
  f += lines;
  Put32(f, 21, static_cast<uint32_t>(f.size()));
  f += names;
  while (f.size() % 4) f += '\0';
  f[33] = checksum == ckUnchecked ? 0 : 1;
  // With the checksum field 0, the sum of the file's double words is the checksum itself
  // (the field straddles two of them).
  uint32_t sum = 0;
  for (size_t k = 0; k < f.size(); k += 4)
    sum += static_cast<uint32_t>(static_cast<uint8_t>(f[k]) | static_cast<uint8_t>(f[k + 1]) << 8 |
                                 static_cast<uint8_t>(f[k + 2]) << 16 |
                                 static_cast<uint32_t>(static_cast<uint8_t>(f[k + 3])) << 24);
  Put32(f, 29, checksum == ckValid ? sum : sum + 1);
  return f;
}

TEST(DebugReadersTest, JdbgFiles) {
  TempDir dir;
  TMapFile map =
      TMapFile::FromDebugFile(dir.Write("prog.jdbg", JdbgFile(ckValid)), kCode, kCode + 0x400);
  ASSERT_TRUE(map.IsValid());
  EXPECT_EQ(map.FindPublic(kCode + 0x12).Name, "Run");
  EXPECT_EQ(map.FindPublic(kCode + 0x30).Name, std::string("Ma\xAAin")) << "0xAA stays as it is";
  EXPECT_EQ(map.FindPublic(kCode + 0x110).Name, "Helper_2") << "the unit in front is removed";
  EXPECT_EQ(map.FindSegment(true, kCode + 0x20).Unit_, "main.pas");
  EXPECT_EQ(map.FindSegment(true, kCode + 0x3FF).Unit_, "util.pas")
      << "the last ends at the code end";
  EXPECT_EQ(map.FindLine(kCode + 0x12), 5);
  EXPECT_EQ(map.FindLine(kCode + 0x19), 6);

  EXPECT_FALSE(
      TMapFile::FromDebugFile(dir.Write("bad.jdbg", JdbgFile(ckWrong)), kCode, kCode + 0x400)
          .IsValid());
  EXPECT_TRUE(TMapFile::FromDebugFile(dir.Write("unchecked.jdbg", JdbgFile(ckUnchecked)), kCode,
                                      kCode + 0x400)
                  .IsValid());
  std::string shortFile = JdbgFile(ckValid).substr(0, 34);
  EXPECT_FALSE(
      TMapFile::FromDebugFile(dir.Write("short.jdbg", shortFile), kCode, kCode + 0x400).IsValid());
}

// ---------------------------------------------------------------------------------------

std::string TdsFile() {
  std::string d(8, '\0');
  d[0] = 'F', d[1] = 'B', d[2] = '0', d[3] = 'A';
  struct Sub {
    uint16_t type;
    uint32_t offset, size;
  };
  std::vector<Sub> subs;
  auto begin = [&]() { return static_cast<uint32_t>(d.size()); };
  // Names 1 and 2.
  uint32_t at = begin();
  Put32(d, at, 2);
  for (std::string n : {"C:\\src\\Engine.cpp", "@Engine@Run$qv"}) {
    d += static_cast<char>(n.size());
    d += n;
    d += '\0';
  }
  subs.push_back({0x130, at, begin() - at});
  // One module with one code segment.
  at = begin();
  d.resize(at + 28 + 12, '\0');
  Put16(d, at + 4, 1);
  Put32(d, at + 8, 1);
  Put16(d, at + 28, 1);
  Put16(d, at + 30, 1);
  Put32(d, at + 32, 0x100);
  Put32(d, at + 36, 0x40);
  subs.push_back({0x120, at, begin() - at});
  // Source lines: one file, one table of two lines.
  at = begin();
  Put16(d, at, 1);
  Put32(d, at + 2, 6);
  Put16(d, at + 6, 1);
  Put32(d, at + 8, 1);
  Put32(d, at + 12, 16);
  Put16(d, at + 16, 1);
  Put16(d, at + 18, 2);
  Put32(d, at + 20, 0x100);
  Put32(d, at + 24, 0x110);
  Put16(d, at + 28, 42);
  Put16(d, at + 30, 43);
  subs.push_back({0x127, at, begin() - at});
  // Symbols: one procedure record from offset 32, then a record of length 0.
  at = begin();
  d.resize(at + 32, '\0');
  uint32_t rec = begin();
  d.resize(rec + 46, '\0');
  Put16(d, rec, 44);
  Put16(d, rec + 2, 0x205);
  Put32(d, rec + 28, 0x100);
  Put32(d, rec + 40, 2);
  Put16(d, begin(), 0);
  d.resize(d.size() + 8, '\0');
  subs.push_back({0x129, at, begin() - at - 32});
  // The directory.
  uint32_t dir = begin();
  Put32(d, 4, dir);
  Put16(d, dir, 16);
  Put16(d, dir + 2, 12);
  Put32(d, dir + 4, static_cast<uint32_t>(subs.size()));
  Put32(d, dir + 8, 0);
  Put32(d, dir + 12, 0);
  for (size_t i = 0; i < subs.size(); ++i) {
    size_t e = dir + 16 + 12 * i;
    Put16(d, e, subs[i].type);
    Put16(d, e + 2, 1);
    Put32(d, e + 4, subs[i].offset);
    Put32(d, e + 8, subs[i].size);
  }
  return d;
}

TEST(DebugReadersTest, TurboDebuggerFile) {
  TempDir dir;
  TMapFile map = TMapFile::FromDebugFile(dir.Write("prog.tds", TdsFile()), kCode, kCode + 0x400);
  ASSERT_TRUE(map.IsValid());
  EXPECT_EQ(map.FindPublic(kCode + 0x104).Name, "@Engine@Run$qv");
  EXPECT_EQ(map.FindSegment(true, kCode + 0x104).Unit_, "C:\\src\\Engine.cpp");
  EXPECT_EQ(map.FindLine(kCode + 0x104), 42);
  EXPECT_EQ(map.FindLine(kCode + 0x110), 43);
  std::string wrong = TdsFile();
  wrong[3] = 'B';
  EXPECT_FALSE(
      TMapFile::FromDebugFile(dir.Write("wrong.tds", wrong), kCode, kCode + 0x400).IsValid());
}

// Beside a module: the ".map" wins; a ".tds" older than a ".map" that does not read is ignored.
TEST(DebugReadersTest, SiblingFilesOfAModule) {
  TempDir dir;
  TModuleImage module;
  module.path = dir.Write("engine.so", "not an ELF file");
  module.base = kCode;
  module.codeStart = kCode;
  module.codeEnd = kCode + 0x3000;
  module.dataStart = kData;
  module.dataEnd = kData + 0x1000;
  std::string tds = dir.Write("engine.tds", TdsFile());
  dir.Write("engine.map", MapText(false));
  TMapFile both(module, false, false);
  ASSERT_TRUE(both.IsValid());
  EXPECT_EQ(both.FindPublic(kCode + 0x124).Name, "Run");

  dir.Write("engine.map", "nothing of use\r\n");
  utimbuf old{time(nullptr) - 3 * 86400, time(nullptr) - 3 * 86400};
  ASSERT_EQ(utime(tds.c_str(), &old), 0);
  EXPECT_FALSE(TMapFile(module, false, false).IsValid()) << "the older .tds is not used";
  std::remove(dir.File("engine.map").c_str());
  TMapFile tdsOnly(module, false, false);
  ASSERT_TRUE(tdsOnly.IsValid());
  EXPECT_EQ(tdsOnly.FindLine(kCode + 0x104), 42);
  EXPECT_FALSE(TMapFile(module, false, true).IsValid()) << "only a .vex file when asked";
}

}  // namespace
}  // namespace zr
