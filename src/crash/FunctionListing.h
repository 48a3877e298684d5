#pragma once
// Function analysis and the disassembly listing of a report. A function is the ELF symbol
// holding an address; it is decoded as a linear sweep over the symbol's bounds (compilers
// for this platform keep jump tables out of the code), which records the calls and jumps
// that leave it, branches whose target is unknown, and the places branched to inside it.
// Nothing raises.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zr {

struct TCodeArea {
  uintptr_t AreaBegin = 0;
  uintptr_t AreaEnd = 0;     // last byte
  uintptr_t CalledFrom = 0;  // the nearest branch before the area that jumps to it, or 0
};

struct TFarCall {
  bool Call = false;        // call, else jump
  uintptr_t CodeAddr1 = 0;  // the instruction
  uintptr_t CodeAddr2 = 0;  // the address after it
  uintptr_t Target = 0;
  bool RelTarget = false;
  uintptr_t PTarget = 0, PPTarget = 0;
};

struct TUnknownTarget {
  bool Call = false;
  uintptr_t CodeAddr1 = 0, CodeAddr2 = 0;
};

struct TFunctionInfo {
  bool IsValid = false;
  uintptr_t EntryPoint = 0;
  uintptr_t CodeBegin = 0;
  size_t CodeLen = 0;
  uintptr_t LastErrorAddr = 0;
  uint32_t LastErrorNo = 0;
  std::string LastErrorStr;
  std::string Name;                  // the symbol's name
  std::vector<TCodeArea> CodeAreas;  // runs of code that begin at the entry or a branch target
  std::vector<TFarCall> FarCalls;
  std::vector<TUnknownTarget> UnknownTargets;
  std::vector<uintptr_t> Instructions;  // every instruction start, in order
};

// Analyses the function whose symbol holds address (the entry point when it starts there).
TFunctionInfo ParseFunction(uintptr_t address);

// The listing: a label line for the entry and for every place jumped to inside the function,
// one line per instruction with in-function targets shown as labels, the source line column,
// ">" marking the line of exceptionAddr, separators after returns and unconditional jumps
// with autoDelimiters, and with maxLines above 0 a window of maxLines lines either side of
// the marked line ("[...]" where cut). Empty when the analysis fails.
std::string ParseFunctionEx(uintptr_t address, uintptr_t exceptionAddr, bool autoDelimiters,
                            int maxLines, TFunctionInfo* info = nullptr);

}  // namespace zr
