// The listeners over real loopback sockets: the WebSocket handshake and its refusals, the
// HTTP limits, redirect and routing, bindings, and the WebSocket steps.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <regex>
#include <thread>

#include "crash/CrashServices.h"
#include "foundation/EventLog.h"
#include "foundation/Globals.h"
#include "net/ConnectionEntries.h"
#include "net/Listeners.h"
#include "net/NetTestClient.h"
#include "net/Routing.h"
#include "platform/Clock.h"
#include "platform/net/WebSocketFrames.h"
#include "support/SettingOverride.h"

namespace zr {
namespace {

using nettest::MaskedTextFrame;
using nettest::TClient;

const std::string kUpgrade =
    "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
    "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n";
const std::string kClose4000 = "\x88\x02\x0F\xA0";

std::string ThreadName() {
  const std::string text = ThreadNameText(CurrentThreadId(), true);
  return text.substr(0, text.rfind(" ($"));
}

// Both sides at once: records every call, echoes text frames, counts steps.
class TRecordingEntries final : public IConsoleEntries, public IPlayerEntries {
 public:
  void AdminCommandGet(TWebConnection&, THttpRequest& request, THttpResponse& response,
                       bool isLocal) override {
    Note("console " + request.Document() + (isLocal ? " local" : ""));
    response.SetText("console");
  }
  void PlayerCommandGet(TWebConnection&, THttpRequest& request, THttpResponse& response,
                        bool isLocal) override {
    Note("player " + request.Document() + (isLocal ? " local" : ""));
    response.SetText("player");
  }
  void AdminConnect(TWebConnection& connection, const std::string& ip,
                    const std::string& proxy) override {
    Note("AdminConnect " + ip + " [" + proxy + "] in " + ThreadName());
    TConnectRec::Create(connection, "", ip, proxy, false, true);
    Attach(connection);
  }
  void PlayerConnect(TWebConnection& connection, const std::string& ip,
                     const std::string& proxy) override {
    Note("PlayerConnect " + ip + " [" + proxy + "] in " + ThreadName());
    if (ConnectData().AddTCP(connection, "", ip, proxy) != 0) connection.Disconnect();
    Attach(connection);
  }
  void AdminExecute(TWebConnection& connection) override { Step(connection); }
  void PlayerExecute(TWebConnection& connection) override { Step(connection); }
  void AdminDisconnect(TWebConnection& connection) override {
    Detach(connection, "AdminDisconnect");
  }
  void PlayerDisconnect(TWebConnection& connection) override {
    Detach(connection, "PlayerDisconnect");
  }

  std::vector<std::string> Calls() {
    std::lock_guard g(lock_);
    return calls_;
  }
  bool WaitForCall(const std::string& call, int ms = 5000) {
    for (int i = 0; i < ms / 5; ++i) {
      for (const std::string& c : Calls()) {
        if (c == call) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  // Queues a text for the connection and wakes it (as a table thread would).
  void Queue(std::string text) {
    std::lock_guard g(lock_);
    queued_.push_back(std::move(text));
    if (connection_) connection_->Wake();
  }
  std::atomic<int> steps{0};

 private:
  void Note(std::string call) {
    std::lock_guard g(lock_);
    calls_.push_back(std::move(call));
  }
  void Attach(TWebConnection& connection) {
    std::lock_guard g(lock_);
    connection_ = &connection;
  }
  void Detach(TWebConnection& connection, const std::string& call) {
    std::lock_guard g(lock_);
    if (connection_ == &connection) connection_ = nullptr;
    calls_.push_back(call);
  }
  void Step(TWebConnection& connection) {
    ++steps;
    std::vector<std::string> out;
    {
      std::lock_guard g(lock_);
      out.swap(queued_);
    }
    for (const std::string& text : out) WriteWSFrame(&connection, text);
    bool close = false;
    std::string text;
    ReadWSFrame(connection, close, text);
    if (!text.empty()) WriteWSFrame(&connection, "echo " + text);
    if (close) connection.Disconnect();
  }

  std::mutex lock_;
  std::vector<std::string> calls_;
  std::vector<std::string> queued_;
  TWebConnection* connection_ = nullptr;
};

class RoutingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BindConsoleEntries(&entries_);
    BindPlayerEntries(&entries_);
    LogData().ClearEventLog();
  }
  void TearDown() override {
    FreeListeners();
    BindConsoleEntries(nullptr);
    BindPlayerEntries(nullptr);
    Globals().SetRunning(false);
  }
  void Start() { StartListeners(); }
  uint16_t Port(TListenerKind kind) {
    const auto ports = ListenerPorts(kind);
    return ports.empty() ? 0 : ports[0];
  }
  static std::string Upgrade(const std::string& path, const std::string& headers, bool key = true) {
    return "GET " + path + " HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n" + headers +
           (key ? "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n" : "") +
           "Sec-WebSocket-Version: 13\r\n\r\n";
  }
  static bool HasEvent(const std::string& text) {
    return LogData().GetAllEvents().find("|Connect|" + text + "\r\n") != std::string::npos;
  }

  TRecordingEntries entries_;
  SettingOverride localIP_{vtLocalIP, "127.0.0.1"};
  SettingOverride httpPort_{vtHTTPPort, "0"};
  SettingOverride wsPort_{vtWSPort, "0"};
  SettingOverride httpsPort_{vtHTTPSPort, "0"};
  SettingOverride wssPort_{vtWSSPort, "0"};
  SettingOverride ssl_{vtSSL, "No"};
  SettingOverride keepAlive_{vtKeepAlive, "No"};
  SettingOverride originPolicy_{vtSameOriginPolicy, "No"};
};

TEST_F(RoutingTest, WebSocketHandshakeAndRefusals) {
  struct TCase {
    const char* name;
    bool running;
    const char* originPolicy;
    const char* logRogue;
    const char* proxyHeader;
    std::string request;
    std::string reply;
    std::string call;   // the entry call expected, "" for none
    std::string event;  // a Connect event expected ("" for none; "{port}" stands for the port)
  } cases[] = {
      {"no key, logged", true, "No", "Yes", "", Upgrade("/", "Host: a.example\r\n", false), "", "",
       "Rogue connection on port {port} rejected from 127.0.0.1"},
      {"no key, not logged", true, "No", "No", "", Upgrade("/", "Host: a.example\r\n", false), "",
       "", ""},
      {"no key through a proxy", true, "No", "Yes", "X-Real-IP",
       Upgrade("/", "Host: a.example\r\nx-real-ip: 10.9.8.7\r\n", false), "", "",
       "Rogue connection on port {port} rejected from 10.9.8.7 (proxy 127.0.0.1)"},
      {"offline player", false, "No", "Yes", "", Upgrade("/", "Host: a.example\r\n"), "", "", ""},
      {"offline console", false, "No", "Yes", "", Upgrade("/admin", "Host: a.example\r\n"),
       kUpgrade, "AdminConnect 127.0.0.1 [] in WebSocket Connect (127.0.0.1)", ""},
      {"origin differs", true, "Yes", "Yes", "",
       Upgrade("/", "Host: a.example\r\nOrigin: http://b.example\r\n"), kUpgrade + kClose4000, "",
       ""},
      {"no origin", true, "Yes", "Yes", "", Upgrade("/", "Host: a.example\r\n"),
       kUpgrade + kClose4000, "", ""},
      {"origin differs, policy off", true, "No", "Yes", "",
       Upgrade("/", "Host: a.example\r\nOrigin: http://b.example\r\n"), kUpgrade,
       "PlayerConnect 127.0.0.1 [] in WebSocket Connect (127.0.0.1)", ""},
      {"host with port, origin with scheme", true, "Yes", "Yes", "",
       Upgrade("/", "Host: a.example:8080\r\nOrigin: https://a.example\r\n"), kUpgrade,
       "PlayerConnect 127.0.0.1 [] in WebSocket Connect (127.0.0.1)", ""},
      {"proxy header in another case, last entry", true, "No", "Yes", "X-Forwarded-For",
       Upgrade("/", "Host: a.example\r\nX-FORWARDED-FOR: 192.0.2.1, 10.0.0.5\r\n"), kUpgrade,
       "PlayerConnect 10.0.0.5 [127.0.0.1] in WebSocket Connect (127.0.0.1)", ""},
      {"proxy header that is no address", true, "No", "Yes", "X-Forwarded-For",
       Upgrade("/", "Host: a.example\r\nX-Forwarded-For: evil\r\n"), kUpgrade,
       "PlayerConnect 127.0.0.1 [] in WebSocket Connect (127.0.0.1)",
       "Proxy header from 127.0.0.1 ignored (not an IP address: evil)"},
      {"no proxy line", true, "No", "Yes", "X-Forwarded-For", Upgrade("/", "Host: a.example\r\n"),
       kUpgrade, "PlayerConnect 127.0.0.1 [] in WebSocket Connect (127.0.0.1)", ""},
  };
  Start();
  const uint16_t port = Port(lkWSServer);
  ASSERT_NE(port, 0);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    LogData().ClearEventLog();
    Globals().SetRunning(c.running);
    SettingOverride policy(vtSameOriginPolicy, c.originPolicy);
    SettingOverride rogue(vtLogRogue, c.logRogue);
    SettingOverride proxy(vtProxyIPHeader, c.proxyHeader);
    const size_t callsBefore = entries_.Calls().size();
    {
      TClient client(port);
      client.Send(c.request);
      if (c.call.empty()) {
        EXPECT_EQ(client.ReadAll(), c.reply);
        EXPECT_TRUE(client.Closed());
      } else {
        EXPECT_EQ(client.Read(c.reply.size()), c.reply);
        ASSERT_TRUE(entries_.WaitForCall(c.call)) << ::testing::PrintToString(entries_.Calls());
      }
    }
    if (!c.call.empty()) {
      const std::string end =
          c.call.rfind("Admin", 0) == 0 ? "AdminDisconnect" : "PlayerDisconnect";
      for (int i = 0; i < 1000 && entries_.Calls().back() != end; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      EXPECT_EQ(entries_.Calls().back(), end);
    } else {
      EXPECT_EQ(entries_.Calls().size(), callsBefore);
    }
    if (!c.event.empty()) {
      std::string event = c.event;
      const size_t at = event.find("{port}");
      if (at != std::string::npos) event.replace(at, 6, std::to_string(port));
      EXPECT_TRUE(HasEvent(event)) << LogData().GetAllEvents();
    } else {
      EXPECT_EQ(LogData().GetAllEvents().find("Rogue"), std::string::npos);
    }
  }
}

TEST(ClientAddressTest, ProxyHeaderCountsOnlyFromPrivatePeersAndAsAnAddress) {
  struct TCase {
    std::string peer, forwarded, ip, proxy;
  } cases[] = {
      {"10.0.0.2", "198.51.100.7", "198.51.100.7", "10.0.0.2"},
      {"192.168.1.1", "198.51.100.7, 203.0.113.9", "203.0.113.9", "192.168.1.1"},
      {"172.16.5.5", " 2001:db8::1 ", "2001:db8::1", "172.16.5.5"},
      {"0:0:0:0:0:0:0:1", "198.51.100.7", "198.51.100.7", "0:0:0:0:0:0:0:1"},
      {"203.0.113.5", "10.1.2.3", "203.0.113.5", ""},  // a public peer cannot name its address
      {"172.32.0.1", "10.1.2.3", "172.32.0.1", ""},    // just outside 172.16/12
      {"10.0.0.2", "unknown", "10.0.0.2", ""},
      {"10.0.0.2", "", "10.0.0.2", ""},
  };
  for (const auto& c : cases) {
    const TClientAddress a = ClientAddress(c.peer, c.forwarded);
    EXPECT_EQ(a.ip, c.ip) << c.peer << " " << c.forwarded;
    EXPECT_EQ(a.proxy, c.proxy) << c.peer << " " << c.forwarded;
  }
}

TEST_F(RoutingTest, HttpRequestsGoToTheConsoleOrThePlayerSide) {
  SettingOverride adminPath(vtAdminPath, "Manage");
  Start();
  const uint16_t port = Port(lkHTTPServer);
  struct TCase {
    std::string target, host, call;
  } cases[] = {
      {"/MANAGE", "a.example", "console /MANAGE"},
      {"/AdminSource?Name=x", "a.example", "console /AdminSource"},
      {"/adminfoo", "a.example", "console /adminfoo"},
      {"/Manage/x", "a.example", "player /Manage/x"},
      {"/x", "localhost:8088", "player /x local"},
      {"/", "[::1]", "player / local"},
  };
  for (const TCase& c : cases) {
    TClient client(port);
    client.Send("GET " + c.target + " HTTP/1.1\r\nHost: " + c.host + "\r\n\r\n");
    const std::string reply = client.ReadAll();
    EXPECT_EQ(reply.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << reply;
    EXPECT_EQ(entries_.Calls().back(), c.call);
  }
}

TEST_F(RoutingTest, HttpLimitsAnd429Page) {
  SettingOverride maxHTTP(vtMaxHTTPConnections, "1");
  SettingOverride keepAlive(vtKeepAlive, "Yes");
  SettingOverride whitelist(vtAdminWhitelist, "192.0.2.1");
  Start();
  const uint16_t port = Port(lkHTTPServer);
  TClient holder(port);  // a player connection kept alive holds the one place
  holder.Send("GET /x HTTP/1.1\r\nHost: a\r\n\r\n");
  const std::string first = holder.Read(15);
  EXPECT_EQ(first, "HTTP/1.1 200 OK");

  TClient refused(port);
  refused.Send("GET /y HTTP/1.1\r\nHost: a\r\n\r\n");
  EXPECT_EQ(refused.ReadAll(),
            "HTTP/1.1 429 Too Many Requests\r\nContent-Type: text/html\r\n\r\n"
            "<html><body><h1>Exceeded Max HTTP Connections</h1></body></html>\r\n");
  EXPECT_TRUE(refused.Closed());

  // The console is exempt for a peer the whitelist admits (loopback always)...
  TClient console(port);
  console.Send("GET /admin HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n");
  EXPECT_NE(console.ReadAll().find("\r\n\r\nconsole"), std::string::npos);
  // ...and counts like any other connection for a peer it does not.
  TClient outsider(port, "127.0.0.1", "127.0.0.2");
  outsider.Send("GET /admin HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(outsider.ReadAll().rfind("HTTP/1.1 429 Too Many Requests", 0), 0u);

  // Over the request limits: the status, then the connection closes.
  SettingOverride more(vtMaxHTTPConnections, "0");
  TClient big(port);
  big.Send("GET / HTTP/1.1\r\nHost: a\r\nX-Big: " + std::string(17000, 'x') + "\r\n\r\n");
  const std::string reply = big.ReadAll();
  EXPECT_EQ(reply.rfind("HTTP/1.1 431 Request Header Fields Too Large\r\n", 0), 0u)
      << reply.substr(0, 80);
  EXPECT_TRUE(big.Closed());
}

TEST_F(RoutingTest, SSLRedirectForms) {
  SettingOverride ssl(vtSSL, "Yes");
  SettingOverride redirect(vtSSLRedirect, "Yes");
  struct TCase {
    const char* httpsPort;
    std::string target, host;
    uint16_t localPort;
    std::string location;
  } cases[] = {
      {"443", "/Start%20Page?Name=a&b=c%20d", "www.example.com:80", 80,
       "https://www.example.com/Start%20Page?Name=a&b=c%20d"},
      {"8448", "/", "www.example.com", 8088, "https://www.example.com:8448/"},
      {"443", "/p", "192.0.2.10", 80, ""},          // a numeric address stays
      {"443", "/p", "intranet:80", 80, ""},         // a name without a dot stays
      {"8448", "/p", "www.example.com", 8448, ""},  // it arrived on the HTTPS port
  };
  for (const TCase& c : cases) {
    SettingOverride httpsPort(vtHTTPSPort, c.httpsPort);
    THttpRequest request;
    ASSERT_EQ(request.Parse("GET " + c.target + " HTTP/1.1\r\nHost: " + c.host + "\r\n\r\n", ""),
              0);
    request.SetPeer("192.0.2.1", c.localPort);
    EXPECT_EQ(SSLRedirectLocation(request), c.location) << c.target << " " << c.host;
  }
  SettingOverride off(vtSSLRedirect, "No");
  THttpRequest request;
  ASSERT_EQ(request.Parse("GET / HTTP/1.1\r\nHost: www.example.com\r\n\r\n", ""), 0);
  EXPECT_EQ(SSLRedirectLocation(request), "");
}

TEST_F(RoutingTest, TwoLocalAddressesGiveTwoBindingsEach) {
  SettingOverride localIP(vtLocalIP, "127.0.0.1, 127.0.0.2");
  Start();
  EXPECT_EQ(ListenerThreadNames(lkHTTPServer),
            (std::vector<std::string>{"HTTP Listening #1", "HTTP Listening #2"}));
  EXPECT_EQ(ListenerThreadNames(lkWSServer),
            (std::vector<std::string>{"WS Listening #1", "WS Listening #2"}));
  const auto ports = ListenerPorts(lkHTTPServer);
  ASSERT_EQ(ports.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    TClient client(ports[i], i == 0 ? "127.0.0.1" : "127.0.0.2");
    client.Send("GET /x HTTP/1.1\r\nHost: a\r\n\r\n");
    EXPECT_NE(client.ReadAll().find("player"), std::string::npos);
  }
  // SSL off: the secure pair has its bindings but does not listen.
  EXPECT_TRUE(ListenerPorts(lkHTTPSServer).empty());
}

TEST_F(RoutingTest, ActivationFailureIsLoggedAndStartGoesOn) {
  struct TCase {
    TVarType vt;
    const char* value;
    std::string error;
  } cases[] = {
      {vtLocalIP, "192.0.2.250",
       "Error starting game server: Could not bind socket on 192.0.2.250 port 0"},
      {vtWSPort, "80a",
       "Error starting game server: Invalid port \"80a\""},  // never taken as port 0
  };
  for (const TCase& c : cases) {
    SettingOverride bad(c.vt, c.value);
    const std::string before = LogData().GetAllErrors();
    Start();
    const std::string errors = LogData().GetAllErrors().substr(before.size());
    EXPECT_NE(errors.find(c.error), std::string::npos) << errors;
    EXPECT_TRUE(ListenerPorts(lkWSServer).empty());
    FreeListeners();
  }
}

// The lines an operator sees at start: every listener that opened, the one that failed
// with its reason, and those not opened because of it. Ports vary, so they read "N".
TEST_F(RoutingTest, ListenerNotesNameWhatOpenedFailedOrWasSkipped) {
  std::vector<std::string> notes;
  SetListenerNotes([&notes](const std::string& line) {
    notes.push_back(std::regex_replace(line, std::regex("port [0-9]+"), "port N"));
  });
  // A port in use: another socket holds it.
  const int busy = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(busy, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::bind(busy, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(busy, 1), 0);
  ASSERT_EQ(::getsockname(busy, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  const std::string busyPort = std::to_string(ntohs(addr.sin_port));

  // Each expected line is the start of the line said (a TLS failure ends with the library's
  // own words).
  struct TCase {
    const char* name;
    std::vector<std::pair<TVarType, std::string>> settings;
    std::vector<std::string> lines;
  } cases[] = {
      {"all open",
       {},
       {"HTTP listener listening on 127.0.0.1, port N",
        "WebSocket listener listening on 127.0.0.1, port N"}},
      {"port in use",
       {{vtWSPort, busyPort}},
       {"HTTP listener listening on 127.0.0.1, port N",
        "WebSocket listener failed: Could not bind socket on 127.0.0.1 port N: Address already in "
        "use"}},
      {"not a number",
       {{vtHTTPPort, "abc"}},
       {"HTTP listener failed: Invalid port \"abc\"",
        "WebSocket listener skipped: the listeners stop at the first one that fails"}},
      {"TLS files missing",
       {{vtSSL, "Yes"}, {vtSSLCert, "/nonexistent/cert.pem"}, {vtSSLKey, "/nonexistent/key.pem"}},
       {"HTTP listener listening on 127.0.0.1, port N",
        "WebSocket listener listening on 127.0.0.1, port N",
        "HTTPS listener failed: Cannot read the certificate file /nonexistent/cert.pem: No such "
        "file or directory",
        "secure WebSocket listener skipped: the listeners stop at the first one that fails"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::unique_ptr<SettingOverride>> values;
    for (const auto& [vt, value] : c.settings)
      values.push_back(std::make_unique<SettingOverride>(vt, value));
    notes.clear();
    Start();
    ASSERT_EQ(notes.size(), c.lines.size()) << ::testing::PrintToString(notes);
    for (size_t i = 0; i < notes.size(); ++i)
      EXPECT_EQ(notes[i].rfind(c.lines[i], 0), 0u) << notes[i];
    FreeListeners();
  }
  ::close(busy);
  SetListenerNotes(nullptr);
}

TEST_F(RoutingTest, WebSocketStepsWakeOnInputAndQueueAndIdleWithoutSpinning) {
  Globals().SetRunning(true);
  Start();
  TClient client(Port(lkWSServer));
  client.Send(Upgrade("/", "Host: a\r\n"));
  ASSERT_EQ(client.Read(kUpgrade.size()), kUpgrade);
  ASSERT_TRUE(entries_.WaitForCall("PlayerConnect 127.0.0.1 [] in WebSocket Connect (127.0.0.1)"));

  client.Send(MaskedTextFrame("hi"));
  EXPECT_EQ(client.Read(9), std::string("\x81\x07") + "echo hi");
  entries_.Queue("queued");
  EXPECT_EQ(client.Read(8), std::string("\x81\x06") + "queued");

  // An idle connection steps about once a second, not every few milliseconds.
  const int before = entries_.steps.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_LE(entries_.steps.load() - before, 1);

  // A client close frame ends the connection; the player side hears of it.
  client.Send("\x88\x82\x01\x02\x03\x04\x02\xEA");
  EXPECT_EQ(client.ReadAll(), "");
  EXPECT_TRUE(entries_.WaitForCall("PlayerDisconnect"));
}

TEST_F(RoutingTest, HandshakeTimeOutRunsOnTheProgramClock) {
  VirtualClock clock;
  ScopedClock scoped(clock);
  Globals().SetRunning(true);
  Start();
  const int64_t before = clock.MonotonicMs();
  TClient client(Port(lkWSServer));
  client.Send("GET / HTTP/1.1\r\nHost: a\r\n");  // and then nothing
  EXPECT_EQ(client.ReadAll(5000), "");           // the read time-out ends the head: no key, closed
  EXPECT_TRUE(client.Closed());
  EXPECT_GE(clock.MonotonicMs() - before, 10000);
  FreeListeners();  // every connection thread ends before the clock goes
}

TEST_F(RoutingTest, StandInsAnswer404AndCloseWebSockets) {
  BindConsoleEntries(nullptr);
  BindPlayerEntries(nullptr);
  Globals().SetRunning(true);
  Start();
  TClient page(Port(lkHTTPServer));
  page.Send("GET /x HTTP/1.1\r\nHost: a\r\n\r\n");
  EXPECT_EQ(page.ReadAll().rfind("HTTP/1.1 404 Not Found\r\n", 0), 0u);
  TClient console(Port(lkWSServer));
  console.Send(Upgrade("/admin", "Host: a\r\n"));
  EXPECT_EQ(console.ReadAll(), kUpgrade);
  EXPECT_TRUE(console.Closed());
}

}  // namespace
}  // namespace zr
