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

ZR_SEAM(PlayerServices, [] { return &PlayerServices() != &gNoServices; });
ZR_DEFINE_SEAM(IRingConsole, TNullRingConsole, RingConsole, BindRingConsole);

}  // namespace zr
