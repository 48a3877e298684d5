#include "foundation/SettingsRows.h"

#include <sys/stat.h>

#include "foundation/EventLog.h"

namespace zr {

bool InPickList(const std::string& value, const std::string& pickList) {
  for (const std::string& item : SplitString(pickList, '|'))
    if (item == value) return true;
  return false;
}

bool RegularFileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void HoldBackFromStart(const std::string& name, const std::string& line,
                       std::vector<std::string>& heldBack) {
  LogData().AddError(line + "; left offline");
  heldBack.push_back(name);
}

bool HeldBack(std::string_view name, const std::vector<std::string>& heldBack) {
  for (const std::string& held : heldBack)
    if (SameText(held, name)) return true;
  return false;
}

}  // namespace zr
