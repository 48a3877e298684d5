#pragma once
// The entry points of the two sides a connection is routed to: the admin console and the
// player side. Both live in layers above this one; the service binds them at start-up.
// All are called on the connection's own thread. Exceptions other than the network's own
// (ENetError) are logged by the router and end the connection.
#include <string>

#include "net/WebConnection.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/HttpResponse.h"

namespace zr {

// Bound by the admin console (BindConsoleEntries from the service start-up, once the
// console exists). Until then the console's HTTP path answers 404 and its WebSockets are
// upgraded and closed.
class IConsoleEntries {
 public:
  virtual ~IConsoleEntries() = default;
  // An HTTP request for the console's page and files; isLocal: the request's host is a
  // loopback name or address.
  virtual void AdminCommandGet(TWebConnection& connection, THttpRequest& request,
                               THttpResponse& response, bool isLocal) = 0;
  // An upgraded console WebSocket: creates the connection record (isAdmin true), the
  // session, and names the thread.
  virtual void AdminConnect(TWebConnection& connection, const std::string& ip,
                            const std::string& proxy) = 0;
  // One step: send queued frames, read at most one frame and handle it.
  virtual void AdminExecute(TWebConnection& connection) = 0;
  virtual void AdminDisconnect(TWebConnection& connection) = 0;
};

// Bound by the player side (BindPlayerEntries from the service start-up). Until then
// its HTTP requests answer 404 and its WebSockets are closed after the upgrade.
class IPlayerEntries {
 public:
  virtual ~IPlayerEntries() = default;
  virtual void PlayerCommandGet(TWebConnection& connection, THttpRequest& request,
                                THttpResponse& response, bool isLocal) = 0;
  // Admits the connection against the WebSocket limits (its record) and names the thread,
  // or refuses it with its close code.
  virtual void PlayerConnect(TWebConnection& connection, const std::string& ip,
                             const std::string& proxy) = 0;
  virtual void PlayerExecute(TWebConnection& connection) = 0;
  virtual void PlayerDisconnect(TWebConnection& connection) = 0;
};

// The object must outlive every connection (a process-wide one); nullptr restores the
// stand-in. Bind before the listeners are activated.
void BindConsoleEntries(IConsoleEntries* entries);
void BindPlayerEntries(IPlayerEntries* entries);
IConsoleEntries& ConsoleEntries();
IPlayerEntries& PlayerEntries();

}  // namespace zr
