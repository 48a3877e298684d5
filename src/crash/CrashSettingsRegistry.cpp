#include <cstdlib>
#include <string_view>

#include "crash/CrashSettings.h"
#include "crash/ReportDelivery.h"

namespace zr {

int ApplyCrashRegistryValues(const std::function<std::string(const std::string& name)>& read,
                             std::vector<std::string>* bad) {
  // Every key the settings know: the built-in table's, then those only this system's
  // resource holds (the assistants, "CrashOnBuffer"), then "MinDebugInfo", which neither
  // table holds. Each is asked for, so the registry file's reader knows all of them.
  std::vector<TSettingDef> keys = BuiltInSettings();
  auto known = [&keys](const char* key) {
    for (const TSettingDef& k : keys)
      if (std::string_view(k.key) == key) return true;
    return false;
  };
  for (const TSettingDef& d : SystemSettingsResource())
    if (!known(d.key)) keys.push_back(d);
  if (!known("MinDebugInfo")) keys.push_back({"MinDebugInfo", ptString, false, 0, ""});
  int applied = 0;
  for (const TSettingDef& d : keys) {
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
        if (l == "yes" || l == "true" || l == "1")
          v.b = true;
        else if (l == "no" || l == "false" || l == "0")
          v.b = false;
        else
          ok = false;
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
