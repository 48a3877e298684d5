#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <functional>
#include <future>
#include <iomanip>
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
      {"x87 undefined register form", cm32, "D9 D1", 0},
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
      {"fwait before a waiting x87 instruction", cm64, "9B D8 36", 1},
      {"fwait after a prefix", cm64, "3E 9B D8 36", 2},
      {"fwait after REX", cm64, "4A 9B", 2},
      {"waiting feni", cm32, "9B DB E0", 3},
      {"near branch with operand size, 64-bit", cm64, "66 E9 DD 00 4D A0", 4},
      {"near call with operand size, 64-bit", cm64, "66 E8 DD 00 4D A0", 4},
      {"jcc with operand size, 64-bit", cm64, "66 0F 84 01 00 02 00", 5},
      {"lock on a register form", cm64, "F0 F0 0B FB", 4},
      {"lock on mov", cm32, "F0 8A 00", 3},
      {"REX before VEX", cm64, "44 C5 E9 D3 30", 5},
      {"load of cs", cm64, "8E 4E 10", 3},
      {"no segment register 6", cm64, "8C 36", 0},
      {"no segment register 7", cm32, "8E 3E", 0},
      {"287 frstpm", cm64, "DB E5", 2},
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

  // A 16-bit operand size cuts the target to 16 bits, in 64-bit mode too.
  for (TCpuMode mode : {cm32, cm64}) {
    TInstructionInfo jmpw = Decode("66 E9 DD 00", mode);
    EXPECT_TRUE(jmpw.Jmp && jmpw.RelTarget) << mode;
    EXPECT_EQ(jmpw.Target, 0x10E1u) << mode;
    EXPECT_EQ(jmpw.TargetSize, 2) << mode;
    EXPECT_EQ(jmpw.NextAddr, 0x401004u) << mode;
  }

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
  EXPECT_EQ(regs.imm[0].address, base + 1);
  TInstructionInfo resolved = DecodeBytes(loaded + 5, 2, base + 5, cm32, &regs, true);
  EXPECT_TRUE(resolved.Call);
  EXPECT_EQ(resolved.Target, 0x402000u);
  EXPECT_EQ(resolved.PTarget, base + 1);
}

// A register loaded from an immediate holds it as the processor widens it: a call through it
// reads the immediate at its size and extension.
TEST(DisasmTest, TargetsThroughRegistersReadTheLoadedImmediateAsTheProcessorDoes) {
  struct Case {
    const char* load;  // loads rax; its last 8 or 4 bytes are the immediate
    uint64_t immediate;
    uintptr_t target;
    int size;
  };
  const Case cases[] = {
      {"48 B8", 0x00007FCCD3D28200, 0x00007FCCD3D28200, 8},  // movabs rax, imm64
      {"48 C7 C0", 0x80402000, 0xFFFFFFFF80402000, 4},       // mov rax, imm32 sign-extended
      {"B8", 0x80402000, 0x80402000, 4},                     // mov eax, imm32 zero-extended
      {"48 C7 C0", 0x00402000, 0x00402000, 4},               // positive: the same either way
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> code = Hex(c.load);
    const size_t immAt = code.size();
    const size_t immSize = std::string(c.load) == "48 B8" ? 8 : 4;
    code.resize(immAt + immSize);
    std::memcpy(code.data() + immAt, &c.immediate, immSize);
    const size_t callAt = code.size();
    code.push_back(0xFF);
    code.push_back(0xD0);  // call rax
    const uintptr_t base = reinterpret_cast<uintptr_t>(code.data());
    TRegisterState regs;
    TInstructionInfo load = DecodeBytes(code.data(), callAt, base, cm64, &regs, true);
    ASSERT_EQ(load.NextAddr, base + callAt) << c.load;
    EXPECT_EQ(regs.imm[0].address, base + immAt) << c.load;
    TInstructionInfo call = DecodeBytes(code.data() + callAt, 2, base + callAt, cm64, &regs, true);
    EXPECT_TRUE(call.Call) << c.load;
    EXPECT_EQ(call.Target, c.target) << c.load;
    EXPECT_EQ(call.PTarget, base + immAt) << c.load;
    EXPECT_EQ(call.TargetSize, c.size) << c.load;
  }

  // movabs of a pointer cell's 64-bit address, then call [rax]: the target is read from the
  // cell; a 32-bit copy of the register keeps only the low half.
  // The cell in a mapping of its own: above 4 GiB, where a 32-bit read would cut its address.
  const long page = sysconf(_SC_PAGESIZE);
  void* area = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(area, MAP_FAILED);
  uintptr_t& cell = *static_cast<uintptr_t*>(area);
  cell = 0x00007F0012345678;
  const uintptr_t cellAddress = reinterpret_cast<uintptr_t>(&cell);
  ASSERT_GT(cellAddress, uintptr_t{0xFFFFFFFF});
  std::vector<uint8_t> code = Hex("48 B8 00 00 00 00 00 00 00 00 FF 10 8B C8");
  std::memcpy(code.data() + 2, &cellAddress, 8);
  const uintptr_t base = reinterpret_cast<uintptr_t>(code.data());
  TRegisterState regs;
  DecodeBytes(code.data(), 10, base, cm64, &regs, true);
  TRegisterState copied = regs;
  DecodeBytes(code.data() + 12, 2, base + 12, cm64, &copied, true);  // mov ecx, eax
  EXPECT_EQ(copied.imm[1].address, base + 2);
  EXPECT_EQ(copied.imm[1].size, 4);
  EXPECT_FALSE(copied.imm[1].signExtended);
  TInstructionInfo viaCell = DecodeBytes(code.data() + 10, 2, base + 10, cm64, &regs, true);
  EXPECT_TRUE(viaCell.IsValid && viaCell.Call);
  EXPECT_EQ(viaCell.PPTarget, cellAddress);
  EXPECT_EQ(viaCell.Target, cell);
  EXPECT_EQ(viaCell.TargetSize, 8);
  EXPECT_EQ(InstructionText(viaCell, false).find("db"), std::string::npos);
  munmap(area, page);
}

// Which registers' known immediates an instruction forgets: those it writes, hidden
// operands included; compares and tests forget none.
TEST(DisasmTest, RegisterEffects) {
  struct Case {
    const char* bytes;
    const char* cleared;  // of eax ecx edx ebx esp ebp esi edi, in that order
  };
  const Case cases[] = {
      {"99", "edx"},                              // cdq
      {"0F A2", "eax ecx edx ebx"},               // cpuid
      {"AD", "eax esi"},                          // lodsd
      {"AB", "edi"},                              // stosd
      {"F3 A4", "ecx esi edi"},                   // rep movsb
      {"A6", "esi edi"},                          // cmpsb
      {"3B C1", ""},                              // cmp eax, ecx
      {"83 F8 05", ""},                           // cmp eax, 5
      {"85 C0", ""},                              // test eax, eax
      {"83 C0 05", "eax"},                        // add eax, 5
      {"F7 E1", "eax edx"},                       // mul ecx
      {"61", "eax ecx edx ebx esp ebp esi edi"},  // popad
      {"C9", "esp ebp"},                          // leave
      {"0F 31", "eax edx"},                       // rdtsc
      {"DF E0", "eax"},                           // fnstsw ax
      {"E2 FE", "ecx"},                           // loop
      {"0F BA E8 03", "eax"},                     // bts eax, 3
      {"0F BA E0 03", ""},                        // bt eax, 3
      {"E8 10 00 00 00", "eax ecx edx esp"},      // call: the caller-saved registers
  };
  const char* const names[8] = {"eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi"};
  for (const Case& c : cases) {
    TRegisterState regs;
    for (int r = 0; r < 8; ++r) regs.imm[r] = {0x1000u + r, 4, false};
    std::vector<uint8_t> b = Hex(c.bytes);
    ASSERT_TRUE(DecodeBytes(b.data(), b.size(), 0x401000, cm32, &regs).IsValid) << c.bytes;
    std::string cleared;
    for (int r = 0; r < 8; ++r)
      if (!regs.imm[r].address) cleared += std::string(cleared.empty() ? "" : " ") + names[r];
    EXPECT_EQ(cleared, c.cleared) << c.bytes;
  }
  // A move from a register carries the immediate's address along.
  TRegisterState regs;
  regs.imm[0] = {0x1234, 4, false};
  const uint8_t move[2] = {0x8B, 0xC8};  // mov ecx, eax
  DecodeBytes(move, 2, 0x401000, cm32, &regs);
  EXPECT_EQ(regs.imm[1].address, 0x1234u);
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
      {cm32, "0F 04", "00401000   db $0f"},
      {cm32, "8B 04", "00401000   db $8b\r\n00401001   db $04"},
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

// A single encoding and its text without the address and its three blanks.
struct TextCase {
  TCpuMode mode;
  const char* bytes;
  const char* text;
};
// Each case decoded alone (32-bit code at $1000, 64-bit code at $401000): valid, of all its
// bytes, and written as given.
template <size_t N>
void ExpectTexts(const TextCase (&cases)[N]) {
  for (const TextCase& c : cases) {
    std::vector<uint8_t> b = Hex(c.bytes);
    TInstructionInfo in =
        DecodeBytes(b.data(), b.size(), c.mode == cm32 ? 0x1000 : 0x401000, c.mode);
    ASSERT_TRUE(in.IsValid) << c.bytes;
    EXPECT_EQ(in.Length, b.size()) << c.bytes;
    std::string text = InstructionText(in, false);
    EXPECT_EQ(text.substr(text.find("   ") + 3), c.text) << c.bytes;
  }
}

// Each group opcode is named by its reg field (or whole ModRM byte) with its own operands:
// the reg field is no register operand.
TEST(DisasmTest, GroupOpcodeTexts) {
  const TextCase cases[] = {
      {cm32, "0F 00 C0", "sldt    eax"},
      {cm32, "0F 00 18", "ltr     word ptr [eax]"},
      {cm32, "0F 01 10", "lgdt    [eax]"},
      {cm32, "0F 01 E0", "smsw    eax"},
      {cm32, "0F 01 D0", "xgetbv"},
      {cm32, "0F 01 F9", "rdtscp"},
      {cm32, "0F 71 D0 03", "psrlw   mm0, 3"},
      {cm32, "66 0F 72 E1 03", "psrad   xmm1, 3"},
      {cm32, "0F 73 F2 03", "psllq   mm2, 3"},
      {cm32, "66 0F 73 F8 05", "pslldq  xmm0, 5"},
      {cm32, "0F AE 10", "ldmxcsr [eax]"},
      {cm32, "0F AE 00", "fxsave  [eax]"},
      {cm32, "0F AE E8", "lfence"},
      {cm32, "0F AE 38", "clflush [eax]"},
      {cm64, "48 0F AE 20", "xsave64 [rax]"},
      {cm64, "F3 48 0F AE C0", "rdfsbase rax"},
      {cm32, "0F BA E0 05", "bt      eax, 5"},
      {cm32, "0F BA 28 05", "bts     dword ptr [eax], 5"},
      {cm64, "48 0F BA FE 3F", "btc     rsi, $3f"},
      {cm32, "0F C7 08", "cmpxchg8b qword ptr [eax]"},
      {cm64, "F0 48 0F C7 0F", "lock cmpxchg16b oword ptr [rdi]"},
      {cm32, "0F C7 F0", "rdrand  eax"},
      {cm32, "0F C7 F8", "rdseed  eax"},
      {cm64, "F3 0F C7 F8", "rdpid   rax"},
      {cm32, "0F C7 20", "xsavec  [eax]"},
      // Hint nops and prefetches.
      {cm64, "0F 1F 40 00", "nop     dword ptr [rax+0]"},
      {cm64, "66 0F 1F 44 00 00", "nop     word ptr [rax+rax*1+0]"},
      {cm32, "0F 1F C0", "nop     eax"},
      {cm32, "0F 18 00", "prefetchnta byte ptr [eax]"},
      {cm32, "0F 18 08", "prefetcht0 byte ptr [eax]"},
      {cm32, "0F 0D 08", "prefetchw byte ptr [eax]"},
      {cm64, "F3 0F 1E FA", "endbr64"},
      {cm64, "0F 1A C0", "nop     eax"},
      {cm64, "F3 0F 1B 00", "bndmk   bnd0, [rax]"},
      {cm64, "66 0F 1B 08", "bndmov  [rax], bnd1"},
      // movd/movq by operand size and register kind.
      {cm64, "66 48 0F 6E D0", "movq    xmm2, rax"},
      {cm64, "66 0F 6E D0", "movd    xmm2, eax"},
      {cm32, "0F 6E 08", "movd    mm1, [eax]"},
      {cm64, "48 0F 7E C0", "movq    rax, mm0"},
      {cm64, "66 41 0F 7E C5", "movd    r13d, xmm0"},
      {cm32, "F3 0F 7E C1", "movq    xmm0, xmm1"},
      {cm64, "C4 E1 F9 6E C0", "vmovq   xmm0, rax"},
      {cm64, "C5 F9 7E C0", "vmovd   eax, xmm0"},
      // The register forms named apart from their memory forms.
      {cm32, "0F 12 C1", "movhlps xmm0, xmm1"},
      {cm32, "0F 12 00", "movlps  xmm0, [eax]"},
      {cm32, "66 0F 12 00", "movlpd  xmm0, [eax]"},
      {cm32, "0F 16 C1", "movlhps xmm0, xmm1"},
      {cm32, "0F 16 00", "movhps  xmm0, [eax]"},
      {cm64, "C5 F0 12 C2", "vmovhlps xmm0, xmm1, xmm2"},
      // The VEX and EVEX groups: the destination is the vvvv register.
      {cm64, "C5 F9 73 F9 05", "vpslldq xmm0, xmm1, 5"},
      {cm64, "C5 FD 71 E1 03", "vpsraw  ymm0, ymm1, 3"},
      {cm64, "C5 F8 AE 10", "vldmxcsr [rax]"},
      {cm64, "62 F1 7D 48 72 C9 03", "vprold  zmm0, zmm1, 3"},
      {cm64, "62 F1 FD 48 72 E1 03", "vpsraq  zmm0, zmm1, 3"},
      {cm64, "C4 E2 70 F3 D0", "blsmsk  ecx, eax"},
      {cm64, "C4 E2 F8 F3 0E", "blsr    rax, [rsi]"},
      // Names that the vector length or W gives.
      {cm64, "C5 F8 77", "vzeroupper"},
      {cm64, "C5 FC 77", "vzeroall"},
      {cm64, "C5 FD 4B C2", "kunpckbw k0, k0, k2"},
      {cm64, "62 A1 FD 00 EF C0", "vpxorq  xmm16, xmm16, xmm16"},
      {cm64, "62 E2 7D 28 7C CE", "vpbroadcastd ymm17, esi"},
      // Inserts and extracts: one side is a general register or memory.
      {cm64, "66 48 0F 3A 22 C0 01", "pinsrq  xmm0, rax, 1"},
      {cm64, "66 0F 3A 16 C0 02", "pextrd  eax, xmm0, 2"},
      {cm64, "66 0F 3A 14 06 03", "pextrb  [rsi], xmm0, 3"},
      {cm64, "66 0F C4 C1 05", "pinsrw  xmm0, ecx, 5"},
      {cm64, "66 0F C5 C1 05", "pextrw  eax, xmm1, 5"},
      {cm32, "0F C5 C1 05", "pextrw  eax, mm1, 5"},
      {cm64, "C4 E3 F9 22 C0 01", "vpinsrq xmm0, xmm0, rax, 1"},
  };
  ExpectTexts(cases);
}

// The forms whose register kinds, operand order, names, scaled displacements, decorators and
// x87 operands are easy to get wrong, each as the report writes it.
TEST(DisasmTest, SingleEncodingTexts) {
  const TextCase cases[] = {
      // General and MMX registers beside vector ones.
      {cm64, "F2 48 0F 2A C2", "cvtsi2sd xmm0, rdx"},
      {cm64, "F2 0F 2C C1", "cvttsd2si eax, xmm1"},
      {cm64, "F3 0F 2A C0", "cvtsi2ss xmm0, eax"},
      {cm64, "0F 50 C1", "movmskps eax, xmm1"},
      {cm64, "66 0F D7 C1", "pmovmskb eax, xmm1"},
      {cm64, "0F 2A C1", "cvtpi2ps xmm0, mm1"},
      {cm64, "C4 E1 F3 2A C0", "vcvtsi2sd xmm0, xmm1, rax"},
      {cm64, "C5 FD D7 C0", "vpmovmskb eax, ymm0"},
      {cm64, "C4 E2 7D 78 C1", "vpbroadcastb ymm0, xmm1"},
      {cm64, "C4 E3 75 38 C2 01", "vinserti128 ymm0, ymm1, xmm2, 1"},
      {cm64, "C4 E3 7D 39 C8 01", "vextracti128 xmm0, ymm1, 1"},
      // The compressed displacement of EVEX, scaled by the operand size.
      {cm64, "62 E1 FE 28 6F 56 01", "vmovdqu64 ymm18, [rsi+$20]"},
      // FMA, FMA4, SHA and XOP have their names.
      {cm64, "C4 E2 F1 A9 C2", "vfmadd213sd xmm0, xmm1, xmm2"},
      {cm64, "C4 E3 F1 6B C3 20", "vfmaddsd xmm0, xmm1, xmm2, xmm3"},
      {cm64, "0F 38 CB CA", "sha256rnds2 xmm1, xmm2, xmm0"},
      {cm64, "8F E8 78 C2 C1 05", "vprotd  xmm0, xmm1, 5"},
      // Operand order of the BMI forms and the four-operand ones.
      {cm64, "C4 E2 68 F5 C1", "bzhi    eax, ecx, edx"},
      {cm64, "C4 E2 6A F7 C1", "sarx    eax, ecx, edx"},
      {cm64, "C4 E2 E9 F7 C1", "shlx    rax, rcx, rdx"},
      {cm64, "C4 E2 6B F7 01", "shrx    eax, [rcx], edx"},
      {cm64, "C4 E3 7B F0 C1 03", "rorx    eax, ecx, 3"},
      {cm64, "C5 FF 12 C1", "vmovddup ymm0, ymm1"},
      {cm64, "C4 E3 71 4B C2 30", "vblendvpd xmm0, xmm1, xmm2, xmm3"},
      {cm64, "0F 38 F1 08", "movbe   [rax], ecx"},
      {cm64, "62 F3 7D 48 39 D1 01", "vextracti32x4 xmm1, zmm2, 1"},
      // Operand and address sizes in the name.
      {cm64, "66 9C", "pushfw"},
      {cm64, "9C", "pushf"},
      {cm64, "48 9D", "popf"},
      {cm32, "9C", "pushf"},
      {cm32, "66 9D", "popfw"},
      {cm64, "CF", "iret"},
      {cm64, "48 CF", "iretq"},
      {cm64, "66 CF", "iretw"},
      {cm32, "CF", "iret"},
      {cm32, "60", "pusha"},
      {cm32, "61", "popa"},
      {cm32, "66 61", "popaw"},
      {cm64, "67 E3 FE", "jecxz   -2 ($401001)"},
      {cm32, "67 E3 FE", "jcxz    -2 ($1001)"},
      {cm64, "48 B8 88 77 66 55 44 33 22 11", "movabs  rax, $1122334455667788"},
      // A memory index always shows its scale.
      {cm64, "48 8B 04 00", "mov     rax, [rax+rax*1]"},
      {cm32, "8B 44 88 10", "mov     eax, [eax+ecx*4+$10]"},
      {cm32, "67 8B 00", "mov     eax, [bx+si]"},
      // x87: the stack top as "st", a register the ModRM byte picks as "st(n)".
      {cm64, "DF F1", "fcomip  st, st(1)"},
      {cm64, "DF E9", "fucomip st, st(1)"},
      {cm64, "DA E9", "fucompp"},
      {cm64, "D9 C0", "fld     st(0)"},
      {cm64, "DE C2", "faddp   st(2), st"},
      {cm64, "DD 45 F8", "fld     qword ptr [rbp-8]"},
      // EVEX decorators as objdump writes them.
      {cm64, "62 F1 74 99 58 C2", "vaddps  zmm0{k1}{z}, zmm1, zmm2{rn-sae}"},
      {cm64, "62 F1 74 58 58 00", "vaddps  zmm0, zmm1, [rax]{1to16}"},
      {cm64, "62 F1 7C 18 2F C1", "vcomiss xmm0, xmm1{sae}"},
      {cm64, "62 F1 7D 4A 74 C9", "vpcmpeqb k1{k2}, zmm0, zmm1"},
      // The carry-less multiplications that have names of their own; the processor reads
      // bits 0 and 4 of the immediate only.
      {cm64, "66 0F 3A 44 C1 00", "pclmullqlqdq xmm0, xmm1"},
      {cm64, "66 0F 3A 44 C1 01", "pclmulhqlqdq xmm0, xmm1"},
      {cm64, "66 0F 3A 44 C1 10", "pclmullqhqdq xmm0, xmm1"},
      {cm64, "66 0F 3A 44 C1 11", "pclmulhqhqdq xmm0, xmm1"},
      {cm64, "66 0F 3A 44 C1 02", "pclmulqdq xmm0, xmm1, 2"},
      {cm64, "66 0F 3A 44 C1 31", "pclmulqdq xmm0, xmm1, $31"},
      {cm64, "C4 E3 41 44 CB 00", "vpclmullqlqdq xmm1, xmm7, xmm3"},
      {cm64, "62 F3 75 48 44 C2 11", "vpclmulhqhqdq zmm0, zmm1, zmm2"},
      // x87 forms objdump writes with one operand, or names after the processor they ran on.
      {cm64, "DD EB", "fucomp  st(3)"},
      {cm64, "DD E3", "fucom   st(3)"},
      {cm64, "DB E0", "fneni(8087 only)"},
      {cm64, "DB E1", "fndisi(8087 only)"},
      {cm64, "DB E4", "fnsetpm(287 only)"},
      {cm64, "DB E5", "frstpm(287 only)"},
      {cm32, "9B DB E1", "fdisi(8087 only)"},
      {cm64, "9B", "fwait"},
      {cm64, "4A 9B", "fwait"},
      // A segment register loaded from a general register at the operand size.
      {cm64, "8E C6", "mov     es, esi"},
      {cm64, "66 8E C6", "mov     es, si"},
      {cm64, "48 8E C6", "mov     es, rsi"},
      {cm32, "8E D8", "mov     ds, eax"},
      {cm64, "8C C6", "mov     esi, es"},
      {cm64, "8E 0E", "mov     cs, word ptr [rsi]"},
      {cm32, "8E C9", "mov     cs, ecx"},
      // xlat's table.
      {cm64, "D7", "xlat    [rbx]"},
      {cm64, "67 D7", "xlat    [ebx]"},
      {cm32, "67 D7", "xlat    [bx]"},
      {cm64, "64 D7", "xlat    fs:[rbx]"},
      // Prefixes kept: lock elision, each lock, a lock or REX the instruction does not take.
      {cm64, "F3 89 2F", "xrelease mov [rdi], ebp"},
      {cm64, "F3 C6 07 01", "xrelease mov byte ptr [rdi], 1"},
      {cm64, "F2 F0 01 07", "xacquire lock add [rdi], eax"},
      {cm64, "F3 F0 0F B1 0A", "xrelease lock cmpxchg [rdx], ecx"},
      {cm64, "F0 F0 01 07", "lock lock add [rdi], eax"},
      {cm64, "F0 0B FB", "lock or edi, ebx"},
      {cm64, "F0 F0 95", "lock lock xchg ebp, eax"},
      {cm32, "F0 8A 00", "lock mov al, [eax]"},
      {cm64, "44 C5 E9 D3 30", "vpsrlq  xmm6, xmm2, [rax]"},
  };
  ExpectTexts(cases);
}

// Each immediate at the value the processor uses, at the operand's size: the sign-extending
// forms with their extended value, the signed forms (69, 6B, 80-83) with their sign. Returns
// and stack forms say which they are: far, 16-bit, or near and of the mode's size.
TEST(DisasmTest, ImmediatesAndSizedForms) {
  const TextCase cases[] = {
      {cm64, "6A FF", "push    $ffffffffffffffff"},
      {cm32, "6A FF", "push    $ffffffff"},
      {cm64, "6A 7F", "push    $7f"},
      {cm64, "68 00 00 00 80", "push    $ffffffff80000000"},
      {cm32, "68 00 00 00 80", "push    $80000000"},
      {cm64, "48 C7 44 24 08 FF FF FF FF", "mov     qword ptr [rsp+8], $ffffffffffffffff"},
      {cm64, "C7 44 24 08 FF FF FF FF", "mov     dword ptr [rsp+8], $ffffffff"},
      {cm32, "C7 45 FC 00 F0 FF FF", "mov     dword ptr [ebp-4], $fffff000"},
      {cm64, "48 C7 C0 00 00 00 80", "mov     rax, $ffffffff80000000"},
      {cm64, "B8 00 00 00 80", "mov     eax, $80000000"},
      {cm64, "48 A9 00 00 00 80", "test    rax, $ffffffff80000000"},
      {cm32, "A9 00 00 00 80", "test    eax, $80000000"},
      {cm64, "48 05 48 FF FF FF", "add     rax, $ffffffffffffff48"},
      {cm64, "48 25 F0 FF FF FF", "and     rax, $fffffffffffffff0"},
      {cm64, "48 2D 10 00 00 80", "sub     rax, $ffffffff80000010"},
      {cm64, "48 3D 00 F0 FF FF", "cmp     rax, $fffffffffffff000"},
      {cm64, "3D 00 F0 FF FF", "cmp     eax, $fffff000"},
      {cm32, "05 48 FF FF FF", "add     eax, $ffffff48"},
      {cm32, "66 25 00 FF", "and     ax, $ff00"},
      {cm64, "A8 FF", "test    al, $ff"},
      {cm64, "66 C7 00 FF FF", "mov     word ptr [rax], $ffff"},
      // Not sign-extended: at their encoded size.
      {cm64, "C1 E0 05", "shl     eax, 5"},
      {cm64, "C2 F0 FF", "ret     $fff0"},
      {cm64, "66 0F 70 C1 FF", "pshufd  xmm0, xmm1, $ff"},
      {cm64, "E4 FF", "in      al, $ff"},
      // The signed forms keep their sign.
      {cm64, "83 F8 FF", "cmp     eax, -1"},
      {cm64, "48 83 F8 FF", "cmp     rax, -1"},
      {cm64, "48 81 F8 00 F0 FF FF", "cmp     rax, -$1000"},
      {cm32, "81 C4 00 F0 FF FF", "add     esp, -$1000"},
      {cm64, "48 6B C0 F0", "imul    rax, rax, -$10"},
      {cm64, "48 69 C0 00 F0 FF FF", "imul    rax, rax, -$1000"},
      {cm32, "6B C0 09", "imul    eax, eax, 9"},
      {cm64, "80 C0 FF", "add     al, -1"},
      // Far returns, 16-bit forms, and the near forms of the mode's size.
      {cm64, "CB", "retf"},
      {cm64, "66 CB", "retfw"},
      {cm64, "48 CB", "retfq"},
      {cm64, "CA 10 00", "retf    $10"},
      {cm32, "66 CA 10 00", "retfw   $10"},
      {cm64, "C3", "ret"},
      {cm64, "66 C3", "retw"},
      {cm64, "66 C2 F3 25", "retw    $25f3"},
      {cm32, "66 C3", "retw"},
      {cm64, "F3 C3", "rep ret"},
      {cm64, "C9", "leave"},
      {cm64, "66 C9", "leavew"},
      {cm32, "66 C9", "leavew"},
      {cm64, "66 C8 10 00 01", "enterw  $10, $1"},
      {cm64, "66 6A 27", "pushw   $27"},
      {cm64, "66 6A FF", "pushw   $ffff"},
      {cm32, "66 68 00 80", "pushw   $8000"},
      {cm64, "66 0F A0", "pushw   fs"},
      {cm32, "66 1F", "popw    ds"},
      {cm32, "0F A0", "push    fs"},
      {cm64, "66 50", "push    ax"},
      {cm32, "66 60", "pushaw"},
      {cm32, "66 E8 10 00", "callw   +$10 ($1014)"},
      {cm64, "66 E9 DD 00", "jmpw    +$dd ($10e1)"},
      {cm64, "66 E8 F0 FF", "callw   -$10 ($ff4)"},
      {cm64, "66 0F 84 01 00", "jz      +1 ($1006)"},
      // An indirect near branch with the prefix reads a 16-bit target in both modes.
      {cm64, "66 FF D0", "call    ax"},
      {cm64, "66 FF E0", "jmp     ax"},
      {cm64, "66 FF 10", "call    word ptr [rax]"},
      {cm64, "66 FF 20", "jmp     word ptr [rax]"},
      {cm32, "66 FF D0", "call    ax"},
      {cm64, "FF D0", "call    rax"},
      {cm64, "FF 20", "jmp     qword ptr [rax]"},
      // enter without a nesting level shows the size alone.
      {cm64, "C8 C8 0F 00", "enter   $fc8"},
      {cm32, "C8 10 00 02", "enter   $10, $2"},
  };
  ExpectTexts(cases);
}

// Bytes that are no instruction: "db" lines, one per byte read when the bytes ran out before
// the instruction did, else one for the first byte; the next instruction starts after them.
TEST(DisasmTest, UndecodableBytes) {
  struct Case {
    const char* bytes;
    int lines;
  };
  const Case cases[] = {{"0F 04 90", 1}, {"48 8B", 2}, {"C4 E2", 2}, {"FF FF 90", 1}, {"0F", 1}};
  for (const Case& c : cases) {
    std::vector<uint8_t> b = Hex(c.bytes);
    TInstructionInfo in = DecodeBytes(b.data(), b.size(), 0x401000, cm64);
    EXPECT_FALSE(in.IsValid) << c.bytes;
    EXPECT_EQ(in.NextAddr, 0x401000u + c.lines) << c.bytes;
    std::string text = InstructionText(in);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), c.lines - 1) << text;
    std::string first = std::string(c.bytes).substr(0, 2);
    std::transform(first.begin(), first.end(), first.begin(), ::tolower);
    EXPECT_EQ(text.rfind("0000000000401000   db $" + first, 0), 0u) << text;
  }
  // Code that ends at an unreadable page: only the bytes before it are read.
  const long page = sysconf(_SC_PAGESIZE);
  void* area = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(area, MAP_FAILED);
  auto* edge = static_cast<uint8_t*>(area) + page - 3;
  edge[0] = 0x48;
  edge[1] = 0x8B;
  edge[2] = 0x84;  // needs a SIB byte and a displacement beyond the page
  ASSERT_EQ(mprotect(static_cast<uint8_t*>(area) + page, page, PROT_NONE), 0);
  TInstructionInfo cut = DecodeInstruction(reinterpret_cast<uintptr_t>(edge));
  EXPECT_FALSE(cut.IsValid);
  EXPECT_EQ(cut.NextAddr, reinterpret_cast<uintptr_t>(edge) + 3);
  std::string text = InstructionText(cut);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
  munmap(area, 2 * page);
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
  uintptr_t stub = 0, getpidStub = 0;
  while (std::getline(objdump, line)) {
    if (line.find(" <dlopen@plt>:") != std::string::npos)
      stub = std::stoull(line, nullptr, 16) + self.bias;
    if (line.find(" <getpid@plt>:") != std::string::npos)
      getpidStub = std::stoull(line, nullptr, 16) + self.bias;
  }
  ASSERT_NE(stub, 0u);
  const uint8_t call[5] = {0xE8, 0x00, 0x01, 0x00, 0x00};
  TInstructionInfo in = DecodeBytes(call, 5, stub - 0x105, cm64);
  ASSERT_EQ(in.Target, stub);
  std::string text = InstructionText(in);
  EXPECT_NE(text.find("  ; dlopen"), std::string::npos) << text;
  // The module named is the one that holds the function, not the stub's (the program).
  ASSERT_NE(getpidStub, 0u);
  ASSERT_NE(getpid(), 0);  // bound now, if it was lazily bound
  TInstructionInfo toLibc = DecodeBytes(call, 5, getpidStub - 0x105, cm64);
  std::string libcText = InstructionText(toLibc);
  EXPECT_TRUE(libcText.ends_with("getpid (libc.so.6)")) << libcText;

  // A lazily bound stub's cell holds the address after its jump: still a jump.
  TInstructionInfo jump = DecodeInstruction(stub);
  for (int i = 0; i < 2 && !jump.Jmp; ++i) jump = DecodeInstruction(jump.NextAddr);
  EXPECT_TRUE(jump.Jmp);
  EXPECT_NE(jump.PPTarget, 0u);
}

const char* volatile gListedMessage = "a message the listing shows beside its load";
void ListedHandler() { ASSERT_NE(gListedMessage, nullptr); }
void (*volatile gListedHandler)() = &ListedHandler;

// A load from a global pointer is commented with what the pointer holds (8 bytes in 64-bit
// code): its text or its function's name. lea takes the address itself, as does a store.
TEST(DisasmTest, LoadsFromGlobalPointersShowWhatTheyPointAt) {
  // Instructions made to stand inside the program's code, referring to the globals.
  const uintptr_t at = reinterpret_cast<uintptr_t>(&ListedHandler);
  auto ripRelative = [&](const char* opcode, const volatile void* to) {
    std::vector<uint8_t> b = Hex(opcode);
    const int64_t disp = static_cast<int64_t>(reinterpret_cast<uintptr_t>(to)) -
                         static_cast<int64_t>(at + b.size() + 4);
    const int32_t disp32 = static_cast<int32_t>(disp);
    EXPECT_EQ(disp32, disp);
    b.resize(b.size() + 4);
    std::memcpy(b.data() + b.size() - 4, &disp32, 4);
    return InstructionText(DecodeBytes(b.data(), b.size(), at, cm64));
  };
  const std::string message = "; 'a message the listing shows beside its load'";
  std::string load = ripRelative("48 8B 05", &gListedMessage);  // mov rax, [rip+gListedMessage]
  EXPECT_TRUE(load.ends_with(message)) << load;
  std::string handler = ripRelative("48 8B 05", &gListedHandler);
  EXPECT_NE(handler.find("; "), std::string::npos) << handler;
  EXPECT_NE(handler.find("ListedHandler"), std::string::npos) << handler;
  std::string lea = ripRelative("48 8D 05", &gListedMessage);  // lea rax, [rip+gListedMessage]
  EXPECT_EQ(lea.find(';'), std::string::npos) << lea;
  std::string store = ripRelative("48 89 05", &gListedMessage);  // mov [rip+...], rax
  EXPECT_EQ(store.find(';'), std::string::npos) << store;
  std::string leaText = ripRelative("48 8D 05", gListedMessage);  // lea of the text itself
  EXPECT_TRUE(leaText.ends_with(message)) << leaText;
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

// An instruction's text split into its mnemonic (the first word that is not a prefix) and
// its operands (comments dropped): ours after the address, objdump's after its tab.
struct TextParts {
  std::string mnemonic, operands;
};
TextParts SplitText(std::string_view text) {
  static const char* const kPrefixes[] = {
      "lock",   "rep", "repz", "repe", "repnz", "repne", "bnd", "notrack",  "data16",  "data32",
      "addr32", "cs",  "ds",   "es",   "ss",    "fs",    "gs",  "xacquire", "xrelease"};
  for (std::string_view cut : {"  ; ", "#", "<"})
    if (size_t at = text.find(cut); at != std::string_view::npos) text = text.substr(0, at);
  TextParts parts;
  size_t at = 0;
  while (at < text.size()) {
    size_t begin = text.find_first_not_of(' ', at);
    if (begin == std::string_view::npos) break;
    size_t end = text.find(' ', begin);
    if (end == std::string_view::npos) end = text.size();
    std::string word(text.substr(begin, end - begin));
    at = end;
    if (std::find_if(std::begin(kPrefixes), std::end(kPrefixes),
                     [&](const char* p) { return word == p; }) != std::end(kPrefixes) ||
        word.rfind("rex", 0) == 0)
      continue;
    parts.mnemonic = word;
    size_t rest = text.find_first_not_of(' ', at);
    if (rest != std::string_view::npos) parts.operands = text.substr(rest);
    while (!parts.operands.empty() && parts.operands.back() == ' ') parts.operands.pop_back();
    break;
  }
  return parts;
}

// Whether objdump's name and ours stand for the same instruction, by the documented
// conventions (docs/architecture.md, the disassembler):
// 1. condition codes keep our names ("nb", "z", "nz" where objdump says "ae", "e", "ne");
// 2. string instructions carry their size and no operands ("stosq" for "stos" with operands);
// 3. 66 90 is a "nop" (objdump: "xchg ax,ax");
// 4. SSE, AVX and AVX-512 compares keep the predicate as the immediate ("cmpsd", "vpcmpub"
//    for objdump's "cmpnlesd", "vpcmpnequb").
enum class Convention { none, sizedString, nop, predicate };
Convention MatchMnemonic(const std::string& theirs, const std::string& ours, bool& same) {
  same = true;
  if (theirs == ours) return Convention::none;
  auto conditionCode = [](const std::string& name) {
    for (const char* stem : {"cmov", "set", "j"}) {
      std::string s = stem;
      if (name.rfind(s, 0) != 0) continue;
      std::string cc = name.substr(s.size());
      if (cc == "ae") return s + "nb";
      if (cc == "e") return s + "z";
      if (cc == "ne") return s + "nz";
      return name;
    }
    return name;
  };
  if (conditionCode(theirs) == ours) return Convention::none;
  for (const char* stem : {"movs", "stos", "lods", "scas", "cmps", "ins", "outs"})
    if (theirs == stem && ours.size() == theirs.size() + 1 && ours.rfind(theirs, 0) == 0 &&
        std::strchr("bwdq", ours.back()))
      return Convention::sizedString;
  for (const std::string stem : {"cmp", "vcmp"})
    for (const char* type : {"ps", "pd", "ss", "sd", "ph", "sh"})
      if (ours == stem + type && theirs.size() > ours.size() && theirs.rfind(stem, 0) == 0 &&
          theirs.ends_with(type))
        return Convention::predicate;
  for (const std::string stem : {"vpcmpu", "vpcmp", "vpcom", "vpcomu"})
    for (const char* type : {"b", "w", "d", "q"})
      if (ours == stem + type && theirs.size() > ours.size() &&
          theirs.rfind(stem.substr(0, 5), 0) == 0 && theirs.ends_with(stem.substr(5) + type))
        return Convention::predicate;
  if (theirs == "xchg" && ours == "nop") return Convention::nop;
  same = false;
  return Convention::none;
}

// One operand reduced to what both texts must agree on: a register's name, a memory
// operand's base, index, scale and displacement, or an immediate's value ("#" and decimal) at
// objdump's width: the operand's size, where our signed forms and relative targets differ only
// in how they write it.
std::string NumberText(std::string_view t, bool& ok) {
  ok = true;
  bool negative = false;
  if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
    negative = t[0] == '-';
    t.remove_prefix(1);
  }
  int base = 10;
  if (t.starts_with("0x")) {
    t.remove_prefix(2);
    base = 16;
  } else if (t.starts_with("$")) {
    t.remove_prefix(1);
    base = 16;
  }
  uint64_t v = 0;
  auto r = std::from_chars(t.data(), t.data() + t.size(), v, base);
  ok = !t.empty() && r.ptr == t.data() + t.size();
  return std::to_string(negative ? 0 - v : v);
}
bool IsRegisterName(std::string_view t) {
  if (t.empty() || !std::isalpha(static_cast<unsigned char>(t[0]))) return false;
  bool hex = true;
  for (char c : t) hex = hex && std::isxdigit(static_cast<unsigned char>(c));
  return !hex;
}
struct OperandContext {
  bool ours;
  TCpuMode mode;
  uint64_t bias;    // our address of the instruction less objdump's
  int signedWidth;  // the operand size of a signed form (69, 6B, 80-83), else 0
  bool wordTarget;  // a relative target cut to 16 bits
};
std::string ImmediateValue(const std::string& op, const OperandContext& c) {
  bool ok = false;
  std::string text = op;
  // Our relative target: the displacement, then the absolute target in parentheses.
  const size_t open = text.find('(');
  const bool target = c.ours && open != std::string::npos;
  if (target) text = text.substr(open + 1, text.find(')') - open - 1);
  // A far pointer, segment and offset.
  if (size_t colon = text.find(':'); colon != std::string::npos) {
    std::string segment = ImmediateValue(text.substr(0, colon), c);
    return segment + ":" + ImmediateValue(text.substr(colon + 1), c);
  }
  // objdump writes its numbers in hexadecimal, a branch target without "0x".
  if (!c.ours && !text.starts_with("0x")) text = "0x" + text;
  uint64_t v = std::stoull(NumberText(text, ok));
  if (!ok) return "bad immediate " + op;
  if (target) v -= c.bias;
  if (target && c.wordTarget) v &= 0xFFFF;
  if (c.ours && !target && text[0] == '-' && c.signedWidth && c.signedWidth < 64)
    v &= (uint64_t{1} << c.signedWidth) - 1;
  return "#" + std::to_string(v);
}
std::string CanonicalOperand(std::string op, const OperandContext& c, std::string& mask) {
  const bool ours = c.ours;
  const TCpuMode mode = c.mode;
  // Decorators: the opmask is compared; rounding and broadcasts are not.
  for (size_t open; (open = op.find('{')) != std::string::npos;) {
    size_t close = op.find('}', open);
    std::string d = op.substr(open, close - open + 1);
    if (d[1] == 'k' || d == "{z}") mask += d;
    op.erase(open, close - open + 1);
  }
  while (!op.empty() && op.back() == ' ') op.pop_back();
  while (!op.empty() && op.front() == ' ') op.erase(0, 1);
  std::string lower;
  for (char c : op) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  size_t bracket = lower.find('[');
  static const char* const kSegs[] = {"es:", "cs:", "ss:", "ds:", "fs:", "gs:"};
  size_t segAt = std::string::npos;
  for (const char* seg : kSegs)
    if (size_t a = lower.find(seg); a != std::string::npos) segAt = a;
  if (bracket == std::string::npos && (ours || segAt == std::string::npos))
    return IsRegisterName(lower) ? lower : ImmediateValue(lower, c);
  // Memory: [base+index*scale+disp], or objdump's absolute "ds:0x1234".
  std::string inner = bracket == std::string::npos
                          ? lower.substr(segAt + 3)
                          : lower.substr(bracket + 1, lower.find(']') - bracket - 1);
  std::string base, index, scale = "1";
  uint64_t disp = 0;
  for (size_t at = 0; at < inner.size();) {
    size_t end = inner.find_first_of("+-", at + 1);
    if (end == std::string::npos) end = inner.size();
    std::string term = inner.substr(at, end - at);
    at = end;
    std::string body = term[0] == '+' ? term.substr(1) : term;
    if (size_t star = body.find('*'); star != std::string::npos) {
      // objdump's "eiz" and "riz" stand for a SIB byte without an index.
      index = body.substr(0, star);
      scale = body.substr(star + 1);
      if (index == "eiz" || index == "riz") index.clear();
    } else if (IsRegisterName(body)) {
      (base.empty() ? base : index) = body;
    } else {
      bool ok = false;
      disp += std::stoull(NumberText(body, ok));
      if (!ok) return "bad memory operand " + op;
    }
  }
  if (mode == cm32) disp &= 0xFFFFFFFFu;
  return "[" + base + "," + index + "*" + (index.empty() ? "" : scale) + "," +
         std::to_string(disp) + "]";
}
std::vector<std::string> CanonicalOperands(const std::string& operands, const OperandContext& c,
                                           std::string& mask) {
  std::vector<std::string> out;
  if (operands.empty()) return out;
  size_t at = 0;
  while (true) {
    size_t comma = operands.find(',', at);
    out.push_back(CanonicalOperand(operands.substr(at, comma - at), c, mask));
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return out;
}

// One instruction of objdump's listing: its text after the bytes, and its length.
struct ObjdumpLine {
  std::string text;
  int length = 0;
  uint64_t address = 0;
};

// Each instruction line of objdump's listing (Intel syntax) with its file address.
void ForEachObjdumpLine(const std::string& listing,
                        const std::function<void(uint64_t, ObjdumpLine&&)>& visit) {
  for (size_t at = 0; at < listing.size();) {
    size_t end = listing.find('\n', at);
    if (end == std::string::npos) end = listing.size();
    std::string_view line(listing.data() + at, end - at);
    at = end + 1;
    size_t colon = line.find(":\t");
    if (colon == std::string_view::npos || line.empty() || line[0] != ' ') continue;
    uint64_t address = 0;
    size_t digits = line.find_first_not_of(' ');
    if (std::from_chars(line.data() + digits, line.data() + colon, address, 16).ptr !=
        line.data() + colon)
      continue;
    std::string_view rest = line.substr(colon + 2);
    size_t tab = rest.find('\t');
    if (tab == std::string_view::npos) continue;  // the tail of a long instruction's bytes
    ObjdumpLine entry;
    entry.address = address;
    entry.length = static_cast<int>((rest.substr(0, tab).find_last_not_of(' ') + 2) / 3);
    entry.text = std::string(rest.substr(tab + 1));
    // "(bad)": no instruction; ".byte": one cut at the end of a symbol; "?": a segment
    // register that does not exist (8C, 8E), which makes no instruction.
    std::string_view t = entry.text;
    t = t.substr(0, t.find_first_of("#<"));
    t = t.substr(0, t.find_last_not_of(' ') + 1);
    if (t.find("(bad)") == std::string::npos && !t.starts_with(".byte") && !t.ends_with(",?") &&
        t.find("?,") == std::string::npos)
      visit(address, std::move(entry));
  }
}

// objdump's listing of a file by instruction start. With keep, only the addresses it keeps.
std::map<uint64_t, ObjdumpLine> ObjdumpMnemonics(
    const std::string& file, const std::string& options = "",
    const std::function<bool(uint64_t)>& keep = nullptr) {
  std::map<uint64_t, ObjdumpLine> lines;
  ForEachObjdumpLine(RunCommand("objdump -d -w -M intel " + options + " '" + file + "'").output,
                     [&](uint64_t address, ObjdumpLine&& line) {
                       if (!keep || keep(address))
                         lines.emplace_hint(lines.end(), address, std::move(line));
                     });
  return lines;
}

// Differences between objdump's text and ours: the instruction's length, its mnemonic, each
// operand's register, each memory operand's base, index, scale and displacement, and the
// opmask. Counted by kind with one example each.
struct MnemonicComparison {
  size_t compared = 0;
  std::map<std::string, std::pair<int, std::string>> differences;

  void Add(const TInstructionInfo& in, const ObjdumpLine& objdump) {
    // A branch through a pointer cell that cannot be read is none (a cell only the loader
    // fills, or bytes that are not code).
    if (!in.IsValid && in.PPTarget) return;
    if (SeparateWait(in, objdump)) return;
    const std::string text = InstructionText(in, false);
    const TextParts ours = SplitText(std::string_view(text).substr(text.find("   ") + 3));
    const TextParts theirs = SplitText(objdump.text);
    ++compared;
    std::string kind;
    bool same = false;
    Convention convention = MatchMnemonic(theirs.mnemonic, ours.mnemonic, same);
    if (!in.IsValid) {
      kind = "invalid";
    } else if (in.Length != objdump.length) {
      kind = "length " + theirs.mnemonic;
    } else if (!same) {
      kind = theirs.mnemonic + " / " + ours.mnemonic;
    } else if (convention != Convention::sizedString && convention != Convention::nop) {
      std::string theirMask, ourMask;
      const bool signedForm =
          in.Encoding == ieLegacy && in.Map == 0 &&
          (in.Byte == 0x69 || in.Byte == 0x6B || (in.Byte >= 0x80 && in.Byte <= 0x83));
      const int width = !signedForm                          ? 0
                        : in.Byte == 0x80 || in.Byte == 0x82 ? 8
                        : in.Opsize                          ? 16
                        : in.Rex & 8                         ? 64
                                                             : 32;
      const uint64_t bias = in.InstrAddr - objdump.address;
      const bool wordTarget = in.RelTarget && in.TargetSize == 2;
      std::vector<std::string> a =
          CanonicalOperands(theirs.operands, {false, in.Mode, bias, width, wordTarget}, theirMask);
      std::vector<std::string> b =
          CanonicalOperands(ours.operands, {true, in.Mode, bias, width, wordTarget}, ourMask);
      if (convention == Convention::predicate && !b.empty() && b.back()[0] == '#') b.pop_back();
      // enter without a nesting level shows the size alone.
      if (ours.mnemonic.starts_with("enter") && a.size() == b.size() + 1 && a.back() == "#0")
        a.pop_back();
      auto withoutImmediates = [](std::vector<std::string> v) {
        v.erase(
            std::remove_if(v.begin(), v.end(), [](const std::string& o) { return o[0] == '#'; }),
            v.end());
        return v;
      };
      if (withoutImmediates(a) != withoutImmediates(b) || theirMask != ourMask)
        kind = "operands of " + theirs.mnemonic;
      else if (a != b)
        kind = "immediates of " + theirs.mnemonic;
    }
    if (kind.empty()) return;
    auto& d = differences[kind];
    if (d.first++) return;
    std::ostringstream bytes;
    for (int b = 0; b < in.Length; ++b)
      bytes << (b ? " " : "") << std::hex << std::uppercase << std::setw(2) << std::setfill('0')
            << int(in.Bytes[b]);
    d.second = bytes.str() + "  objdump: " + objdump.text + "  ours: " + text;
  }
  // FWAIT is an instruction of its own, with the prefixes in front of it, but before a
  // non-waiting x87 control form. objdump joins it with an x87 instruction after it, writes
  // its prefixes alone, or names it by the REX prefix after it; where it joins them, the
  // instruction after the FWAIT is compared with the rest of objdump's.
  bool SeparateWait(const TInstructionInfo& in, const ObjdumpLine& objdump) {
    if (!in.IsValid || in.Wait || in.Bytes[in.Length - 1] != 0x9B) return false;
    static const uint8_t kPrefixBytes[] = {0x26, 0x2E, 0x36, 0x3E, 0x64, 0x65,
                                           0x66, 0x67, 0xF0, 0xF2, 0xF3};
    for (int i = 0; i + 1 < in.Length; ++i)
      if (std::find(std::begin(kPrefixBytes), std::end(kPrefixBytes), in.Bytes[i]) ==
              std::end(kPrefixBytes) &&
          (in.Mode != cm64 || (in.Bytes[i] & 0xF0) != 0x40))
        return false;
    if (objdump.length <= in.Length)
      return SplitText(objdump.text).mnemonic.empty() &&
             (objdump.length < in.Length || in.Length == 1);
    TInstructionInfo next =
        DecodeBytes(in.Bytes + in.Length, sizeof in.Bytes - in.Length, in.NextAddr, in.Mode);
    Add(next, {objdump.text, objdump.length - in.Length, objdump.address + in.Length});
    return true;
  }
  std::string Report() const {
    std::ostringstream out;
    out << differences.size() << " kinds of difference in " << compared << " instructions:\n";
    for (const auto& [kind, d] : differences)
      out << kind << " x" << d.first << ": " << d.second << "\n";
    return out.str();
  }
};

// Every instruction of a sample of this program's functions is named as objdump names it:
// the disassembly of a crash report reads like the processor manual.
TEST(DisasmTest, MnemonicsMatchObjdumpOverTheTestProgram) {
  TModuleImage self;
  ASSERT_TRUE(ModuleOfAddress(reinterpret_cast<uintptr_t>(&Decode), self));
  struct Function {
    uint64_t addr, size;
  };
  std::vector<Function> functions;
  std::istringstream nm(RunCommand("nm -S --defined-only '" + self.path + "'").output);
  std::string line;
  while (std::getline(nm, line)) {
    std::istringstream fields(line);
    std::string addrText, sizeText, type;
    if (!(fields >> addrText >> sizeText >> type) || (type != "t" && type != "T")) continue;
    uint64_t addr = std::stoull(addrText, nullptr, 16), size = std::stoull(sizeText, nullptr, 16);
    if (size) functions.push_back({addr, size});
  }
  std::sort(functions.begin(), functions.end(),
            [](const Function& a, const Function& b) { return a.addr < b.addr; });
  // Every 25th function: the text of the whole program takes minutes under the sanitizers.
  std::vector<Function> sample;
  for (size_t i = 0; i < functions.size(); i += 25) sample.push_back(functions[i]);
  const std::map<uint64_t, ObjdumpLine> theirs =
      ObjdumpMnemonics(self.path, "", [&](uint64_t address) {
        auto f = std::upper_bound(
            sample.begin(), sample.end(), address,
            [](uint64_t a, const Function& function) { return a < function.addr; });
        return f != sample.begin() && address < f[-1].addr + f[-1].size;
      });
  MnemonicComparison comparison;
  for (const Function& f : sample) {
    for (uintptr_t at = f.addr + self.bias; at < f.addr + f.size + self.bias;) {
      TInstructionInfo in = DecodeInstruction(at);
      if (!in.IsValid) break;
      auto it = theirs.find(at - self.bias);
      if (it != theirs.end()) comparison.Add(in, it->second);
      at = in.NextAddr;
    }
  }
  EXPECT_GT(comparison.compared, 10000u);
  EXPECT_TRUE(comparison.differences.empty()) << comparison.Report();
}

// Every instruction of the executable sections of this program, libc, libm, libstdc++,
// libsqlite3 and libcrypto (hand-written vector code, and data among the code), decoded where
// it is loaded, reads as objdump's: name, registers, memory operands, immediates, opmask and
// length (the documented conventions apart). Minutes under the sanitizers: it runs in the
// optimised tree.
TEST(DisasmSweepLongTest, EveryInstructionOfTheProgramAndItsLibrariesMatchesObjdump) {
  std::vector<TModuleImage> images(1);
  ASSERT_TRUE(ModuleOfAddress(reinterpret_cast<uintptr_t>(&Decode), images[0]));
  const std::pair<const char*, const char*> libraries[] = {
      {"libc.so.6", "printf"},
      {"libm.so.6", "sin"},
      {"libstdc++.so.6", "_ZNSo5flushEv"},
      {"libsqlite3.so.0", "sqlite3_open"},
      {"libcrypto.so.3", "SHA256"},
  };
  std::vector<void*> handles;
  for (const auto& [library, symbol] : libraries) {
    void* handle = dlopen(library, RTLD_NOW);
    ASSERT_NE(handle, nullptr) << library;
    handles.push_back(handle);
    TModuleImage image;
    ASSERT_TRUE(ModuleOfAddress(reinterpret_cast<uintptr_t>(dlsym(handle, symbol)), image))
        << library;
    images.push_back(image);
  }
  // objdump lists the next file while this one is compared.
  auto list = [](const std::string& path) {
    return std::async(std::launch::async, [path] {
      return RunCommand("objdump -d -w -M intel '" + path + "'").output;
    });
  };
  std::future<std::string> next = list(images[0].path);
  for (size_t i = 0; i < images.size(); ++i) {
    const std::string listing = next.get();
    if (i + 1 < images.size()) next = list(images[i + 1].path);
    const TModuleImage& image = images[i];
    MnemonicComparison comparison;
    ForEachObjdumpLine(listing, [&](uint64_t address, ObjdumpLine&& line) {
      comparison.Add(DecodeInstruction(address + image.bias), line);
    });
    EXPECT_GT(comparison.compared, 50000u) << image.path;
    EXPECT_TRUE(comparison.differences.empty()) << image.path << ": " << comparison.Report();
  }
  for (void* handle : handles) dlclose(handle);
}

// The code bytes of a file's section and the address they stand at.
struct SectionBytes {
  std::string bytes;
  uint64_t address = 0;
};
SectionBytes ReadSection(const std::string& file, const std::string& section,
                         const crashtest::TempDir& dir) {
  SectionBytes out;
  std::istringstream headers(RunCommand("objdump -h '" + file + "'").output);
  std::string line;
  while (std::getline(headers, line)) {
    std::istringstream fields(line);
    std::string index, name, size, vma;
    if (fields >> index >> name >> size >> vma && name == section)
      out.address = std::stoull(vma, nullptr, 16);
  }
  const std::string copy = dir.File("section.bin");
  if (RunCommand("objcopy -O binary --only-section=" + section + " '" + file + "' '" + copy + "'")
          .exitCode == 0)
    out.bytes = crashtest::ReadFile(copy);
  return out;
}

// Decodes a section from its bytes (not loaded) and compares every instruction objdump lists.
MnemonicComparison CompareSection(const SectionBytes& code,
                                  const std::map<uint64_t, ObjdumpLine>& theirs, TCpuMode mode) {
  MnemonicComparison comparison;
  const auto* bytes = reinterpret_cast<const uint8_t*>(code.bytes.data());
  for (const auto& [address, name] : theirs) {
    if (address < code.address || address >= code.address + code.bytes.size()) continue;
    size_t offset = address - code.address;
    // An object's code starts at 0, which stands for no code: decode it where it would load.
    TInstructionInfo in =
        DecodeBytes(bytes + offset, code.bytes.size() - offset, address + 0x400000, mode);
    comparison.Add(in, name);
  }
  return comparison;
}

// Every form of the group opcodes, the hint nops and prefetches, movd/movq by operand size
// and register kind, and the register forms named apart, as the assembler encodes them.
TEST(DisasmTest, MnemonicsMatchObjdumpOverEveryGroupForm) {
  crashtest::TempDir dir;
  const std::string source = dir.Write("groups.s", R"(
    .intel_syntax noprefix
    .text
    sldt ax
    sldt eax
    sldt word ptr [rax]
    str word ptr [rax]
    str eax
    lldt word ptr [rax]
    ltr word ptr [rax]
    verr word ptr [rax]
    verw word ptr [rax]
    sgdt [rax]
    sidt [rax]
    lgdt [rax]
    lidt [rax]
    smsw word ptr [rax]
    smsw eax
    lmsw word ptr [rax]
    invlpg [rax]
    monitor
    mwait
    vmcall
    vmlaunch
    vmresume
    vmxoff
    xgetbv
    xsetbv
    rdtscp
    swapgs
    clac
    stac
    xend
    xtest
    rdpkru
    wrpkru
    prefetchnta [rax]
    prefetcht0 [rax]
    prefetcht1 [rax+8]
    prefetcht2 [rax]
    prefetch [rax]
    prefetchw [rax]
    nop dword ptr [rax]
    nop dword ptr [rax+0]
    nop word ptr [rax+rax*1+0]
    nop dword ptr [rax+rax*1+0x0]
    nop word ptr cs:[rax+rax*1+0x0]
    nop eax
    bndmk bnd0, [rax]
    bndcl bnd0, rax
    bndcu bnd1, [rax]
    bndcn bnd2, [rax]
    bndmov bnd0, bnd1
    bndmov [rax], bnd1
    bndldx bnd0, [rax+rbx]
    bndstx [rax+rbx], bnd0
    psrlw mm0, 3
    psraw mm1, 3
    psllw mm2, 3
    psrlw xmm0, 3
    psraw xmm1, 3
    psllw xmm2, 3
    psrld mm0, 3
    psrad mm1, 3
    pslld mm2, 3
    psrld xmm0, 3
    psrad xmm1, 3
    pslld xmm9, 3
    psrlq mm0, 3
    psllq mm2, 3
    psrlq xmm0, 3
    psrldq xmm1, 3
    psllq xmm2, 3
    pslldq xmm0, 5
    pinsrb xmm0, eax, 1
    pinsrd xmm0, dword ptr [rax], 1
    pinsrq xmm0, rax, 1
    pinsrw xmm0, eax, 1
    pinsrw mm0, word ptr [rax], 1
    pextrb eax, xmm0, 1
    pextrw eax, xmm0, 1
    pextrw word ptr [rax], xmm0, 1
    pextrd dword ptr [rax], xmm0, 1
    pextrq rax, xmm0, 1
    extractps eax, xmm0, 1
    vpinsrd xmm0, xmm1, eax, 1
    vpextrq rax, xmm1, 1
    fxsave [rax]
    fxrstor [rax]
    fxsave64 [rax]
    fxrstor64 [rax]
    ldmxcsr [rax]
    stmxcsr [rax]
    xsave [rax]
    xrstor [rax]
    xsave64 [rax]
    xrstor64 [rax]
    xsaveopt [rax]
    clflush [rax]
    clflushopt [rax]
    clwb [rax]
    lfence
    mfence
    sfence
    rdfsbase rax
    rdgsbase eax
    wrfsbase rax
    wrgsbase eax
    bt eax, 5
    bts eax, 5
    btr rax, 40
    btc eax, 5
    bt dword ptr [rax], 5
    bts qword ptr [rax], 33
    btr word ptr [rax], 5
    btc dword ptr [rax], 5
    cmpxchg8b [rax]
    cmpxchg16b [rax]
    lock cmpxchg16b [rax]
    rdrand eax
    rdrand rax
    rdseed eax
    rdpid rax
    xsavec [rax]
    xsaves [rax]
    xrstors [rax]
    vmptrld [rax]
    vmclear [rax]
    vmxon [rax]
    vmptrst [rax]
    movd mm0, eax
    movq mm0, rax
    movd xmm0, eax
    movq xmm2, rax
    movd eax, mm0
    movq rax, mm0
    movd eax, xmm0
    movq rax, xmm0
    movd xmm0, dword ptr [rax]
    movd dword ptr [rax], xmm0
    movq xmm0, qword ptr [rax]
    movq qword ptr [rax], xmm0
    movq mm0, qword ptr [rax]
    movq qword ptr [rax], mm0
    movq xmm0, xmm1
    movd mm0, dword ptr [rax]
    movd dword ptr [rax], mm1
    movhlps xmm0, xmm1
    movlhps xmm0, xmm1
    movlps xmm0, qword ptr [rax]
    movhps xmm0, qword ptr [rax]
    movlps qword ptr [rax], xmm0
    movhps qword ptr [rax], xmm0
    movlpd xmm0, qword ptr [rax]
    movhpd xmm0, qword ptr [rax]
    movddup xmm0, xmm1
    movsldup xmm0, xmm1
    movshdup xmm0, xmm1
    vmovd xmm0, eax
    vmovq xmm0, rax
    vmovd eax, xmm0
    vmovq rax, xmm0
    vmovd xmm0, dword ptr [rax]
    vmovq xmm0, qword ptr [rax]
    vmovq qword ptr [rax], xmm1
    vmovhlps xmm0, xmm1, xmm2
    vmovlhps xmm0, xmm1, xmm2
    vmovlps xmm0, xmm1, qword ptr [rax]
    vmovhps xmm0, xmm1, qword ptr [rax]
    vpsrlw xmm0, xmm1, 3
    vpsraw ymm0, ymm1, 3
    vpsllw xmm0, xmm1, 3
    vpsrld xmm0, xmm1, 3
    vpsrad xmm0, xmm1, 3
    vpslld xmm0, xmm1, 3
    vpsrlq xmm0, xmm1, 3
    vpsrldq xmm0, xmm1, 3
    vpsllq xmm0, xmm1, 3
    vpslldq ymm0, ymm1, 5
    vldmxcsr dword ptr [rax]
    vstmxcsr dword ptr [rax]
    vprold zmm0, zmm1, 3
    vprorq zmm0, zmm1, 3
    vpsraq zmm0, zmm1, 3
    vpsrld zmm0, zmm1, 3
    vpslldq zmm0, zmm1, 5
  )");
  const std::string object = dir.File("groups.o");
  ASSERT_EQ(RunCommand("gcc -c '" + source + "' -o '" + object + "' 2>&1").exitCode, 0);
  const std::map<uint64_t, ObjdumpLine> theirs = ObjdumpMnemonics(object, "-j .text");
  MnemonicComparison comparison = CompareSection(ReadSection(object, ".text", dir), theirs, cm64);
  EXPECT_EQ(comparison.compared, theirs.size());
  EXPECT_GT(comparison.compared, 150u);
  EXPECT_TRUE(comparison.differences.empty()) << comparison.Report();
}

// 32-bit mode over code the compiler makes for it (x87, SSE, AVX2, 64-bit arithmetic,
// switches, string loops), compiled here; skipped without a 32-bit capable compiler.
TEST(DisasmTest, BoundariesAndNamesMatchObjdumpIn32BitMode) {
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
  // And named as objdump names them.
  MnemonicComparison names = CompareSection({bytes, 0}, ObjdumpMnemonics(object, "-j .text"), cm32);
  EXPECT_GT(names.compared, 100u);
  EXPECT_TRUE(names.differences.empty()) << names.Report();
}

TEST(DisasmTest, BoundariesAndNamesMatchObjdumpOverLibcFunctions) {
  void* libc = dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(libc, nullptr);
  const char* functions[] = {"memcpy",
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
  MnemonicComparison names;
  for (const char* name : functions) {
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
    // libc's string functions are where the VEX and EVEX forms are: named as objdump does.
    char range[96];
    snprintf(range, sizeof range, "--start-address=0x%lx --stop-address=0x%lx",
             static_cast<unsigned long>(start), static_cast<unsigned long>(stop));
    for (const auto& [address, mnemonic] :
         ObjdumpMnemonics(image.path, range, [&](uint64_t a) { return a < stop - 16; }))
      names.Add(DecodeInstruction(address + image.bias), mnemonic);
    ++checked;
  }
  dlclose(libc);
  EXPECT_GE(checked, 50u);
  EXPECT_TRUE(names.differences.empty()) << names.Report();
}

}  // namespace
}  // namespace zr
