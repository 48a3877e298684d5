#pragma once
// Stand-in for the shell's special folders, looked up by their CSIDL number.
#include <string>

namespace zr {

constexpr int CSIDL_COMMON_DOCUMENTS = 46;

// The folder's path without a trailing separator; empty for a folder with no counterpart.
std::string ShellFolderPath(int csidl);

}  // namespace zr
