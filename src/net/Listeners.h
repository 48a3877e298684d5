#pragma once
// The four listeners: HTTP (HTTPPort), WebSocket (WSPort) and, with SSL on, HTTPS
// (HTTPSPort) and secure WebSocket (WSSPort), on every local address or on each address of
// LocalIP. They live from service start to service stop, whether or not the game server
// runs. Service thread only, except SetHTTPKeepAlive.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zr {

// Service start, in this order (StartListeners runs all five). ActivateListeners logs a
// failure as "Error starting game server: " + reason; listeners activated before it stay.
void CreateSSLHandlers();
void CreateHTTPServers();
void CreateWSServers();
void ActivateListeners();
void NameListenerThreads();
void StartListeners();

// Receives one line per listener as ActivateListeners ends, before its error-log line:
// listening (address and port), failed (the reason) or skipped after a failure. The program binds
// standard error, so an operator sees at start what the error log alone would hide; unbound,
// nothing is said.
using TListenerNote = std::function<void(const std::string& line)>;
void SetListenerNotes(TListenerNote note);

// How many of the four listeners are open (listening on all their bindings).
int OpenListenerCount();

// Service stop: HTTP, WebSocket, HTTPS, secure WebSocket (each closes its connections and
// waits for their threads), then the two TLS handlers.
void FreeListeners();

// Both HTTP servers keep connections alive between requests while this is on (the
// KeepAlive setting at activation; the console and the API change it at run time).
void SetHTTPKeepAlive(bool on);
bool HTTPKeepAlive();

enum TListenerKind { lkHTTPServer, lkHTTPSServer, lkWSServer, lkWSSServer };
// The ports each binding of a listener listens on (empty when it is not active).
std::vector<uint16_t> ListenerPorts(TListenerKind kind);
std::vector<std::string> ListenerThreadNames(TListenerKind kind);

}  // namespace zr
