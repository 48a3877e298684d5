#include "players/ClientSettings.h"

#include "foundation/Json.h"
#include "foundation/JsonStrict.h"

namespace zr {

TStringList ReadClientSettings(std::string_view text, bool& clean) {
  TStringList members = StrictJSONMembers(text, clean);
  TStringList out;
  for (int i = 0; i < members.Count(); ++i) {
    const std::string value = members.ValueFromIndex(i);
    if (members.Names(i).empty() || (!value.empty() && (value[0] == '[' || value[0] == '{'))) {
      clean = false;
      continue;
    }
    out.Add(members[i]);
  }
  return out;
}

std::string ClientSettingsJSON(const TStringList& settings) {
  std::string json = "{";
  for (int i = 0; i < settings.Count(); ++i)
    json += (i ? "," : "") + JSONString(settings.Names(i)) + ":" + settings.ValueFromIndex(i);
  return json + "}";
}

}  // namespace zr
