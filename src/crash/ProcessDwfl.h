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

}  // namespace zr
