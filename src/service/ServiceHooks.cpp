#include "service/ServiceHooks.h"
#include "platform/Seams.h"

namespace zr {

TServiceHooks::TServiceHooks() = default;
TServiceHooks::~TServiceHooks() = default;
TServiceHooks::TServiceHooks(const TServiceHooks&) = default;
TServiceHooks& TServiceHooks::operator=(const TServiceHooks&) = default;

TServiceHooks& ServiceHooks() {
  static TServiceHooks hooks;
  return hooks;
}

ZR_SEAM(ServiceHooks, [] {
  auto& h = ServiceHooks();
  return h.OpenAdminData && h.CrashRecovery && h.CreateListeners && h.FreeListeners;
});

}  // namespace zr
