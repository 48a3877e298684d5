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
  bool Ok() const { return ZYAN_SUCCESS(status); }
};

void ZydisDecode(const uint8_t* bytes, size_t count, TCpuMode mode, TZydisResult& out);

// The instruction's encoded bytes as Zydis decoded them: a merged FWAIT is left out.
inline void ZydisRedecode(const TInstructionInfo& in, TZydisResult& out) {
  const size_t skip = in.Wait ? 1 : 0;
  ZydisDecode(in.Bytes + skip, in.Length - skip, in.Mode, out);
}

// The register state's index (0..15) of a general register, -1 for any other.
int GprIndex(ZydisRegister reg, TCpuMode mode);

}  // namespace zr::disasm
