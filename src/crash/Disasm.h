#pragma once
// The x86 disassembler of crash capture: single instructions of running code in 32-bit or
// 64-bit mode (legacy, REX, VEX, EVEX and XOP encodings, decoded by Zydis), for the stack walker
// (call sites, targets, instruction boundaries), function listings and the report's disassembly.
// Code is read through GuardedRead, which fails instead of faulting on unmapped memory. Decoding
// never raises and keeps no state; any thread may call.
#include <cstddef>
#include <cstdint>
#include <string>

namespace zr {

enum TCpuMode { cm32, cm64 };
#if defined(__x86_64__)
inline constexpr TCpuMode kNativeMode = cm64;
#else
inline constexpr TCpuMode kNativeMode = cm32;
#endif

// Copies count bytes of this process's memory (process_vm_readv); false when any of them
// is unreadable. Safe on any address.
bool GuardedRead(uintptr_t source, void* destination, size_t count);
// As many bytes as are readable from source, up to count.
size_t GuardedReadSome(uintptr_t source, void* destination, size_t count);

// An immediate a register was loaded from: where it stands in the code, its size in bytes and
// how the processor widens it (a REX.W C7 sign-extends its 4 bytes, a B8+r without REX.W
// zero-extends them, movabs has 8).
struct TKnownImmediate {
  uintptr_t address = 0;  // 0: the register's value is unknown
  uint8_t size = 0;
  bool signExtended = false;
};
// Per register (rax..r15, or eax..edi), the immediate most recently loaded into it.
struct TRegisterState {
  TKnownImmediate imm[16] = {};
};

enum TInstrEncoding : uint8_t { ieLegacy, ieVex, ieEvex, ieXop, ie3DNow };

struct TInstructionInfo {
  bool IsValid = false;  // a valid instruction (and a memory-indirect target was read)
  uint16_t Opcode = 0;   // opcode byte, or 0x0F00 + the byte of the 0F, 0F38, 0F3A maps
  uint8_t ModRm = 0;
  bool Call = false;         // E8, 9A, FF /2, FF /3
  bool Jmp = false;          // every other branch: Jcc, JMP, LOOP, JrCXZ, EA, FF /4, FF /5
  bool RelTarget = false;    // target relative to the next instruction
  uintptr_t Target = 0;      // branch target, when known
  uintptr_t PTarget = 0;     // where the target value is stored
  uintptr_t PPTarget = 0;    // where the pointer to the target is stored
  int TargetSize = 0;        // size of the stored target value
  bool Enlargeable = false;  // relative branch that a 32-bit displacement could replace
  uintptr_t InstrAddr = 0;
  uintptr_t NextAddr = 0;

  // Decoded fields the text form and the analysis read.
  TCpuMode Mode = kNativeMode;
  TInstrEncoding Encoding = ieLegacy;
  uint8_t Length = 0;  // bytes of the instruction, or of its "db" lines (invalid)
  uint8_t Map = 0;     // 0 one-byte, 1 0F, 2 0F38, 3 0F3A, 5/6 EVEX maps, 8-10 XOP
  uint8_t Byte = 0;    // the opcode byte inside its map
  bool HasModRm = false;
  uint8_t Rex = 0;  // 0x40..0x4F when present
  bool VexW = false, VexL = false;
  uint8_t VexLL = 0, VexReg = 0;            // vector length (0: 128, 1: 256, 2: 512), vvvv register
  uint8_t EvexRegHigh = 0, EvexRmHigh = 0;  // 16 when EVEX extends reg / rm to 16..31
  uint8_t EvexMask = 0;                     // opmask register k0..k7
  bool EvexZero = false, EvexBroadcast = false;
  bool Opsize = false, Adsize = false, Lock = false, Rep = false, Repne = false;
  bool Wait = false;     // FWAIT merged into a waiting x87 control form
  bool LoneRex = false;  // a REX prefix followed by another prefix: does nothing
  int8_t Segment = -1;   // override: 0 es, 1 cs, 2 ss, 3 ds, 4 fs, 5 gs
  uint8_t Sib = 0;
  bool HasSib = false;
  int DispSize = 0;
  int64_t Disp = 0;
  bool RipRelative = false;
  int ImmSize = 0;    // total immediate bytes
  uint64_t Imm = 0;   // first immediate (sign-extended where the opcode says so)
  uint64_t Imm2 = 0;  // second immediate (ENTER level, far-pointer segment)
  uint8_t Bytes[15] = {};

  bool IsReturn() const;
  bool IsUnconditionalJump() const;
};

// Decodes the instruction at address. A given register state is updated; it resolves the
// targets of register-indirect branches only when resolveThroughRegisters is set.
TInstructionInfo DecodeInstruction(uintptr_t address, TCpuMode mode = kNativeMode,
                                   TRegisterState* registers = nullptr,
                                   bool resolveThroughRegisters = false);
// The same over bytes held elsewhere that stand for code at address (tables in tests).
TInstructionInfo DecodeBytes(const uint8_t* bytes, size_t count, uintptr_t address,
                             TCpuMode mode = kNativeMode, TRegisterState* registers = nullptr,
                             bool resolveThroughRegisters = false);

// One text line per instruction: address, three blanks, prefixes, mnemonic padded, operands
// and a comment naming the target (unless left out); an invalid instruction gives "db" lines:
// one per byte read when the bytes ran out, else one for its first byte.
std::string InstructionText(const TInstructionInfo& info, bool withComment = true);
std::string InstructionText(uintptr_t address, TRegisterState* registers = nullptr,
                            bool resolveThroughRegisters = false, TInstructionInfo* info = nullptr);
// Lower-case hexadecimal without "$"; 16 digits (8 in 32-bit mode) with fixed length.
std::string CodeAddrHex(uintptr_t address, bool fixedLength, TCpuMode mode = kNativeMode);

// The start of the call instruction that ends at returnAddress, found by decoding from the
// function start when known, else by trying the call lengths backwards; 0 when none.
uintptr_t CallSiteOf(uintptr_t returnAddress, uintptr_t functionStart = 0);

}  // namespace zr
