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
  // A "Message" packet titled with DialogMessage in the session's own language.
  APIConnectionHooks().SendMessage = [](const std::string& id, const std::string& message) {
    ZRHold<TPlayerSession> s = SessionList().GetKey<TPlayerSession>(id);
    if (!s) return false;
    s->SendMessage(s->Text(lkDialogMessage), message, "", "");
    return true;
  };
}

}  // namespace zr
