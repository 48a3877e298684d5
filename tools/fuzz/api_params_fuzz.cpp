// libFuzzer target: the API's parameters as a form body (or query) through the request
// reader's form decoding, the player route's parameter list and the API dispatch with the
// command handlers behind it, in the started program. The API is on and its password is
// "pw", so inputs that carry "Password=pw" reach the handlers.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzProgram.h"
#include "api/APIDispatch.h"
#include "foundation/SysSettings.h"
#include "platform/net/HttpRequest.h"
#include "players/WebRoutes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zr::fuzz::StartProgram();
  // Again for every input: a SystemSet of an earlier one may have changed them.
  static const std::string hash = zr::MakeAPIHash("pw");
  zr::SysVar(zr::vtEnableAPI).BindValue("Yes");
  zr::SysVar(zr::vtAPIHash).BindValue(hash);
  zr::SysVar(zr::vtAPIWhitelist).BindValue("");
  const std::string body(reinterpret_cast<const char*>(data), size);
  zr::THttpRequest request;
  const std::string head =
      "POST /api HTTP/1.1\r\nHost: 127.0.0.1\r\n"
      "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
      std::to_string(body.size()) + "\r\n\r\n";
  if (request.Parse(head, body) != 0) return 0;
  try {
    (void)zr::ProcessAPI(zr::PlayerRequestParams(request), "127.0.0.1", "");
  } catch (const std::exception&) {
    // The route logs it and answers with an empty reply.
  }
  return 0;
}
