#pragma once
// Stand-in for the program's own resources (the module's named data blocks): files that the
// build embeds into the program. Each layer that serves embedded files owns one table,
// generated at build time by zr_embed_resources (cmake/ZrResources.cmake) from a list of
// name/file pairs, and looks names up in its own table only: two layers may embed different
// files under one name (the console's loading picture is a PNG, the client's a GIF). Nothing
// is read from the source tree at run time.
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

}  // namespace zr
