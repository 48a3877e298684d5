#pragma once
// Outgoing HTTP(S) requests (public-address look-up, directory listing, URL callbacks).
// One blocking request per call on the caller's thread; nothing is shared between calls,
// so any thread may use it. Only http and https addresses are fetched.
#include <string>

namespace zr {

struct THttpOptions {
  std::string userAgent;
  int timeoutMs = 10000;         // whole request, connection included
  bool followRedirects = false;  // up to 10 hops, http and https only
  // Bodies beyond this size fail the request instead of filling memory.
  size_t maxBodyBytes = 1024 * 1024;
};

struct THttpResult {
  bool ok = false;    // transport succeeded and the status was 2xx
  long status = 0;    // HTTP status code, 0 when no reply arrived
  std::string body;   // reply body (also kept for non-2xx replies)
  std::string error;  // failure text, empty when ok: the status line or the transport error
};

// Never raises: every failure is described in the result.
THttpResult HttpGet(const std::string& url, const THttpOptions& options) noexcept;
// Posts the body as it is (the caller encodes form fields).
THttpResult HttpPost(const std::string& url, const std::string& body,
                     const std::string& contentType, const THttpOptions& options) noexcept;

}  // namespace zr
