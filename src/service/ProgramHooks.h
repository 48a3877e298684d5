#pragma once
// The program binds every service-host seam to its owner here, before the start; tests
// bind fakes of their own instead.
#include <string>

namespace zr {

void BindProgramHooks(const std::string& registryFile);

}  // namespace zr
