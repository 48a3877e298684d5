#pragma once
// The server's version as its logs, the directory listing and the control socket show it.
#include <string_view>

namespace zr {

inline constexpr std::string_view ServerVersion = "7.29";
// The build's word size in bits ("64" on x86-64).
inline constexpr int ServerWordSize = static_cast<int>(sizeof(void*) * 8);

}  // namespace zr
