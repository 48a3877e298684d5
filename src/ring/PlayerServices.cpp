#include "ring/PlayerServices.h"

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

}  // namespace zr
