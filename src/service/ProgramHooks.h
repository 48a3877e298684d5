#pragma once
// The program binds every service-host seam to its owner here, before the start; tests
// bind fakes of their own instead.
namespace zr {

void BindProgramHooks();

}  // namespace zr
