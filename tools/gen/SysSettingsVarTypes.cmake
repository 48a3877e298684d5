# Writes src/foundation/SysSettingsVarTypes.h from the settings catalogue
# (src/foundation/SysSettingsCatalogue.cpp): one "vt" + key identifier per setting, in
# alphabetical order of the keys ignoring case, then the setting and group counts.
#
#   cmake -DSOURCE_DIR=<tree> -P tools/gen/SysSettingsVarTypes.cmake             # write
#   cmake -DSOURCE_DIR=<tree> -DCHECK=ON -P tools/gen/SysSettingsVarTypes.cmake  # compare
#
# The check writes nothing and fails when the header is not what this would write.
cmake_minimum_required(VERSION 3.16)

if(NOT SOURCE_DIR)
  get_filename_component(SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
endif()
set(catalogue "${SOURCE_DIR}/src/foundation/SysSettingsCatalogue.cpp")
set(header "${SOURCE_DIR}/src/foundation/SysSettingsVarTypes.h")

# Entries read "{vtKey, etKind, group, "Key", ...}", however the lines are broken.
file(READ "${catalogue}" text)
string(REGEX REPLACE "[ \t\r\n]+" " " text "${text}")
string(REGEX MATCHALL "{ ?vt[A-Za-z0-9]+, et[A-Za-z]+, [0-9]+, \"[^\"]*\"" entries "${text}")
set(keys "")
set(groups 0)
foreach(entry IN LISTS entries)
  string(REGEX MATCH "vt([A-Za-z0-9]+), et[A-Za-z]+, ([0-9]+), \"([^\"]*)\"" _ "${entry}")
  set(id "${CMAKE_MATCH_1}")
  set(group "${CMAKE_MATCH_2}")
  set(key "${CMAKE_MATCH_3}")
  if(NOT id STREQUAL key)
    message(FATAL_ERROR "${catalogue}: vt${id} is the identifier of key \"${key}\"")
  endif()
  if(key IN_LIST keys)
    message(FATAL_ERROR "${catalogue}: key \"${key}\" is listed twice")
  endif()
  list(APPEND keys "${key}")
  if(group GREATER groups)
    set(groups ${group})
  endif()
endforeach()
list(LENGTH keys count)
if(count EQUAL 0)
  message(FATAL_ERROR "${catalogue}: no settings found")
endif()
list(SORT keys COMPARE STRING CASE INSENSITIVE)

set(out "#pragma once
// Generated from the settings catalogue (SysSettingsCatalogue.cpp) by
// tools/gen/SysSettingsVarTypes.cmake; do not edit by hand.
// One identifier per system setting, named \"vt\" + its key, in alphabetical order of the
// keys; vtHeader marks the group header entries of SysVarList.
#include <cstdint>

namespace zr {

enum TVarType : uint16_t {
  vtHeader,
")
foreach(key IN LISTS keys)
  string(APPEND out "  vt${key},\n")
endforeach()
# The two trailing comments share one column, two blanks after the longer line.
set(countLine "inline constexpr int kSysVarCount = ${count};")
set(groupLine "inline constexpr int kSysVarGroupCount = ${groups};")
string(LENGTH "${countLine}" countWidth)
string(LENGTH "${groupLine}" groupWidth)
if(countWidth GREATER groupWidth)
  set(column ${countWidth})
else()
  set(column ${groupWidth})
endif()
math(EXPR column "${column} + 2")
math(EXPR countPad "${column} - ${countWidth}")
math(EXPR groupPad "${column} - ${groupWidth}")
string(REPEAT " " ${countPad} countGap)
string(REPEAT " " ${groupPad} groupGap)
string(APPEND out "};

${countLine}${countGap}// settings (vtHeader excluded)
${groupLine}${groupGap}// group headers

}  // namespace zr
")

if(CHECK)
  file(READ "${header}" current)
  if(NOT current STREQUAL out)
    message(FATAL_ERROR "${header} is not what the settings catalogue generates: run\n"
                        "  cmake -P tools/gen/SysSettingsVarTypes.cmake")
  endif()
  message(STATUS "${header} matches the settings catalogue (${count} settings)")
else()
  file(WRITE "${header}" "${out}")
  message(STATUS "wrote ${header} (${count} settings, ${groups} groups)")
endif()
