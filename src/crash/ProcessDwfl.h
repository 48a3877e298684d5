#pragma once
// The process's own modules as libdw sees them (dwfl_linux_proc_report), reported once and
// again when an address lies in a module loaded since. Used for what the symbol tables do
// not keep: function sizes and call frame information. Internal to crash capture.
#include <cstddef>
#include <cstdint>
#include <string>

namespace zr {

// The ELF function symbol holding the address: its start, size and (demangled) name.
bool FunctionSymbolBounds(uintptr_t address, uintptr_t& start, size_t& size, std::string* name);
// The name of the function whose address the dynamic linker keeps in a cell of a module's
// global offset table (the cell a PLT stub jumps through), from the module's jump-slot
// relocations; empty when the cell is none.
std::string JumpSlotName(uintptr_t cell);

}  // namespace zr
