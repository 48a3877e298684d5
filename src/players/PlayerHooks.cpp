#include "players/PlayerHooks.h"

namespace zr {

ZR_DEFINE_SEAM(ISessionSteps, TNullSessionSteps, SessionSteps, BindSessionSteps);
ZR_DEFINE_SEAM(IPlayerHost, TNullPlayerHost, PlayerHost, BindPlayerHost);

}  // namespace zr
