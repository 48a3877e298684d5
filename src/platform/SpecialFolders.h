#pragma once
// Stand-ins for the folders and files the system asks the platform for by role.
#include <string>

namespace zr {

// The common documents folder, under which the default data folder lives: /var/lib for
// root, otherwise the user's XDG data folder ($XDG_DATA_HOME when absolute, else
// $HOME/.local/share). No trailing separator.
std::string CommonDocumentsFolder();
// The same rule with its inputs given (null for an unset variable).
std::string CommonDocumentsFolderFor(bool root, const char* xdgDataHome, const char* home);

// The full path of the running program file.
std::string ProgramFilePath();

}  // namespace zr
