#include "service/ProgramHooks.h"

#include "net/Listeners.h"
#include "service/CrashRecovery.h"
#include "service/ServiceHooks.h"

namespace zr {

void BindProgramHooks() {
  TServiceHooks& h = ServiceHooks();
  h.CrashRecovery = [] { return CrashRecovery(); };
  h.CreateListeners = [] { StartListeners(); };
  h.FreeListeners = [] { FreeListeners(); };
}

}  // namespace zr
