#include <cstdlib>

#include "crash/CrashSettings.h"
#include "crash/ReportDelivery.h"

namespace zr {

int ApplyCrashRegistryValues(const std::function<std::string(const std::string& name)>& read,
                             std::vector<std::string>* bad) {
  int applied = 0;
  for (const TSettingDef& d : BuiltInSettings()) {
    const std::string name = std::string("Crash") + d.key;
    const std::string text = read(name);
    if (text.empty()) continue;
    TPropValue v;
    v.kind = d.kind;
    bool ok = true;
    switch (d.kind) {
      case ptBoolean: {
        std::string l = text;
        for (char& c : l) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (l == "yes" || l == "true" || l == "1") v.b = true;
        else if (l == "no" || l == "false" || l == "0") v.b = false;
        else ok = false;
        break;
      }
      case ptInteger: {
        char* end = nullptr;
        const long n = std::strtol(text.c_str(), &end, 10);
        ok = end && *end == '\0' && n >= INT32_MIN && n <= INT32_MAX;
        v.i = static_cast<int32_t>(n);
        break;
      }
      case ptString:
        v.s = text;
        break;
    }
    if (ok && ModuleSettingsRecord().Set(d.key, v)) {
      ++applied;
    } else if (bad) {
      bad->push_back(name);
    }
  }
  return applied;
}

}  // namespace zr
