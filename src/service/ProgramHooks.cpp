#include "service/ProgramHooks.h"

#include "net/Listeners.h"
#include "service/ServiceHooks.h"

namespace zr {

void BindProgramHooks() {
  TServiceHooks& h = ServiceHooks();
  h.CreateListeners = [] { StartListeners(); };
  h.FreeListeners = [] { FreeListeners(); };
}

}  // namespace zr
