// The WebSocket listeners' connection handler: the opening handshake with its refusals,
// the steps of the console or player side, and the end of the connection.
#include <mutex>
#include <unordered_set>

#include "crash/Threads.h"
#include "foundation/ClientLogGate.h"
#include "foundation/EventLog.h"
#include "foundation/Globals.h"
#include "foundation/StackTraceLog.h"
#include "foundation/SysSettings.h"
#include "foundation/Text.h"
#include "foundation/TextUtils.h"
#include "net/ConnectionEntries.h"
#include "net/Listener.h"
#include "net/PendingConnections.h"
#include "net/Routing.h"
#include "platform/Clock.h"
#include "platform/HostResolver.h"
#include "platform/net/NetErrors.h"
#include "platform/net/Tls.h"
#include "platform/net/WebSocketFrames.h"

namespace zr {

namespace {

constexpr int kHandshakeReadTimeoutMs = 10000;
constexpr int kMaxHandshakeLines = 51;  // the request line and up to 50 header lines
// Steps follow each other no closer than this (a step that leaves input unread must not
// make its thread spin; packets queued in a burst leave together), except a step for input
// that arrived while the thread slept: a client's request is handled at once.
constexpr int64_t kMinStepSpacingMs = 10;

// Peers whose forwarded-address header was ignored, each logged once.
std::mutex gIgnoredLock;
std::unordered_set<std::string> gIgnoredPeers;

void NoteIgnoredHeader(const std::string& peerIP, const std::string& why) {
  {
    std::lock_guard g(gIgnoredLock);
    if (gIgnoredPeers.size() >= 10000) gIgnoredPeers.clear();
    if (!gIgnoredPeers.insert(peerIP).second) return;
  }
  LogData().AddEvent("Connect", "Proxy header from " + peerIP + " ignored (" + why + ")");
}

void CloseAndDiscard(TWebConnection& connection) {
  connection.Disconnect();
  connection.DiscardInput();
}

// OnConnect. False when the connection was refused (and closed).
bool Handshake(TWebConnection& connection, TTlsContext* tls) {
  const std::string peer = connection.PeerIP();
  NameCurrentThread("WebSocket Connect (" + peer + ")");
  TPendingConnection pending(peer);
  if (!pending.Admitted()) {
    CloseAndDiscard(connection);
    return false;
  }
  connection.SetByteCounters(&CountBytesIn, &CountBytesOut);
  // The upgrade request, TLS included, has the head's time however slowly it comes.
  connection.SetReadDeadline(Clock().MonotonicMs() + SlowClientLimits().headMs);
  if (tls) connection.StartTLS(*tls);
  connection.SetReadTimeout(kHandshakeReadTimeoutMs);

  const std::string proxyHeader = LowerCase(Trim(SysVar(vtProxyIPHeader).sValue()));
  std::string key, hostName, originName, forwarded;
  bool haveForwarded = false;
  bool isConsole = false;
  for (int lines = 0; lines < kMaxHandshakeLines; ++lines) {
    std::string line;
    try {
      line = connection.ReadLn();
    } catch (const ENetTimeout&) {
      break;  // as an empty line
    }
    if (line.empty()) break;
    const std::string lower = LowerCase(line);
    if (lower.rfind("get /admin", 0) == 0) {
      isConsole = true;
    } else if (lower.rfind("host:", 0) == 0) {
      hostName = URLHost("http://" + Trim(line.substr(5)).substr(0, 255));
    } else if (lower.rfind("origin:", 0) == 0) {
      originName = URLHost(Trim(line.substr(7)).substr(0, 255));
    } else if (lower.rfind("sec-websocket-key:", 0) == 0) {
      key = Trim(line.substr(18)).substr(0, 99);
    } else if (!proxyHeader.empty() && lower.rfind(proxyHeader + ":", 0) == 0) {
      forwarded = Trim(line.substr(proxyHeader.size() + 1)).substr(0, 99);
      haveForwarded = true;
    }
  }
  connection.SetReadDeadline(-1);

  const TClientAddress address = ClientAddress(peer, haveForwarded ? forwarded : std::string());
  const std::string& ip = address.ip;
  const std::string& proxy = address.proxy;

  if (key.empty()) {
    NameCurrentThread("WebSocket Rogue (" + ip + ")");
    if (SysVar(vtLogRogue).bValue()) {
      LogData().AddEvent("Connect", "Rogue connection on port " +
                                        std::to_string(connection.LocalPort()) + " rejected from " +
                                        ip + (proxy.empty() ? "" : " (proxy " + proxy + ")"));
    }
    CloseAndDiscard(connection);
    return false;
  }
  if (!Globals().Running() && !isConsole) {
    NameCurrentThread("WebSocket Offline (" + ip + ")");
    CloseAndDiscard(connection);
    return false;
  }
  connection.Write(
      "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Accept: " +
      WebSocketAcceptKey(key) + "\r\n\r\n");
  if (SysVar(vtSameOriginPolicy).bValue() && hostName != originName) {
    SendWSClose(&connection, kWSCloseOrigin);
    SleepMs(1000);
    NameCurrentThread("WebSocket Origin (" + ip + ")");
    CloseAndDiscard(connection);
    return false;
  }
  if (isConsole) {
    ConsoleEntries().AdminConnect(connection, ip, proxy);
  } else {
    PlayerEntries().PlayerConnect(connection, ip, proxy);
  }
  return true;
}

// OnExecute, over and over until the connection ends (by an exception or a close).
void Steps(TWebConnection& connection) {
  int64_t lastStep = -1;
  while (connection.Connected()) {
    TConnectRec* rec = connection.ConnectRec();
    if (!rec) {
      // Nothing runs on a connection without a record: wait for the peer to go.
      connection.WaitForWork(-1);
      if (connection.Connected() && connection.CheckForDataOnSource(0)) connection.DiscardInput();
      continue;
    }
    lastStep = Clock().MonotonicMs();
    // What another thread's write left for this one goes before anything the step writes.
    connection.FlushUnsent();
    try {
      if (rec->isAdmin()) {
        ConsoleEntries().AdminExecute(connection);
      } else {
        PlayerEntries().PlayerExecute(connection);
      }
    } catch (const ENetError&) {
      throw;
    } catch (const std::exception& e) {
      LogData().AddError(std::string("WSServerExecute error: ") + e.what());
      LogStackTrace("WSServerExecute");
      throw;
    }
    int64_t due = connection.TakeStepDue();
    if (due < 0) due = Clock().MonotonicMs() + TWebConnection::kIdleStepMs;
    connection.WaitForWork(due, lastStep + kMinStepSpacingMs);
  }
}

void Disconnected(TWebConnection& connection) {
  TConnectRec* rec = connection.ConnectRec();
  if (!rec) return;
  try {
    if (rec->isAdmin()) {
      ConsoleEntries().AdminDisconnect(connection);
    } else {
      PlayerEntries().PlayerDisconnect(connection);
    }
  } catch (const ENetError&) {
  } catch (const std::exception& e) {
    LogData().AddError(std::string("WSServerDisconnect error: ") + e.what());
  }
}

}  // namespace

TClientAddress ClientAddress(const std::string& peerIP, std::string_view forwarded) {
  std::string value = Trim(forwarded);
  if (value.empty()) return {peerIP, ""};
  if (const size_t comma = value.rfind(','); comma != std::string::npos)
    value = Trim(value.substr(comma + 1));
  if (!IsPrivateOrLoopback(peerIP)) {
    NoteIgnoredHeader(peerIP, "the peer is not on a private network");
    return {peerIP, ""};
  }
  if (!IsIPLiteral(value)) {
    NoteIgnoredHeader(peerIP, "not an IP address: " + ClientLogText(value));
    return {peerIP, ""};
  }
  return {value, peerIP};
}

void ServeWebSocketConnection(TWebConnection& connection, TTlsContext* tls) {
  try {
    bool upgraded = false;
    try {
      upgraded = Handshake(connection, tls);
    } catch (const ENetError&) {
      throw;
    } catch (const std::exception& e) {
      LogData().AddError(std::string("WSServerConnect error: ") + e.what());
      throw;
    }
    if (upgraded) Steps(connection);
  } catch (...) {
    // Logged where it happened (the network's own failures are not); the connection ends.
  }
  Disconnected(connection);
}

}  // namespace zr
