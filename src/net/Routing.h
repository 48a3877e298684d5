#pragma once
// What happens on a connection's own thread before (and around) the console or the player
// side: the HTTP connection's limits and request loop, and the WebSocket handshake and
// step loop. The listeners (Listeners.cpp) run these as their handlers.
#include <string>
#include <string_view>

#include "net/WebConnection.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/HttpResponse.h"

namespace zr {

class TTlsContext;

// HTTP listener handler: names the thread, starts TLS (tls non-null), peeks at the first
// request line, applies the HTTP limits (a console connection is exempt when its peer
// passes AdminWhitelist), then reads and answers requests while keep-alive lasts.
void ServeHTTPConnection(TWebConnection& connection, TTlsContext* tls);
// One request: the HTTPS redirect, else the console or the player side.
void RouteHTTPRequest(TWebConnection& connection, THttpRequest& request, THttpResponse& response);

// WebSocket listener handler: the handshake (OnConnect), the steps (OnExecute) until the
// connection ends, then OnDisconnect.
void ServeWebSocketConnection(TWebConnection& connection, TTlsContext* tls);

// True when the first request line asks for the console: "get /admin" or "get /" +
// AdminPath at its start, letter case ignored.
bool IsConsoleRequestLine(std::string_view line, std::string_view adminPath);
// The HTTPS address a plain request is sent to, or empty when it stays (SSL or SSLRedirect
// off, a host that is no name, or the request arrived on HTTPSPort).
std::string SSLRedirectLocation(const THttpRequest& request);
// True when the AdminWhitelist setting lets the address reach the console (an empty list
// lets everyone; loopback always).
bool AdminWhitelistAdmits(std::string_view ip);

// The client's address for a connection whose peer is peerIP and whose request carried
// the ProxyIPHeader value forwarded (empty when absent). The header counts only from a
// loopback or private-range peer (the operator's own proxy) and only as an IP literal;
// of a comma list the last entry counts. Otherwise the peer is the client, the proxy is
// empty, and the first such refusal per peer address is logged.
struct TClientAddress {
  std::string ip;
  std::string proxy;
};
TClientAddress ClientAddress(const std::string& peerIP, std::string_view forwarded);

// The traffic totals' counters for connections.
void CountBytesIn(int64_t bytes);
void CountBytesOut(int64_t bytes);

}  // namespace zr
