#pragma once
// The loaded modules of the process (the program and its shared libraries), from the
// dynamic loader's list. Addresses are absolute.
#include <cstdint>
#include <string>
#include <vector>

namespace zr {

struct TModule {
  uintptr_t handle = 0;  // lowest loaded address (the ELF header)
  std::string fileName;  // without path
};

struct TModuleImage {
  uintptr_t base = 0;  // lowest loaded address
  uintptr_t bias = 0;  // load bias: ELF virtual address + bias = address in memory
  std::string path;    // full file name
  uintptr_t codeStart = 0, codeEnd = 0;  // the executable segment
  uintptr_t dataStart = 0, dataEnd = 0;  // the writable segments
  bool isProgram = false;
};

std::vector<TModule> ModuleList();
std::vector<TModuleImage> ModuleImages();
// The module whose loaded segments hold the address; false when none does.
bool ModuleOfAddress(uintptr_t address, TModuleImage& image);

}  // namespace zr
