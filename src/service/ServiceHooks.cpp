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
  return h.OpenAdminData && h.CrashRecovery && h.CreateListeners && h.FreeListeners && h.AutoStartTournaments && h.StopTournaments && h.LoadClientResources && h.FreeClientResources && h.ClearSessions && h.LogoutAllSessions && h.StartGameListThread && h.StopGameListThread && h.StartLoginsThread && h.StopLoginsThread && h.StartCallbackThread && h.StopCallbackThread;
});

}  // namespace zr
