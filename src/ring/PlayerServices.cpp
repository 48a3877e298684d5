#include "ring/PlayerServices.h"

namespace zr {

ZR_DEFINE_SEAM(TPlayerServices, TNullPlayerServices, PlayerServices, BindPlayerServices);
ZR_DEFINE_SEAM(IRingConsole, TNullRingConsole, RingConsole, BindRingConsole);

}  // namespace zr
