#include "api/APIBinding.h"

#include "api/APIConnections.h"
#include "api/APIDispatch.h"
#include "api/Callbacks.h"
#include "players/Sessions.h"
#include "players/WebRoutes.h"

namespace zr {

void BindAPIServices() {
  SetProcessAPI([](const TStringList& params, const std::string& ip, const std::string& proxy) {
    return ProcessAPI(params, ip, proxy);
  });
  BindCallbackServices();
}

}  // namespace zr
