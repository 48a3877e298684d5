// A scripted console over real loopback sockets: the listeners route to the console's
// entry points, which log in, push, list, terminate, browse and download.
#include <filesystem>
#include <fstream>

#include "admin/AdminPushes.h"
#include "admin/AdminTestSupport.h"
#include "admin/HTMLAdmin.h"
#include "admin/PlayerConnections.h"
#include "foundation/EventLog.h"
#include "net/ConnectionEntries.h"
#include "net/Listeners.h"
#include "net/NetTestClient.h"

namespace zr::test {
namespace {

class OnePlayer : public TPlayerSessionsView {
 public:
  std::vector<std::string> killed;
  std::vector<std::string> SessionIDs() override { return {"P-1"}; }
  bool Row(const std::string& id, TPlayerConnRow& row) override {
    if (id != "P-1" || !killed.empty()) return false;
    row.values = {"P-1", "Lobby", "Ann", "0", "PC", "192.0.2.1", "", "", "", "", "3", "4"};
    row.player = "Ann";
    return true;
  }
  bool WithSessionLock(const std::string& id, const std::function<void()>& fn) override {
    if (id != "P-1") return false;
    fn();
    return true;
  }
  void SendMessage(const std::string&, const std::string&, const std::string&) override {}
  bool SendDebugRequest(const std::string&, const std::string&) override { return false; }
  void LogoutPlayer(const std::string&, const std::string&) override {}
  void RemoveSession(const std::string&) override {}
  void SendKillMessage(const std::string& id, const std::string&) override { killed.push_back(id); }
  void RefreshDirectory() override {}
  std::string SearchReport(const std::string&) override { return {}; }
  TGUIUpdate* ConnectionsQueue() override { return nullptr; }
};

// A console's WebSocket as a browser would hold it.
class WSClient {
 public:
  explicit WSClient(uint16_t port) : c_(port) {
    c_.Send(
        "GET /admin HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    std::string head;
    while (head.find("\r\n\r\n") == std::string::npos) {
      const std::string more = c_.Read(1, 5000);
      if (more.empty()) break;
      head += more;
    }
    upgraded = head.rfind("HTTP/1.1 101", 0) == 0;
  }
  void Send(const std::string& json) { c_.Send(nettest::MaskedTextFrame(json)); }
  // The next text frame, skipping pings; empty after the time limit.
  std::string Next(int limitMs = 5000) {
    for (;;) {
      const std::string h = c_.Read(2, limitMs);
      if (h.size() < 2) return {};
      uint64_t len = static_cast<uint8_t>(h[1]) & 0x7F;
      if (len == 126) {
        const std::string l = c_.Read(2, limitMs);
        len = (uint64_t(uint8_t(l[0])) << 8) | uint8_t(l[1]);
      } else if (len == 127) {
        const std::string l = c_.Read(8, limitMs);
        len = 0;
        for (char b : l) len = (len << 8) | uint8_t(b);
      }
      const std::string text = c_.Read(len, limitMs);
      if (text != "{\"Command\":\"Ping\"}") return text;
    }
  }
  // The next frame whose command is the one asked for.
  std::string Expect(const std::string& command) {
    for (int i = 0; i < 50; ++i) {
      const std::string t = Next();
      if (t.empty() || Field(t, "Command") == command) return t;
    }
    return {};
  }
  bool upgraded = false;

 private:
  nettest::TClient c_;
};

class ConsoleOverNetworkTest : public AdminTest {
 protected:
  void SetUp() override {
    AdminTest::SetUp();
    clock_.reset();  // real time: real sockets and threads
    for (auto [v, value] :
         std::vector<std::pair<TVarType, std::string>>{{vtLocalIP, "127.0.0.1"},
                                                       {vtHTTPPort, "0"},
                                                       {vtWSPort, "0"},
                                                       {vtHTTPSPort, "0"},
                                                       {vtWSSPort, "0"},
                                                       {vtSSL, "No"},
                                                       {vtKeepAlive, "No"},
                                                       {vtSameOriginPolicy, "No"}})
      settings_.push_back(std::make_unique<SettingOverride>(v, value));
    players_ = std::make_shared<OnePlayer>();
    BindPlayerSessionsView(players_.get());
    BindAdminConsole();
    StartListeners();
  }
  void TearDown() override {
    FreeListeners();
    BindConsoleEntries(nullptr);
    BindLogBroadcast(nullptr);
    BindPlayerSessionsView(nullptr);
    AdminTest::TearDown();
  }
  uint16_t Port(TListenerKind kind) {
    const auto ports = ListenerPorts(kind);
    return ports.empty() ? 0 : ports[0];
  }
  std::shared_ptr<OnePlayer> players_;
};

TEST_F(ConsoleOverNetworkTest, EmbeddedPageAndFiles) {
  for (std::string_view name : kAdminSourceNames) EXPECT_NE(FindAdminSource(name), nullptr) << name;
  for (std::string_view name : kAdminImageNames) {
    const TAdminMemFile* f = FindAdminImage(name);
    ASSERT_NE(f, nullptr) << name;
    EXPECT_EQ(f->bytes->substr(1, 3), "PNG") << name;
  }
  EXPECT_EQ(FindAdminSource("AManifest")->mime, "application/manifest+json");
  nettest::TClient page(Port(lkHTTPServer));
  page.Send("GET /admin HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  const std::string html = page.ReadAll();
  EXPECT_EQ(html.rfind("HTTP/1.1 200", 0), 0u);
  EXPECT_NE(html.find("AdminSource?Name=AdminMinJs&amp;Ver=7.29&amp;Crc="), std::string::npos);
  nettest::TClient js(Port(lkHTTPServer));
  js.Send(
      "GET /AdminSource?Name=adminminjs HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  const std::string script = js.ReadAll();
  EXPECT_NE(script.find("application/javascript"), std::string::npos);
  EXPECT_NE(script.find("AdminLoginRequest"), std::string::npos);
}

TEST_F(ConsoleOverNetworkTest, ScriptedConsoleConcurrency) {
  std::filesystem::create_directories(dir_ + "Logs");
  std::ofstream(dir_ + "Logs/EventLog 2026-12-12.txt") << "today's events\n";
  WSClient ws(Port(lkWSServer));
  ASSERT_TRUE(ws.upgraded);
  ws.Send("{\"Command\":\"AdminLoginRequest\",\"UserName\":\"Administrator\"}");
  const std::string salt = ws.Expect("AdminLoginSalt");
  const std::string id = Field(salt, "SessionID");
  const std::string next = StoredHash("secret", "ABCDEF01");
  ws.Send("{\"Command\":\"AdminLogin\",\"UserName\":\"Administrator\",\"Hash\":\"" +
          SHA256Hex("secret" + Field(salt, "Salt")) + "\",\"NextHash\":\"" + next +
          "\",\"SessionID\":\"" + id + "\"}");
  const std::string login = ws.Expect("AdminLogin");
  ASSERT_EQ(Field(login, "UserName"), "Administrator");
  const std::string token = Field(login, "Token");
  auto cmd = [&](const std::string& command, const std::string& fields = "") {
    ws.Send("{\"Command\":\"" + command + "\",\"SessionID\":\"" + id + "\"" +
            (fields.empty() ? "" : "," + fields) + "}");
  };
  cmd("ServerInfo");
  EXPECT_EQ(Field(ws.Expect("ServerInfo"), "Version"), "7.29");
  BroadcastStatusUpdate();  // the service host's refresh
  EXPECT_FALSE(ws.Expect("StatusUpdate").empty());

  cmd("ConnectionsInit");
  EXPECT_EQ(Field(ws.Expect("ConnectionsInit"), "Count"), "1");
  cmd("AdminConnectionsInit");
  EXPECT_NE(Field(ws.Expect("AdminConnectionsInit"), "Values1").find(id), std::string::npos);
  cmd("ConnectionsTerminate", "\"Connections\":[\"P-1\"]");
  cmd("SystemBrowseStart", "\"Path\":\"\",\"Title\":\"Files\",\"Type\":\"\"");
  const std::string browse = ws.Expect("SystemBrowse");
  EXPECT_EQ(players_->killed, std::vector<std::string>{"P-1"});
  const std::string data = Field(browse, "Path");
  cmd("SystemEditBrowse",
      "\"Path\":\"" + data + "\",\"Name\":\"Logs\",\"Title\":\"Files\",\"Type\":\"\"");
  EXPECT_NE(ws.Expect("SystemBrowse").find("EventLog 2026-12-12.txt"), std::string::npos);
  cmd("SystemBrowseDownload",
      "\"Path\":\"" + data + "Logs/\",\"Name\":\"EventLog 2026-12-12.txt\"");
  const std::string href = Field(ws.Expect("SystemBrowseDownload"), "HRef");
  ASSERT_FALSE(href.empty());

  nettest::TClient http(Port(lkHTTPServer));
  http.Send("GET /" + href + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  const std::string reply = http.ReadAll();
  EXPECT_EQ(reply.rfind("HTTP/1.1 200", 0), 0u) << reply;
  EXPECT_NE(reply.find("\r\n\r\ntoday's events\n"), std::string::npos);
  // The file swapped for a link after its link was made: nothing is sent.
  std::filesystem::remove(dir_ + "Logs/EventLog 2026-12-12.txt");
  std::filesystem::create_symlink(dir_ + "registry.conf", dir_ + "Logs/EventLog 2026-12-12.txt");
  nettest::TClient swapped(Port(lkHTTPServer));
  swapped.Send("GET /" + href + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  const std::string refused = swapped.ReadAll();
  EXPECT_NE(refused.rfind("HTTP/1.1 200", 0), 0u) << refused;
  EXPECT_NE(LogData().GetAllErrors().find("Admin file download error (Cannot open "),
            std::string::npos);

  // Reconnect: the token works, the stored hash does not.
  WSClient bad(Port(lkWSServer));
  bad.Send("{\"Command\":\"AdminReconnect\",\"UserName\":\"Administrator\",\"Hash\":\"" + next +
           "\"}");
  EXPECT_EQ(bad.Next(1500), "");
  WSClient good(Port(lkWSServer));
  good.Send("{\"Command\":\"AdminReconnect\",\"UserName\":\"Administrator\",\"Hash\":\"" + token +
            "\"}");
  const std::string back = good.Expect("AdminReconnect");
  EXPECT_EQ(Field(back, "UserName"), "Administrator");
  // The first console was logged out by the reconnect of the same user.
  EXPECT_FALSE(ws.Expect("AdminLogout").empty());

  // Terminated from another console, the console cannot come back with its token.
  AddProfileAccount("Olga", "Ops", "{\"aconnTerminateButton\":\"ReadWrite\"}");
  WSClient ops(Port(lkWSServer));
  ops.Send("{\"Command\":\"AdminLoginRequest\",\"UserName\":\"Olga\"}");
  const std::string opsSalt = ops.Expect("AdminLoginSalt");
  const std::string opsId = Field(opsSalt, "SessionID");
  ops.Send("{\"Command\":\"AdminLogin\",\"UserName\":\"Olga\",\"Hash\":\"" +
           SHA256Hex("pw" + Field(opsSalt, "Salt")) + "\",\"NextHash\":\"" +
           StoredHash("pw", "ABCDEF02") + "\",\"SessionID\":\"" + opsId + "\"}");
  ASSERT_EQ(Field(ops.Expect("AdminLogin"), "UserName"), "Olga");
  ops.Send("{\"Command\":\"AdminConnectionsTerminate\",\"SessionID\":\"" + opsId +
           "\",\"Connections\":\"" + Field(back, "SessionID") + "\"}");
  EXPECT_FALSE(good.Expect("AdminLogout").empty());
  WSClient again(Port(lkWSServer));
  again.Send("{\"Command\":\"AdminReconnect\",\"UserName\":\"Administrator\",\"Hash\":\"" + token +
             "\"}");
  EXPECT_EQ(again.Next(1500), "");
}

}  // namespace
}  // namespace zr::test
