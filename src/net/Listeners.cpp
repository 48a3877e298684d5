#include "net/Listeners.h"

#include <atomic>
#include <iterator>
#include <memory>
#include <mutex>

#include "crash/Threads.h"
#include "foundation/EventLog.h"
#include "foundation/SysSettings.h"
#include "foundation/Text.h"
#include "net/Listener.h"
#include "net/Routing.h"
#include "net/WebConnection.h"
#include "platform/net/NetErrors.h"
#include "platform/net/Tls.h"

namespace zr {

namespace {

std::unique_ptr<TListener> HTTPServer, HTTPSServer, WSServer, WSSServer;
// The TLS handlers: created empty, loaded with the files when the listeners activate.
std::unique_ptr<TTlsContext> HTTPSIOHandler, WSSIOHandler;
bool gTlsHandlersCreated = false;
std::atomic<bool> gKeepAlive{false};
std::mutex gListenerNoteLock;
TListenerNote gListenerNote;

std::unique_ptr<TNetConnection> MakeWebConnection(std::unique_ptr<ITransport> transport,
                                                  TEndpoint peer, TEndpoint local) {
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

// Runs speak with the bound note receiver, if any.
void SayListenerNotes(const std::function<void(const TListenerNote&)>& speak) {
  TListenerNote say;
  {
    std::lock_guard<std::mutex> g(gListenerNoteLock);
    say = gListenerNote;
  }
  if (say) speak(say);
}

TListener* Server(TListenerKind kind) {
  switch (kind) {
    case lkHTTPServer:
      return HTTPServer.get();
    case lkHTTPSServer:
      return HTTPSServer.get();
    case lkWSServer:
      return WSServer.get();
    case lkWSSServer:
      return WSSServer.get();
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
  if (!RaiseDescriptorLimit(
          4 * static_cast<uint64_t>(std::max(0, SysVar(vtMaxSessions).iValue())) + 1024, note))
    LogData().AddError("Listeners: " + note);
  const struct {
    TListener* server;
    TVarType port;
    const char* name;
    bool used;
  } servers[] = {{HTTPServer.get(), vtHTTPPort, "HTTP", true},
                 {WSServer.get(), vtWSPort, "WebSocket", true},
                 {HTTPSServer.get(), vtHTTPSPort, "HTTPS", ssl},
                 {WSSServer.get(), vtWSSPort, "secure WebSocket", ssl}};
  // "All" is every local address (an empty binding address); ", " separates addresses and
  // any other separator stays part of one address.
  std::vector<std::string> addresses;
  const std::string localIP = SysVar(vtLocalIP).sValue();
  if (localIP == "All") {
    addresses.emplace_back();
  } else {
    std::string_view rest = localIP;
    for (;;) {
      const size_t sep = rest.find(", ");
      addresses.emplace_back(rest.substr(0, sep));
      if (sep == std::string_view::npos) break;
      rest = rest.substr(sep + 2);
    }
  }
  size_t current = 0;  // the listener being worked on when a failure is raised
  std::string failure;
  try {
    for (current = 0; current < std::size(servers); ++current)
      for (const std::string& address : addresses)
        servers[current].server->AddBinding(address, PortSetting(servers[current].port));
    SetHTTPKeepAlive(SysVar(vtKeepAlive).bValue());
    current = 0;
    HTTPServer->Activate();
    current = 1;
    WSServer->Activate();
    if (ssl) {
      // The TLS files are read as the secure listeners activate: a bad file leaves the
      // plain listeners up.
      const TTlsContext::TFiles files{SysVar(vtSSLKey).sValue(), SysVar(vtSSLCert).sValue(),
                                      SysVar(vtSSLRoot).sValue()};
      auto password = [] { return SysVar(vtSSLPassword).sValue(); };  // SSLEvents.OnGetPassword
      current = 2;
      // Named as the operator writes them: an empty file name would reach the TLS library.
      if (Trim(files.cert).empty()) throw ETlsError("SSL=Yes but SSLCert is not set");
      if (Trim(files.key).empty()) throw ETlsError("SSL=Yes but SSLKey is not set");
      if (gTlsHandlersCreated) HTTPSIOHandler = std::make_unique<TTlsContext>(files, password);
      HTTPSServer->Activate();
      current = 3;
      if (gTlsHandlersCreated) WSSIOHandler = std::make_unique<TTlsContext>(files, password);
      WSSServer->Activate();
    }
  } catch (const std::exception& e) {
    failure = e.what();
  }
  // The listeners' lines come before the error, which then follows the line of the
  // listener it belongs to (the program says the reason once, there).
  SayListenerNotes([&](const TListenerNote& say) {
    for (size_t i = 0; i < std::size(servers); ++i) {
      const auto& s = servers[i];
      if (!s.used) continue;
      const std::string name = std::string(s.name) + " listener";
      if (s.server->Active()) {
        const std::vector<uint16_t> ports = s.server->BoundPorts();
        for (size_t b = 0; b < ports.size() && b < addresses.size(); ++b)
          say(name + " listening on " +
              (addresses[b].empty() ? "every local address" : addresses[b]) + ", port " +
              std::to_string(ports[b]));
      } else if (i == current && !failure.empty()) {
        say(name + " failed: " + failure);
      } else {
        say(name + " skipped: the listeners stop at the first one that fails");
      }
    }
  });
  if (!failure.empty()) LogData().AddError("Error starting game server: " + failure);
}

int OpenListenerCount() {
  int open = 0;
  for (const std::unique_ptr<TListener>* server :
       {&HTTPServer, &WSServer, &HTTPSServer, &WSSServer})
    open += *server && (*server)->Active();
  return open;
}

void SetListenerNotes(TListenerNote note) {
  std::lock_guard<std::mutex> g(gListenerNoteLock);
  gListenerNote = std::move(note);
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
