#include "net/Listeners.h"

#include <atomic>
#include <memory>

#include "crash/Threads.h"
#include "foundation/EventLog.h"
#include "foundation/SysSettings.h"
#include "foundation/Text.h"
#include "net/Routing.h"
#include "net/WebConnection.h"
#include "net/Listener.h"
#include "platform/net/NetErrors.h"
#include "platform/net/Tls.h"

namespace zr {

namespace {

std::unique_ptr<TListener> HTTPServer, HTTPSServer, WSServer, WSSServer;
// The TLS handlers: created empty, loaded with the files when the listeners activate.
std::unique_ptr<TTlsContext> HTTPSIOHandler, WSSIOHandler;
bool gTlsHandlersCreated = false;
std::atomic<bool> gKeepAlive{false};

std::unique_ptr<TNetConnection> MakeWebConnection(std::unique_ptr<ITransport> transport, TEndpoint peer,
                                                  TEndpoint local) {
  return std::make_unique<TWebConnection>(std::move(transport), std::move(peer), std::move(local));
}

void LogListenerError(const std::string& text) { LogData().AddError(text); }

std::unique_ptr<TListener> MakeHTTPListener(const char* name, std::unique_ptr<TTlsContext>* tls) {
  return std::make_unique<TListener>(
      std::string(name) + " Listening #", &MakeWebConnection,
      [tls](TNetConnection& c) {
        if (tls && !*tls) return;  // a secure listener never serves in the clear
        ServeHTTPConnection(static_cast<TWebConnection&>(c), tls ? tls->get() : nullptr);
      },
      &LogListenerError);
}

std::unique_ptr<TListener> MakeWSListener(const char* name, std::unique_ptr<TTlsContext>* tls) {
  return std::make_unique<TListener>(
      std::string(name) + " Listening #", &MakeWebConnection,
      [tls](TNetConnection& c) {
        if (tls && !*tls) return;
        ServeWebSocketConnection(static_cast<TWebConnection&>(c), tls ? tls->get() : nullptr);
      },
      &LogListenerError);
}

// Port 0 takes any free port (tests); text that is no port number is refused, never
// taken as 0.
uint16_t PortSetting(TVarType vt) {
  const std::string text = Trim(SysVar(vt).sValue());
  const int port = StrToIntDef(text, -1);
  if (port < 0 || port > 65535) throw ENetError("Invalid port \"" + text + "\"");
  return static_cast<uint16_t>(port);
}

TListener* Server(TListenerKind kind) {
  switch (kind) {
    case lkHTTPServer: return HTTPServer.get();
    case lkHTTPSServer: return HTTPSServer.get();
    case lkWSServer: return WSServer.get();
    case lkWSSServer: return WSSServer.get();
  }
  return nullptr;
}

}  // namespace

void CreateSSLHandlers() { gTlsHandlersCreated = true; }

void CreateHTTPServers() {
  HTTPServer = MakeHTTPListener("HTTP", nullptr);
  HTTPSServer = MakeHTTPListener("HTTPS", &HTTPSIOHandler);
}

void CreateWSServers() {
  WSServer = MakeWSListener("WS", nullptr);
  WSSServer = MakeWSListener("WSS", &WSSIOHandler);
}

void ActivateListeners() {
  if (!HTTPServer || !WSServer || !HTTPSServer || !WSSServer) return;
  const bool ssl = SysVar(vtSSL).bValue();
  // Each connection may hold a socket, its TLS state and a file it sends: leave room.
  std::string note;
  if (!RaiseDescriptorLimit(4 * static_cast<uint64_t>(std::max(0, SysVar(vtMaxSessions).iValue())) + 1024, note))
    LogData().AddError("Listeners: " + note);
  try {
    const std::string localIP = SysVar(vtLocalIP).sValue();
    const struct {
      TListener* server;
      TVarType port;
    } servers[] = {{HTTPServer.get(), vtHTTPPort}, {WSServer.get(), vtWSPort},
                   {HTTPSServer.get(), vtHTTPSPort}, {WSSServer.get(), vtWSSPort}};
    for (const auto& s : servers) {
      if (localIP == "All") {
        s.server->AddBinding("", PortSetting(s.port));
      } else {
        // ", " separates addresses; any other separator stays part of one address.
        std::string_view rest = localIP;
        for (;;) {
          const size_t sep = rest.find(", ");
          s.server->AddBinding(std::string(rest.substr(0, sep)), PortSetting(s.port));
          if (sep == std::string_view::npos) break;
          rest = rest.substr(sep + 2);
        }
      }
    }
    SetHTTPKeepAlive(SysVar(vtKeepAlive).bValue());
    HTTPServer->Activate();
    WSServer->Activate();
    if (ssl) {
      // The TLS files are read as the secure listeners activate: a bad file leaves the
      // plain listeners up.
      const TTlsContext::TFiles files{SysVar(vtSSLKey).sValue(), SysVar(vtSSLCert).sValue(),
                                      SysVar(vtSSLRoot).sValue()};
      auto password = [] { return SysVar(vtSSLPassword).sValue(); };  // SSLEvents.OnGetPassword
      if (gTlsHandlersCreated) HTTPSIOHandler = std::make_unique<TTlsContext>(files, password);
      HTTPSServer->Activate();
      if (gTlsHandlersCreated) WSSIOHandler = std::make_unique<TTlsContext>(files, password);
      WSSServer->Activate();
    }
  } catch (const std::exception& e) {
    LogData().AddError(std::string("Error starting game server: ") + e.what());
  }
}

void NameListenerThreads() {
  // The accept threads carry their names from their start ("HTTP Listening #1", ...).
}

void StartListeners() {
  CreateSSLHandlers();
  CreateHTTPServers();
  CreateWSServers();
  ActivateListeners();
  NameListenerThreads();
}

void FreeListeners() {
  for (std::unique_ptr<TListener>* server : {&HTTPServer, &WSServer, &HTTPSServer, &WSSServer}) {
    if (*server) (*server)->Deactivate();
    server->reset();
  }
  HTTPSIOHandler.reset();
  WSSIOHandler.reset();
  gTlsHandlersCreated = false;
}

void SetHTTPKeepAlive(bool on) { gKeepAlive.store(on); }
bool HTTPKeepAlive() { return gKeepAlive.load(); }

std::vector<uint16_t> ListenerPorts(TListenerKind kind) {
  TListener* server = Server(kind);
  return server && server->Active() ? server->BoundPorts() : std::vector<uint16_t>();
}

std::vector<std::string> ListenerThreadNames(TListenerKind kind) {
  TListener* server = Server(kind);
  return server ? server->AcceptThreadNames() : std::vector<std::string>();
}

}  // namespace zr
