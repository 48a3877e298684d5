// The text form of one decoded instruction (Intel syntax) with a comment naming a branch
// target or the data an operand points at.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>
#include <vector>

#include "crash/CrashText.h"
#include "crash/Disasm.h"
#include "crash/MapFile.h"
#include "crash/Modules.h"
#include "crash/ProcessDwfl.h"

namespace zr {

using namespace crash;

namespace {

const char* const kCond[16] = {"o", "no", "b", "nb", "z", "nz", "be", "a",
                               "s", "ns", "p", "np", "l", "ge", "le", "g"};
const char* const kReg8[16] = {"al",  "cl",  "dl",   "bl",   "spl",  "bpl",  "sil",  "dil",
                               "r8b", "r9b", "r10b", "r11b", "r12b", "r13b", "r14b", "r15b"};
const char* const kReg8Legacy[8] = {"al", "cl", "dl", "bl", "ah", "ch", "dh", "bh"};
const char* const kReg16[16] = {"ax",  "cx",  "dx",   "bx",   "sp",   "bp",   "si",   "di",
                                "r8w", "r9w", "r10w", "r11w", "r12w", "r13w", "r14w", "r15w"};
const char* const kReg32[16] = {"eax", "ecx", "edx",  "ebx",  "esp",  "ebp",  "esi",  "edi",
                                "r8d", "r9d", "r10d", "r11d", "r12d", "r13d", "r14d", "r15d"};
const char* const kReg64[16] = {"rax", "rcx", "rdx", "rbx", "rsp", "rbp", "rsi", "rdi",
                                "r8",  "r9",  "r10", "r11", "r12", "r13", "r14", "r15"};
const char* const kSeg[8] = {"es", "cs", "ss", "ds", "fs", "gs", "?", "?"};
const char* const kGroup1[8] = {"add", "or", "adc", "sbb", "and", "sub", "xor", "cmp"};
const char* const kGroup2[8] = {"rol", "ror", "rcl", "rcr", "shl", "shr", "sal", "sar"};
const char* const kGroup3[8] = {"test", "test", "not", "neg", "mul", "imul", "div", "idiv"};
const char* const kGroup5[8] = {"inc", "dec", "call", "call", "jmp", "jmp", "push", "?"};

// Whether a VEX/EVEX opcode takes a source register in vvvv (most do); the unary ones leave
// it unused.
bool UsesVvvv(const TInstructionInfo& in) {
  const uint8_t b = in.Byte;
  const bool memory = (in.ModRm >> 6) != 3;
  switch (in.Map) {
    case 1:
      if ((b == 0x10 || b == 0x11) && (memory || !(in.Rep || in.Repne))) return false;
      if ((b == 0x12 || b == 0x13 || b == 0x16 || b == 0x17) && (b & 1)) return false;
      if (b == 0x51 && !(in.Rep || in.Repne)) return false;
      if ((b == 0x52 || b == 0x53) && !in.Rep) return false;
      switch (b) {
        case 0x28:
        case 0x29:
        case 0x2B:
        case 0x2C:
        case 0x2D:
        case 0x2E:
        case 0x2F:
        case 0x50:
        case 0x5B:
        case 0x6E:
        case 0x6F:
        case 0x70:
        case 0x77:
        case 0x7E:
        case 0x7F:
        case 0xD6:
        case 0xD7:
        case 0xE6:
        case 0xE7:
        case 0xF0:
        case 0xF7:
          return false;
        case 0x5A:
          return in.Rep || in.Repne;
        default:
          return true;
      }
    case 2:
      switch (b) {
        case 0x13:
        case 0x17:
        case 0x18:
        case 0x19:
        case 0x1A:
        case 0x1C:
        case 0x1D:
        case 0x1E:
        case 0x20:
        case 0x21:
        case 0x22:
        case 0x23:
        case 0x24:
        case 0x25:
        case 0x2A:
        case 0x30:
        case 0x31:
        case 0x32:
        case 0x33:
        case 0x34:
        case 0x35:
        case 0x58:
        case 0x59:
        case 0x5A:
        case 0x78:
        case 0x79:
        case 0xDB:
          return false;
        default:
          return true;
      }
    case 3:
      switch (b) {
        case 0x00:
        case 0x01:
        case 0x04:
        case 0x05:
        case 0x08:
        case 0x09:
        case 0x14:
        case 0x15:
        case 0x16:
        case 0x17:
        case 0x19:
        case 0x1D:
        case 0x39:
        case 0x60:
        case 0x61:
        case 0x62:
        case 0x63:
        case 0xDF:
          return false;
        default:
          return true;
      }
    default:
      return true;
  }
}

// One-byte map: mnemonic and operand pattern. Pattern letters: E rm operand, G reg field,
// Z register in the opcode's low bits, I immediate, J relative target, O moffs memory,
// A far pointer, S segment register; sizes b byte, w word, d dword, q qword, v operand size,
// y operand size defaulting to 64 bits in 64-bit mode, z immediate of operand size.
struct OneByteEntry {
  const char* name;
  const char* ops;
};

OneByteEntry OneByte(uint8_t op, const TInstructionInfo& in) {
  static const char* const kAlu[6] = {"Eb,Gb", "Ev,Gv", "Gb,Eb", "Gv,Ev", "AL,Ib", "rAX,Iz"};
  if (op < 0x40 && (op & 7) < 6) return {kGroup1[op >> 3], kAlu[op & 7]};
  bool m64 = in.Mode == cm64;
  bool w = in.Rex & 8;
  if (op >= 0x40 && op <= 0x47) return {"inc", "Zv"};
  if (op >= 0x48 && op <= 0x4F) return {"dec", "Zv"};
  if (op >= 0x50 && op <= 0x57) return {"push", "Zy"};
  if (op >= 0x58 && op <= 0x5F) return {"pop", "Zy"};
  if (op >= 0x70 && op <= 0x7F) return {"j%cc", "Jb"};
  if (op >= 0x91 && op <= 0x97) return {"xchg", "rAX,Zv"};
  if (op >= 0xB0 && op <= 0xB7) return {"mov", "Zb,Ib"};
  if (op >= 0xB8 && op <= 0xBF) return {w ? "movabs" : "mov", "Zv,Iv"};
  switch (op) {
    case 0x06:
      return {"push    es", ""};
    case 0x07:
      return {"pop     es", ""};
    case 0x0E:
      return {"push    cs", ""};
    case 0x16:
      return {"push    ss", ""};
    case 0x17:
      return {"pop     ss", ""};
    case 0x1E:
      return {"push    ds", ""};
    case 0x1F:
      return {"pop     ds", ""};
    case 0x27:
      return {"daa", ""};
    case 0x2F:
      return {"das", ""};
    case 0x37:
      return {"aaa", ""};
    case 0x3F:
      return {"aas", ""};
    case 0x60:
      return {in.Opsize ? "pusha" : "pushad", ""};
    case 0x61:
      return {in.Opsize ? "popa" : "popad", ""};
    case 0x62:
      return {"bound", "Gv,Ev"};
    case 0x63:
      return m64 ? OneByteEntry{"movsxd", "Gv,Ed"} : OneByteEntry{"arpl", "Ew,Gw"};
    case 0x68:
      return {"push", "Iz"};
    case 0x69:
      return {"imul", "Gv,Ev,Iz"};
    case 0x6A:
      return {"push", "Ib"};
    case 0x6B:
      return {"imul", "Gv,Ev,Ib"};
    case 0x6C:
      return {"insb", ""};
    case 0x6D:
      return {"insd", ""};
    case 0x6E:
      return {"outsb", ""};
    case 0x6F:
      return {"outsd", ""};
    case 0x80:
    case 0x82:
      return {kGroup1[(in.ModRm >> 3) & 7], "Eb,Ib"};
    case 0x81:
      return {kGroup1[(in.ModRm >> 3) & 7], "Ev,Iz"};
    case 0x83:
      return {kGroup1[(in.ModRm >> 3) & 7], "Ev,Ib"};
    case 0x84:
      return {"test", "Eb,Gb"};
    case 0x85:
      return {"test", "Ev,Gv"};
    case 0x86:
      return {"xchg", "Eb,Gb"};
    case 0x87:
      return {"xchg", "Ev,Gv"};
    case 0x88:
      return {"mov", "Eb,Gb"};
    case 0x89:
      return {"mov", "Ev,Gv"};
    case 0x8A:
      return {"mov", "Gb,Eb"};
    case 0x8B:
      return {"mov", "Gv,Ev"};
    case 0x8C:
      return {"mov", "Ew,Sw"};
    case 0x8D:
      return {"lea", "Gv,M"};
    case 0x8E:
      return {"mov", "Sw,Ew"};
    case 0x8F:
      return {"pop", "Ey"};
    case 0x90:
      return {in.Rep ? "pause" : (in.Rex & 1) ? "xchg" : "nop", (in.Rex & 1) ? "rAX,Zv" : ""};
    case 0x98:
      return {w ? "cdqe" : in.Opsize ? "cbw" : "cwde", ""};
    case 0x99:
      return {w ? "cqo" : in.Opsize ? "cwd" : "cdq", ""};
    case 0x9A:
      return {"call", "Ap"};
    case 0x9B:
      return {"wait", ""};
    case 0x9C:
      return {m64 ? "pushfq" : "pushfd", ""};
    case 0x9D:
      return {m64 ? "popfq" : "popfd", ""};
    case 0x9E:
      return {"sahf", ""};
    case 0x9F:
      return {"lahf", ""};
    case 0xA0:
      return {"mov", "AL,Ob"};
    case 0xA1:
      return {"mov", "rAX,Ov"};
    case 0xA2:
      return {"mov", "Ob,AL"};
    case 0xA3:
      return {"mov", "Ov,rAX"};
    case 0xA4:
      return {"movsb", ""};
    case 0xA5:
      return {w ? "movsq" : in.Opsize ? "movsw" : "movsd", ""};
    case 0xA6:
      return {"cmpsb", ""};
    case 0xA7:
      return {w ? "cmpsq" : in.Opsize ? "cmpsw" : "cmpsd", ""};
    case 0xA8:
      return {"test", "AL,Ib"};
    case 0xA9:
      return {"test", "rAX,Iz"};
    case 0xAA:
      return {"stosb", ""};
    case 0xAB:
      return {w ? "stosq" : in.Opsize ? "stosw" : "stosd", ""};
    case 0xAC:
      return {"lodsb", ""};
    case 0xAD:
      return {w ? "lodsq" : in.Opsize ? "lodsw" : "lodsd", ""};
    case 0xAE:
      return {"scasb", ""};
    case 0xAF:
      return {w ? "scasq" : in.Opsize ? "scasw" : "scasd", ""};
    case 0xC0:
      return {kGroup2[(in.ModRm >> 3) & 7], "Eb,Ib"};
    case 0xC1:
      return {kGroup2[(in.ModRm >> 3) & 7], "Ev,Ib"};
    case 0xC2:
      return {"ret", "Iw"};
    case 0xC3:
      return {"ret", ""};
    case 0xC4:
      return {"les", "Gv,M"};
    case 0xC5:
      return {"lds", "Gv,M"};
    case 0xC6:
      return in.ModRm == 0xF8 ? OneByteEntry{"xabort", "Ib"} : OneByteEntry{"mov", "Eb,Ib"};
    case 0xC7:
      return in.ModRm == 0xF8 ? OneByteEntry{"xbegin", "Jz"} : OneByteEntry{"mov", "Ev,Iz"};
    case 0xC8:
      return {"enter", "Iw"};
    case 0xC9:
      return {"leave", ""};
    case 0xCA:
      return {"retf", "Iw"};
    case 0xCB:
      return {"retf", ""};
    case 0xCC:
      return {"int3", ""};
    case 0xCD:
      return {"int", "Ib"};
    case 0xCE:
      return {"into", ""};
    case 0xCF:
      return {w ? "iretq" : "iretd", ""};
    case 0xD0:
      return {kGroup2[(in.ModRm >> 3) & 7], "Eb,1"};
    case 0xD1:
      return {kGroup2[(in.ModRm >> 3) & 7], "Ev,1"};
    case 0xD2:
      return {kGroup2[(in.ModRm >> 3) & 7], "Eb,CL"};
    case 0xD3:
      return {kGroup2[(in.ModRm >> 3) & 7], "Ev,CL"};
    case 0xD4:
      return {"aam", in.Imm == 10 ? "" : "Ib"};
    case 0xD5:
      return {"aad", in.Imm == 10 ? "" : "Ib"};
    case 0xD7:
      return {"xlat", ""};
    case 0xE0:
      return {"loopne", "Jb"};
    case 0xE1:
      return {"loope", "Jb"};
    case 0xE2:
      return {"loop", "Jb"};
    case 0xE3:
      return {m64 ? "jrcxz" : "jecxz", "Jb"};
    case 0xE4:
      return {"in", "AL,Ib"};
    case 0xE5:
      return {"in", "eAX,Ib"};
    case 0xE6:
      return {"out", "Ib,AL"};
    case 0xE7:
      return {"out", "Ib,eAX"};
    case 0xE8:
      return {"call", "Jz"};
    case 0xE9:
      return {"jmp", "Jz"};
    case 0xEA:
      return {"jmp", "Ap"};
    case 0xEB:
      return {"jmp", "Jb"};
    case 0xEC:
      return {"in", "AL,DX"};
    case 0xED:
      return {"in", "eAX,DX"};
    case 0xEE:
      return {"out", "DX,AL"};
    case 0xEF:
      return {"out", "DX,eAX"};
    case 0xF1:
      return {"int1", ""};
    case 0xF4:
      return {"hlt", ""};
    case 0xF5:
      return {"cmc", ""};
    case 0xF6:
      return {kGroup3[(in.ModRm >> 3) & 7], ((in.ModRm >> 3) & 7) < 2 ? "Eb,Ib" : "Eb"};
    case 0xF7:
      return {kGroup3[(in.ModRm >> 3) & 7], ((in.ModRm >> 3) & 7) < 2 ? "Ev,Iz" : "Ev"};
    case 0xF8:
      return {"clc", ""};
    case 0xF9:
      return {"stc", ""};
    case 0xFA:
      return {"cli", ""};
    case 0xFB:
      return {"sti", ""};
    case 0xFC:
      return {"cld", ""};
    case 0xFD:
      return {"std", ""};
    case 0xFE:
      return {((in.ModRm >> 3) & 7) ? "dec" : "inc", "Eb"};
    case 0xFF: {
      int r = (in.ModRm >> 3) & 7;
      if (r == 3 || r == 5) return {r == 3 ? "call" : "jmp", "Ep"};
      if (r >= 2) return {kGroup5[r], "Ey"};
      return {kGroup5[r], "Ev"};
    }
    default:
      return {"?", ""};
  }
}

// x87: memory forms by opcode and reg field, then register forms.
const char* const kX87Mem[8][8] = {
    {"add", "mul", "com", "comp", "sub", "subr", "div", "divr"},
    {"ld", "", "st", "stp", "ldenv", "ldcw", "nstenv", "nstcw"},
    {"iadd", "imul", "icom", "icomp", "isub", "isubr", "idiv", "idivr"},
    {"ild", "isttp", "ist", "istp", "", "ld", "", "stp"},
    {"add", "mul", "com", "comp", "sub", "subr", "div", "divr"},
    {"ld", "isttp", "st", "stp", "rstor", "", "nsave", "nstsw"},
    {"iadd", "imul", "icom", "icomp", "isub", "isubr", "idiv", "idivr"},
    {"ild", "isttp", "ist", "istp", "bld", "ild", "bstp", "istp"}};
const char* const kX87MemSize[8] = {"dword", "dword", "dword", "dword",
                                    "qword", "qword", "word",  "word"};
const char* const kX87Reg[8][8] = {
    {"add", "mul", "com", "comp", "sub", "subr", "div", "divr"},
    {"ld", "xch", "nop", "", "", "", "", ""},
    {"cmovb", "cmove", "cmovbe", "cmovu", "", "ucompp", "", ""},
    {"cmovnb", "cmovne", "cmovnbe", "cmovnu", "", "ucomi", "comi", ""},
    {"add", "mul", "com", "comp", "subr", "sub", "divr", "div"},
    {"free", "", "st", "stp", "ucom", "ucomp", "", ""},
    {"addp", "mulp", "", "compp", "subrp", "subp", "divrp", "divp"},
    {"freep", "", "", "", "nstsw", "ucomip", "comip", ""}};

// Two-byte map names: "/"-separated forms for no prefix, 66, F2, F3. The groups, whose ModRM
// byte picks the instruction, are named by GroupText and have no entry here.
const char* TwoByteName(uint8_t b) {
  static const char* const kNames[256] = {/*00*/ "",
                                          "",
                                          "lar",
                                          "lsl",
                                          "",
                                          "syscall",
                                          "clts",
                                          "sysret",
                                          "invd",
                                          "wbinvd",
                                          "",
                                          "ud2",
                                          "",
                                          "prefetch",
                                          "femms",
                                          "3dnow",
                                          /*10*/ "movups/movupd/movsd/movss",
                                          "movups/movupd/movsd/movss",
                                          "movhlps:movlps/movlpd/movddup/movsldup",
                                          "movlps/movlpd",
                                          "unpcklps/unpcklpd",
                                          "unpckhps/unpckhpd",
                                          "movlhps:movhps/movhpd//movshdup",
                                          "movhps/movhpd",
                                          "prefetch",
                                          "nop",
                                          "nop",
                                          "nop",
                                          "nop",
                                          "nop",
                                          "nop",
                                          "nop",
                                          /*20*/ "mov",
                                          "mov",
                                          "mov",
                                          "mov",
                                          "",
                                          "",
                                          "",
                                          "",
                                          "movaps/movapd",
                                          "movaps/movapd",
                                          "cvtpi2ps/cvtpi2pd/cvtsi2sd/cvtsi2ss",
                                          "movntps/movntpd",
                                          "cvttps2pi/cvttpd2pi/cvttsd2si/cvttss2si",
                                          "cvtps2pi/cvtpd2pi/cvtsd2si/cvtss2si",
                                          "ucomiss/ucomisd",
                                          "comiss/comisd",
                                          /*30*/ "wrmsr",
                                          "rdtsc",
                                          "rdmsr",
                                          "rdpmc",
                                          "sysenter",
                                          "sysexit",
                                          "",
                                          "getsec",
                                          "",
                                          "",
                                          "",
                                          "",
                                          "",
                                          "",
                                          "",
                                          "",
                                          /*40*/ "cmov%cc",
                                          "cmov%cc",
                                          "cmov%cc",
                                          "cmov%cc",
                                          "cmov%cc",
                                          "cmov%cc",
                                          "cmov%cc",
                                          "cmov%cc",
                                          "cmov%cc",
                                          "cmov%cc",
                                          "cmov%cc",
                                          "cmov%cc",
                                          "cmov%cc",
                                          "cmov%cc",
                                          "cmov%cc",
                                          "cmov%cc",
                                          /*50*/ "movmskps/movmskpd",
                                          "sqrtps/sqrtpd/sqrtsd/sqrtss",
                                          "rsqrtps///rsqrtss",
                                          "rcpps///rcpss",
                                          "andps/andpd",
                                          "andnps/andnpd",
                                          "orps/orpd",
                                          "xorps/xorpd",
                                          "addps/addpd/addsd/addss",
                                          "mulps/mulpd/mulsd/mulss",
                                          "cvtps2pd/cvtpd2ps/cvtsd2ss/cvtss2sd",
                                          "cvtdq2ps/cvtps2dq//cvttps2dq",
                                          "subps/subpd/subsd/subss",
                                          "minps/minpd/minsd/minss",
                                          "divps/divpd/divsd/divss",
                                          "maxps/maxpd/maxsd/maxss",
                                          /*60*/ "punpcklbw",
                                          "punpcklwd",
                                          "punpckldq",
                                          "packsswb",
                                          "pcmpgtb",
                                          "pcmpgtw",
                                          "pcmpgtd",
                                          "packuswb",
                                          "punpckhbw",
                                          "punpckhwd",
                                          "punpckhdq",
                                          "packssdw",
                                          "/punpcklqdq",
                                          "/punpckhqdq",
                                          "movd",
                                          "movq/movdqa//movdqu",
                                          /*70*/ "pshufw/pshufd/pshuflw/pshufhw",
                                          "",
                                          "",
                                          "",
                                          "pcmpeqb",
                                          "pcmpeqw",
                                          "pcmpeqd",
                                          "emms",
                                          "vmread/extrq/insertq",
                                          "vmwrite",
                                          "",
                                          "",
                                          "/haddpd/haddps",
                                          "/hsubpd/hsubps",
                                          "movd/movd//movq",
                                          "movq/movdqa//movdqu",
                                          /*80*/ "j%cc",
                                          "j%cc",
                                          "j%cc",
                                          "j%cc",
                                          "j%cc",
                                          "j%cc",
                                          "j%cc",
                                          "j%cc",
                                          "j%cc",
                                          "j%cc",
                                          "j%cc",
                                          "j%cc",
                                          "j%cc",
                                          "j%cc",
                                          "j%cc",
                                          "j%cc",
                                          /*90*/ "set%cc",
                                          "set%cc",
                                          "set%cc",
                                          "set%cc",
                                          "set%cc",
                                          "set%cc",
                                          "set%cc",
                                          "set%cc",
                                          "set%cc",
                                          "set%cc",
                                          "set%cc",
                                          "set%cc",
                                          "set%cc",
                                          "set%cc",
                                          "set%cc",
                                          "set%cc",
                                          /*A0*/ "push    fs",
                                          "pop     fs",
                                          "cpuid",
                                          "bt",
                                          "shld",
                                          "shld",
                                          "",
                                          "",
                                          "push    gs",
                                          "pop     gs",
                                          "rsm",
                                          "bts",
                                          "shrd",
                                          "shrd",
                                          "",
                                          "imul",
                                          /*B0*/ "cmpxchg",
                                          "cmpxchg",
                                          "lss",
                                          "btr",
                                          "lfs",
                                          "lgs",
                                          "movzx",
                                          "movzx",
                                          "jmpe///popcnt",
                                          "ud1",
                                          "",
                                          "btc",
                                          "bsf///tzcnt",
                                          "bsr///lzcnt",
                                          "movsx",
                                          "movsx",
                                          /*C0*/ "xadd",
                                          "xadd",
                                          "cmpps/cmppd/cmpsd/cmpss",
                                          "movnti",
                                          "pinsrw",
                                          "pextrw",
                                          "shufps/shufpd",
                                          "",
                                          "bswap",
                                          "bswap",
                                          "bswap",
                                          "bswap",
                                          "bswap",
                                          "bswap",
                                          "bswap",
                                          "bswap",
                                          /*D0*/ "/addsubpd/addsubps",
                                          "psrlw",
                                          "psrld",
                                          "psrlq",
                                          "paddq",
                                          "pmullw",
                                          "/movq/movdq2q/movq2dq",
                                          "pmovmskb",
                                          "psubusb",
                                          "psubusw",
                                          "pminub",
                                          "pand",
                                          "paddusb",
                                          "paddusw",
                                          "pmaxub",
                                          "pandn",
                                          /*E0*/ "pavgb",
                                          "psraw",
                                          "psrad",
                                          "pavgw",
                                          "pmulhuw",
                                          "pmulhw",
                                          "/cvttpd2dq/cvtpd2dq/cvtdq2pd",
                                          "movntq/movntdq",
                                          "psubsb",
                                          "psubsw",
                                          "pminsw",
                                          "por",
                                          "paddsb",
                                          "paddsw",
                                          "pmaxsw",
                                          "pxor",
                                          /*F0*/ "//lddqu",
                                          "psllw",
                                          "pslld",
                                          "psllq",
                                          "pmuludq",
                                          "pmaddwd",
                                          "psadbw",
                                          "maskmovq/maskmovdqu",
                                          "psubb",
                                          "psubw",
                                          "psubd",
                                          "psubq",
                                          "paddb",
                                          "paddw",
                                          "paddd",
                                          "ud0"};
  return kNames[b];
}

const char* Map2Name(uint8_t b) {
  switch (b) {
    case 0x00:
      return "pshufb";
    case 0x01:
      return "phaddw";
    case 0x02:
      return "phaddd";
    case 0x04:
      return "pmaddubsw";
    case 0x08:
      return "psignb";
    case 0x0B:
      return "pmulhrsw";
    case 0x10:
      return "pblendvb";
    case 0x16:
      return "permps";
    case 0x17:
      return "ptest";
    case 0x18:
      return "broadcastss";
    case 0x19:
      return "broadcastsd";
    case 0x1C:
      return "pabsb";
    case 0x1D:
      return "pabsw";
    case 0x1E:
      return "pabsd";
    case 0x20:
      return "pmovsxbw";
    case 0x21:
      return "pmovsxbd";
    case 0x22:
      return "pmovsxbq";
    case 0x23:
      return "pmovsxwd";
    case 0x24:
      return "pmovsxwq";
    case 0x25:
      return "pmovsxdq";
    case 0x26:
      return "ptestm/ptestnm";
    case 0x28:
      return "pmuldq";
    case 0x29:
      return "pcmpeqq";
    case 0x2A:
      return "movntdqa";
    case 0x2B:
      return "packusdw";
    case 0x30:
      return "pmovzxbw";
    case 0x31:
      return "pmovzxbd";
    case 0x32:
      return "pmovzxbq";
    case 0x33:
      return "pmovzxwd";
    case 0x34:
      return "pmovzxwq";
    case 0x35:
      return "pmovzxdq";
    case 0x36:
      return "permd";
    case 0x37:
      return "pcmpgtq";
    case 0x38:
      return "pminsb";
    case 0x39:
      return "pminsd";
    case 0x3A:
      return "pminuw";
    case 0x3B:
      return "pminud";
    case 0x3C:
      return "pmaxsb";
    case 0x3D:
      return "pmaxsd";
    case 0x3E:
      return "pmaxuw";
    case 0x3F:
      return "pmaxud";
    case 0x40:
      return "pmulld";
    case 0x41:
      return "phminposuw";
    case 0x45:
      return "psrlv";
    case 0x46:
      return "psrav";
    case 0x47:
      return "psllv";
    case 0x58:
      return "pbroadcastd";
    case 0x59:
      return "pbroadcastq";
    case 0x78:
      return "pbroadcastb";
    case 0x79:
      return "pbroadcastw";
    case 0xDB:
      return "aesimc";
    case 0xDC:
      return "aesenc";
    case 0xDD:
      return "aesenclast";
    case 0xDE:
      return "aesdec";
    case 0xDF:
      return "aesdeclast";
    case 0xF0:
      return "movbe//crc32";
    case 0xF1:
      return "movbe//crc32";
    case 0xF2:
      return "andn";
    case 0xF3:
      return "blsr";
    case 0xF5:
      return "bzhi//pdep/pext";
    case 0xF6:
      return "/adcx/mulx/adox";
    case 0xF7:
      return "bextr/shlx/shrx/sarx";
    default:
      return nullptr;
  }
}

const char* Map3Name(uint8_t b) {
  switch (b) {
    case 0x00:
      return "permq";
    case 0x01:
      return "permpd";
    case 0x02:
      return "pblendd";
    case 0x06:
      return "perm2f128";
    case 0x08:
      return "roundps";
    case 0x09:
      return "roundpd";
    case 0x0A:
      return "roundss";
    case 0x0B:
      return "roundsd";
    case 0x0C:
      return "blendps";
    case 0x0D:
      return "blendpd";
    case 0x0E:
      return "pblendw";
    case 0x0F:
      return "palignr";
    case 0x14:
      return "pextrb";
    case 0x15:
      return "pextrw";
    case 0x16:
      return "pextrd";
    case 0x17:
      return "extractps";
    case 0x18:
      return "insertf128";
    case 0x19:
      return "extractf128";
    case 0x1D:
      return "cvtps2ph";
    case 0x1E:
      return "pcmpu";
    case 0x1F:
      return "pcmp";
    case 0x20:
      return "pinsrb";
    case 0x21:
      return "insertps";
    case 0x22:
      return "pinsrd";
    case 0x25:
      return "pternlog";
    case 0x38:
      return "inserti128";
    case 0x39:
      return "extracti128";
    case 0x3E:
      return "pcmpub";
    case 0x3F:
      return "pcmpb";
    case 0x40:
      return "dpps";
    case 0x41:
      return "dppd";
    case 0x42:
      return "mpsadbw";
    case 0x44:
      return "pclmulqdq";
    case 0x46:
      return "perm2i128";
    case 0x4A:
      return "blendvps";
    case 0x4B:
      return "blendvpd";
    case 0x4C:
      return "pblendvb";
    case 0x60:
      return "pcmpestrm";
    case 0x61:
      return "pcmpestri";
    case 0x62:
      return "pcmpistrm";
    case 0x63:
      return "pcmpistri";
    case 0xDF:
      return "aeskeygenassist";
    case 0xF0:
      return "rorx";
    default:
      return nullptr;
  }
}

const char* const k3DNow[][2] = {
    {"\x0c", "pi2fw"},    {"\x0d", "pi2fd"},   {"\x1c", "pf2iw"},    {"\x1d", "pf2id"},
    {"\x8a", "pfnacc"},   {"\x8e", "pfpnacc"}, {"\x90", "pfcmpge"},  {"\x94", "pfmin"},
    {"\x96", "pfrcp"},    {"\x97", "pfrsqrt"}, {"\x9a", "pfsub"},    {"\x9e", "pfadd"},
    {"\xa0", "pfcmpgt"},  {"\xa4", "pfmax"},   {"\xa6", "pfrcpit1"}, {"\xa7", "pfrsqit1"},
    {"\xaa", "pfsubr"},   {"\xae", "pfacc"},   {"\xb0", "pfcmpeq"},  {"\xb4", "pfmul"},
    {"\xb6", "pfrcpit2"}, {"\xb7", "pmulhrw"}, {"\xbb", "pswapd"},   {"\xbf", "pavgusb"}};

// The form of a "/"-separated name chosen by the prefix (66, F2, F3), else the first; of a
// ":"-separated form, the first for a register operand and the second for memory.
std::string PrefixForm(const std::string& name, const TInstructionInfo& in) {
  std::string form = name;
  if (name.find('/') != std::string::npos) {
    size_t index = in.Opsize ? 2 : in.Repne ? 3 : in.Rep ? 4 : 1;
    form = NthPart(name, index, '/');
    if (form.empty()) form = NthPart(name, 1, '/');
  }
  if (form.find(':') != std::string::npos)
    form = NthPart(form, in.HasModRm && (in.ModRm >> 6) == 3 ? 1 : 2, ':');
  return form;
}

std::string HexNumber(uint64_t v) { return v <= 9 ? std::to_string(v) : "$" + IntToHexText(v); }
std::string SignedNumber(int64_t v, bool plus) {
  uint64_t mag = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  std::string sign = v < 0 ? "-" : plus ? "+" : "";
  return sign + HexNumber(mag);
}

struct Formatter {
  const TInstructionInfo& in;
  bool m64() const { return in.Mode == cm64; }
  int OperandBits(char size) const {
    bool w = in.Rex & 8;
    switch (size) {
      case 'b':
        return 8;
      case 'w':
        return 16;
      case 'd':
        return 32;
      case 'q':
        return 64;
      case 'y':
        return in.Opsize ? 16 : m64() ? 64 : 32;
      case 'p':
        return m64() ? 64 : 32;
      default:
        return w ? 64 : in.Opsize ? 16 : 32;
    }
  }
  std::string Gpr(int reg, int bits) const {
    switch (bits) {
      case 8:
        return (in.Rex || reg >= 8) ? kReg8[reg & 15] : kReg8Legacy[reg & 7];
      case 16:
        return kReg16[reg & 15];
      case 64:
        return kReg64[reg & 15];
      default:
        return kReg32[reg & 15];
    }
  }
  std::string AddrReg(int reg) const {
    int bits = m64() ? (in.Adsize ? 32 : 64) : 32;
    return Gpr(reg, bits);
  }
  std::string Memory(const char* sizeWord) const {
    std::string out;
    if (sizeWord && *sizeWord) out += std::string(sizeWord) + " ptr ";
    if (in.Segment >= 0) out += std::string(kSeg[in.Segment]) + ":";
    out += "[";
    uint8_t mod = in.ModRm >> 6, rm = in.ModRm & 7;
    std::string inner;
    if (!m64() && in.Adsize) {
      static const char* const k16[8] = {"bx+si", "bx+di", "bp+si", "bp+di",
                                         "si",    "di",    "bp",    "bx"};
      if (!(mod == 0 && rm == 6)) inner = k16[rm];
    } else if (in.RipRelative) {
      inner = "rip";
    } else if (in.HasSib) {
      int base = (in.Sib & 7) + ((in.Rex & 1) ? 8 : 0);
      int index = ((in.Sib >> 3) & 7) + ((in.Rex & 2) ? 8 : 0);
      int scale = 1 << (in.Sib >> 6);
      if (!(mod == 0 && (in.Sib & 7) == 5)) inner = AddrReg(base);
      if (index != 4) {
        inner += (inner.empty() ? "" : "+") + AddrReg(index);
        if (scale > 1) inner += "*" + std::to_string(scale);
      }
    } else if (!(mod == 0 && rm == 5)) {
      inner = AddrReg(rm + ((in.Rex & 1) ? 8 : 0));
    }
    out += inner;
    if (in.DispSize) {
      if (inner.empty())
        out += HexNumber(static_cast<uint64_t>(m64() ? in.Disp : static_cast<uint32_t>(in.Disp)));
      else
        out += SignedNumber(in.Disp, true);
    }
    return out + "]";
  }
  std::string VecReg(int reg, int ll) const {
    static const char* const kPrefix[3] = {"xmm", "ymm", "zmm"};
    return std::string(kPrefix[ll > 2 ? 2 : ll]) + std::to_string(reg);
  }
};

const char* SizeWord(int bits) {
  switch (bits) {
    case 8:
      return "byte";
    case 16:
      return "word";
    case 32:
      return "dword";
    case 64:
      return "qword";
    case 80:
      return "tbyte";
    case 128:
      return "oword";
    default:
      return "";
  }
}

bool SizeMarked(const TInstructionInfo& in) {
  if (in.Map == 0) {
    uint8_t b = in.Byte;
    return (b >= 0x80 && b <= 0x83) || b == 0x8E || b == 0x8F || (b >= 0xA0 && b <= 0xA3) ||
           b == 0xC0 || b == 0xC1 || b == 0xC6 || b == 0xC7 || (b >= 0xD0 && b <= 0xD3) ||
           b == 0xFE || b == 0xFF || b == 0xF6 || b == 0xF7 || (b >= 0xD8 && b <= 0xDF);
  }
  if (in.Map == 1) {
    uint8_t b = in.Byte;
    return b == 0x00 || b == 0x0D || b == 0x0F || b == 0x18 || b == 0x1F ||
           (b >= 0x90 && b <= 0x9F) || b == 0xA4 || b == 0xA5 || b == 0xAC || b == 0xAD ||
           b == 0xB6 || b == 0xB7 || b == 0xBA || b == 0xBE || b == 0xBF || b == 0xC7;
  }
  return false;
}

// Operands of a one-byte opcode from its pattern.
std::vector<std::string> LegacyOperands(const Formatter& f, const char* pattern) {
  const TInstructionInfo& in = f.in;
  std::vector<std::string> ops;
  bool mark = SizeMarked(in);
  int rexB = (in.Rex & 1) ? 8 : 0, rexR = (in.Rex & 4) ? 8 : 0;
  int reg = ((in.ModRm >> 3) & 7) + rexR, rm = (in.ModRm & 7) + rexB;
  for (std::string_view p = pattern; !p.empty();) {
    size_t comma = p.find(',');
    std::string_view t = p.substr(0, comma);
    p = comma == std::string_view::npos ? std::string_view() : p.substr(comma + 1);
    char kind = t[0];
    char size = t.size() > 1 ? t[1] : 'v';
    if (t == "AL") {
      ops.push_back("al");
      continue;
    }
    if (t == "CL") {
      ops.push_back("cl");
      continue;
    }
    if (t == "DX") {
      ops.push_back("dx");
      continue;
    }
    if (t == "1") {
      ops.push_back("1");
      continue;
    }
    if (t == "rAX") {
      ops.push_back(f.Gpr(0, f.OperandBits('v')));
      continue;
    }
    if (t == "eAX") {
      ops.push_back(in.Opsize ? "ax" : "eax");
      continue;
    }
    switch (kind) {
      case 'E':
      case 'M': {
        int bits = kind == 'M' ? 0 : f.OperandBits(size);
        if ((in.ModRm >> 6) == 3)
          ops.push_back(f.Gpr(rm, bits));
        else
          ops.push_back(
              f.Memory(mark ? SizeWord(size == 'p' ? f.OperandBits('p') : bits) : nullptr));
        break;
      }
      case 'G':
        ops.push_back(f.Gpr(reg, f.OperandBits(size)));
        break;
      case 'Z':
        ops.push_back(f.Gpr((in.Byte & 7) + rexB, f.OperandBits(size)));
        break;
      case 'S':
        ops.push_back(kSeg[(in.ModRm >> 3) & 7]);
        break;
      case 'O': {
        std::string m;
        if (in.Segment >= 0) m += std::string(kSeg[in.Segment]) + ":";
        ops.push_back(m + "[" + HexNumber(in.Imm) + "]");
        break;
      }
      case 'A':
        ops.push_back(in.Imm2 ? "$" + IntToHexText(in.Imm2) + ":$" + IntToHexText(in.Imm)
                              : HexNumber(in.Imm));
        break;
      case 'I':
        if (in.Byte == 0xC8 && in.Imm2) {
          ops.push_back("$" + IntToHexText(in.Imm) + ", $" + IntToHexText(in.Imm2));
        } else if (in.Byte == 0x69 || in.Byte == 0x6B || (in.Byte >= 0x80 && in.Byte <= 0x83)) {
          ops.push_back(SignedNumber(static_cast<int64_t>(in.Imm), false));
        } else {
          uint64_t v = in.Imm;
          if (in.Byte == 0x6A && !f.m64()) v &= 0xFFFFFFFFu;
          ops.push_back(HexNumber(v));
        }
        break;
      case 'J': {
        int64_t rel = static_cast<int64_t>(in.Target ? in.Target - in.NextAddr : in.Imm);
        if (!in.Call && !in.Jmp) rel = static_cast<int64_t>(in.Imm);
        uintptr_t target = in.NextAddr + static_cast<uintptr_t>(rel);
        ops.push_back(SignedNumber(rel, true) + " ($" + IntToHexText(target) + ")");
        break;
      }
      default:
        break;
    }
  }
  return ops;
}

// movd/movq (0F 6E loads the vector register, 0F 7E stores it): the operands in order.
std::vector<std::string> MoveOperands(uint8_t b, std::string vec, std::string gpr) {
  if (b == 0x6E) return {std::move(vec), std::move(gpr)};
  return {std::move(gpr), std::move(vec)};
}

// A shift by an immediate (0F 71-73): the name its reg field gives, "" where it gives none.
// The rotates (0F 72 /0 and /1) are named only in the vector-prefixed forms.
const char* ShiftByImmediateName(uint8_t b, int r, bool vex) {
  static const char* const k71[8] = {"", "", "psrlw", "", "psraw", "", "psllw", ""};
  static const char* const k72[8] = {"", "", "psrld", "", "psrad", "", "pslld", ""};
  static const char* const k73[8] = {"", "", "psrlq", "psrldq", "", "", "psllq", "pslldq"};
  if (vex && b == 0x72 && r < 2) return r == 0 ? "pror" : "prol";
  return b == 0x71 ? k71[r] : b == 0x72 ? k72[r] : k73[r];
}

// The opcodes whose ModRM reg field (or whole ModRM byte) picks the instruction (the 0F
// groups and VEX 0F38 F3), the hint nops and prefetches, and the forms with a general register
// or memory operand beside a vector register (movd/movq, inserts and extracts, EVEX broadcasts
// from a general register): name and operands in `name` and `ops`; false for every other
// opcode. A group form the table does not name gets the map's "op0f_" name, never a
// placeholder of the group.
bool GroupText(const Formatter& f, std::string& name, std::vector<std::string>& ops) {
  const TInstructionInfo& in = f.in;
  const uint8_t b = in.Byte;
  const bool vex = in.Encoding == ieVex || in.Encoding == ieEvex;
  if (!in.HasModRm || !(in.Encoding == ieLegacy || vex)) return false;
  const bool regForm = (in.ModRm >> 6) == 3;
  const bool w = vex ? in.VexW : (in.Rex & 8) != 0;
  const int r = (in.ModRm >> 3) & 7;
  const int rm = (in.ModRm & 7) + ((in.Rex & 1) ? 8 : 0);
  const int reg = r + ((in.Rex & 4) ? 8 : 0);
  const int ll = in.Encoding == ieEvex ? in.VexLL : in.VexL ? 1 : 0;
  const int bits = f.OperandBits('v');
  auto sized = [&](int size) { return f.Memory(SizeMarked(in) ? SizeWord(size) : nullptr); };
  auto gprOrMemory = [&](int size) { return regForm ? f.Gpr(rm, size) : sized(size); };
  auto unnamed = [&] { name = std::string(vex ? "v" : "") + "op0f_" + IntToHexText(b); };
  // The table's name for the form, or the map's name where the table has none.
  auto nameOr = [&](const char* n) {
    if (*n)
      name = n;
    else
      unnamed();
  };
  if (vex && in.Map == 2 && b == 0xF3) {
    // Bit manipulation group: the destination is the vvvv register.
    static const char* const k[8] = {"", "blsr", "blsmsk", "blsi", "", "", "", ""};
    if (*k[r])
      name = k[r];
    else
      name = "op0f38_f3";
    const int size = in.VexW && f.m64() ? 64 : 32;
    ops = {f.Gpr(in.VexReg & 15, size), gprOrMemory(size)};
    return true;
  }
  if (in.Encoding == ieEvex && in.Map == 2 && b >= 0x7A && b <= 0x7C && regForm) {
    // Broadcast from a general register.
    name = b == 0x7A   ? "vpbroadcastb"
           : b == 0x7B ? "vpbroadcastw"
           : w         ? "vpbroadcastq"
                       : "vpbroadcastd";
    std::string dest = f.VecReg(reg + in.EvexRegHigh, ll);
    if (in.EvexMask) {
      dest += "{k" + std::to_string(in.EvexMask) + "}";
      if (in.EvexZero) dest += "{z}";
    }
    ops = {dest, f.Gpr(rm, w && f.m64() ? 64 : 32)};
    return true;
  }
  const bool insertExtract =
      (in.Map == 3 && ((b >= 0x14 && b <= 0x17) || b == 0x20 || b == 0x22)) ||
      (in.Map == 1 && (b == 0xC4 || b == 0xC5) && (in.Opsize || !vex));
  if (insertExtract && in.Encoding != ieEvex) {
    // Inserts and extracts: one side is a general register or memory, not a vector register.
    const bool insert = b == 0x20 || b == 0x22 || b == 0xC4;
    const bool mmx = in.Map == 1 && !in.Opsize;
    if (in.Map == 1)
      name = std::string(vex ? "v" : "") + (insert ? "pinsrw" : "pextrw");
    else
      name = std::string(vex ? "v" : "") + Map3Name(b);
    if ((b == 0x16 || b == 0x22) && w && f.m64()) name.back() = 'q';
    const int size = (b == 0x16 || b == 0x22) && w && f.m64() ? 64 : 32;
    const std::string vec = mmx ? "mm" + std::to_string(reg & 7) : f.VecReg(reg, 0);
    const std::string other = regForm ? f.Gpr(rm, size) : f.Memory(nullptr);
    if (insert) {
      ops = {vec};
      if (vex) ops.push_back(f.VecReg(in.VexReg & 15, 0));
      ops.push_back(b == 0xC4 && regForm ? f.Gpr(rm, 32) : other);
    } else if (b == 0xC5) {
      ops = {f.Gpr(reg, 32), mmx ? "mm" + std::to_string(rm & 7) : f.VecReg(rm, 0)};
    } else {
      ops = {other, vec};
    }
    ops.push_back(HexNumber(in.Imm));
    return true;
  }
  if (in.Map != 1) return false;
  if (vex) {
    switch (b) {
      case 0x6E:
      case 0x7E: {
        // vmovd/vmovq: a general register or memory beside an xmm register.
        if (in.Rep && b == 0x7E) return false;  // vmovq xmm, xmm/m64 takes the common path
        name = w && f.m64() ? "vmovq" : "vmovd";
        std::string gpr = regForm ? f.Gpr(rm, w && f.m64() ? 64 : 32) : f.Memory(nullptr);
        ops = MoveOperands(b, f.VecReg(reg + in.EvexRegHigh, 0), gpr);
        return true;
      }
      case 0x71:
      case 0x72:
      case 0x73: {
        // Shifts by an immediate: the destination is the vvvv register.
        const char* n = ShiftByImmediateName(b, r, true);
        if (!*n) {
          unnamed();
        } else {
          name = std::string("v") + n;
          if (b == 0x72 && r < 2) name += w ? "q" : "d";
          if (b == 0x72 && r == 4 && in.Encoding == ieEvex && w) name = "vpsraq";
        }
        std::string dest =
            in.Encoding == ieEvex ? f.VecReg(in.VexReg, ll) : f.VecReg(in.VexReg & 15, ll);
        if (in.Encoding == ieEvex && in.EvexMask) {
          dest += "{k" + std::to_string(in.EvexMask) + "}";
          if (in.EvexZero) dest += "{z}";
        }
        ops = {dest, regForm ? f.VecReg(rm + in.EvexRmHigh, ll) : f.Memory(nullptr),
               HexNumber(in.Imm)};
        return true;
      }
      case 0xAE:
        if (regForm || (r != 2 && r != 3)) {
          unnamed();
        } else {
          name = r == 2 ? "vldmxcsr" : "vstmxcsr";
        }
        ops = {regForm ? f.Gpr(rm, 32) : f.Memory(nullptr)};
        return true;
      default:
        return false;
    }
  }
  switch (b) {
    case 0x00: {
      static const char* const k[8] = {"sldt", "str", "lldt", "ltr", "verr", "verw", "", ""};
      nameOr(k[r]);
      // The stores write the operand size into a register, a word into memory.
      ops = {regForm ? f.Gpr(rm, r < 2 ? bits : 16) : sized(16)};
      return true;
    }
    case 0x01: {
      static const char* const kMemory[8] = {"sgdt", "sidt", "lgdt", "lidt",
                                             "smsw", "",     "lmsw", "invlpg"};
      if (!regForm) {
        if (*kMemory[r])
          name = kMemory[r];
        else
          unnamed();
        ops = {f.Memory(r == 4 || r == 6 ? "word" : nullptr)};
        return true;
      }
      if (r == 4 || r == 6) {
        name = kMemory[r];
        ops = {f.Gpr(rm, r == 4 ? bits : 16)};
        return true;
      }
      static const struct {
        uint8_t modRm;
        const char* name;
      } kRegister[] = {
          {0xC1, "vmcall"},   {0xC2, "vmlaunch"}, {0xC3, "vmresume"}, {0xC4, "vmxoff"},
          {0xC8, "monitor"},  {0xC9, "mwait"},    {0xCA, "clac"},     {0xCB, "stac"},
          {0xCF, "encls"},    {0xD0, "xgetbv"},   {0xD1, "xsetbv"},   {0xD4, "vmfunc"},
          {0xD5, "xend"},     {0xD6, "xtest"},    {0xD7, "enclu"},    {0xD8, "vmrun"},
          {0xD9, "vmmcall"},  {0xDA, "vmload"},   {0xDB, "vmsave"},   {0xDC, "stgi"},
          {0xDD, "clgi"},     {0xDE, "skinit"},   {0xDF, "invlpga"},  {0xE8, "serialize"},
          {0xEE, "rdpkru"},   {0xEF, "wrpkru"},   {0xF8, "swapgs"},   {0xF9, "rdtscp"},
          {0xFA, "monitorx"}, {0xFB, "mwaitx"},   {0xFC, "clzero"}};
      unnamed();
      for (const auto& e : kRegister)
        if (e.modRm == in.ModRm) name = e.name;
      return true;
    }
    case 0x0D:
    case 0x18:
    case 0x19:
    case 0x1C:
    case 0x1D:
    case 0x1F: {
      // Prefetch hints on memory; every other form is a hint nop of the operand size.
      static const char* const k0D[8] = {"prefetch", "prefetchw", "prefetchwt1", "prefetch",
                                         "prefetch", "prefetch",  "prefetch",    "prefetch"};
      static const char* const k18[4] = {"prefetchnta", "prefetcht0", "prefetcht1", "prefetcht2"};
      if (!regForm && b == 0x0D) {
        name = k0D[r];
        ops = {sized(8)};
      } else if (!regForm && b == 0x18 && r < 4) {
        name = k18[r];
        ops = {sized(8)};
      } else if (!regForm && b == 0x1C && r == 0 && !in.Opsize && !in.Rep && !in.Repne) {
        name = "cldemote";
        ops = {sized(8)};
      } else {
        name = "nop";
        ops = {gprOrMemory(bits)};
      }
      return true;
    }
    case 0x1A:
    case 0x1B: {
      // Bound checks: the prefix picks the instruction; without one, a register form is a
      // hint nop.
      const bool load = b == 0x1A;
      const std::string bnd = "bnd" + std::to_string(r & 3);
      const std::string other = regForm ? f.Gpr(rm, f.m64() ? 64 : 32) : f.Memory(nullptr);
      if (in.Opsize) {
        name = "bndmov";
        const std::string side = regForm ? "bnd" + std::to_string(rm & 3) : f.Memory(nullptr);
        ops = load ? std::vector<std::string>{bnd, side} : std::vector<std::string>{side, bnd};
      } else if (in.Rep || in.Repne) {
        name = in.Rep ? (load ? "bndcl" : "bndmk") : (load ? "bndcu" : "bndcn");
        ops = {bnd, other};
      } else if (!regForm) {
        name = load ? "bndldx" : "bndstx";
        ops = load ? std::vector<std::string>{bnd, other} : std::vector<std::string>{other, bnd};
      } else {
        name = "nop";
        ops = {f.Gpr(rm, bits)};
      }
      return true;
    }
    case 0x1E:
      if (in.Rep && in.ModRm == 0xFA)
        name = "endbr64";
      else if (in.Rep && in.ModRm == 0xFB)
        name = "endbr32";
      else if (in.Rep && regForm && r == 1)
        name = w ? "rdsspq" : "rdsspd";
      else
        name = "nop";
      if (name == "nop" || name[0] == 'r') ops = {gprOrMemory(name == "rdsspq" ? 64 : bits)};
      return true;
    case 0x6E:
    case 0x7E: {
      if (in.Rep || in.Repne) return false;  // F3 0F 7E: movq xmm, xmm/m64
      name = w ? "movq" : "movd";
      std::string gpr = regForm ? f.Gpr(rm, w ? 64 : 32) : f.Memory(nullptr);
      ops = MoveOperands(b, (in.Opsize ? "xmm" : "mm") + std::to_string(in.Opsize ? reg : reg & 7),
                         gpr);
      return true;
    }
    case 0x71:
    case 0x72:
    case 0x73: {
      const char* n = ShiftByImmediateName(b, r, false);
      nameOr(n);
      ops = {(in.Opsize ? "xmm" + std::to_string(rm) : "mm" + std::to_string(rm & 7)),
             HexNumber(in.Imm)};
      return true;
    }
    case 0xAE: {
      if (regForm) {
        static const char* const kFences[8] = {"", "", "", "", "", "lfence", "mfence", "sfence"};
        static const char* const kBases[4] = {"rdfsbase", "rdgsbase", "wrfsbase", "wrgsbase"};
        if (in.Rep && r < 4) {
          name = kBases[r];
          ops = {f.Gpr(rm, w ? 64 : 32)};
        } else if (!in.Rep && !in.Repne && !in.Opsize && *kFences[r]) {
          name = kFences[r];
        } else {
          unnamed();
        }
        return true;
      }
      static const char* const kMemory[8] = {"fxsave", "fxrstor", "ldmxcsr",  "stmxcsr",
                                             "xsave",  "xrstor",  "xsaveopt", "clflush"};
      if (in.Opsize && r == 6)
        name = "clwb";
      else if (in.Opsize && r == 7)
        name = "clflushopt";
      else if (in.Rep || in.Repne || in.Opsize)
        unnamed();
      else
        name = kMemory[r];
      // The 64-bit save areas are named apart.
      if (w && (r < 2 || (r >= 4 && r <= 6)) && !in.Opsize) name += "64";
      ops = {f.Memory(nullptr)};
      return true;
    }
    case 0xBA: {
      static const char* const k[8] = {"", "", "", "", "bt", "bts", "btr", "btc"};
      nameOr(k[r]);
      ops = {gprOrMemory(bits), HexNumber(in.Imm)};
      return true;
    }
    case 0xC7: {
      if (regForm) {
        if (r == 6)
          name = "rdrand";
        else if (r == 7)
          name = in.Rep ? "rdpid" : "rdseed";
        else
          unnamed();
        ops = {f.Gpr(rm, name == "rdpid" ? (f.m64() ? 64 : 32) : bits)};
        return true;
      }
      static const char* const k[8] = {"",       "cmpxchg8b", "",        "xrstors",
                                       "xsavec", "xsaves",    "vmptrld", "vmptrst"};
      nameOr(k[r]);
      if (r == 1 && w) name = "cmpxchg16b";
      if (r == 6 && in.Opsize) name = "vmclear";
      if (r == 6 && in.Rep) name = "vmxon";
      if (w && r >= 3 && r <= 5) name += "64";
      // Only the compare-exchange and the VMCS pointers have a size of their own.
      int size = r == 1 ? (w ? 128 : 64) : r >= 6 ? 64 : 0;
      ops = {f.Memory(size ? SizeWord(size) : nullptr)};
      return true;
    }
    default:
      return false;
  }
}

std::string BuildText(const TInstructionInfo& in, std::string& operandsOut) {
  Formatter f{in};
  if (in.LoneRex) return "rex";
  std::string name;
  std::vector<std::string> ops;
  int rexB = (in.Rex & 1) ? 8 : 0, rexR = (in.Rex & 4) ? 8 : 0;
  int reg = ((in.ModRm >> 3) & 7) + rexR, rm = (in.ModRm & 7) + rexB;
  bool regForm = in.HasModRm && (in.ModRm >> 6) == 3;
  if (in.Encoding == ieLegacy && in.Map == 0 && in.Byte >= 0xD8 && in.Byte <= 0xDF) {
    int row = in.Byte - 0xD8;
    if (!regForm) {
      name = std::string("f") + kX87Mem[row][(in.ModRm >> 3) & 7];
      if (in.Wait && name.rfind("fn", 0) == 0) name.erase(1, 1);
      const char* size = kX87MemSize[row];
      if (row == 1 && ((in.ModRm >> 3) & 7) >= 4) size = ((in.ModRm >> 3) & 1) ? "word" : "";
      if ((row == 3 && (((in.ModRm >> 3) & 7) == 5 || ((in.ModRm >> 3) & 7) == 7)) ||
          (row == 7 && (((in.ModRm >> 3) & 7) == 4 || ((in.ModRm >> 3) & 7) == 6)))
        size = "tbyte";
      if (row == 7 && (((in.ModRm >> 3) & 7) == 5 || ((in.ModRm >> 3) & 7) == 7)) size = "qword";
      if (row == 5 && ((in.ModRm >> 3) & 7) >= 4) size = ((in.ModRm >> 3) & 7) == 7 ? "word" : "";
      ops.push_back(f.Memory(size));
    } else {
      static const char* const kD9E0[8] = {"chs", "abs", "", "", "tst", "xam", "", ""};
      static const char* const kD9E8[8] = {"ld1",   "ldl2t", "ldl2e", "ldpi",
                                           "ldlg2", "ldln2", "ldz",   ""};
      static const char* const kD9F0[8] = {"2xm1",   "yl2x",  "ptan",   "patan",
                                           "xtract", "prem1", "decstp", "incstp"};
      static const char* const kD9F8[8] = {"prem",   "yl2xp1", "sqrt", "sincos",
                                           "rndint", "scale",  "sin",  "cos"};
      int r = (in.ModRm >> 3) & 7, i = in.ModRm & 7;
      std::string sti = "st(" + std::to_string(i) + ")";
      if (row == 1 && r >= 4) {
        const char* const* t = r == 4 ? kD9E0 : r == 5 ? kD9E8 : r == 6 ? kD9F0 : kD9F8;
        name = std::string("f") + t[i];
      } else if (row == 3 && r == 4) {
        name = i == 2   ? (in.Wait ? "fclex" : "fnclex")
               : i == 3 ? (in.Wait ? "finit" : "fninit")
                        : "fnop";
      } else if (row == 7 && r == 4) {
        name = in.Wait ? "fstsw" : "fnstsw";
        ops.push_back("ax");
      } else {
        name = std::string("f") + kX87Reg[row][r];
        if (row == 1 && r == 2) {
        } else if (row == 0 || row == 2 || row == 3) {
          ops = {"st", sti};
        } else if (row == 4 || row == 6) {
          if (!(row == 6 && r == 3)) ops = {sti, "st"};
        } else {
          ops.push_back(sti);
        }
      }
    }
  } else if (in.Encoding == ieLegacy && in.Map == 0) {
    OneByteEntry e = OneByte(in.Byte, in);
    name = e.name;
    ReplaceText(name, "%cc", kCond[in.Byte & 15]);
    if (*e.ops) ops = LegacyOperands(f, e.ops);
  } else if (GroupText(f, name, ops)) {
    // named with its operands
  } else if (in.Encoding == ie3DNow) {
    for (auto& p : k3DNow)
      if (static_cast<uint8_t>(p[0][0]) == static_cast<uint8_t>(in.Imm)) name = p[1];
    ops = {"mm" + std::to_string(reg & 7),
           regForm ? "mm" + std::to_string(rm & 7) : f.Memory(nullptr)};
  } else {
    // 0F, 0F38, 0F3A maps, legacy or VEX/EVEX/XOP encoded.
    bool vex = in.Encoding == ieVex || in.Encoding == ieEvex;
    const char* base = in.Map == 1   ? TwoByteName(in.Byte)
                       : in.Map == 2 ? Map2Name(in.Byte)
                       : in.Map == 3 ? Map3Name(in.Byte)
                                     : nullptr;
    if (!base || !*base) {
      static const char* const kMapName[11] = {"",     "0f", "0f38", "0f3a", "",    "map5",
                                               "map6", "",   "xop8", "xop9", "xopa"};
      name = std::string("op") + kMapName[in.Map < 11 ? in.Map : 0] + "_" + IntToHexText(in.Byte);
    } else {
      name = PrefixForm(base, in);
      if (name.find('%') != std::string::npos) ReplaceText(name, "%cc", kCond[in.Byte & 15]);
    }
    bool gprOp = false;
    if (in.Encoding == ieLegacy && in.Map == 1) {
      uint8_t b = in.Byte;
      gprOp = (b >= 0x40 && b <= 0x4F) || (b >= 0x90 && b <= 0x9F) || (b >= 0xA0 && b <= 0xBF) ||
              b == 0x00 || b == 0x01 || b == 0x02 || b == 0x03 || b == 0x0D ||
              (b >= 0x18 && b <= 0x1F) || b == 0xC0 || b == 0xC1 || b == 0xC3 || b == 0xC7 ||
              (b >= 0xC8 && b <= 0xCF) || b == 0x05 || b == 0x0B || (b >= 0x30 && b <= 0x37) ||
              b == 0xFF;
    }
    if (in.Map == 2 && (in.Byte == 0xF0 || in.Byte == 0xF1)) gprOp = true;
    if (in.Map == 2 && in.Byte >= 0xF2) gprOp = true;
    if (in.Map == 3 && in.Byte == 0xF0) gprOp = true;
    if (vex)
      name = (gprOp || (in.Map == 1 && in.Byte >= 0x90 && in.Byte <= 0x9B) ? "" : "v") + name;
    // Opmask instructions (VEX) and the EVEX forms whose names or destinations differ.
    bool maskOp = false, maskDest = false;
    if (in.Encoding == ieVex && in.Map == 1) {
      const char* k = nullptr;
      switch (in.Byte) {
        case 0x41:
          k = "kand";
          break;
        case 0x42:
          k = "kandn";
          break;
        case 0x44:
          k = "knot";
          break;
        case 0x45:
          k = "kor";
          break;
        case 0x46:
          k = "kxnor";
          break;
        case 0x47:
          k = "kxor";
          break;
        case 0x4A:
          k = "kadd";
          break;
        case 0x4B:
          k = "kunpck";
          break;
        case 0x90:
        case 0x91:
        case 0x92:
        case 0x93:
          k = "kmov";
          break;
        case 0x98:
          k = "kortest";
          break;
        case 0x99:
          k = "ktest";
          break;
        default:
          break;
      }
      if (k) {
        maskOp = true;
        const char* size = (in.Byte == 0x92 || in.Byte == 0x93) && in.Repne ? (in.VexW ? "q" : "d")
                           : in.VexW ? (in.Opsize ? "d" : "q")
                                     : (in.Opsize ? "b" : "w");
        name = std::string(k) + size;
        if (in.Byte == 0x4B) name = in.Opsize ? "kunpckbw" : in.VexW ? "kunpckdq" : "kunpckwd";
      }
    }
    // Names that W gives its element size.
    const bool wide = vex ? in.VexW : (in.Rex & 8) != 0;
    if (vex && in.Map == 2 && in.Byte >= 0x45 && in.Byte <= 0x47) name += wide ? "q" : "d";
    if (vex && in.Map == 1 && in.Byte == 0x77) name = in.VexL ? "vzeroall" : "vzeroupper";
    if (in.Encoding == ieEvex) {
      if ((in.Map == 1 &&
           (in.Byte == 0xDB || in.Byte == 0xDF || in.Byte == 0xEB || in.Byte == 0xEF)) ||
          (in.Map == 3 && in.Byte == 0x25))
        name += wide ? "q" : "d";
      if (in.Map == 2 && in.Byte == 0x36 && wide) name = "vpermq";
      if (in.Map == 2 && in.Byte == 0x16 && wide) name = "vpermpd";
      if (in.Map == 1 && (in.Byte == 0x6F || in.Byte == 0x7F) && (in.Opsize || in.Rep || in.Repne))
        name = in.Opsize ? (in.VexW ? "vmovdqa64" : "vmovdqa32")
               : in.Rep  ? (in.VexW ? "vmovdqu64" : "vmovdqu32")
                         : (in.VexW ? "vmovdqu16" : "vmovdqu8");
      maskDest = (in.Map == 1 && ((in.Byte >= 0x74 && in.Byte <= 0x76) ||
                                  (in.Byte >= 0x64 && in.Byte <= 0x66) || in.Byte == 0xC2)) ||
                 (in.Map == 2 &&
                  (in.Byte == 0x26 || in.Byte == 0x27 || in.Byte == 0x29 || in.Byte == 0x37)) ||
                 (in.Map == 3 &&
                  (in.Byte == 0x1E || in.Byte == 0x1F || in.Byte == 0x3E || in.Byte == 0x3F));
      if (in.Map == 2 && (in.Byte == 0x26 || in.Byte == 0x27))
        name = std::string(in.Rep ? "vptestnm" : "vptestm") +
               (in.Byte == 0x26 ? (in.VexW ? "w" : "b") : (in.VexW ? "q" : "d"));
      if (in.Map == 3 && (in.Byte == 0x1E || in.Byte == 0x1F || in.Byte == 0x3E || in.Byte == 0x3F))
        name = std::string(in.Byte & 1 ? "vpcmp" : "vpcmpu") +
               (in.Byte >= 0x3E ? (in.VexW ? "w" : "b") : (in.VexW ? "q" : "d"));
    }
    if (in.Encoding == ieLegacy && in.Map == 1 &&
        (in.Byte == 0x05 || in.Byte == 0x0B || (in.Byte >= 0x30 && in.Byte <= 0x37) ||
         in.Byte == 0xA2 || in.Byte == 0x77 || (in.Byte >= 0x06 && in.Byte <= 0x09))) {
      // no operands
    } else if (!in.HasModRm && in.Encoding == ieLegacy && in.Map == 1 && in.Byte >= 0x80 &&
               in.Byte <= 0x8F) {
      ops = LegacyOperands(f, "Jz");
    } else if (!in.HasModRm && in.Map == 1 && in.Byte >= 0xC8) {
      ops.push_back(f.Gpr((in.Byte & 7) + rexB, f.OperandBits('v')));
    } else if (in.HasModRm) {
      std::string regText, rmText;
      int ll = in.Encoding == ieEvex ? in.VexLL : in.VexL ? 1 : 0;
      bool mmx = in.Encoding == ieLegacy && in.Map == 1 && !in.Opsize && !in.Rep && !in.Repne &&
                 in.Byte >= 0x60 && in.Byte != 0x77 && !gprOp && in.Byte < 0x80;
      mmx = mmx || (in.Encoding == ieLegacy && in.Map == 1 && !in.Opsize && in.Byte >= 0xD1 &&
                    in.Byte != 0xFF);
      if (gprOp) {
        int bits = f.OperandBits('v');
        if (in.Map == 1 && (in.Byte == 0xB6 || in.Byte == 0xBE)) {
          regText = f.Gpr(reg, bits);
          rmText = regForm ? f.Gpr(rm, 8) : f.Memory("byte");
        } else if (in.Map == 1 && (in.Byte == 0xB7 || in.Byte == 0xBF)) {
          regText = f.Gpr(reg, bits);
          rmText = regForm ? f.Gpr(rm, 16) : f.Memory("word");
        } else if (in.Map == 1 && in.Byte >= 0x90 && in.Byte <= 0x9F && !vex) {
          rmText = regForm ? f.Gpr(rm, 8) : f.Memory("byte");
        } else if (vex && in.Map == 1) {
          regText = "k" + std::to_string(reg & 7);
          rmText = regForm ? "k" + std::to_string(rm & 7) : f.Memory(nullptr);
        } else {
          regText = f.Gpr(reg, (vex && in.VexW) ? 64 : vex ? 32 : bits);
          rmText = regForm ? f.Gpr(rm, (vex && in.VexW) ? 64
                                       : vex            ? 32
                                                        : bits)
                           : f.Memory(SizeMarked(in) ? SizeWord(bits) : nullptr);
        }
      } else if (mmx) {
        regText = "mm" + std::to_string(reg & 7);
        rmText = regForm ? "mm" + std::to_string(rm & 7) : f.Memory(nullptr);
      } else if (in.Encoding == ieLegacy && in.Map == 1 && in.Byte >= 0x20 && in.Byte <= 0x23) {
        regText = std::string(in.Byte & 1 ? "dr" : "cr") + std::to_string(reg);
        rmText = f.Gpr(rm, f.m64() ? 64 : 32);
      } else if (maskOp) {
        bool gprSide = in.Byte == 0x92 || in.Byte == 0x93;
        regText = in.Byte == 0x93 ? f.Gpr(reg, in.VexW ? 64 : 32) : "k" + std::to_string(reg & 7);
        rmText = !regForm                     ? f.Memory(nullptr)
                 : gprSide && in.Byte == 0x92 ? f.Gpr(rm, in.VexW ? 64 : 32)
                                              : "k" + std::to_string(rm & 7);
      } else {
        regText = maskDest ? "k" + std::to_string(reg & 7) : f.VecReg(reg + in.EvexRegHigh, ll);
        rmText = regForm ? f.VecReg(rm + in.EvexRmHigh, ll) : f.Memory(nullptr);
      }
      if (in.Encoding == ieEvex && in.EvexMask) {
        regText += "{k" + std::to_string(in.EvexMask) + "}";
        if (in.EvexZero) regText += "{z}";
      }
      bool store = (in.Map == 1 &&
                    (in.Byte == 0x11 || in.Byte == 0x13 || in.Byte == 0x17 || in.Byte == 0x29 ||
                     in.Byte == 0x2B || in.Byte == 0x7F || in.Byte == 0xE7 || in.Byte == 0xD6 ||
                     in.Byte == 0xC3 || in.Byte == 0xA3 || in.Byte == 0xAB || in.Byte == 0xB3 ||
                     in.Byte == 0xBB || in.Byte == 0xA4 || in.Byte == 0xA5 || in.Byte == 0xAC ||
                     in.Byte == 0xAD || in.Byte == 0xB0 || in.Byte == 0xB1 || in.Byte == 0xC0 ||
                     in.Byte == 0xC1 || (in.Byte == 0x7E && !in.Rep))) ||
                   (maskOp && in.Byte == 0x91);
      if (regText.empty()) {
        ops.push_back(rmText);
      } else if (store) {
        ops = {rmText, regText};
      } else {
        ops = {regText};
        bool maskThree = maskOp && in.Byte >= 0x41 && in.Byte <= 0x4B && in.Byte != 0x44;
        if (vex && (in.VexReg || gprOp || maskThree || (UsesVvvv(in) && !maskOp)))
          ops.push_back(maskOp                  ? "k" + std::to_string(in.VexReg & 7)
                        : gprOp                 ? f.Gpr(in.VexReg & 15, in.VexW ? 64 : 32)
                        : in.Encoding == ieEvex ? f.VecReg(in.VexReg, ll)
                                                : f.VecReg(in.VexReg & 15, ll));
        ops.push_back(rmText);
      }
      if (in.ImmSize) ops.push_back(HexNumber(in.Imm));
      if (in.Map == 1 && (in.Byte == 0xA5 || in.Byte == 0xAD)) ops.push_back("cl");
    }
  }
  std::string prefix;
  if (in.Lock) prefix += "lock ";
  if (in.Encoding == ieLegacy && in.Map == 0 && !(in.Byte == 0x90 && in.Rep)) {
    bool stringOp = (in.Byte >= 0xA4 && in.Byte <= 0xA7) || (in.Byte >= 0xAA && in.Byte <= 0xAF) ||
                    (in.Byte >= 0x6C && in.Byte <= 0x6F);
    bool flow =
        in.Call || in.Jmp || in.IsReturn() || (in.Byte == 0xFF && ((in.ModRm >> 3) & 7) >= 2);
    if (in.Repne)
      prefix += stringOp ? "repne " : flow ? "bnd " : "";
    else if (in.Rep)
      prefix += stringOp ? "rep " : in.Byte == 0xC3 ? "repz " : "";
  }
  std::string joined;
  for (const std::string& o : ops) {
    if (!joined.empty()) joined += ", ";
    joined += o;
  }
  operandsOut = joined;
  return prefix + name;
}

// The module image holding an address, cached per call site only by the caller.
bool ImageOf(uintptr_t address, TModuleImage& image) { return ModuleOfAddress(address, image); }

std::string TargetName(uintptr_t target, const TModuleImage* from) {
  std::string name = CodeAddrName(target);
  if (name.empty()) {
    // A stub (PLT entry): name the target of its jump.
    TInstructionInfo stub = DecodeInstruction(target);
    for (int i = 0; i < 2 && stub.IsValid && !stub.Jmp && !stub.Call; ++i)
      stub = DecodeInstruction(stub.NextAddr);  // endbr64, bnd prefixes
    if (stub.IsValid && stub.Jmp && stub.Target && stub.Target != target)
      name = CodeAddrName(stub.Target);
    // Not yet bound (lazy binding): the name of the stub's jump slot.
    if (name.empty() && stub.IsValid && stub.Jmp && stub.PPTarget) {
      name = JumpSlotName(stub.PPTarget);
      if (!name.empty()) {
        TModuleImage image;
        if (ImageOf(stub.Target, image) && !image.isProgram && (!from || from->path != image.path))
          name += " (" + FileNameOnly(image.path) + ")";
        return name;
      }
    }
    if (name.empty()) {
      TAddressSymbol info;
      if (AddressSymbolInfo(target, info) && info.functionStart == target) name = info.function;
    }
  }
  if (name.empty()) return name;
  TModuleImage image;
  if (ImageOf(target, image) && !image.isProgram && name.find('(') == std::string::npos &&
      (!from || from->path != image.path))
    name += " (" + FileNameOnly(image.path) + ")";
  return name;
}

// Printable text at an address: up to 100 characters that look like a message.
std::string TextAt(uintptr_t address) {
  char buf[101] = {};
  size_t got = GuardedReadSome(address, buf, 100);
  std::string text;
  int c = 0, j = 0, b = 0, a = 0;
  for (size_t i = 0; i < got; ++i) {
    unsigned char ch = static_cast<unsigned char>(buf[i]);
    if (ch == 0 || ch == 10 || ch == 12) break;
    if (ch < 32) return {};
    if (std::isalnum(ch) || ch == ' ')
      ++c;
    else if (ch == ',' || ch == '.' || ch == ':' || ch == '\\')
      ++j;
    else if (ch >= '!' && ch <= ']')
      ++b;
    else
      ++a;
    text += static_cast<char>(ch);
  }
  if (text.size() <= 3) return {};
  if (!(5 * j < 2 * c)) return {};
  c += j / 2;
  if (!(8 * b < c && 10 * a < c + b / 4)) return {};
  return text;
}

std::string Comment(const TInstructionInfo& in) {
  TModuleImage image;
  bool haveImage = ImageOf(in.InstrAddr, image);
  if ((in.Call || in.Jmp) && in.Target) {
    std::string name = TargetName(in.Target, haveImage ? &image : nullptr);
    return name;
  }
  if (!haveImage) return {};
  uintptr_t end = std::max(image.codeEnd, image.dataEnd);
  auto inImage = [&](uintptr_t v) { return v > image.base && v + 100 <= end; };
  std::vector<uintptr_t> candidates;
  if (in.RipRelative)
    candidates.push_back(in.NextAddr + in.Disp);
  else if (in.DispSize == 4 && !in.HasSib && in.Mode == cm32)
    candidates.push_back(static_cast<uint32_t>(in.Disp));
  if (in.ImmSize >= 4) candidates.push_back(static_cast<uintptr_t>(in.Imm));
  for (uintptr_t v : candidates) {
    if (!inImage(v)) continue;
    uintptr_t pointed = 0;
    if (GuardedRead(v, &pointed, sizeof pointed) && inImage(pointed) && !in.RipRelative)
      v = pointed;
    std::string name = CodeAddrName(v);
    if (!name.empty()) return name;
    std::string text = TextAt(v);
    if (!text.empty()) return "'" + text + "'";
  }
  return {};
}

}  // namespace

std::string InstructionText(const TInstructionInfo& in) {
  const std::string addr = CodeAddrHex(in.InstrAddr, true, in.Mode);
  if (!in.IsValid) {
    std::string out;
    size_t count = in.Length ? in.Length : 1;
    for (size_t i = 0; i < count; ++i) {
      if (!out.empty()) out += "\r\n";
      out += CodeAddrHex(in.InstrAddr + i, true, in.Mode) + "   db $" +
             IntToHexPad(in.Bytes[i], 2).substr(1);
    }
    return out;
  }
  std::string operands;
  std::string line = addr + "   " + BuildText(in, operands);
  if (!operands.empty()) {
    size_t width = addr.size() + 11;
    if (line.size() + 1 > width)
      line += ' ';
    else
      line.resize(width, ' ');
    line += operands;
  }
  std::string comment;
  try {
    comment = Comment(in);
  } catch (...) {
  }
  if (!comment.empty()) {
    size_t width = addr.size() + 32;
    if (line.size() < width) line.resize(width, ' ');
    line += "  ; " + comment;
  }
  return line;
}

std::string InstructionText(uintptr_t address, TRegisterState* registers,
                            bool resolveThroughRegisters, TInstructionInfo* info) {
  TInstructionInfo in = DecodeInstruction(address, kNativeMode, registers, resolveThroughRegisters);
  if (info) *info = in;
  return InstructionText(in);
}

}  // namespace zr
