#pragma once
// The entry points of the two sides a connection is routed to: the admin console and the
// player side. Both live in layers above this one; the service binds them at start-up.
// All are called on the connection's own thread. Exceptions other than the network's own
// (ENetError) are logged by the router and end the connection.
#include <string>

#include "net/WebConnection.h"
#include "platform/SeamSlot.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/HttpResponse.h"

namespace zr {

// Bound by the admin console (BindAdminConsole, from the service start-up).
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

// Bound by the player side (BindPlayerSide, from the service start-up).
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

// No console: its HTTP path answers 404 and its WebSockets are upgraded and closed.
class TNullConsoleEntries : public IConsoleEntries {
 public:
  void AdminCommandGet(TWebConnection&, THttpRequest&, THttpResponse& response, bool) override;
  void AdminConnect(TWebConnection& connection, const std::string& ip,
                    const std::string& proxy) override;
  void AdminExecute(TWebConnection& connection) override;
  void AdminDisconnect(TWebConnection&) override {}
};

// No player side: 404 for every page, WebSockets closed after the upgrade.
class TNullPlayerEntries : public IPlayerEntries {
 public:
  void PlayerCommandGet(TWebConnection&, THttpRequest&, THttpResponse& response, bool) override;
  void PlayerConnect(TWebConnection& connection, const std::string&, const std::string&) override;
  void PlayerExecute(TWebConnection& connection) override;
  void PlayerDisconnect(TWebConnection&) override {}
};

// The object must outlive every connection (a process-wide one); nullptr restores the
// null one. Bind before the listeners are activated.
IConsoleEntries& ConsoleEntries();
void BindConsoleEntries(IConsoleEntries* entries);
IPlayerEntries& PlayerEntries();
void BindPlayerEntries(IPlayerEntries* entries);
using ScopedConsoleEntries = TScopedSeam<IConsoleEntries, ConsoleEntries, BindConsoleEntries>;
using ScopedPlayerEntries = TScopedSeam<IPlayerEntries, PlayerEntries, BindPlayerEntries>;

}  // namespace zr
