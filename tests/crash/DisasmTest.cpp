#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <future>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "crash/CrashTestSupport.h"
#include "crash/Disasm.h"
#include "crash/Modules.h"

namespace zr {
namespace {

using crashtest::RunCommand;

std::vector<uint8_t> Hex(const std::string& text) {
  std::vector<uint8_t> out;
  std::istringstream in(text);
  std::string byte;
  while (in >> byte) out.push_back(static_cast<uint8_t>(std::stoul(byte, nullptr, 16)));
  return out;
}

TInstructionInfo Decode(const std::string& hex, TCpuMode mode, uintptr_t at = 0x401000) {
  std::vector<uint8_t> b = Hex(hex);
  return DecodeBytes(b.data(), b.size(), at, mode);
}

struct LengthCase {
  const char* name;
  TCpuMode mode;
  const char* bytes;
  int length;  // 0: invalid
};

TEST(DisasmTest, LengthsAndValidity) {
  const LengthCase cases[] = {
      {"mov r32, [ebp+disp8]", cm32, "8B 45 08", 3},
      {"moffs with operand size", cm32, "66 A1 78 56 34 12", 6},
      {"moffs with 16-bit address", cm32, "67 A1 34 12", 4},
      {"16-bit addressing", cm32, "67 8B 46 02", 4},
      {"16-bit absolute", cm32, "67 8B 06 34 12", 5},
      {"enter", cm32, "C8 10 00 01", 4},
      {"far call", cm32, "9A 78 56 34 12 34 12", 7},
      {"far call in 64-bit mode", cm64, "9A 78 56 34 12 34 12", 0},
      {"3DNow! pfadd", cm32, "0F 0F C1 9E", 4},
      {"3DNow! undefined suffix", cm32, "0F 0F C1 00", 0},
      {"les with memory", cm32, "C4 06", 2},
      {"VEX in 32-bit mode", cm32, "C5 F8 77", 3},
      {"inc eax", cm32, "40", 1},
      {"sib with disp32 and no base", cm32, "8B 04 85 00 10 40 00", 7},
      {"lea needs memory", cm32, "8D C0", 0},
      {"FF /7", cm32, "FF F8", 0},
      {"undefined 0F 04", cm32, "0F 04", 0},
      {"group 3 test imm32", cm32, "F7 C1 01 00 00 00", 6},
      {"group 3 neg", cm32, "F7 D9", 2},
      {"x87 fld qword", cm32, "DD 45 F8", 3},
      {"x87 undefined register form", cm32, "D9 D8", 0},
      {"rip-relative load", cm64, "48 8B 05 10 00 00 00", 7},
      {"movabs imm64", cm64, "48 B8 88 77 66 55 44 33 22 11", 10},
      {"moffs64", cm64, "48 A1 88 77 66 55 44 33 22 11", 10},
      {"REX imm32 stays 32", cm64, "48 C7 C0 FF FF FF FF", 7},
      {"operand size imm16", cm64, "66 C7 00 34 12", 5},
      {"call r12", cm64, "41 FF D4", 3},
      {"VEX2 vmovdqa ymm", cm64, "C5 FD 6F 06", 4},
      {"VEX3 map 2", cm64, "C4 E2 7D 18 06", 5},
      {"VEX3 map 3 imm", cm64, "C4 E3 7D 18 C1 01", 6},
      {"vzeroupper", cm64, "C5 F8 77", 3},
      {"EVEX zmm load", cm64, "62 F1 7D 48 6F 06", 6},
      {"EVEX disp8", cm64, "62 F1 FE 48 6F 46 01", 7},
      {"EVEX map 3 imm", cm64, "62 F3 7D 48 3F C1 04", 7},
      {"XOP imm32", cm64, "8F EA 78 10 C0 01 00 00 00", 9},
      {"pop r/m is not XOP", cm64, "8F 00", 2},
      {"palignr", cm64, "66 0F 3A 0F C1 08", 6},
      {"endbr64", cm64, "F3 0F 1E FA", 4},
      {"long nop", cm64, "66 2E 0F 1F 84 00 00 00 00 00", 10},
      {"push es in 64-bit mode", cm64, "06", 0},
      {"syscall", cm64, "0F 05", 2},
      {"lock cmpxchg", cm64, "F0 48 0F B1 0A", 5},
      {"xbegin", cm64, "C7 F8 00 01 00 00", 6},
      {"mov cr ignores mod", cm64, "0F 20 00", 3},
      {"sib with rbp base and disp8", cm64, "8B 44 25 08", 4},
      {"truncated", cm64, "48 8B", 0},
      {"REX before another prefix stands alone", cm64, "48 66 90", 1},
      {"waiting fstcw is one instruction", cm64, "9B D9 7C 24 02", 5},
      {"waiting fstsw ax", cm32, "9B DF E0", 3},
      {"fwait alone", cm64, "9B 90", 1},
  };
  for (const LengthCase& c : cases) {
    TInstructionInfo in = Decode(c.bytes, c.mode);
    EXPECT_EQ(in.IsValid, c.length != 0) << c.name;
    if (c.length) {
      EXPECT_EQ(in.Length, c.length) << c.name;
    }
  }
}

TEST(DisasmTest, BranchTargets) {
  // A call to the next instruction is no branch at all.
  TInstructionInfo next = Decode("E8 00 00 00 00", cm32);
  EXPECT_TRUE(next.IsValid);
  EXPECT_FALSE(next.Call);
  EXPECT_EQ(next.Target, 0u);

  TInstructionInfo call = Decode("E8 20 00 00 00", cm32);
  EXPECT_TRUE(call.Call && call.RelTarget && call.Enlargeable);
  EXPECT_EQ(call.Target, 0x401025u);
  EXPECT_EQ(call.PTarget, 0x401001u);
  EXPECT_EQ(call.TargetSize, 4);

  TInstructionInfo loop = Decode("E2 FE", cm32);
  EXPECT_TRUE(loop.Jmp);
  EXPECT_FALSE(loop.Enlargeable);
  EXPECT_EQ(loop.Target, 0x401000u);

  TInstructionInfo jcc = Decode("0F 84 00 01 00 00", cm64);
  EXPECT_TRUE(jcc.Jmp && jcc.RelTarget);
  EXPECT_EQ(jcc.Target, 0x401106u);

  // Through an absolute pointer cell that cannot be read: invalid.
  EXPECT_FALSE(Decode("FF 15 10 00 00 00", cm32).IsValid);

  // Through a RIP-relative cell that holds a pointer.
  alignas(8) uint8_t code[16] = {0xFF, 0x15, 0x02, 0x00, 0x00, 0x00, 0x90, 0x90};
  uintptr_t pointer = 0x12345678;
  std::memcpy(code + 8, &pointer, sizeof pointer);
  uintptr_t at = reinterpret_cast<uintptr_t>(code);
  TInstructionInfo viaCell = DecodeBytes(code, sizeof code, at, cm64);
  EXPECT_TRUE(viaCell.IsValid && viaCell.Call);
  EXPECT_EQ(viaCell.PPTarget, at + 8);
  EXPECT_EQ(viaCell.Target, pointer);

  TInstructionInfo viaRegister = Decode("41 FF D4", cm64);
  EXPECT_TRUE(viaRegister.Call);
  EXPECT_EQ(viaRegister.Target, 0u);

  // A register loaded from an immediate resolves the call through it.
  alignas(8) uint8_t loaded[16] = {0xB8, 0, 0, 0, 0, 0xFF, 0xD0};
  uint32_t target = 0x00402000;
  std::memcpy(loaded + 1, &target, 4);
  TRegisterState regs;
  uintptr_t base = reinterpret_cast<uintptr_t>(loaded);
  DecodeBytes(loaded, 5, base, cm32, &regs, true);
  EXPECT_EQ(regs.imm[0], base + 1);
  TInstructionInfo resolved = DecodeBytes(loaded + 5, 2, base + 5, cm32, &regs, true);
  EXPECT_TRUE(resolved.Call);
  EXPECT_EQ(resolved.Target, 0x402000u);
  EXPECT_EQ(resolved.PTarget, base + 1);
}

TEST(DisasmTest, InstructionTexts) {
  struct Case {
    TCpuMode mode;
    const char* bytes;
    const char* text;
  };
  const Case cases[] = {
      {cm32, "8B 45 08", "00401000   mov     eax, [ebp+8]"},
      {cm32, "0F 58 C1", "00401000   addps   xmm0, xmm1"},
      {cm32, "66 0F 58 C1", "00401000   addpd   xmm0, xmm1"},
      {cm32, "F2 0F 58 C1", "00401000   addsd   xmm0, xmm1"},
      {cm32, "F3 0F 58 C1", "00401000   addss   xmm0, xmm1"},
      {cm32, "83 EC 10", "00401000   sub     esp, $10"},
      {cm32, "83 C4 FC", "00401000   add     esp, -4"},
      {cm32, "C7 45 FC 2A 00 00 00", "00401000   mov     dword ptr [ebp-4], $2a"},
      {cm32, "E8 20 00 00 00", "00401000   call    +$20 ($401025)"},
      {cm32, "74 F0", "00401000   jz      -$10 ($400ff2)"},
      {cm32, "F3 A5", "00401000   rep movsd"},
      {cm32, "D1 E0", "00401000   shl     eax, 1"},
      {cm32, "8B 04 8D 00 10 00 00", "00401000   mov     eax, [ecx*4+$1000]"},
      {cm32, "64 A1 00 00 00 00", "00401000   mov     eax, fs:[0]"},
      {cm32, "0F 04", "00401000   db $0f\r\n00401001   db $04"},
      {cm64, "48 8B 05 10 00 00 00", "0000000000401000   mov     rax, [rip+$10]"},
      {cm64, "41 FF D4", "0000000000401000   call    r12"},
      {cm64, "C3", "0000000000401000   ret"},
      {cm64, "48 0F B6 07", "0000000000401000   movzx   rax, byte ptr [rdi]"},
      {cm64, "C5 FD 6F 06", "0000000000401000   vmovdqa ymm0, [rsi]"},
      {cm32, "9B DF E0", "00401000   fstsw   ax"},
      {cm64, "62 E1 FE 48 6F 06", "0000000000401000   vmovdqu64 zmm16, [rsi]"},
      {cm64, "62 F1 7D 48 74 C9", "0000000000401000   vpcmpeqb k1, zmm0, zmm1"},
      {cm64, "C5 FB 93 C1", "0000000000401000   kmovd   eax, k1"},
      {cm64, "C4 E1 F8 98 C1", "0000000000401000   kortestq k0, k1"},
      {cm64, "C5 F9 FC C1", "0000000000401000   vpaddb  xmm0, xmm0, xmm1"},
      {cm64, "C4 E2 78 F2 C1", "0000000000401000   andn    eax, eax, ecx"},
      {cm32, "9B D9 7D FC", "00401000   fstcw   word ptr [ebp-4]"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> b = Hex(c.bytes);
    TInstructionInfo in = DecodeBytes(b.data(), b.size(), 0x401000, c.mode);
    EXPECT_EQ(InstructionText(in), c.text) << c.bytes;
  }
}

// A call to an import stub names the imported function, bound yet or not.
TEST(DisasmTest, CallsThroughStubsNameTheImport) {
  TModuleImage self;
  ASSERT_TRUE(ModuleOfAddress(reinterpret_cast<uintptr_t>(&Decode), self));
  // The stubs live in the .plt sections: disassembling the whole program would take seconds.
  std::string sections;
  std::istringstream headers(RunCommand("objdump -h '" + self.path + "'").output);
  std::string line;
  while (std::getline(headers, line)) {
    std::istringstream fields(line);
    std::string index, name;
    if (fields >> index >> name && name.rfind(".plt", 0) == 0) sections += " -j " + name;
  }
  ASSERT_FALSE(sections.empty());
  std::istringstream objdump(
      RunCommand("objdump -d -w" + sections + " '" + self.path + "'").output);
  uintptr_t stub = 0;
  while (std::getline(objdump, line))
    if (line.find(" <dlopen@plt>:") != std::string::npos)
      stub = std::stoull(line, nullptr, 16) + self.bias;
  ASSERT_NE(stub, 0u);
  const uint8_t call[5] = {0xE8, 0x00, 0x01, 0x00, 0x00};
  TInstructionInfo in = DecodeBytes(call, 5, stub - 0x105, cm64);
  ASSERT_EQ(in.Target, stub);
  std::string text = InstructionText(in);
  EXPECT_NE(text.find("  ; dlopen"), std::string::npos) << text;

  // A lazily bound stub's cell holds the address after its jump: still a jump.
  TInstructionInfo jump = DecodeInstruction(stub);
  for (int i = 0; i < 2 && !jump.Jmp; ++i) jump = DecodeInstruction(jump.NextAddr);
  EXPECT_TRUE(jump.Jmp);
  EXPECT_NE(jump.PPTarget, 0u);
}

// objdump's instruction starts, ascending, for the code between start and stop of a file.
std::vector<uint64_t> ObjdumpStarts(const std::string& file, uint64_t start = 0, uint64_t stop = 0,
                                    const std::string& options = "") {
  std::string cmd = "objdump -d -w --no-show-raw-insn " + options;
  if (stop) {
    char range[96];
    snprintf(range, sizeof range, " --start-address=0x%lx --stop-address=0x%lx",
             static_cast<unsigned long>(start), static_cast<unsigned long>(stop));
    cmd += range;
  }
  cmd += " '" + file + "'";
  // Millions of lines for the test program: scanned in place and sorted once at the end.
  const std::string listing = RunCommand(cmd).output;
  std::vector<uint64_t> starts;
  for (size_t at = 0; at < listing.size();) {
    size_t end = listing.find('\n', at);
    if (end == std::string::npos) end = listing.size();
    std::string_view line(listing.data() + at, end - at);
    at = end + 1;
    size_t colon = line.find(":\t");
    if (colon == std::string_view::npos || line.size() < 3 || line[0] != ' ') continue;
    if (line.find("(bad)") != std::string_view::npos) continue;
    size_t digits = line.find_first_not_of(' ');
    uint64_t address = 0;
    if (std::from_chars(line.data() + digits, line.data() + colon, address, 16).ptr ==
        line.data() + colon)
      starts.push_back(address);
  }
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  return starts;
}

// Our own linear sweep over [begin, end) of loaded code, as file addresses.
std::vector<uint64_t> SweepStarts(uintptr_t begin, uintptr_t end, uintptr_t bias) {
  std::vector<uint64_t> starts;
  for (uintptr_t at = begin; at < end;) {
    TInstructionInfo in = DecodeInstruction(at);
    starts.push_back(at - bias);
    if (!in.IsValid) break;
    at = in.NextAddr;
  }
  return starts;
}

TEST(DisasmTest, BoundariesMatchObjdumpOverTheTestProgram) {
  TModuleImage self;
  ASSERT_TRUE(ModuleOfAddress(reinterpret_cast<uintptr_t>(&Decode), self));
  // objdump takes seconds over the whole program: it runs while our sweep does.
  std::future<std::vector<uint64_t>> listing =
      std::async(std::launch::async, [&] { return ObjdumpStarts(self.path); });
  struct Function {
    std::string name;
    uint64_t addr, size;
    std::vector<uint64_t> ours;
  };
  std::vector<Function> swept;
  std::istringstream nm(RunCommand("nm -S --defined-only '" + self.path + "'").output);
  std::string line;
  while (std::getline(nm, line)) {
    std::istringstream fields(line);
    std::string addrText, sizeText, type, name;
    if (!(fields >> addrText >> sizeText >> type >> name) || (type != "t" && type != "T")) continue;
    uint64_t addr = std::stoull(addrText, nullptr, 16), size = std::stoull(sizeText, nullptr, 16);
    if (size == 0) continue;
    swept.push_back(
        {name, addr, size, SweepStarts(addr + self.bias, addr + self.bias + size, self.bias)});
  }
  const std::vector<uint64_t> objdump = listing.get();
  ASSERT_GT(objdump.size(), 1000u);
  size_t functions = swept.size(), instructions = 0;
  std::vector<std::string> mismatches;
  for (const Function& f : swept) {
    std::vector<uint64_t> theirs(std::lower_bound(objdump.begin(), objdump.end(), f.addr),
                                 std::lower_bound(objdump.begin(), objdump.end(), f.addr + f.size));
    instructions += theirs.size();
    if (f.ours != theirs && mismatches.size() < 5) mismatches.push_back(f.name);
  }
  EXPECT_GT(functions, 500u);
  EXPECT_GT(instructions, 10000u);
  EXPECT_TRUE(mismatches.empty()) << mismatches.size()
                                  << " functions differ, first: " << mismatches.front();
}

// 32-bit mode over code the compiler makes for it (x87, SSE, AVX2, 64-bit arithmetic,
// switches, string loops), compiled here; skipped without a 32-bit capable compiler.
TEST(DisasmTest, BoundariesMatchObjdumpIn32BitMode) {
  crashtest::TempDir dir;
  const std::string source = dir.Write("m32.c", R"(
    typedef struct { double x, y; long long id; } P;
    double dist(const P* a, int n) {
      double s = 0;
      for (int i = 0; i < n; ++i) s += a[i].x * a[i].y;
      return s;
    }
    long double ext(long double a, int b) { return a / b + 1.5L; }
    long long mix(long long a, long long b) { return a * b / (b | 1) + (a >> 3); }
    unsigned sw(int k) { switch (k) { case 0: return 3; case 1: return 9; case 2: return 27;
      case 3: return 81; case 5: return 7; case 8: return 1; default: return 0; } }
    void vec(float* a, const float* b, int n) {
      for (int i = 0; i < n; ++i) a[i] = a[i] * b[i] + 2.0f;
    }
    int str(char* d, const char* s) {
      __builtin_strcpy(d, s);
      return (int)__builtin_strlen(d) + __builtin_memcmp(d, s, 3);
    }
    void fill(int* d, int n) { for (int i = 0; i < n; ++i) d[i] = 0; }
    int fl(float f) { return (int)f + (int)(f * 3.0); }
  )");
  const std::string object = dir.File("m32.o"), text = dir.File("m32.bin");
  if (RunCommand("gcc -m32 -O2 -mavx2 -fPIE -c '" + source + "' -o '" + object + "' 2>&1")
          .exitCode != 0)
    GTEST_SKIP() << "no 32-bit compiler";
  ASSERT_EQ(
      RunCommand("objcopy -O binary --only-section=.text '" + object + "' '" + text + "'").exitCode,
      0);
  std::string bytes = crashtest::ReadFile(text);
  ASSERT_GT(bytes.size(), 100u);
  const std::vector<uint64_t> expected = ObjdumpStarts(object, 0, 0, "-j .text");
  std::vector<uint64_t> ours;
  const auto* code = reinterpret_cast<const uint8_t*>(bytes.data());
  for (size_t at = 0; at < bytes.size();) {
    ours.push_back(at);
    TInstructionInfo in = DecodeBytes(code + at, bytes.size() - at, 0x1000 + at, cm32);
    // A call through an absolute pointer cell that a relocation fills later cannot be read
    // here; its length is right all the same.
    bool lengthKnown = in.IsValid || in.PPTarget != 0;
    ASSERT_TRUE(lengthKnown) << "offset " << at << "\n" << InstructionText(in);
    at += in.Length;
  }
  EXPECT_EQ(ours, expected);
  EXPECT_GT(ours.size(), 100u);
}

TEST(DisasmTest, BoundariesMatchObjdumpOverLibcFunctions) {
  void* libc = dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(libc, nullptr);
  const char* names[] = {"memcpy",
                         "memmove",
                         "memset",
                         "strlen",
                         "strchr",
                         "strcmp",
                         "strncmp",
                         "strcpy",
                         "memchr",
                         "memcmp",
                         "strrchr",
                         "strstr",
                         "strnlen",
                         "wcslen",
                         "rawmemchr",
                         "stpcpy",
                         "strcat",
                         "memrchr",
                         "strcasecmp",
                         "strncasecmp",
                         "strspn",
                         "strcspn",
                         "strpbrk",
                         "wmemset",
                         "wcschr",
                         "printf",
                         "fprintf",
                         "snprintf",
                         "vfprintf",
                         "malloc",
                         "free",
                         "calloc",
                         "realloc",
                         "qsort",
                         "bsearch",
                         "strtol",
                         "strtod",
                         "atoi",
                         "getenv",
                         "setenv",
                         "fopen",
                         "fclose",
                         "fread",
                         "fwrite",
                         "fgets",
                         "puts",
                         "pthread_mutex_lock",
                         "pthread_mutex_unlock",
                         "pthread_create",
                         "localtime_r",
                         "mktime",
                         "strftime",
                         "opendir",
                         "readdir",
                         "nanosleep",
                         "clock_gettime",
                         "sscanf",
                         "toupper"};
  size_t checked = 0;
  for (const char* name : names) {
    auto entry = reinterpret_cast<uintptr_t>(dlsym(libc, name));
    if (!entry) continue;
    TModuleImage image;
    ASSERT_TRUE(ModuleOfAddress(entry, image)) << name;
    // A window from the entry: both sweeps start at the same place; the last 16 bytes may
    // hold an instruction objdump cuts at the window's end.
    uint64_t start = entry - image.bias, stop = start + 1024;
    if (entry + 1024 > image.codeEnd) stop = image.codeEnd - image.bias;
    std::vector<uint64_t> theirs = ObjdumpStarts(image.path, start, stop);
    std::vector<uint64_t> ours = SweepStarts(entry, image.bias + stop - 16, image.bias);
    std::vector<uint64_t> expected(theirs.begin(),
                                   std::lower_bound(theirs.begin(), theirs.end(), stop - 16));
    EXPECT_EQ(ours, expected) << name;
    EXPECT_GT(expected.size(), 20u) << name;
    ++checked;
  }
  dlclose(libc);
  EXPECT_GE(checked, 50u);
}

}  // namespace
}  // namespace zr
