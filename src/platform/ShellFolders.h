#pragma once
// Stand-in for the shell's special folders, looked up by their CSIDL number.
#include <string>

namespace zr {

constexpr int CSIDL_COMMON_DOCUMENTS = 46;

// The folder's path without a trailing separator; empty for a folder with no counterpart.
std::string ShellFolderPath(int csidl);

// The common documents folder, under which the default data folder lives: /var/lib for
// root, otherwise the user's XDG data folder ($XDG_DATA_HOME when absolute, else
// $HOME/.local/share).
std::string CommonDocumentsFolder();
// The same rule with its inputs given (null for an unset variable).
std::string CommonDocumentsFolderFor(bool root, const char* xdgDataHome, const char* home);

}  // namespace zr
