#include "platform/ShellFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace zr {

std::string ShellFolderPath(int csidl) {
  if (csidl == CSIDL_COMMON_DOCUMENTS) return CommonDocumentsFolder();
  return {};
}

std::string CommonDocumentsFolderFor(bool root, const char* xdgDataHome, const char* home) {
  // The system's variable-state folder for the system's service; a user's own data folder
  // for an unprivileged run.
  if (root) return "/var/lib";
  if (xdgDataHome && xdgDataHome[0] == '/') {
    std::string s = xdgDataHome;
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
  }
  std::string h = home && home[0] ? home : "";
  if (h.empty()) {
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) h = pw->pw_dir;
  }
  if (h.empty()) throw std::runtime_error("No home folder for the data folder");
  while (h.size() > 1 && h.back() == '/') h.pop_back();
  return (h == "/" ? "" : h) + "/.local/share";
}

std::string CommonDocumentsFolder() {
  return CommonDocumentsFolderFor(::geteuid() == 0, std::getenv("XDG_DATA_HOME"),
                                  std::getenv("HOME"));
}

}  // namespace zr
