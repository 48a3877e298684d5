// Many connections at once on the listeners, and a stop while some are still open: every
// reply arrives whole and the stop ends every connection thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "foundation/Globals.h"
#include "net/ConnectionEntries.h"
#include "net/Listeners.h"
#include "net/NetTestClient.h"
#include "platform/net/WebSocketFrames.h"
#include "support/SettingOverride.h"

namespace zr {
namespace {

using nettest::MaskedTextFrame;
using nettest::TClient;

// The player side as an echo: each text frame comes back with "echo " in front.
class TEchoPlayers final : public IPlayerEntries {
 public:
  void PlayerCommandGet(TWebConnection&, THttpRequest& request, THttpResponse& response,
                        bool) override {
    response.SetText("page " + request.Param("n"));
  }
  void PlayerConnect(TWebConnection& connection, const std::string& ip,
                     const std::string& proxy) override {
    TConnectRec::Create(connection, "", ip, proxy, false, false);
  }
  void PlayerExecute(TWebConnection& connection) override {
    bool close = false;
    std::string text;
    ReadWSFrame(connection, close, text);
    if (!text.empty()) WriteWSFrame(&connection, "echo " + text);
    if (close) connection.Disconnect();
  }
  void PlayerDisconnect(TWebConnection&) override { ++disconnects; }
  std::atomic<int> disconnects{0};
};

TEST(ListenerConcurrencyTest, ManyConnectionsThenStopWithSomeOpen) {
  SettingOverride localIP(vtLocalIP, "127.0.0.1");
  SettingOverride ports[] = {
      {vtHTTPPort, "0"}, {vtWSPort, "0"}, {vtHTTPSPort, "0"}, {vtWSSPort, "0"}};
  SettingOverride ssl(vtSSL, "No");
  SettingOverride keepAlive(vtKeepAlive, "Yes");
  SettingOverride origin(vtSameOriginPolicy, "No");
  SettingOverride maxHTTP(vtMaxHTTPConnections, "0");
  SettingOverride maxWS(vtMaxWSConnections, "0");
  TEchoPlayers players;
  BindPlayerEntries(&players);
  Globals().SetRunning(true);
  StartListeners();
  const uint16_t http = ListenerPorts(lkHTTPServer).at(0);
  const uint16_t ws = ListenerPorts(lkWSServer).at(0);

  std::atomic<int> failures{0};
  std::vector<std::thread> clients;
  for (int t = 0; t < 6; ++t) {
    clients.emplace_back([&, t] {
      if (t % 2 == 0) {
        TClient client(http);
        for (int i = 0; i < 20; ++i) {
          client.Send("GET /p?n=" + std::to_string(i) + " HTTP/1.1\r\nHost: a\r\n\r\n");
          const std::string body = "page " + std::to_string(i);
          std::string all;
          while (all.find(body) == std::string::npos && !client.Closed()) {
            const std::string more = client.Read(1, 5000);
            if (more.empty()) break;
            all += more;
          }
          if (all.find(body) == std::string::npos) ++failures;
        }
      } else {
        TClient client(ws);
        client.Send(
            "GET / HTTP/1.1\r\nHost: a\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n");
        if (client.Read(129).find("101") == std::string::npos) ++failures;
        for (int i = 0; i < 20; ++i) {
          const std::string text = "m" + std::to_string(t) + "-" + std::to_string(i);
          client.Send(MaskedTextFrame(text));
          const std::string expect =
              std::string("\x81") + static_cast<char>(5 + text.size()) + "echo " + text;
          if (client.Read(expect.size()) != expect) ++failures;
        }
      }
    });
  }
  for (std::thread& c : clients) c.join();
  EXPECT_EQ(failures.load(), 0);

  // Connections still open when the listeners stop: idle ones, one in the middle of its
  // first-line wait, one in the handshake.
  TClient idleWS(ws);
  idleWS.Send("GET / HTTP/1.1\r\nHost: a\r\nSec-WebSocket-Key: x\r\n\r\n");
  idleWS.Read(129);
  TClient peeking(http);
  peeking.Send("GET /slow");
  TClient handshaking(ws);
  handshaking.Send("GET / HTTP/1.1\r\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  FreeListeners();
  EXPECT_EQ(idleWS.ReadAll(2000), "");
  EXPECT_TRUE(idleWS.Closed());
  EXPECT_TRUE(peeking.ReadAll(2000).empty() && peeking.Closed());
  EXPECT_TRUE(handshaking.ReadAll(2000).empty() && handshaking.Closed());
  EXPECT_GE(players.disconnects.load(), 4);
  BindPlayerEntries(nullptr);
  Globals().SetRunning(false);
}

}  // namespace
}  // namespace zr
