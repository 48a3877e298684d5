#include "platform/SpecialFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace zr {

std::string CommonDocumentsFolderFor(bool root, const char* xdgDataHome, const char* home) {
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
  return CommonDocumentsFolderFor(::geteuid() == 0, std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
}

std::string ProgramFilePath() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) throw std::runtime_error("Cannot find the program file: " + ec.message());
  return p.string();
}

}  // namespace zr
