#include "crash/Modules.h"

#include <link.h>
#include <unistd.h>

#include <climits>

#include "crash/CrashText.h"
#include "platform/ProcessInfo.h"

namespace zr {

namespace {

int CollectModule(dl_phdr_info* info, size_t, void* data) {
  auto* list = static_cast<std::vector<TModuleImage>*>(data);
  TModuleImage m;
  m.bias = info->dlpi_addr;
  m.isProgram = list->empty();  // the loader lists the program first
  try {
    m.path = m.isProgram ? ProgramFilePath() : std::string(info->dlpi_name ? info->dlpi_name : "");
  } catch (...) {  // nothing may unwind through the loader
    return 0;
  }
  if (m.path.empty()) return 0;  // the vDSO has no file
  uintptr_t low = UINTPTR_MAX;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_LOAD) continue;
    uintptr_t start = m.bias + ph.p_vaddr, end = start + ph.p_memsz;
    low = std::min(low, start);
    if (ph.p_flags & PF_X) {
      if (m.codeStart == 0 || start < m.codeStart) m.codeStart = start;
      m.codeEnd = std::max(m.codeEnd, end);
    } else if (ph.p_flags & PF_W) {
      if (m.dataStart == 0 || start < m.dataStart) m.dataStart = start;
      m.dataEnd = std::max(m.dataEnd, end);
    }
  }
  if (low == UINTPTR_MAX) return 0;
  m.base = low;
  list->push_back(std::move(m));
  return 0;
}

}  // namespace

std::vector<TModuleImage> ModuleImages() {
  std::vector<TModuleImage> list;
  try {
    dl_iterate_phdr(CollectModule, &list);
  } catch (...) {
  }
  return list;
}

std::vector<TModule> ModuleList() {
  std::vector<TModule> out;
  for (const TModuleImage& m : ModuleImages()) out.push_back({m.base, crash::FileNameOnly(m.path)});
  return out;
}

bool ModuleOfAddress(uintptr_t address, TModuleImage& image) {
  for (TModuleImage& m : ModuleImages()) {
    if ((address >= m.codeStart && address < m.codeEnd) ||
        (address >= m.dataStart && address < m.dataEnd) ||
        (address >= m.base && address < std::max(m.codeEnd, m.dataEnd))) {
      image = std::move(m);
      return true;
    }
  }
  return false;
}

}  // namespace zr
