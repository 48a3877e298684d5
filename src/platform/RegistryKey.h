#pragma once
// Stand-in for the service's registry key: a UTF-8 text file of Name=Value lines, one
// value per line. Names are matched without regard to ASCII letter case, and names and
// values are read without the blanks around them (operators write "Name = Value"); lines that are
// blank or start with "#" or ";" are kept as they stand. Every write rewrites the whole
// file atomically (temporary file, then rename) with owner-only permissions, since the
// key holds the TLS key password, and keeps the replaced file's owner and group.
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zr {

inline constexpr const char* DefaultRegistryFile = "/etc/pokercorvane7/registry.conf";

class TRegistryKey {
 public:
  // Reads the file; a missing file is an empty key (created by the first write).
  // Raises std::runtime_error when the file exists but cannot be read or is not UTF-8.
  explicit TRegistryKey(std::string fileName);

  const std::string& FileName() const { return fileName_; }
  bool ValueExists(std::string_view name) const;
  // The value without surrounding blanks and tabs, or def when absent.
  std::string ReadString(std::string_view name, std::string_view def = {}) const;
  // Sets the value and writes the file. Raises std::invalid_argument for a name or value
  // that cannot be one line (empty name, "=" in the name, a line break anywhere) and
  // std::runtime_error when the file cannot be written or its owner and group cannot be
  // kept (a user other than root rewriting another's file); the file is then unchanged.
  void WriteString(std::string_view name, std::string_view value);
  // The 1-based numbers of the lines that are neither blank, a comment nor Name=Value:
  // they are ignored, so the program warns about them.
  std::vector<int> LinesWithoutValue() const;
  // The names of the file's Name=Value lines that no read or write of this key asked for
  // (once each, as first written): every reader asks for all of its names, so once they
  // have run these are misspelt or unknown names.
  std::vector<std::string> UnaskedNames() const;

 private:
  int Find(std::string_view name) const;
  void Save() const;

  std::string fileName_;
  std::vector<std::string> lines_;
  mutable std::set<std::string, std::less<>> asked_;
};

}  // namespace zr
