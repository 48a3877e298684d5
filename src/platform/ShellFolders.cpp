#include "platform/ShellFolders.h"

namespace zr {

std::string ShellFolderPath(int csidl) {
  // The documents folder shared by all users holds the server's data by default; on Linux
  // that role belongs to the system's variable-state folder.
  if (csidl == CSIDL_COMMON_DOCUMENTS) return "/var/lib";
  return {};
}

}  // namespace zr
