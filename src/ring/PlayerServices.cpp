#include "ring/PlayerServices.h"
#include "platform/Seams.h"

#include <atomic>

namespace zr {

namespace {

TNullPlayerServices gNoServices;
std::atomic<TPlayerServices*> gServices{&gNoServices};

}  // namespace

TPlayerServices& PlayerServices() { return *gServices.load(std::memory_order_acquire); }

void SetPlayerServices(TPlayerServices* services) {
  gServices.store(services ? services : &gNoServices, std::memory_order_release);
}

ScopedPlayerServices::ScopedPlayerServices(TPlayerServices& services) : prev_(&PlayerServices()) {
  SetPlayerServices(&services);
}

ScopedPlayerServices::~ScopedPlayerServices() { SetPlayerServices(prev_); }

TRingHooks& RingHooks() {
  static TRingHooks hooks;
  return hooks;
}

ZR_SEAM(PlayerServices, [] { return &PlayerServices() != &gNoServices; });
ZR_SEAM(RingHooks, [] {
  auto& h = RingHooks();
  return h.QueueCallback && h.BroadcastRingGamesPlaying && h.BroadcastRingGamesWaiting;
});

}  // namespace zr
