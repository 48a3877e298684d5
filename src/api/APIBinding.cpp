#include "api/APIBinding.h"

#include "api/APIConnections.h"
#include "api/APIDispatch.h"
#include "api/Callbacks.h"
#include "players/Sessions.h"
#include "players/WebRoutes.h"

namespace zr {

namespace {

class TAPIDispatch final : public IAPIDispatch {
 public:
  std::string ProcessAPI(const TStringList& params, const std::string& ip,
                         const std::string& proxy) override {
    return zr::ProcessAPI(params, ip, proxy);
  }
};

}  // namespace

void BindAPIServices() {
  static TAPIDispatch dispatch;
  BindAPIDispatch(&dispatch);
  BindCallbackServices();
}

}  // namespace zr
