#include "foundation/SettingsRows.h"

#include <sys/stat.h>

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

}  // namespace zr
