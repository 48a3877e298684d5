#pragma once
// One HTTP request as the handlers see it. Reading it (ReadHttpRequest) applies the
// server's limits; what a request means is decided by the handlers.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zr {

class TNetConnection;

using THttpFields = std::vector<std::pair<std::string, std::string>>;

class THttpRequest {
 public:
  const std::string& Method() const { return method_; }  // as sent: "GET", "POST"
  // The request target as sent ("/Image?Name=chips").
  const std::string& Target() const { return target_; }
  // The path part of the target, percent-decoded ("/Image").
  const std::string& Document() const { return document_; }
  // The unparsed parameter text: the query, or the body of a form-encoded POST.
  const std::string& QueryText() const { return queryText_; }
  // Parameters decoded from QueryText ("+" a blank, "%XX" a byte), in order.
  const THttpFields& Params() const { return params_; }
  // The first parameter of that name, ASCII case ignored; empty when absent.
  std::string Param(std::string_view name) const;
  const THttpFields& Headers() const { return headers_; }
  // The first header of that name, ASCII case ignored; empty when absent.
  std::string Header(std::string_view name) const;
  bool HasHeader(std::string_view name) const;
  // The Host header without its port ("example.com", "[::1]").
  const std::string& Host() const { return host_; }
  const std::string& Body() const { return body_; }
  int VersionMinor() const { return versionMinor_; }  // HTTP/1.x
  // HTTP/1.1 without "Connection: close", or HTTP/1.0 with "Connection: keep-alive".
  bool WantsKeepAlive() const { return keepAlive_; }
  // If-Modified-Since as seconds since 1970 (UTC); -1 when absent or unreadable.
  int64_t IfModifiedSince() const;

  const std::string& PeerIP() const { return peerIP_; }
  uint16_t LocalPort() const { return localPort_; }

  // Builds a request from a complete head and body (tests, and the reader below).
  // Answers 0 when it is acceptable, else the status to refuse it with.
  int Parse(std::string_view head, std::string_view body);
  void SetPeer(std::string ip, uint16_t localPort) {
    peerIP_ = std::move(ip);
    localPort_ = localPort;
  }

 private:
  std::string method_, target_, document_, queryText_, host_, body_;
  THttpFields params_, headers_;
  int versionMinor_ = 1;
  bool keepAlive_ = true;
  std::string peerIP_;
  uint16_t localPort_ = 0;
};

// Limits a request must keep; beyond them it is answered with the status and the
// connection closes.
struct THttpLimits {
  size_t requestLine = 8 * 1024;   // 414
  size_t headerBytes = 16 * 1024;  // 431
  size_t headerLines = 100;        // 431
  size_t bodyBytes = 64 * 1024;    // 413
  // The whole head must arrive within this many ms of its first byte (408), however
  // slowly it trickles in; the per-read time-out alone lets one byte a read hold a thread.
  int headMs = 10000;
};

// Outcome of reading one request from a connection.
struct [[nodiscard]] THttpReadResult {
  enum TKind { rrRequest, rrClosed, rrRefused };
  TKind kind = rrClosed;
  int status = 0;      // rrRefused: 400, 408, 413, 414, 431 or 501
  std::string reason;  // rrRefused: why, for the log
};

// Reads one request (head and body) with the connection's read time-out. A peer that
// closes or idles before the first byte gives rrClosed; a time-out or close within a
// request raises the connection's errors, except the head's deadline (408). headStartMs:
// when the head's first byte came on the program clock, if the caller saw it come (-1:
// when this call finds it).
THttpReadResult ReadHttpRequest(TNetConnection& connection, THttpRequest& request,
                                const THttpLimits& limits = {}, int64_t headStartMs = -1);

// Percent-decoding of a path ("+" stays); form decoding turns "+" into a blank too.
std::string PercentDecode(std::string_view text, bool form);
// Splits at every "&" and form-decodes each "name=value" line.
THttpFields ParseFormFields(std::string_view text);

}  // namespace zr
