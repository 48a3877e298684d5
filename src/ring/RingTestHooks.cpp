#include "ring/RingTestHooks.h"

#ifdef ZR_TEST_HOOKS
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace zr {

void InjectedTableFault() {
  static const std::string file = [] {
    const char* v = std::getenv("ZR_TEST_FAULT_FILE");
    return std::string(v ? v : "");
  }();
  if (file.empty() || access(file.c_str(), F_OK) != 0 || unlink(file.c_str()) != 0) return;
  // In assembly: the sanitizers would report a null store written in C++ before it faults.
  asm volatile("movl $1, (%0)" : : "r"(static_cast<int*>(nullptr)) : "memory");
}

}  // namespace zr
#endif
