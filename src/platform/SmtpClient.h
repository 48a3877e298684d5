#pragma once
// Outgoing mail over SMTP (libcurl): one blocking exchange per call on the caller's thread.
// The caller composes the whole message; this layer only carries it. With implicit TLS the
// connection is encrypted from its first byte and the server's certificate is verified
// (TLS 1.2 at least).
#include <string>
#include <vector>

namespace zr {

struct TSmtpRequest {
  std::string host;  // name or address literal; nothing else is accepted
  int port = 25;
  std::string userName;  // logs in only when not empty
  std::string password;
  bool implicitTLS = false;
  std::string caFile;    // trust anchors for the server's certificate; empty: the system's
  std::string mailFrom;  // envelope sender address (no angle brackets)
  std::vector<std::string> recipients;  // envelope recipient addresses
  std::string message;                  // headers, blank line, body; CR LF line ends
  long connectTimeoutSec = 15;
  long readTimeoutSec = 15;  // a stall this long without a byte ends the exchange
};

// Empty on success, else the failure's text. Never raises.
std::string SmtpSend(const TSmtpRequest& request) noexcept;

}  // namespace zr
