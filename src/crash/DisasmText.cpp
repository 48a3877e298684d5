// The text form of one decoded instruction (Intel syntax) with a comment naming a branch
// target or the data an operand points at.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>
#include <vector>

#include "crash/CrashText.h"
#include "crash/Disasm.h"
#include "crash/DisasmZydis.h"
#include "crash/MapFile.h"
#include "crash/Modules.h"
#include "crash/ProcessDwfl.h"

namespace zr {

using namespace crash;

namespace {

using disasm::TZydisResult;

const char* const kCond[16] = {"o", "no", "b", "nb", "z", "nz", "be", "a",
                               "s", "ns", "p", "np", "l", "ge", "le", "g"};
const char* const kSegName[6] = {"es", "cs", "ss", "ds", "fs", "gs"};

std::string HexNumber(uint64_t v) { return v <= 9 ? std::to_string(v) : "$" + IntToHexText(v); }
std::string SignedNumber(int64_t v, bool plus) {
  uint64_t mag = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  std::string sign = v < 0 ? "-" : plus ? "+" : "";
  return sign + HexNumber(mag);
}
uint64_t Truncated(uint64_t v, int bits) {
  return bits <= 0 || bits >= 64 ? v : v & ((uint64_t{1} << bits) - 1);
}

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

// The opcodes whose memory operand is written with its size word: the one-byte and 0F map
// opcodes whose operand size the other operands do not show (moffs forms excepted: their
// register shows it).
bool SizeMarked(const TInstructionInfo& in) {
  if (in.Encoding != ieLegacy) return false;
  if (in.Map == 0) {
    uint8_t b = in.Byte;
    return (b >= 0x80 && b <= 0x83) || b == 0x8E || b == 0x8F || b == 0xC0 || b == 0xC1 ||
           b == 0xC6 || b == 0xC7 || (b >= 0xD0 && b <= 0xD3) || b == 0xFE || b == 0xFF ||
           b == 0xF6 || b == 0xF7 || (b >= 0xD8 && b <= 0xDF);
  }
  if (in.Map == 1) {
    uint8_t b = in.Byte;
    return b == 0x00 || b == 0x0D || b == 0x18 || b == 0x1F || (b >= 0x90 && b <= 0x9F) ||
           b == 0xA4 || b == 0xA5 || b == 0xAC || b == 0xAD || b == 0xB6 || b == 0xB7 ||
           b == 0xBA || b == 0xBE || b == 0xBF || b == 0xC7;
  }
  return false;
}

// The mnemonic: Zydis' name, with this system's condition-code names for Jcc, SETcc and
// CMOVcc and the waiting forms of the x87 control instructions.
std::string MnemonicOf(const TInstructionInfo& in, const TZydisResult& z) {
  std::string name = ZydisMnemonicGetString(z.ins.mnemonic);
  if (in.Encoding == ieLegacy) {
    const char* stem = nullptr;
    if (in.Map == 0 && in.Byte >= 0x70 && in.Byte <= 0x7F) stem = "j";
    if (in.Map == 1 && in.Byte >= 0x80 && in.Byte <= 0x8F) stem = "j";
    if (in.Map == 1 && in.Byte >= 0x90 && in.Byte <= 0x9F) stem = "set";
    if (in.Map == 1 && in.Byte >= 0x40 && in.Byte <= 0x4F) stem = "cmov";
    if (stem) name = std::string(stem) + kCond[in.Byte & 15];
  }
  switch (z.ins.mnemonic) {
    // The 8087 and 287 control forms that later processors ignore, as objdump names them.
    case ZYDIS_MNEMONIC_FENI8087_NOP:
      name = "fneni(8087 only)";
      break;
    case ZYDIS_MNEMONIC_FDISI8087_NOP:
      name = "fndisi(8087 only)";
      break;
    case ZYDIS_MNEMONIC_FSETPM287_NOP:
      name = in.ModRm == 0xE5 ? "frstpm(287 only)" : "fnsetpm(287 only)";
      break;
    default:
      break;
  }
  if (in.Wait && name.rfind("fn", 0) == 0) name.erase(1, 1);
  // A move of a 64-bit immediate or to or from a 64-bit absolute address.
  if (z.ins.mnemonic == ZYDIS_MNEMONIC_MOV && in.Encoding == ieLegacy && in.Map == 0 &&
      ((in.Byte >= 0xB8 && in.Byte <= 0xBF && z.ins.raw.imm[0].size == 64) ||
       (in.Byte >= 0xA0 && in.Byte <= 0xA3 && z.ins.address_width == 64)))
    name = "movabs";
  // Stack and return forms whose operands do not show their operand size carry it in the
  // name where it is not the mode's own, as objdump writes them: far returns ("retf",
  // "retfw", "retfq"), the 16-bit forms ("retw", "leavew", "enterw", "pushw" of an immediate
  // or a segment register, "callw", "pushfw", "pushaw", "iretw") and "iretq".
  const bool word = z.ins.operand_width == 16 || in.Opsize;
  switch (z.ins.mnemonic) {
    case ZYDIS_MNEMONIC_PUSHF:
    case ZYDIS_MNEMONIC_POPF:
    case ZYDIS_MNEMONIC_IRET:
    case ZYDIS_MNEMONIC_PUSHA:
    case ZYDIS_MNEMONIC_POPA:
      name += "w";
      break;
    case ZYDIS_MNEMONIC_PUSHFD:
    case ZYDIS_MNEMONIC_PUSHFQ:
    case ZYDIS_MNEMONIC_POPFD:
    case ZYDIS_MNEMONIC_POPFQ:
    case ZYDIS_MNEMONIC_IRETD:
    case ZYDIS_MNEMONIC_PUSHAD:
    case ZYDIS_MNEMONIC_POPAD:
      name.pop_back();
      break;
    case ZYDIS_MNEMONIC_PCLMULQDQ:
    case ZYDIS_MNEMONIC_VPCLMULQDQ: {
      // The four selections of the quadwords have names of their own; the processor reads
      // bits 0 and 4 only, so any other value keeps the immediate.
      const uint8_t pick = static_cast<uint8_t>(z.ins.raw.imm[0].value.u);
      if ((pick & ~0x11) == 0)
        name.replace(name.size() - 3, 1,
                     std::string(pick & 1 ? "hq" : "lq") + (pick & 0x10 ? "hq" : "lq"));
      break;
    }
    case ZYDIS_MNEMONIC_RET:
      if (z.ins.meta.branch_type == ZYDIS_BRANCH_TYPE_FAR) {
        name = "retf";
        if (z.ins.operand_width == 16) name += "w";
        if (z.ins.operand_width == 64) name += "q";
      } else if (word) {
        name += "w";
      }
      break;
    case ZYDIS_MNEMONIC_LEAVE:
    case ZYDIS_MNEMONIC_ENTER:
      if (word) name += "w";
      break;
    case ZYDIS_MNEMONIC_PUSH:
    case ZYDIS_MNEMONIC_POP: {
      const ZydisDecodedOperand& op = z.ops[0];
      const bool sizeUnseen = op.type == ZYDIS_OPERAND_TYPE_IMMEDIATE ||
                              (op.type == ZYDIS_OPERAND_TYPE_REGISTER &&
                               ZydisRegisterGetClass(op.reg.value) == ZYDIS_REGCLASS_SEGMENT);
      if (sizeUnseen && z.ins.operand_width == 16) name += "w";
      break;
    }
    case ZYDIS_MNEMONIC_CALL:
    case ZYDIS_MNEMONIC_JMP:
      if (in.Map == 0 && (in.Byte == 0xE8 || in.Byte == 0xE9) && z.ins.operand_width == 16)
        name += "w";
      break;
    default:
      break;
  }
  return name;
}

std::string RegisterName(const ZydisDecodedOperand& op) {
  ZydisRegister r = op.reg.value;
  if (r >= ZYDIS_REGISTER_ST0 && r <= ZYDIS_REGISTER_ST7) {
    // The register a ModRM byte picks is "st(n)"; the stack top implied by the opcode "st".
    if (op.encoding == ZYDIS_OPERAND_ENCODING_MODRM_RM)
      return "st(" + std::to_string(r - ZYDIS_REGISTER_ST0) + ")";
    return "st";
  }
  return ZydisRegisterGetString(r);
}

std::string MemoryText(const TInstructionInfo& in, const TZydisResult& z,
                       const ZydisDecodedOperand& op) {
  std::string out;
  if (SizeMarked(in)) {
    const char* word = SizeWord(op.size);
    if (*word) out += std::string(word) + " ptr ";
  }
  if (in.Segment >= 0 && in.Segment < 6) out += std::string(kSegName[in.Segment]) + ":";
  out += "[";
  std::string inner;
  if (op.mem.base != ZYDIS_REGISTER_NONE) inner = ZydisRegisterGetString(op.mem.base);
  if (op.mem.index != ZYDIS_REGISTER_NONE) {
    inner += (inner.empty() ? "" : "+") + std::string(ZydisRegisterGetString(op.mem.index));
    // 16-bit addressing has no scale; a SIB index always has one, written even when 1.
    if (z.ins.address_width != 16) inner += "*" + std::to_string(op.mem.scale ? op.mem.scale : 1);
  }
  out += inner;
  if (op.mem.disp.has_displacement) {
    if (inner.empty())
      out += HexNumber(Truncated(static_cast<uint64_t>(op.mem.disp.value), z.ins.address_width));
    else
      out += SignedNumber(op.mem.disp.value, true);
  }
  out += "]";
  static const char* const kBroadcast[] = {"",        "{1to2}",  "{1to4}", "{1to8}", "{1to16}",
                                           "{1to32}", "{1to64}", "{2to4}", "{2to8}", "{2to16}",
                                           "{4to8}",  "{4to16}", "{8to16}"};
  unsigned b = z.ins.avx.broadcast.mode;
  if (b < sizeof kBroadcast / sizeof *kBroadcast) out += kBroadcast[b];
  return out;
}

std::string ImmediateText(const TInstructionInfo& in, const TZydisResult& z,
                          const ZydisDecodedOperand& op) {
  if (op.imm.is_relative) {
    int64_t rel = op.imm.value.s;
    uintptr_t target = in.NextAddr + static_cast<uintptr_t>(rel);
    if (z.ins.operand_width == 16) target &= 0xFFFF;
    if (in.Mode == cm32) target &= 0xFFFFFFFFu;
    return SignedNumber(rel, true) + " ($" + IntToHexText(target) + ")";
  }
  const bool signedForm =
      in.Encoding == ieLegacy && in.Map == 0 &&
      (in.Byte == 0x69 || in.Byte == 0x6B || (in.Byte >= 0x80 && in.Byte <= 0x83));
  if (signedForm) return SignedNumber(op.imm.value.s, false);
  // The value the processor uses: an immediate it sign-extends (push 6A and 68, the REX.W
  // forms of C7, A9 and the accumulator arithmetic) counts at the operand's size, every
  // other one at its encoded size.
  const int width = op.imm.is_signed && z.ins.operand_width > op.size && z.ins.operand_width <= 64
                        ? z.ins.operand_width
                        : op.size;
  return HexNumber(Truncated(op.imm.value.u, width));
}

// Mnemonic and operands of a valid instruction, by Zydis' visible operands in Intel order.
std::string BuildText(const TInstructionInfo& in, std::string& operandsOut) {
  operandsOut.clear();
  if (in.LoneRex) return "rex";
  TZydisResult z;
  disasm::ZydisRedecode(in, z);
  if (!z.Ok()) return "?";
  const ZydisDecodedInstruction& d = z.ins;
  std::string name = MnemonicOf(in, z);
  std::vector<std::string> ops;
  std::string mask;
  int lastRegister = -1;
  const bool enter = d.mnemonic == ZYDIS_MNEMONIC_ENTER;
  const bool legacyMap0 = in.Encoding == ieLegacy && in.Map == 0;
  const bool xlat = d.mnemonic == ZYDIS_MNEMONIC_XLAT;
  for (int i = 0; i < d.operand_count; ++i) {
    const ZydisDecodedOperand& op = z.ops[i];
    // Hidden operands stay unwritten, but for the implied xmm0 of the SSE blends and SHA's
    // sha256rnds2, which the manual writes, and xlat's table.
    if (op.visibility == ZYDIS_OPERAND_VISIBILITY_HIDDEN &&
        !(op.type == ZYDIS_OPERAND_TYPE_REGISTER && op.reg.value == ZYDIS_REGISTER_XMM0 &&
          d.encoding == ZYDIS_INSTRUCTION_ENCODING_LEGACY) &&
        !(xlat && op.type == ZYDIS_OPERAND_TYPE_MEMORY))
      continue;
    // fucomp names the register compared with the stack top only, as fcomp and fucom do.
    if (legacyMap0 && in.Byte == 0xDD && (in.ModRm & 0xF8) == 0xE8 && i == 0) continue;
    switch (op.type) {
      case ZYDIS_OPERAND_TYPE_REGISTER:
        // A segment register loaded from a general register: the register at the operand
        // size, though only its low word counts.
        if (legacyMap0 && in.Byte == 0x8E && op.encoding == ZYDIS_OPERAND_ENCODING_MODRM_RM) {
          const ZydisRegisterClass width = in.Opsize    ? ZYDIS_REGCLASS_GPR16
                                           : in.Rex & 8 ? ZYDIS_REGCLASS_GPR64
                                                        : ZYDIS_REGCLASS_GPR32;
          ops.push_back(ZydisRegisterGetString(
              ZydisRegisterEncode(width, static_cast<ZyanU8>(ZydisRegisterGetId(op.reg.value)))));
          lastRegister = static_cast<int>(ops.size()) - 1;
          continue;
        }
        if (op.encoding == ZYDIS_OPERAND_ENCODING_MASK) {
          // The opmask writes as objdump does: a decorator of the destination.
          if (op.reg.value != ZYDIS_REGISTER_K0) {
            mask = "{" + std::string(ZydisRegisterGetString(op.reg.value)) + "}";
            if (d.encoding == ZYDIS_INSTRUCTION_ENCODING_EVEX && d.raw.evex.z) mask += "{z}";
          }
          continue;
        }
        // The hint nops' reg field names no operand.
        if (d.mnemonic == ZYDIS_MNEMONIC_NOP && !ops.empty()) continue;
        lastRegister = static_cast<int>(ops.size());
        ops.push_back(RegisterName(op));
        break;
      case ZYDIS_OPERAND_TYPE_MEMORY:
        if (xlat) {
          // The table, at [rbx]; the index (al) is implied.
          ZydisDecodedOperand table = op;
          table.mem.index = ZYDIS_REGISTER_NONE;
          ops.push_back(MemoryText(in, z, table));
          break;
        }
        ops.push_back(MemoryText(in, z, op));
        break;
      case ZYDIS_OPERAND_TYPE_POINTER:
        ops.push_back(op.ptr.segment
                          ? "$" + IntToHexText(op.ptr.segment) + ":$" + IntToHexText(op.ptr.offset)
                          : HexNumber(op.ptr.offset));
        break;
      case ZYDIS_OPERAND_TYPE_IMMEDIATE:
        // AAM and AAD with their usual base 10 show none.
        if ((d.mnemonic == ZYDIS_MNEMONIC_AAM || d.mnemonic == ZYDIS_MNEMONIC_AAD) &&
            op.imm.value.u == 10)
          continue;
        // A named selection of pclmulqdq's quadwords.
        if ((d.mnemonic == ZYDIS_MNEMONIC_PCLMULQDQ || d.mnemonic == ZYDIS_MNEMONIC_VPCLMULQDQ) &&
            (op.imm.value.u & ~uint64_t{0x11}) == 0)
          continue;
        if (enter && i == 1) {
          // A nesting level: size and level both in hexadecimal; none: the size alone.
          if (op.imm.value.u)
            ops.back() =
                "$" + IntToHexText(z.ops[0].imm.value.u) + ", $" + IntToHexText(op.imm.value.u);
          continue;
        }
        ops.push_back(ImmediateText(in, z, op));
        break;
      default:
        break;
    }
  }
  if (!ops.empty()) ops.front() += mask;
  if (d.avx.rounding.mode != ZYDIS_ROUNDING_MODE_INVALID || d.avx.has_sae) {
    static const char* const kRounding[] = {"{sae}", "{rn-sae}", "{rd-sae}", "{ru-sae}",
                                            "{rz-sae}"};
    unsigned r = d.avx.rounding.mode;
    if (lastRegister >= 0 && r < 5) ops[static_cast<size_t>(lastRegister)] += kRounding[r];
  }

  std::string prefix;
  if (d.attributes & ZYDIS_ATTRIB_HAS_XACQUIRE) prefix += "xacquire ";
  if (d.attributes & ZYDIS_ATTRIB_HAS_XRELEASE) prefix += "xrelease ";
  // Each lock prefix, as objdump writes them: a repeated one marks bytes that are hardly code.
  if (in.Lock)
    for (size_t i = in.Wait ? 1 : 0; i < in.Length && disasm::IsPrefixByte(in.Bytes[i], in.Mode);
         ++i)
      if (in.Bytes[i] == 0xF0) prefix += "lock ";
  if (d.attributes & (ZYDIS_ATTRIB_HAS_REP | ZYDIS_ATTRIB_HAS_REPE)) prefix += "rep ";
  if (d.attributes & ZYDIS_ATTRIB_HAS_REPNE) prefix += "repne ";
  if (d.attributes & ZYDIS_ATTRIB_HAS_BND) prefix += "bnd ";
  if (in.Encoding == ieLegacy && in.Map == 0 && in.Byte == 0xC3 && in.Rep) prefix += "rep ";
  for (const std::string& o : ops) {
    if (!operandsOut.empty()) operandsOut += ", ";
    operandsOut += o;
  }
  return prefix + name;
}

}  // namespace

namespace {

// The module image holding an address, cached per call site only by the caller.
bool ImageOf(uintptr_t address, TModuleImage& image) { return ModuleOfAddress(address, image); }

// A name with the file name of the module holding named appended, for a module other than
// the program, unless the name brings its own parenthesis.
std::string WithModule(std::string name, uintptr_t named) {
  TModuleImage image;
  if (!name.empty() && name.find('(') == std::string::npos && ImageOf(named, image) &&
      !image.isProgram)
    name += " (" + FileNameOnly(image.path) + ")";
  return name;
}

// The name of a branch target; for a stub (PLT entry) the name of its jump's target, whose
// module is the one named.
std::string TargetName(uintptr_t target) {
  std::string name = CodeAddrName(target);
  if (!name.empty()) return WithModule(name, target);
  TInstructionInfo stub = DecodeInstruction(target);
  for (int i = 0; i < 2 && stub.IsValid && !stub.Jmp && !stub.Call; ++i)
    stub = DecodeInstruction(stub.NextAddr);  // endbr64, bnd prefixes
  if (stub.IsValid && stub.Jmp && stub.Target && stub.Target != target) {
    name = CodeAddrName(stub.Target);
    if (!name.empty()) return WithModule(name, stub.Target);
  }
  // Not yet bound (lazy binding): the name of the stub's jump slot, without a module: the
  // one that will hold the function is not known yet.
  if (stub.IsValid && stub.Jmp && stub.PPTarget) {
    name = JumpSlotName(stub.PPTarget);
    if (!name.empty()) return name;
  }
  TAddressSymbol info;
  if (AddressSymbolInfo(target, info) && info.functionStart == target)
    return WithModule(info.function, target);
  return {};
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

// Whether the instruction reads its memory operand (a load; lea only computes the address).
bool ReadsMemory(const TInstructionInfo& in) {
  TZydisResult z;
  disasm::ZydisRedecode(in, z);
  if (!z.Ok()) return false;
  for (int i = 0; i < z.ins.operand_count; ++i) {
    const ZydisDecodedOperand& op = z.ops[i];
    if (op.type == ZYDIS_OPERAND_TYPE_MEMORY && op.visibility != ZYDIS_OPERAND_VISIBILITY_HIDDEN)
      return op.mem.type == ZYDIS_MEMOP_TYPE_MEM && (op.actions & ZYDIS_OPERAND_ACTION_MASK_READ);
  }
  return false;
}

std::string Comment(const TInstructionInfo& in) {
  if ((in.Call || in.Jmp) && in.Target) return TargetName(in.Target);
  TModuleImage image;
  if (!ImageOf(in.InstrAddr, image)) return {};
  uintptr_t end = std::max(image.codeEnd, image.dataEnd);
  auto inImage = [&](uintptr_t v) { return v > image.base && v + 100 <= end; };
  // The address a memory operand or an immediate gives, and whether the value stored there
  // stands for it: for a load from memory, and for the immediate of a size-marked opcode.
  struct Candidate {
    uintptr_t address;
    bool stored;
  };
  std::vector<Candidate> candidates;
  if (in.RipRelative)
    candidates.push_back({in.NextAddr + in.Disp, ReadsMemory(in)});
  else if (in.DispSize == 4 && !in.HasSib && in.Mode == cm32)
    candidates.push_back({static_cast<uint32_t>(in.Disp), ReadsMemory(in)});
  if (in.ImmSize >= 4) candidates.push_back({static_cast<uintptr_t>(in.Imm), SizeMarked(in)});
  for (Candidate c : candidates) {
    uintptr_t v = c.address;
    if (!inImage(v)) continue;
    uint64_t pointed = 0;
    if (c.stored && GuardedRead(v, &pointed, in.Mode == cm64 ? 8 : 4) &&
        inImage(static_cast<uintptr_t>(pointed)))
      v = static_cast<uintptr_t>(pointed);
    std::string name = CodeAddrName(v);
    if (!name.empty()) return name;
    std::string text = TextAt(v);
    if (!text.empty()) return "'" + text + "'";
  }
  return {};
}

}  // namespace

std::string InstructionText(const TInstructionInfo& in, bool withComment) {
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
    if (withComment) comment = Comment(in);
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
