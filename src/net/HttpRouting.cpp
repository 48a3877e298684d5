// The HTTP listeners' connection handler: limits at connect, then the request loop and
// the routing of each request.
#include <algorithm>
#include <cctype>

#include "crash/Threads.h"
#include "foundation/EventLog.h"
#include "foundation/Globals.h"
#include "foundation/LangSettings.h"
#include "foundation/StringList.h"
#include "foundation/SysSettings.h"
#include "foundation/Text.h"
#include "foundation/TextUtils.h"
#include "net/ConnectionEntries.h"
#include "net/Listeners.h"
#include "net/PendingConnections.h"
#include "net/Routing.h"
#include "platform/Clock.h"
#include "platform/net/NetErrors.h"
#include "platform/net/Tls.h"

namespace zr {

namespace {

// The first request line is awaited this long before the connection counts as a player's.
constexpr int64_t kFirstLinePeekMs = 30010;

// Waits for the first line feed without consuming anything; true when one arrived. Once
// the first byte is in (firstByteMs, else -1), the line must come within the head's time.
bool PeekFirstLine(TWebConnection& connection, int headMs, int64_t& firstByteMs) {
  int64_t deadline = Clock().MonotonicMs() + kFirstLinePeekMs;
  firstByteMs = -1;
  for (;;) {
    const std::string_view buffered = connection.Buffered();
    if (firstByteMs < 0 && !buffered.empty()) {
      firstByteMs = Clock().MonotonicMs();
      deadline = std::min(deadline, firstByteMs + headMs);
    }
    if (buffered.find('\n') != std::string_view::npos) return true;
    const int64_t left = deadline - Clock().MonotonicMs();
    if (left <= 0) return false;
    if (!connection.ReceiveMore(static_cast<int>(left))) return false;
  }
}

void Refuse429(TWebConnection& connection, const std::string& text) {
  connection.Write(
      "HTTP/1.1 429 Too Many Requests\r\nContent-Type: text/html\r\n\r\n<html><body><h1>" + text +
      "</h1></body></html>\r\n");
}

bool PathCharStays(unsigned char c) {
  return std::isalnum(c) || std::string_view("/-._~!$&'()*+,;=:@").find(static_cast<char>(c)) !=
                                std::string_view::npos;
}

std::string PercentEncodePath(std::string_view path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    if (PathCharStays(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace

void CountBytesIn(int64_t bytes) { Globals().SumBytesIn(bytes); }
void CountBytesOut(int64_t bytes) { Globals().SumBytesOut(bytes); }

bool IsConsoleRequestLine(std::string_view line, std::string_view adminPath) {
  const std::string text = LowerCase(Trim(line));
  if (text.rfind("get /admin", 0) == 0) return true;
  return text.rfind("get /" + LowerCase(adminPath), 0) == 0;
}

bool AdminWhitelistAdmits(std::string_view ip) {
  const std::string list = Trim(SysVar(vtAdminWhitelist).sValue());
  if (list.empty() || ip == "127.0.0.1" || ip == "0:0:0:0:0:0:0:1") return true;
  const TStringList lines(StringReplace(list, ", ", "\r\n"));
  for (const std::string& pattern : lines) {
    if (!Trim(pattern).empty() && IPMatches(ip, Trim(pattern))) return true;
  }
  return false;
}

std::string SSLRedirectLocation(const THttpRequest& request) {
  if (!SysVar(vtSSL).bValue() || !SysVar(vtSSLRedirect).bValue()) return {};
  if (!HostIsName(request.Host())) return {};
  const std::string httpsPort = Trim(SysVar(vtHTTPSPort).sValue());
  if (std::to_string(request.LocalPort()) == httpsPort) return {};
  std::string location = "https://" + request.Host();
  if (httpsPort != "443") location += ":" + httpsPort;
  location += PercentEncodePath(request.Document());
  const std::string& target = request.Target();
  if (const size_t q = target.find('?'); q != std::string::npos && q + 1 < target.size())
    location += "?" + target.substr(q + 1);
  return location;
}

void RouteHTTPRequest(TWebConnection& connection, THttpRequest& request, THttpResponse& response) {
  const std::string location = SSLRedirectLocation(request);
  if (!location.empty()) {
    response.Redirect(location);
    return;
  }
  const bool isLocal = IsLocalHost(request.Host());
  const std::string path = LowerCase(StringReplace(request.Document(), "/", "\\"));
  if (path == "\\" + LowerCase(SysVar(vtAdminPath).sValue()) || path.rfind("\\admin", 0) == 0) {
    ConsoleEntries().AdminCommandGet(connection, request, response, isLocal);
  } else {
    PlayerEntries().PlayerCommandGet(connection, request, response, isLocal);
  }
}

void ServeHTTPConnection(TWebConnection& connection, TTlsContext* tls) {
  // OnConnect.
  NameCurrentThread("HTTP (" + connection.PeerIP() + ")");
  TPendingConnection pending(connection.PeerIP());
  if (!pending.Admitted()) {
    connection.Disconnect();
    return;
  }
  connection.SetByteCounters(&CountBytesIn, &CountBytesOut);
  if (tls) connection.StartTLS(*tls);

  THttpLimits limits;
  limits.headMs = SlowClientLimits().headMs;
  bool console = false;
  int64_t firstByteMs = -1;
  if (PeekFirstLine(connection, limits.headMs, firstByteMs)) {
    const std::string_view buffered = connection.Buffered();
    console = IsConsoleRequestLine(buffered.substr(0, buffered.find('\n') + 1),
                                   SysVar(vtAdminPath).sValue());
  }
  if (console && AdminWhitelistAdmits(connection.PeerIP())) {
    TConnectRec::Create(connection, "", connection.PeerIP(), "", true, true);
  } else {
    const int refused = ConnectData().AddHTTP(connection, connection.PeerIP());
    if (refused != 0) {
      const std::string text =
          LangVar(refused == 1 ? lkConnectHTTPMax : lkConnectHTTPMaxIP).Value(DefaultLanguage());
      if (!text.empty()) {
        try {
          Refuse429(connection, text);
        } catch (const ENetError&) {
        }
        SleepMs(1000);
        connection.Disconnect();
        connection.DiscardInput();
        return;
      }
    }
  }

  // The requests (OnCommandGet for each).
  for (;;) {
    THttpRequest request;
    const THttpReadResult read = ReadHttpRequest(connection, request, limits, firstByteMs);
    firstByteMs = -1;  // later requests' heads start when their own first byte comes
    if (read.kind == THttpReadResult::rrClosed) return;
    if (read.kind == THttpReadResult::rrRefused) {
      THttpResponse refusal;
      refusal.SetStatus(read.status);
      refusal.SetText("<html><body><h1>" + std::string(HttpReasonPhrase(read.status)) +
                      "</h1></body></html>");
      refusal.SendNow(connection);
      connection.Disconnect();
      return;
    }
    pending.Done();
    THttpResponse response;
    response.SetKeepAlive(HTTPKeepAlive() && request.WantsKeepAlive());
    response.SetHeadOnly(request.Method() == "HEAD");
    try {
      RouteHTTPRequest(connection, request, response);
    } catch (const ENetError&) {
      throw;
    } catch (...) {
      // The handler logged what it had to; the client learns of the failure and the
      // connection ends.
      if (!response.Sent()) {
        THttpResponse failure;
        failure.SetStatus(500);
        failure.SendNow(connection);
      }
      connection.Disconnect();
      return;
    }
    if (!response.Sent()) response.SendNow(connection);
    if (!response.KeepAlive()) {
      connection.Disconnect();
      return;
    }
  }
}

}  // namespace zr
