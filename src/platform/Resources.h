#pragma once
// Stand-in for the program's own resources (the module's named data blocks): files that the
// build embeds into the program. Each layer that serves embedded files owns one table,
// generated at build time by zr_embed_resources (cmake/ZrResources.cmake) from a list of
// name/file pairs, and joins it to the process-wide set before its first lookup. Nothing is
// read from the source tree at run time.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace zr {

struct TResource {
  std::string_view name;
  std::span<const uint8_t> bytes;  // lives as long as the program
};

// One layer's embedded files, in the order the build listed them.
struct TResourceTable {
  std::string_view name;
  std::span<const TResource> entries;
  // The entry of that name ignoring letter case (as resource names are), else nullptr.
  const TResource* Find(std::string_view resName) const noexcept;
};

// Adds a table to the process-wide set; adding one again changes nothing. Thread-safe.
void RegisterResourceTable(const TResourceTable& table) noexcept;
// Searches every registered table in registration order; nullptr when no table has it.
const TResource* FindResource(std::string_view resName) noexcept;

}  // namespace zr
