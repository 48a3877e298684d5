// libFuzzer target: client bytes through the HTTP request reader (limits, Beast's parser,
// parameters, headers) until they run out.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/net/Connection.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/NetErrors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zr::TNetConnection connection(
      zr::MakeMemoryTransport(std::string(reinterpret_cast<const char*>(data), size)),
      {"192.0.2.1", 1}, {"192.0.2.2", 2});
  try {
    for (int requests = 0; requests < 100; ++requests) {
      zr::THttpRequest request;
      const zr::THttpReadResult result = zr::ReadHttpRequest(connection, request);
      if (result.kind != zr::THttpReadResult::rrRequest) break;
      if (request.Body().size() > zr::THttpLimits{}.bodyBytes) __builtin_trap();
      (void)request.Param("Name");
      (void)request.Header("Host");
      (void)request.IfModifiedSince();
    }
  } catch (const zr::ENetError&) {
  }
  return 0;
}
