#pragma once
// Sets a system setting for one test (without saving it) and puts the old value back after.
#include <string>
#include <utility>

#include "foundation/SysSettings.h"

namespace zr {

class SettingOverride {
 public:
  SettingOverride(TVarType vt, std::string value) : vt_(vt), old_(SysVar(vt).sValue()) {
    SysVar(vt).BindValue(std::move(value));
  }
  ~SettingOverride() { SysVar(vt_).BindValue(old_); }
  SettingOverride(const SettingOverride&) = delete;
  SettingOverride& operator=(const SettingOverride&) = delete;

 private:
  TVarType vt_;
  std::string old_;
};

}  // namespace zr
