#include "crash/Disasm.h"

#include <sys/uio.h>
#include <unistd.h>

#include <cstring>

#include "crash/CrashText.h"
#include "crash/DisasmZydis.h"
#include "crash/MapFile.h"

namespace zr {

using namespace crash;

bool GuardedRead(uintptr_t source, void* destination, size_t count) {
  return count == 0 || GuardedReadSome(source, destination, count) == count;
}

size_t GuardedReadSome(uintptr_t source, void* destination, size_t count) {
  if (count == 0 || source == 0) return 0;
  iovec local{destination, count};
  iovec remote{reinterpret_cast<void*>(source), count};
  ssize_t n = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
  if (n > 0) return static_cast<size_t>(n);
  // A range that starts readable but crosses into an unmapped page fails as a whole.
  size_t got = 0;
  uint8_t* out = static_cast<uint8_t*>(destination);
  while (got < count) {
    iovec l{out + got, 1}, r{reinterpret_cast<void*>(source + got), 1};
    if (process_vm_readv(getpid(), &l, 1, &r, 1, 0) != 1) break;
    ++got;
  }
  return got;
}

namespace {

bool IsLegacyPrefix(uint8_t b) {
  switch (b) {
    case 0x26:
    case 0x2E:
    case 0x36:
    case 0x3E:
    case 0x64:
    case 0x65:
    case 0x66:
    case 0x67:
    case 0xF0:
    case 0xF2:
    case 0xF3:
      return true;
    default:
      return false;
  }
}

// FWAIT before a non-waiting x87 control form is the waiting form (fstcw, fstsw, fstenv,
// fsave, fclex, finit and the 8087 and 287 ones, feni, fdisi, fsetpm): one instruction.
bool WaitingForm(const uint8_t* bytes, size_t count) {
  if (count < 3 || bytes[0] != 0x9B) return false;
  const uint8_t x = bytes[1], m = bytes[2];
  const bool memory = (m >> 6) != 3;
  return ((x == 0xD9 || x == 0xDD) && memory && ((m >> 3) & 7) >= 6) || (x == 0xDF && m == 0xE0) ||
         (x == 0xDB && m >= 0xE0 && m <= 0xE4);
}

ZyanStatus DecodeFull(const uint8_t* bytes, size_t count, TCpuMode mode,
                      disasm::TZydisResult& out) {
  // Initialised once: a decoder is constant after ZydisDecoderInit. A near branch with an
  // operand-size prefix in 64-bit mode takes a 16-bit displacement and target, as AMD
  // processors and objdump read it (Intel's ignore the prefix).
  static const ZydisDecoder* const decoders = [] {
    static ZydisDecoder d[2];
    ZydisDecoderInit(&d[0], ZYDIS_MACHINE_MODE_LEGACY_32, ZYDIS_STACK_WIDTH_32);
    ZydisDecoderInit(&d[1], ZYDIS_MACHINE_MODE_LONG_64, ZYDIS_STACK_WIDTH_64);
    ZydisDecoderEnableMode(&d[1], ZYDIS_DECODER_MODE_AMD_BRANCHES, ZYAN_TRUE);
    return d;
  }();
  const ZyanStatus status =
      ZydisDecoderDecodeFull(&decoders[mode == cm64 ? 1 : 0], bytes, count, &out.ins, out.ops);
  // The same holds for an indirect near branch (FF /2, FF /4): the prefix without REX.W makes
  // its target a 16-bit register or word, which the decoder leaves at 64 bits.
  ZydisDecodedInstruction& ins = out.ins;
  if (ZYAN_SUCCESS(status) && mode == cm64 && ins.opcode_map == ZYDIS_OPCODE_MAP_DEFAULT &&
      ins.opcode == 0xFF && (ins.raw.modrm.reg == 2 || ins.raw.modrm.reg == 4) &&
      (ins.attributes & ZYDIS_ATTRIB_HAS_OPERANDSIZE) && !ins.raw.rex.W) {
    ins.operand_width = 16;
    ZydisDecodedOperand& target = out.ops[0];
    target.size = 16;
    if (target.type == ZYDIS_OPERAND_TYPE_REGISTER)
      target.reg.value = ZydisRegisterEncode(
          ZYDIS_REGCLASS_GPR16, static_cast<ZyanU8>(ZydisRegisterGetId(target.reg.value)));
  }
  return status;
}

// Two forms that fault on today's processors but are read as instructions of known length,
// as objdump reads them: 8E /1, a load of CS, and DB E5, the 287's frstpm. Each is decoded as
// its neighbour of the same shape (the load of ES, fsetpm) and then given its own register or
// ModRM byte.
void ReadRetiredForm(disasm::TZydisResult& out, size_t count, TCpuMode mode) {
  size_t at = 0;
  while (at < count && disasm::IsPrefixByte(out.input[at], mode)) ++at;
  if (at + 1 >= count) return;
  const uint8_t op = out.input[at], modrm = out.input[at + 1];
  const bool loadOfCs = op == 0x8E && ((modrm >> 3) & 7) == 1;
  if (!loadOfCs && !(op == 0xDB && modrm == 0xE5)) return;
  uint8_t bytes[sizeof out.input];
  std::memcpy(bytes, out.input, count);
  bytes[at + 1] = loadOfCs ? modrm & 0xC7 : 0xE4;
  disasm::TZydisResult neighbour;
  if (!ZYAN_SUCCESS(DecodeFull(bytes, count, mode, neighbour))) return;
  out.status = ZYAN_STATUS_SUCCESS;
  out.ins = neighbour.ins;
  std::memcpy(out.ops, neighbour.ops, sizeof out.ops);
  if (loadOfCs) {
    out.ins.raw.modrm.reg = 1;
    out.ops[0].reg.value = ZYDIS_REGISTER_CS;
  } else {
    out.ins.raw.modrm.rm = 5;
  }
}

}  // namespace

namespace disasm {

void ZydisDecode(const uint8_t* bytes, size_t count, TCpuMode mode, TZydisResult& out) {
  out = {};
  if (count > sizeof out.input) count = sizeof out.input;
  out.wait = WaitingForm(bytes, count);
  out.dropped = out.wait ? 1 : 0;
  size_t n = count - out.dropped;
  std::memcpy(out.input, bytes + out.dropped, n);
  out.status = DecodeFull(out.input, n, mode, out);
  if (!out.Ok()) ReadRetiredForm(out, n, mode);
  // Prefixes that the instruction does not take make it fault when run; it is read whole all
  // the same, as objdump reads it, decoded without them: lock prefixes on an instruction that
  // takes none (which the text keeps), a REX prefix in front of a VEX, EVEX or XOP one.
  const bool lock = out.status == ZYDIS_STATUS_ILLEGAL_LOCK;
  if (!lock && out.status != ZYDIS_STATUS_ILLEGAL_REX) return;
  size_t at = 0, kept = 0;
  for (; at < n && IsPrefixByte(out.input[at], mode); ++at) {
    const uint8_t b = out.input[at];
    if (lock ? b != 0xF0 : (b & 0xF0) != 0x40) out.input[kept++] = b;
  }
  std::memmove(out.input + kept, out.input + at, n - at);
  out.dropped = static_cast<uint8_t>(out.dropped + at - kept);
  out.droppedLock = lock;
  n -= at - kept;
  out.status = DecodeFull(out.input, n, mode, out);
  if (!out.Ok()) ReadRetiredForm(out, n, mode);
}

bool IsPrefixByte(uint8_t b, TCpuMode mode) {
  return IsLegacyPrefix(b) || (mode == cm64 && b >= 0x40 && b <= 0x4F);
}

int GprIndex(ZydisRegister reg, TCpuMode mode) {
  switch (ZydisRegisterGetClass(reg)) {
    case ZYDIS_REGCLASS_GPR8:
    case ZYDIS_REGCLASS_GPR16:
    case ZYDIS_REGCLASS_GPR32:
    case ZYDIS_REGCLASS_GPR64: {
      ZydisRegister whole = ZydisRegisterGetLargestEnclosing(
          mode == cm64 ? ZYDIS_MACHINE_MODE_LONG_64 : ZYDIS_MACHINE_MODE_LEGACY_32, reg);
      int id = ZydisRegisterGetId(whole);
      return id >= 0 && id < 16 ? id : -1;
    }
    default:
      return -1;
  }
}

}  // namespace disasm

namespace {

using disasm::TZydisResult;

// The prefix flags of the legacy prefixes in front of the opcode.
void ReadPrefixes(TInstructionInfo& in, const uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    switch (bytes[i]) {
      case 0x66:
        in.Opsize = true;
        break;
      case 0x67:
        in.Adsize = true;
        break;
      case 0xF0:
        in.Lock = true;
        break;
      case 0xF2:
        in.Repne = true;
        in.Rep = false;
        break;
      case 0xF3:
        in.Rep = true;
        in.Repne = false;
        break;
      case 0x26:
        in.Segment = 0;
        break;
      case 0x2E:
        in.Segment = 1;
        break;
      case 0x36:
        in.Segment = 2;
        break;
      case 0x3E:
        in.Segment = 3;
        break;
      case 0x64:
        in.Segment = 4;
        break;
      case 0x65:
        in.Segment = 5;
        break;
      default:
        break;
    }
  }
}

// The decoded fields of TInstructionInfo from Zydis' result.
void FillFields(TInstructionInfo& in, const TZydisResult& z) {
  const ZydisDecodedInstruction& d = z.ins;
  const uint8_t* bytes = z.input;
  switch (d.encoding) {
    case ZYDIS_INSTRUCTION_ENCODING_3DNOW:
      in.Encoding = ie3DNow;
      break;
    case ZYDIS_INSTRUCTION_ENCODING_XOP:
      in.Encoding = ieXop;
      break;
    case ZYDIS_INSTRUCTION_ENCODING_VEX:
      in.Encoding = ieVex;
      break;
    case ZYDIS_INSTRUCTION_ENCODING_EVEX:
    case ZYDIS_INSTRUCTION_ENCODING_MVEX:
      in.Encoding = ieEvex;
      break;
    default:
      in.Encoding = ieLegacy;
      break;
  }
  switch (d.opcode_map) {
    case ZYDIS_OPCODE_MAP_DEFAULT:
      in.Map = 0;
      break;
    case ZYDIS_OPCODE_MAP_0F:
    case ZYDIS_OPCODE_MAP_0F0F:
      in.Map = 1;
      break;
    case ZYDIS_OPCODE_MAP_0F38:
      in.Map = 2;
      break;
    case ZYDIS_OPCODE_MAP_0F3A:
      in.Map = 3;
      break;
    case ZYDIS_OPCODE_MAP_MAP5:
      in.Map = 5;
      break;
    case ZYDIS_OPCODE_MAP_MAP6:
      in.Map = 6;
      break;
    case ZYDIS_OPCODE_MAP_XOP8:
      in.Map = 8;
      break;
    case ZYDIS_OPCODE_MAP_XOP9:
      in.Map = 9;
      break;
    case ZYDIS_OPCODE_MAP_XOPA:
      in.Map = 10;
      break;
    default:
      in.Map = 0;
      break;
  }
  // 3DNow! instructions are 0F 0F with the operation in a suffix byte.
  in.Byte = in.Encoding == ie3DNow ? 0x0F : d.opcode;
  in.Opcode = static_cast<uint16_t>(in.Map == 0 ? in.Byte : 0x0F00 + in.Byte);
  in.HasModRm = (d.attributes & ZYDIS_ATTRIB_HAS_MODRM) != 0;
  if (in.HasModRm)
    in.ModRm = static_cast<uint8_t>(d.raw.modrm.mod << 6 | d.raw.modrm.reg << 3 | d.raw.modrm.rm);
  in.HasSib = (d.attributes & ZYDIS_ATTRIB_HAS_SIB) != 0;
  if (in.HasSib)
    in.Sib = static_cast<uint8_t>(d.raw.sib.scale << 6 | d.raw.sib.index << 3 | d.raw.sib.base);
  if (d.attributes & ZYDIS_ATTRIB_HAS_REX)
    in.Rex = static_cast<uint8_t>(0x40 | d.raw.rex.W << 3 | d.raw.rex.R << 2 | d.raw.rex.X << 1 |
                                  d.raw.rex.B);
  ReadPrefixes(in, bytes, d.raw.prefix_count);
  in.Lock = in.Lock || z.droppedLock;
  if (in.Encoding == ieVex || in.Encoding == ieEvex || in.Encoding == ieXop) {
    uint8_t pp = in.Encoding == ieVex    ? d.raw.vex.pp
                 : in.Encoding == ieEvex ? d.raw.evex.pp
                                         : d.raw.xop.pp;
    in.Opsize = pp == 1;
    in.Rep = pp == 2;
    in.Repne = pp == 3;
    in.VexW = in.Encoding == ieVex    ? d.raw.vex.W
              : in.Encoding == ieEvex ? d.raw.evex.W
                                      : d.raw.xop.W;
    in.VexLL = d.avx.vector_length >= 512 ? 2 : d.avx.vector_length >= 256 ? 1 : 0;
    in.VexL = in.VexLL != 0;
    if (d.avx.mask.reg >= ZYDIS_REGISTER_K1 && d.avx.mask.reg <= ZYDIS_REGISTER_K7)
      in.EvexMask = static_cast<uint8_t>(d.avx.mask.reg - ZYDIS_REGISTER_K0);
    in.EvexZero = in.Encoding == ieEvex && d.raw.evex.z;
    in.EvexBroadcast = d.avx.broadcast.mode != ZYDIS_BROADCAST_MODE_INVALID;
  }
  // The memory operand's displacement (scaled where EVEX compresses it).
  in.DispSize = d.raw.disp.size / 8;
  in.Disp = d.raw.disp.value;
  for (int i = 0; i < d.operand_count; ++i) {
    const ZydisDecodedOperand& op = z.ops[i];
    if (op.type != ZYDIS_OPERAND_TYPE_MEMORY || op.visibility == ZYDIS_OPERAND_VISIBILITY_HIDDEN)
      continue;
    if (op.mem.disp.has_displacement) in.Disp = op.mem.disp.value;
    in.RipRelative = op.mem.base == ZYDIS_REGISTER_RIP || op.mem.base == ZYDIS_REGISTER_EIP;
  }
  in.ImmSize = (d.raw.imm[0].size + d.raw.imm[1].size) / 8;
  in.Imm = d.raw.imm[0].value.u;
  in.Imm2 = d.raw.imm[1].value.u;
}

// Registers an instruction writes, for the register state (index 0..15, bit mask): every
// general register Zydis lists as written, hidden operands included.
uint32_t WrittenRegisters(const TInstructionInfo& in, const TZydisResult& z) {
  uint32_t mask = 0;
  for (int i = 0; i < z.ins.operand_count; ++i) {
    const ZydisDecodedOperand& op = z.ops[i];
    if (op.type != ZYDIS_OPERAND_TYPE_REGISTER || !(op.actions & ZYDIS_OPERAND_ACTION_MASK_WRITE))
      continue;
    int r = disasm::GprIndex(op.reg.value, in.Mode);
    if (r >= 0) mask |= 1u << r;
  }
  if (in.Call) mask |= in.Mode == cm64 ? 0x0FC7 : 0x07;  // the caller-saved registers
  // The implied registers, whether or not Zydis lists them as written (it leaves out the
  // pointers of cmps and scas).
  constexpr uint32_t eax = 1, ecx = 2, edx = 4, ebx = 8, ebp = 32, esi = 64, edi = 128;
  if (in.Encoding == ieLegacy && in.Map == 0) {
    const uint8_t b = in.Byte, reg = (in.ModRm >> 3) & 7;
    if (b == 0xA4 || b == 0xA5 || b == 0xA6 || b == 0xA7) mask |= esi | edi;
    if (b == 0xAA || b == 0xAB || b == 0xAE || b == 0xAF || b == 0x6C || b == 0x6D) mask |= edi;
    if (b == 0xAC || b == 0xAD || b == 0x6E || b == 0x6F) mask |= esi;
    if (b >= 0xE0 && b <= 0xE2) mask |= ecx;
    if (b == 0x99 || (b == 0xF7 && reg >= 4)) mask |= edx;
    if (b == 0xC8 || b == 0xC9) mask |= ebp;
    if (b == 0x61 && in.Mode == cm32) mask |= 0xFF;
    if (b == 0xDF && in.ModRm == 0xE0) mask |= eax;
  } else if (in.Encoding == ieLegacy && in.Map == 1) {
    const uint8_t b = in.Byte;
    if (b == 0xA2) mask |= eax | ecx | edx | ebx;
    if (b == 0x31 || b == 0x32 || b == 0x33 || b == 0xC7) mask |= edx;
  }
  return mask;
}

void UpdateRegisters(const TInstructionInfo& in, const TZydisResult& z, TRegisterState& regs,
                     uintptr_t immAddr) {
  int rexB = in.Rex & 1 ? 8 : 0, rexR = in.Rex & 4 ? 8 : 0;
  const bool rexW = (in.Rex & 8) != 0;
  if (in.Encoding == ieLegacy && in.Map == 0) {
    uint8_t op = in.Byte;
    const uint8_t immSize = static_cast<uint8_t>(z.ins.raw.imm[0].size / 8);
    if (op >= 0xB8 && op <= 0xBF && !in.Opsize) {
      regs.imm[(op & 7) + rexB] = {immAddr, immSize, false};
      return;
    }
    if (op == 0xC7 && (in.ModRm >> 6) == 3 && !in.Opsize) {
      regs.imm[(in.ModRm & 7) + rexB] = {immAddr, immSize, rexW};
      return;
    }
    if (op == 0x8B && (in.ModRm >> 6) == 3 && !in.Opsize) {
      TKnownImmediate copy = regs.imm[(in.ModRm & 7) + rexB];
      // A 32-bit move in 64-bit mode keeps the low four bytes and zero-extends them.
      if (in.Mode == cm64 && !rexW && copy.size > 4) copy.size = 4;
      if (in.Mode == cm64 && !rexW) copy.signExtended = false;
      regs.imm[((in.ModRm >> 3) & 7) + rexR] = copy;
      return;
    }
  }
  uint32_t mask = WrittenRegisters(in, z);
  for (int r = 0; r < 16; ++r)
    if (mask & (1u << r)) regs.imm[r] = {};
}

// The value a register holds after loading the known immediate; false when unreadable.
bool KnownValue(const TKnownImmediate& known, uint64_t& value) {
  value = 0;
  if (!known.address || known.size == 0 || known.size > 8) return false;
  if (!GuardedRead(known.address, &value, known.size)) return false;
  const unsigned bits = known.size * 8u;
  if (known.signExtended && bits < 64 && (value >> (bits - 1)) & 1) value |= ~uint64_t{0} << bits;
  return true;
}

}  // namespace

bool TInstructionInfo::IsReturn() const {
  return IsValid && Encoding == ieLegacy && Map == 0 &&
         (Byte == 0xC2 || Byte == 0xC3 || Byte == 0xCA || Byte == 0xCB || Byte == 0xCF);
}

bool TInstructionInfo::IsUnconditionalJump() const {
  if (!IsValid || Encoding != ieLegacy || Map != 0) return false;
  if (Byte == 0xE9 || Byte == 0xEA || Byte == 0xEB) return true;
  return Byte == 0xFF && (((ModRm >> 3) & 7) == 4 || ((ModRm >> 3) & 7) == 5);
}

TInstructionInfo DecodeBytes(const uint8_t* bytes, size_t count, uintptr_t address, TCpuMode mode,
                             TRegisterState* registers, bool resolveThroughRegisters) {
  TInstructionInfo in;
  in.InstrAddr = address;
  in.Mode = mode;
  if (address == 0 || count == 0) return in;
  const size_t n = count < 15 ? count : 15;
  std::memcpy(in.Bytes, bytes, n);
  const bool m64 = mode == cm64;

  // A REX prefix counts only directly before the opcode; one followed by another prefix ends
  // an instruction of its own that does nothing (as objdump reads it).
  if (m64) {
    size_t pos = 0;
    bool rex = false;
    for (; pos < n; ++pos) {
      uint8_t b = bytes[pos];
      bool isRex = b >= 0x40 && b <= 0x4F;
      if (rex && (IsLegacyPrefix(b) || isRex)) {
        ReadPrefixes(in, bytes, pos);
        in.Rex = bytes[pos - 1];
        in.Length = static_cast<uint8_t>(pos);
        in.NextAddr = address + pos;
        in.IsValid = true;
        in.Byte = in.Opcode = in.Rex;
        in.LoneRex = true;
        return in;
      }
      if (!IsLegacyPrefix(b) && !isRex) break;
      rex = isRex;
    }
  }
  TZydisResult z;
  disasm::ZydisDecode(bytes, n, mode, z);
  if (!z.Ok()) {
    // Too few bytes: each byte read is one "db" line; anything else: the first byte alone.
    in.Length = static_cast<uint8_t>(z.status == ZYDIS_STATUS_NO_MORE_DATA ? n : 1);
    in.NextAddr = address + in.Length;
    return in;
  }
  in.Wait = z.wait;
  FillFields(in, z);
  in.Length = static_cast<uint8_t>(z.ins.length + z.dropped);
  in.NextAddr = address + in.Length;
  in.IsValid = true;

  // Branches.
  const ZydisDecodedInstruction& d = z.ins;
  const uint8_t regField = (in.ModRm >> 3) & 7;
  uintptr_t immAddr = address + z.dropped + d.raw.imm[0].offset;
  bool rel = d.raw.imm[0].is_relative && d.raw.imm[0].size != 0;
  if (in.Encoding == ieLegacy && (d.meta.branch_type != ZYDIS_BRANCH_TYPE_NONE || rel)) {
    if (rel) {
      int immSize = d.raw.imm[0].size / 8;
      in.RelTarget = true;
      in.PTarget = immAddr;
      in.TargetSize = immSize;
      in.Target = in.NextAddr + static_cast<uintptr_t>(d.raw.imm[0].value.s);
      if (d.operand_width == 16) in.Target &= 0xFFFF;  // IP, not EIP or RIP
      in.Enlargeable = !(in.Map == 0 && in.Byte >= 0xE0 && in.Byte <= 0xE3);
      if (d.mnemonic == ZYDIS_MNEMONIC_CALL)
        in.Call = true;
      else
        in.Jmp = true;  // xbegin's abort path too
    } else if (in.Map == 0 && in.Byte == 0xFF && regField >= 2 && regField <= 5) {
      in.Call = regField <= 3;
      in.Jmp = !in.Call;
      const int ptrSize = m64 ? 8 : 4;
      uint8_t rm = in.ModRm & 7, mod = in.ModRm >> 6;
      const bool addr16 = !m64 && in.Adsize;
      bool absolute = mod == 0 && !addr16 &&
                      ((!m64 && rm == 5) || (in.HasSib && (in.Sib & 7) == 5 &&
                                             ((in.Sib >> 3) & 7) == 4 && !(in.Rex & 2)));
      uintptr_t cell = 0;
      if (in.RipRelative)
        cell = in.NextAddr + static_cast<uintptr_t>(in.Disp);
      else if (absolute)
        cell = static_cast<uintptr_t>(m64 ? in.Disp : static_cast<uint32_t>(in.Disp));
      if (cell) {
        in.PPTarget = cell;
        uint64_t value = 0;
        in.IsValid = GuardedRead(cell, &value, static_cast<size_t>(ptrSize));
        in.Target = static_cast<uintptr_t>(value);
        in.TargetSize = ptrSize;
        in.Enlargeable = true;
        if (!in.IsValid) return in;
      } else if (registers && resolveThroughRegisters && !in.HasSib && in.DispSize == 0 &&
                 !addr16) {
        const TKnownImmediate& known = registers->imm[rm + ((in.Rex & 1) ? 8 : 0)];
        uint64_t regValue = 0;
        if (KnownValue(known, regValue)) {
          if (mod == 3) {
            in.PTarget = known.address;
            in.Target = static_cast<uintptr_t>(regValue);
            in.TargetSize = known.size;
          } else {
            in.PPTarget = static_cast<uintptr_t>(regValue);
            uint64_t value = 0;
            in.IsValid = GuardedRead(in.PPTarget, &value, static_cast<size_t>(ptrSize));
            in.Target = static_cast<uintptr_t>(value);
            in.TargetSize = ptrSize;
          }
        }
      }
    } else if (in.Map == 0 && in.Byte == 0x9A) {
      in.Call = true;
    } else if (in.Map == 0 && in.Byte == 0xEA) {
      in.Jmp = true;
    }
  }
  // A relative branch to the next instruction is none. (A pointer cell that holds the next
  // address is a lazily bound stub's, which still jumps.)
  if ((in.Call || in.Jmp) && in.RelTarget && in.Target == in.NextAddr) {
    in.Call = in.Jmp = in.RelTarget = in.Enlargeable = false;
    in.Target = in.PTarget = in.PPTarget = 0;
    in.TargetSize = 0;
  }
  if (registers) {
    if (in.Encoding == ieLegacy && in.Map == 0 && (in.Rep || in.Repne)) registers->imm[1] = {};
    UpdateRegisters(in, z, *registers, immAddr);
  }
  return in;
}

TInstructionInfo DecodeInstruction(uintptr_t address, TCpuMode mode, TRegisterState* registers,
                                   bool resolveThroughRegisters) {
  uint8_t buf[15] = {};
  size_t got = address ? GuardedReadSome(address, buf, sizeof buf) : 0;
  TInstructionInfo in;
  in.InstrAddr = address;
  if (got == 0) return in;
  return DecodeBytes(buf, got, address, mode, registers, resolveThroughRegisters);
}

std::string CodeAddrHex(uintptr_t address, bool fixedLength, TCpuMode mode) {
  std::string digits = IntToHexText(address);
  size_t width = mode == cm64 ? 16 : 8;
  if (fixedLength && digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return digits;
}

uintptr_t CallSiteOf(uintptr_t returnAddress, uintptr_t functionStart) {
  if (returnAddress < 2) return 0;
  if (functionStart && functionStart < returnAddress &&
      returnAddress - functionStart < (1u << 20)) {
    uintptr_t at = functionStart;
    while (at < returnAddress) {
      TInstructionInfo in = DecodeInstruction(at);
      if (!in.IsValid || in.Length == 0) break;
      if (in.NextAddr == returnAddress) {
        if (in.Call || (in.Map == 0 && (in.Byte == 0xE8 || in.Byte == 0xFF || in.Byte == 0x9A)))
          return at;
        break;
      }
      at = in.NextAddr;
    }
  }
  // Call forms by frequency: E8 rel32, FF /2 with the usual ModRM forms, REX-prefixed ones.
  for (int len : {5, 6, 2, 3, 7, 4, 8, 9}) {
    if (returnAddress <= static_cast<uintptr_t>(len)) continue;
    TInstructionInfo in = DecodeInstruction(returnAddress - len);
    if (in.IsValid && in.NextAddr == returnAddress && in.Map == 0 && in.Encoding == ieLegacy &&
        (in.Byte == 0xE8 || in.Byte == 0x9A ||
         (in.Byte == 0xFF && (((in.ModRm >> 3) & 7) == 2 || ((in.ModRm >> 3) & 7) == 3))))
      return returnAddress - len;
  }
  return 0;
}

}  // namespace zr
