#pragma once
// Stand-in for the platform's process figures (working set, thread snapshot), read from
// /proc on Linux.
#include <cstdint>
#include <string>
#include <vector>

namespace zr {

// Resident set size of this process in bytes; 0 when /proc cannot be read.
uint64_t ProcessResidentBytes() noexcept;
// Kernel thread ids of this process, ascending; empty when /proc cannot be read.
std::vector<uint32_t> ProcessThreadIdList() noexcept;
// The full path of the running program file. Raises std::runtime_error when unknown.
std::string ProgramFilePath();

}  // namespace zr
