#pragma once
// The decoder behind Disasm.h: Zydis, shared by the decoding and the text form.
#include <Zydis/Zydis.h>

#include <cstddef>
#include <cstdint>

#include "crash/Disasm.h"

namespace zr::disasm {

struct TZydisResult {
  ZyanStatus status = ZYAN_STATUS_FAILED;
  ZydisDecodedInstruction ins{};
  ZydisDecodedOperand ops[ZYDIS_MAX_OPERAND_COUNT]{};
  // The bytes Zydis decoded: the instruction's less the ones left out, all of them in front
  // of the opcode (a merged FWAIT, lock prefixes on an instruction that takes none, a REX
  // prefix before a VEX, EVEX or XOP one).
  uint8_t input[15]{};
  uint8_t dropped = 0;
  bool wait = false;         // FWAIT merged into a waiting x87 control form
  bool droppedLock = false;  // lock prefixes left out
  bool Ok() const { return ZYAN_SUCCESS(status); }
};

// One instruction as this decoder reads it (see TZydisResult for what it leaves out).
void ZydisDecode(const uint8_t* bytes, size_t count, TCpuMode mode, TZydisResult& out);

// The decoding of an instruction already decoded.
inline void ZydisRedecode(const TInstructionInfo& in, TZydisResult& out) {
  ZydisDecode(in.Bytes, in.Length, in.Mode, out);
}

// A legacy prefix, or in 64-bit mode a REX prefix.
bool IsPrefixByte(uint8_t b, TCpuMode mode);

// The register state's index (0..15) of a general register, -1 for any other.
int GprIndex(ZydisRegister reg, TCpuMode mode);

}  // namespace zr::disasm
