#include "platform/ProcessInfo.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace zr {

uint64_t ProcessResidentBytes() noexcept {
  FILE* f = std::fopen("/proc/self/statm", "re");
  if (!f) return 0;
  unsigned long long size = 0, resident = 0;
  int n = std::fscanf(f, "%llu %llu", &size, &resident);
  std::fclose(f);
  if (n != 2) return 0;
  long page = sysconf(_SC_PAGESIZE);
  if (page <= 0) return 0;
  return static_cast<uint64_t>(resident) * static_cast<uint64_t>(page);
}

std::vector<uint32_t> ProcessThreadIdList() noexcept {
  std::vector<uint32_t> ids;
  try {
    DIR* d = opendir("/proc/self/task");
    if (!d) return ids;
    while (dirent* e = readdir(d)) {
      char* end = nullptr;
      unsigned long v = std::strtoul(e->d_name, &end, 10);
      if (end != e->d_name && *end == '\0') ids.push_back(static_cast<uint32_t>(v));
    }
    closedir(d);
    std::sort(ids.begin(), ids.end());
  } catch (...) {
    ids.clear();
  }
  return ids;
}

std::string ProgramFilePath() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) throw std::runtime_error("Cannot find the program file: " + ec.message());
  return p.string();
}

}  // namespace zr
