#include "crash/Disasm.h"

#include <sys/uio.h>
#include <unistd.h>

#include <cstring>

#include "crash/CrashText.h"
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

// Immediate and operand shapes of an opcode.
enum Imm : uint8_t { iNone, iB, iW, iZ, iV, iFar, iMoffs, iEnter, iRelB, iRelZ, iBB, iD };

struct Shape {
  bool valid = true;
  bool modrm = false;
  Imm imm = iNone;
  bool forceRegister = false;  // 0F 20-23: mod is ignored
};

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

Shape OneByteShape(uint8_t op, TCpuMode mode) {
  Shape s;
  bool m64 = mode == cm64;
  if (op < 0x40) {
    switch (op & 7) {
      case 0:
      case 1:
      case 2:
      case 3:
        s.modrm = true;
        return s;
      case 4:
        s.imm = iB;
        return s;
      case 5:
        s.imm = iZ;
        return s;
      default:
        // push/pop of segments and the decimal adjusts: gone in 64-bit mode
        if (m64) s.valid = false;
        return s;
    }
  }
  if (op >= 0x40 && op <= 0x5F) return s;
  if (op >= 0x70 && op <= 0x7F) {
    s.imm = iRelB;
    return s;
  }
  if (op >= 0x84 && op <= 0x8F) {
    s.modrm = true;
    return s;
  }
  if (op >= 0x90 && op <= 0x9F) {
    if (op == 0x9A) {
      s.imm = iFar;
      s.valid = !m64;
    }
    return s;
  }
  if (op >= 0xA0 && op <= 0xA3) {
    s.imm = iMoffs;
    return s;
  }
  if (op >= 0xA4 && op <= 0xAF) {
    if (op == 0xA8) s.imm = iB;
    if (op == 0xA9) s.imm = iZ;
    return s;
  }
  if (op >= 0xB0 && op <= 0xB7) {
    s.imm = iB;
    return s;
  }
  if (op >= 0xB8 && op <= 0xBF) {
    s.imm = iV;
    return s;
  }
  if (op >= 0xD8 && op <= 0xDF) {
    s.modrm = true;
    return s;
  }
  switch (op) {
    case 0x60:
    case 0x61:
    case 0x27:
      s.valid = !m64;
      return s;
    case 0x62:
    case 0x63:
      s.modrm = true;
      return s;  // bound (EVEX handled earlier), arpl/movsxd
    case 0x68:
      s.imm = iZ;
      return s;
    case 0x69:
      s.modrm = true;
      s.imm = iZ;
      return s;
    case 0x6A:
      s.imm = iB;
      return s;
    case 0x6B:
      s.modrm = true;
      s.imm = iB;
      return s;
    case 0x6C:
    case 0x6D:
    case 0x6E:
    case 0x6F:
      return s;
    case 0x80:
    case 0x83:
      s.modrm = true;
      s.imm = iB;
      return s;
    case 0x82:
      s.modrm = true;
      s.imm = iB;
      s.valid = !m64;
      return s;
    case 0x81:
      s.modrm = true;
      s.imm = iZ;
      return s;
    case 0xC0:
    case 0xC1:
    case 0xC6:
      s.modrm = true;
      s.imm = iB;
      return s;
    case 0xC7:
      s.modrm = true;
      s.imm = iZ;
      return s;
    case 0xC2:
    case 0xCA:
      s.imm = iW;
      return s;
    case 0xC3:
    case 0xC9:
    case 0xCB:
    case 0xCC:
    case 0xCF:
      return s;
    case 0xC4:
    case 0xC5:
      s.modrm = true;
      s.valid = !m64;
      return s;  // les/lds
    case 0xC8:
      s.imm = iEnter;
      return s;
    case 0xCD:
      s.imm = iB;
      return s;
    case 0xCE:
      s.valid = !m64;
      return s;
    case 0xD0:
    case 0xD1:
    case 0xD2:
    case 0xD3:
      s.modrm = true;
      return s;
    case 0xD4:
    case 0xD5:
      s.imm = iB;
      s.valid = !m64;
      return s;
    case 0xD6:
      s.valid = false;
      return s;
    case 0xD7:
      return s;
    case 0xE0:
    case 0xE1:
    case 0xE2:
    case 0xE3:
    case 0xEB:
      s.imm = iRelB;
      return s;
    case 0xE4:
    case 0xE5:
    case 0xE6:
    case 0xE7:
      s.imm = iB;
      return s;
    case 0xE8:
    case 0xE9:
      s.imm = iRelZ;
      return s;
    case 0xEA:
      s.imm = iFar;
      s.valid = !m64;
      return s;
    case 0xEC:
    case 0xED:
    case 0xEE:
    case 0xEF:
      return s;
    case 0xF1:
    case 0xF4:
    case 0xF5:
      return s;
    case 0xF6:
    case 0xF7:
    case 0xFE:
    case 0xFF:
      s.modrm = true;
      return s;
    case 0xF8:
    case 0xF9:
    case 0xFA:
    case 0xFB:
    case 0xFC:
    case 0xFD:
      return s;
    default:
      s.valid = false;
      return s;
  }
}

Shape TwoByteShape(uint8_t op, TCpuMode mode, bool p66, bool pF2) {
  Shape s;
  s.modrm = true;
  switch (op) {
    case 0x05:
    case 0x06:
    case 0x07:
    case 0x08:
    case 0x09:
    case 0x0B:
    case 0x0E:
    case 0x30:
    case 0x31:
    case 0x32:
    case 0x33:
    case 0x34:
    case 0x35:
    case 0x37:
    case 0x77:
    case 0xA0:
    case 0xA1:
    case 0xA2:
    case 0xA8:
    case 0xA9:
    case 0xAA:
      s.modrm = false;
      return s;
    case 0x04:
    case 0x0A:
    case 0x0C:
    case 0x24:
    case 0x25:
    case 0x26:
    case 0x27:
    case 0x36:
    case 0x39:
    case 0x3B:
    case 0x3C:
    case 0x3D:
    case 0x3E:
    case 0x3F:
    case 0x7A:
    case 0x7B:
    case 0xA6:
    case 0xA7:
      s.valid = false;
      s.modrm = false;
      return s;
    case 0x0F:
      s.imm = iB;
      return s;  // 3DNow! suffix
    case 0x20:
    case 0x21:
    case 0x22:
    case 0x23:
      s.forceRegister = true;
      return s;
    case 0x70:
    case 0x71:
    case 0x72:
    case 0x73:
    case 0xA4:
    case 0xAC:
    case 0xBA:
    case 0xC2:
    case 0xC4:
    case 0xC5:
    case 0xC6:
      s.imm = iB;
      return s;
    case 0x78:
      if (p66 || pF2) s.imm = iBB;
      return s;  // extrq / insertq
    default:
      break;
  }
  if (op >= 0x80 && op <= 0x8F) {
    s.modrm = false;
    s.imm = iRelZ;
    return s;
  }
  if (op >= 0xC8 && op <= 0xCF) {
    s.modrm = false;
    return s;
  }
  (void)mode;
  return s;
}

// The immediate of VEX and EVEX opcodes of map 1.
bool VexMap1HasImm(uint8_t op) {
  return (op >= 0x70 && op <= 0x73) || op == 0xC2 || op == 0xC4 || op == 0xC5 || op == 0xC6;
}

uint64_t ReadLE(const uint8_t* p, int n) {
  uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}
int64_t SignExtend(uint64_t v, int bytes) {
  if (bytes <= 0) return 0;
  if (bytes >= 8) return static_cast<int64_t>(v);
  int shift = 64 - 8 * bytes;
  return static_cast<int64_t>(v << shift) >> shift;
}

// Registers an instruction writes, for the register state (index 0..15, bit mask).
uint32_t WrittenRegisters(const TInstructionInfo& in) {
  uint32_t mask = 0;
  auto bit = [&](int r) { mask |= 1u << (r & 15); };
  int rexB = in.Rex & 1 ? 8 : 0, rexR = in.Rex & 4 ? 8 : 0;
  int reg = ((in.ModRm >> 3) & 7) + rexR, rm = (in.ModRm & 7) + rexB;
  bool regForm = in.HasModRm && (in.ModRm >> 6) == 3;
  if (in.Encoding != ieLegacy) {
    if (in.HasModRm) bit(reg);
    if (regForm) bit(rm);
    return mask;
  }
  if (in.Map == 0) {
    uint8_t op = in.Byte;
    if ((op >= 0x50 && op <= 0x5F) || (op >= 0x90 && op <= 0x97) || (op >= 0xB0 && op <= 0xBF))
      bit((op & 7) + rexB);
    if (op == 0xA4 || op == 0xA5 || op == 0xA6 || op == 0xA7) {
      bit(6);
      bit(7);
    }
    if (op == 0xAA || op == 0xAB || op == 0xAE || op == 0xAF || op == 0x6C || op == 0x6D) bit(7);
    if (op == 0xAC || op == 0xAD || op == 0x6E || op == 0x6F) bit(6);
    if (op >= 0xE0 && op <= 0xE2) bit(1);
    if (op == 0x99 || op == 0xF6 || op == 0xF7) bit(2);
    if (op == 0xC8 || op == 0xC9) bit(5);
    if (op == 0x61) mask = 0xFF;
    if (op == 0xE8 || op == 0x9A || (op == 0xFF && ((in.ModRm >> 3) & 7) <= 3))
      mask |= 0x0FC7;  // calls clobber the caller-saved registers
  } else if (in.Map == 1) {
    if (in.Byte == 0xA2) {
      bit(0);
      bit(1);
      bit(2);
      bit(3);
    }
    if (in.Byte == 0x31 || in.Byte == 0x32 || in.Byte == 0x33 || in.Byte == 0xC7) bit(2);
  }
  // Anything that may write eAX, the reg field or a register operand.
  bit(0);
  if (in.HasModRm) bit(reg);
  if (regForm) bit(rm);
  return mask;
}

void UpdateRegisters(const TInstructionInfo& in, TRegisterState& regs, uintptr_t immAddr) {
  int rexB = in.Rex & 1 ? 8 : 0, rexR = in.Rex & 4 ? 8 : 0;
  if (in.Encoding == ieLegacy && in.Map == 0) {
    uint8_t op = in.Byte;
    if (op >= 0xB8 && op <= 0xBF && !in.Opsize) {
      regs.imm[(op & 7) + rexB] = immAddr;
      return;
    }
    if (op == 0xC7 && (in.ModRm >> 6) == 3 && !in.Opsize) {
      regs.imm[(in.ModRm & 7) + rexB] = immAddr;
      return;
    }
    if (op == 0x8B && (in.ModRm >> 6) == 3) {
      regs.imm[((in.ModRm >> 3) & 7) + rexR] = regs.imm[(in.ModRm & 7) + rexB];
      return;
    }
    if (op == 0x38 || op == 0x39 || op == 0x3A || op == 0x3B || op == 0x84 || op == 0x85 ||
        ((op >= 0x80 && op <= 0x83) && ((in.ModRm >> 3) & 7) == 7) || op == 0x3C || op == 0x3D)
      return;  // compares and tests write no register
  }
  uint32_t mask = WrittenRegisters(in);
  for (int r = 0; r < 16; ++r)
    if (mask & (1u << r)) regs.imm[r] = 0;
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
  size_t pos = 0;
  bool truncated = false;
  auto need = [&](size_t k) {
    if (pos + k > n) {
      truncated = true;
      return false;
    }
    return true;
  };
  auto fail = [&]() {
    in.IsValid = false;
    in.Length = static_cast<uint8_t>(pos == 0 ? 1 : pos > n ? n : pos);
    in.NextAddr = address + in.Length;
    in.Call = in.Jmp = in.RelTarget = false;
    return in;
  };

  // Prefixes. A REX prefix counts only directly before the opcode; one followed by another
  // prefix ends an instruction of its own that does nothing (as objdump reads it).
  while (pos < n) {
    uint8_t b = bytes[pos];
    if (in.Rex && (IsLegacyPrefix(b) || (b >= 0x40 && b <= 0x4F))) {
      in.Length = static_cast<uint8_t>(pos);
      in.NextAddr = address + pos;
      in.IsValid = true;
      in.Byte = in.Rex;
      in.Opcode = in.Rex;
      in.Encoding = ieLegacy;
      in.LoneRex = true;
      return in;
    }
    // FWAIT before the non-waiting x87 control forms is the waiting form (fstcw, fstsw,
    // fstenv, fsave, fclex, finit): one instruction.
    if (b == 0x9B && pos + 1 < n) {
      uint8_t x = bytes[pos + 1], m = pos + 2 < n ? bytes[pos + 2] : 0;
      uint8_t reg = (m >> 3) & 7;
      bool memory = (m >> 6) != 3;
      if (((x == 0xD9 || x == 0xDD) && memory && reg >= 6) || (x == 0xDF && m == 0xE0) ||
          (x == 0xDB && (m == 0xE2 || m == 0xE3))) {
        in.Wait = true;
        ++pos;
        continue;
      }
    }
    if (IsLegacyPrefix(b)) {
      switch (b) {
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
      }
      in.Rex = 0;
      ++pos;
      continue;
    }
    if (m64 && b >= 0x40 && b <= 0x4F) {
      in.Rex = b;
      ++pos;
      continue;
    }
    break;
  }
  if (!need(1)) return fail();
  uint8_t op = bytes[pos++];
  Shape shape;
  // VEX (C4, C5), EVEX (62) and XOP (8F): in 32-bit mode only when the next byte has mod 3.
  bool nextIsReg = pos < n && (bytes[pos] & 0xC0) == 0xC0;
  if ((op == 0xC4 || op == 0xC5) && (m64 || nextIsReg)) {
    if (in.Rex || in.Opsize || in.Rep || in.Repne || in.Lock) return fail();
    in.Encoding = ieVex;
    uint8_t pp;
    if (op == 0xC5) {
      if (!need(1)) return fail();
      uint8_t b1 = bytes[pos++];
      in.Rex = 0x40 | ((b1 & 0x80) ? 0 : 4);
      in.VexReg = static_cast<uint8_t>((~b1 >> 3) & 15);
      in.VexL = b1 & 4;
      pp = b1 & 3;
      in.Map = 1;
    } else {
      if (!need(2)) return fail();
      uint8_t b1 = bytes[pos++], b2 = bytes[pos++];
      in.Rex = 0x40 | ((b1 & 0x80) ? 0 : 4) | ((b1 & 0x40) ? 0 : 2) | ((b1 & 0x20) ? 0 : 1) |
               ((b2 & 0x80) ? 8 : 0);
      in.VexW = b2 & 0x80;
      in.VexReg = static_cast<uint8_t>((~b2 >> 3) & 15);
      in.VexL = b2 & 4;
      pp = b2 & 3;
      in.Map = b1 & 0x1F;
      if (in.Map < 1 || in.Map > 3) return fail();
    }
    in.VexLL = in.VexL ? 1 : 0;
    in.Opsize = pp == 1;
    in.Rep = pp == 2;
    in.Repne = pp == 3;
    if (!need(1)) return fail();
    in.Byte = bytes[pos++];
    shape.modrm = !(in.Map == 1 && in.Byte == 0x77);
    if (in.Map == 3 || (in.Map == 1 && VexMap1HasImm(in.Byte))) shape.imm = iB;
  } else if (op == 0x62 && (m64 || nextIsReg)) {
    if (in.Rex || in.Opsize || in.Rep || in.Repne || in.Lock) return fail();
    in.Encoding = ieEvex;
    if (!need(3)) return fail();
    uint8_t p0 = bytes[pos], p1 = bytes[pos + 1], p2 = bytes[pos + 2];
    pos += 3;
    if ((p1 & 4) == 0) return fail();
    in.Rex = 0x40 | ((p0 & 0x80) ? 0 : 4) | ((p0 & 0x40) ? 0 : 2) | ((p0 & 0x20) ? 0 : 1) |
             ((p1 & 0x80) ? 8 : 0);
    in.VexW = p1 & 0x80;
    in.VexReg = static_cast<uint8_t>(((~p1 >> 3) & 15) | ((p2 & 8) ? 0 : 16));
    in.EvexRegHigh = (p0 & 0x10) ? 0 : 16;
    in.EvexRmHigh = (p0 & 0x40) ? 0 : 16;
    in.EvexMask = p2 & 7;
    in.EvexZero = p2 & 0x80;
    in.EvexBroadcast = p2 & 0x10;
    in.VexLL = (p2 >> 5) & 3;
    in.VexL = in.VexLL != 0;
    uint8_t pp = p1 & 3;
    in.Opsize = pp == 1;
    in.Rep = pp == 2;
    in.Repne = pp == 3;
    in.Map = p0 & 7;
    if (in.Map == 0 || in.Map == 4 || in.Map == 7) return fail();
    if (!need(1)) return fail();
    in.Byte = bytes[pos++];
    shape.modrm = true;
    if (in.Map == 3 || (in.Map == 1 && VexMap1HasImm(in.Byte))) shape.imm = iB;
  } else if (op == 0x8F && pos < n && (bytes[pos] & 0x38) != 0) {
    in.Encoding = ieXop;
    if (!need(3)) return fail();
    uint8_t b1 = bytes[pos], b2 = bytes[pos + 1];
    pos += 2;
    in.Rex = 0x40 | ((b1 & 0x80) ? 0 : 4) | ((b1 & 0x40) ? 0 : 2) | ((b1 & 0x20) ? 0 : 1) |
             ((b2 & 0x80) ? 8 : 0);
    in.VexW = b2 & 0x80;
    in.VexReg = static_cast<uint8_t>((~b2 >> 3) & 15);
    in.VexL = b2 & 4;
    in.Map = b1 & 0x1F;
    if (in.Map < 8 || in.Map > 10) return fail();
    in.Byte = bytes[pos++];
    shape.modrm = true;
    if (in.Map == 8) shape.imm = iB;
    if (in.Map == 10) shape.imm = iD;
  } else if (op == 0x0F) {
    if (!need(1)) return fail();
    uint8_t op2 = bytes[pos++];
    if (op2 == 0x38 || op2 == 0x3A) {
      if (!need(1)) return fail();
      in.Map = op2 == 0x38 ? 2 : 3;
      in.Byte = bytes[pos++];
      shape.modrm = true;
      if (in.Map == 3) shape.imm = iB;
    } else {
      in.Map = 1;
      in.Byte = op2;
      shape = TwoByteShape(op2, mode, in.Opsize, in.Repne);
      if (op2 == 0x0F) in.Encoding = ie3DNow;
    }
  } else {
    in.Map = 0;
    in.Byte = op;
    shape = OneByteShape(op, mode);
  }
  in.Opcode = static_cast<uint16_t>(in.Map == 0 ? in.Byte : 0x0F00 + in.Byte);
  if (!shape.valid) return fail();

  // ModRM, SIB and displacement.
  const int addrBits = m64 ? (in.Adsize ? 32 : 64) : (in.Adsize ? 16 : 32);
  if (shape.modrm) {
    if (!need(1)) return fail();
    in.HasModRm = true;
    in.ModRm = bytes[pos++];
    uint8_t mod = in.ModRm >> 6, rm = in.ModRm & 7;
    if (shape.forceRegister) mod = 3;
    if (mod != 3) {
      if (addrBits == 16) {
        if (mod == 0 && rm == 6)
          in.DispSize = 2;
        else if (mod == 1)
          in.DispSize = 1;
        else if (mod == 2)
          in.DispSize = 2;
      } else {
        if (rm == 4) {
          if (!need(1)) return fail();
          in.HasSib = true;
          in.Sib = bytes[pos++];
          if (mod == 0 && (in.Sib & 7) == 5) in.DispSize = 4;
        }
        if (mod == 0 && rm == 5) {
          in.DispSize = 4;
          in.RipRelative = m64;
        }
        if (mod == 1) in.DispSize = 1;
        if (mod == 2) in.DispSize = 4;
      }
      if (!need(static_cast<size_t>(in.DispSize))) return fail();
      in.Disp = SignExtend(ReadLE(bytes + pos, in.DispSize), in.DispSize);
      pos += static_cast<size_t>(in.DispSize);
    }
  }

  // Group opcodes whose immediate depends on the reg field.
  const uint8_t regField = (in.ModRm >> 3) & 7;
  const bool memForm = in.HasModRm && (in.ModRm >> 6) != 3;
  if (in.Encoding == ieLegacy && in.Map == 0) {
    if (in.Byte == 0xF6 && regField < 2) shape.imm = iB;
    if (in.Byte == 0xF7 && regField < 2) shape.imm = iZ;
    // Validity of the ModRM forms.
    if ((in.Byte == 0x8D || in.Byte == 0xC4 || in.Byte == 0xC5 || in.Byte == 0x62) && !memForm)
      return fail();
    if ((in.Byte == 0x8C || in.Byte == 0x8E) && regField >= 6) return fail();
    if (in.Byte == 0xFE && regField > 1) return fail();
    if (in.Byte == 0xFF && (regField == 7 || ((regField == 3 || regField == 5) && !memForm)))
      return fail();
    if (in.Byte == 0x8F && regField != 0) return fail();
    if (in.Byte == 0xC6 && regField != 0 && !(regField == 7 && in.ModRm == 0xF8)) return fail();
    if (in.Byte == 0xC7 && regField != 0 && !(regField == 7 && in.ModRm == 0xF8)) return fail();
    if (in.Byte == 0xC7 && in.ModRm == 0xF8) shape.imm = iRelZ;  // xbegin
    if (!memForm && in.Byte >= 0xD8 && in.Byte <= 0xDF) {
      uint8_t rmf = in.ModRm & 7;
      bool bad = false;
      switch (in.Byte) {
        case 0xD9:
          bad = (regField == 2 && rmf != 0) || regField == 3 ||
                (regField == 4 && (rmf == 2 || rmf == 3 || rmf == 6 || rmf == 7)) ||
                (regField == 5 && rmf == 7);
          break;
        case 0xDA:
          bad = (regField == 5 && rmf != 1) || regField == 4 || regField >= 6;
          break;
        case 0xDB:
          bad = regField == 7 || (regField == 4 && rmf > 4);
          break;
        case 0xDE:
          bad = regField == 3 && rmf != 1;
          break;
        case 0xDF:
          bad = (regField == 4 && rmf != 0) || regField == 7;
          break;
        default:
          break;
      }
      if (bad) return fail();
    }
  } else if (in.Encoding == ieLegacy && in.Map == 1) {
    uint8_t b = in.Byte;
    if ((b == 0xB2 || b == 0xB4 || b == 0xB5 || b == 0xC3) && !memForm) return fail();
    if (b == 0x00 && regField > 5) return fail();
    if (b == 0xBA && regField < 4) return fail();
    if (b == 0xC7 && memForm && regField != 1 && regField != 3 && regField != 4 && regField != 5 &&
        regField != 6 && regField != 7)
      return fail();
    if ((b == 0x71 || b == 0x72) &&
        (!in.HasModRm || (in.ModRm >> 6) != 3 || (regField != 2 && regField != 4 && regField != 6)))
      return fail();
    if (b == 0x73 && ((in.ModRm >> 6) != 3 || !(regField == 2 || regField == 6 ||
                                                (in.Opsize && (regField == 3 || regField == 7)))))
      return fail();
  }

  // Immediates.
  const bool w64 = (in.Rex & 8) != 0;
  const int zSize = (in.Opsize && !w64) ? 2 : 4;
  int immSize = 0, imm2Size = 0;
  bool signedImm = false, rel = false;
  switch (shape.imm) {
    case iNone:
      break;
    case iB:
      immSize = 1;
      break;
    case iW:
      immSize = 2;
      break;
    case iZ:
      immSize = zSize;
      break;
    case iV:
      immSize = w64 ? 8 : zSize;
      break;
    case iFar:
      immSize = in.Opsize ? 2 : 4;
      imm2Size = 2;
      break;
    case iMoffs:
      immSize = addrBits / 8;
      break;
    case iEnter:
      immSize = 2;
      imm2Size = 1;
      break;
    case iRelB:
      immSize = 1;
      rel = true;
      break;
    case iRelZ:
      immSize = m64 ? 4 : zSize;
      rel = true;
      break;
    case iBB:
      immSize = 1;
      imm2Size = 1;
      break;
    case iD:
      immSize = 4;
      break;
  }
  if (!need(static_cast<size_t>(immSize + imm2Size))) return fail();
  uintptr_t immAddr = address + pos;
  uint64_t rawImm = ReadLE(bytes + pos, immSize);
  pos += static_cast<size_t>(immSize);
  in.Imm2 = ReadLE(bytes + pos, imm2Size);
  pos += static_cast<size_t>(imm2Size);
  in.ImmSize = immSize + imm2Size;
  if (in.Encoding == ieLegacy && in.Map == 0) {
    uint8_t b = in.Byte;
    signedImm =
        b == 0x6A || b == 0x6B || b == 0x69 || (b >= 0x80 && b <= 0x83) || (m64 && b == 0x68) ||
        (w64 && immSize == 4 && (b == 0xC7 || b == 0xA9 || b == 0xF7 || (b & 0xC7) == 0x05));
  }
  in.Imm = signedImm || rel ? static_cast<uint64_t>(SignExtend(rawImm, immSize)) : rawImm;

  // 3DNow!: only the defined suffixes.
  if (in.Encoding == ie3DNow) {
    static const uint8_t kSuffixes[] = {0x0C, 0x0D, 0x1C, 0x1D, 0x8A, 0x8E, 0x90, 0x94,
                                        0x96, 0x97, 0x9A, 0x9E, 0xA0, 0xA4, 0xA6, 0xA7,
                                        0xAA, 0xAE, 0xB0, 0xB4, 0xB6, 0xB7, 0xBB, 0xBF};
    bool ok = false;
    for (uint8_t s : kSuffixes) ok = ok || s == static_cast<uint8_t>(rawImm);
    if (!ok) return fail();
  }

  in.Length = static_cast<uint8_t>(pos);
  in.NextAddr = address + pos;
  in.IsValid = true;
  (void)truncated;

  // Branches.
  if (in.Encoding == ieLegacy) {
    if (rel) {
      in.RelTarget = true;
      in.PTarget = immAddr;
      in.TargetSize = immSize;
      in.Target = in.NextAddr + in.Imm;
      if (!m64 && immSize == 2) in.Target &= 0xFFFF;
      in.Enlargeable = !(in.Map == 0 && in.Byte >= 0xE0 && in.Byte <= 0xE3);
      if (in.Map == 0 && in.Byte == 0xE8)
        in.Call = true;
      else
        in.Jmp = true;
      if (in.Map == 0 && in.Byte == 0xC7) in.Jmp = true;  // xbegin's abort path
    } else if (in.Map == 0 && in.Byte == 0xFF && regField >= 2 && regField <= 5) {
      in.Call = regField <= 3;
      in.Jmp = !in.Call;
      const int ptrSize = m64 ? 8 : 4;
      uint8_t rm = in.ModRm & 7, mod = in.ModRm >> 6;
      bool absolute =
          mod == 0 &&
          ((!m64 && rm == 5 && addrBits == 32) ||
           (in.HasSib && (in.Sib & 7) == 5 && ((in.Sib >> 3) & 7) == 4 && !(in.Rex & 2)));
      uintptr_t cell = 0;
      if (in.RipRelative)
        cell = in.NextAddr + in.Disp;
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
      } else if (registers && resolveThroughRegisters && !in.HasSib && in.DispSize == 0) {
        int base = rm + ((in.Rex & 1) ? 8 : 0);
        uintptr_t known = in.HasSib ? 0 : registers->imm[base];
        if (known) {
          uint64_t regValue = 0;
          if (GuardedRead(known, &regValue, 4)) {
            if (mod == 3) {
              in.PTarget = known;
              in.Target = static_cast<uintptr_t>(regValue);
            } else {
              in.PPTarget = static_cast<uintptr_t>(regValue);
              uint64_t value = 0;
              in.IsValid = GuardedRead(in.PPTarget, &value, static_cast<size_t>(ptrSize));
              in.Target = static_cast<uintptr_t>(value);
            }
            in.TargetSize = 4;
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
    if (in.Encoding == ieLegacy && in.Map == 0 && (in.Rep || in.Repne)) registers->imm[1] = 0;
    UpdateRegisters(in, *registers, immAddr);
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
