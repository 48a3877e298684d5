#pragma once
// The settings catalogue as data (SysSettingsCatalogue.cpp).
#include <cstdint>

#include "foundation/SysSettings.h"

namespace zr {

struct TSysVarGroupDef {
  const char* caption;
  const char* description;
};

struct TSysVarDef {
  TVarType varType;
  TEditType editType;
  uint8_t group;  // 1..14; 0 for the unlisted SiteNewsDate
  const char* key;
  const char* def;
  const char* desc;
  const char* help;
  const char* pickList;  // entries separated by "\n"; nullptr unless etPick
};

extern const TSysVarGroupDef kSysVarGroups[kSysVarGroupCount];
extern const TSysVarDef kSysVarCatalogue[kSysVarCount];

}  // namespace zr
