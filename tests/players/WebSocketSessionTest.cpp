// Player sessions over real loopback WebSockets: the connection steps run on their own
// threads as under the listener, the clients speak masked frames.
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/net/WebSocketFrames.h"
#include "players/PlayerTestSupport.h"
#include "players/WsLoopback.h"

namespace zr::test {
namespace {

class WebSocketSessionTest : public PlayersTest {
 protected:
  std::unique_ptr<WsTestClient> Connect() { return std::make_unique<WsTestClient>(server_.Port()); }

  // "Session" with PNum 1; answers the "Session" reply.
  TStringList Start(WsTestClient& c, const std::string& pc = "pc") {
    c.Send({{"Response", "Session"}, {"PNum", "1"}, {"Version", "7.29"}, {"PC", pc}});
    TStringList lang = c.Next();
    EXPECT_EQ(lang.Values("Command"), "Language");
    TStringList s = c.Next();
    EXPECT_EQ(s.Values("Command"), "Session");
    return s;
  }
  // Waits (real time) until the condition holds.
  template <class F>
  static bool Eventually(F&& f) {
    for (int i = 0; i < 500; ++i) {
      if (f()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  WsTestServer server_;
};

TEST_F(WebSocketSessionTest, NewAccountLoginAndReconnect) {
  auto c = Connect();
  TStringList s = Start(*c);
  const std::string id = s.Values("ID"), reconKey = s.Values("ReconKey");
  EXPECT_EQ(id, "00000001");

  c->Send({{"Response", "NewAccount"},
           {"ID", id},
           {"PNum", "2"},
           {"Player", "carol"},
           {"RealName", "Carol"},
           {"Hash", MakePasswordHash("pw", "1A2B3C4D")},
           {"Email", "carol@example.com"},
           {"Avatar", "3"}});
  EXPECT_EQ(c->Next().Values("Command"), "ValidateAccount");
  EXPECT_EQ(c->Next().Values("Text"), "New account has been created for carol");

  c->Send({{"Response", "LoginRequest"}, {"ID", id}, {"PNum", "3"}, {"Player", "Carol"}});
  TStringList salt = c->Next();
  ASSERT_EQ(salt.Values("Command"), "LoginSalt");
  ASSERT_EQ(salt.Values("Salt"), "1A2B3C4D");

  const std::string hash = SHA256Hex("pw" + salt.Values("Salt"));
  const std::string next = MakePasswordHash("pw", "99887766");
  c->Send({{"Response", "login"},
           {"ID", id},
           {"PNum", "4"},
           {"Player", "carol"},
           {"Hash", hash},
           {"NextHash", next}});
  TStringList login = c->Next();
  EXPECT_EQ(login.Values("Command"), "Login");
  EXPECT_EQ(login.Values("Status"), "Ok");
  EXPECT_EQ(login.Values("Player"), "carol");
  EXPECT_EQ(login.Values("Avatar"), "3");
  std::vector<std::string> after;
  for (int i = 0; i < 3; ++i) after.push_back(c->Next().Values("Command"));
  EXPECT_EQ(after, (std::vector<std::string>{"PlayerSettings", "TablesSitting", "TablesWaiting"}));

  // The proof of one login is useless for the next.
  auto other = Connect();
  TStringList s2 = Start(*other, "pc2");
  other->Send({{"Response", "Login"},
               {"ID", s2.Values("ID")},
               {"PNum", "2"},
               {"Player", "carol"},
               {"Hash", hash},
               {"NextHash", next}});
  TStringList refused = other->Next();
  EXPECT_EQ(refused.Values("Status"), "Error");
  EXPECT_EQ(refused.Values("Text"), "Invalid password");

  // The socket drops; a new connection takes the session over with the reconnect key.
  auto session = GetSession(id);
  ASSERT_TRUE(session);
  c->Close();
  ASSERT_TRUE(Eventually([&] { return session->Status() == "Discon"; }));
  auto back = Connect();
  back->Send({{"Response", "Reconnect"},
              {"ID", id},
              {"PNum", "5"},
              {"Player", "carol"},
              {"ReconKey", reconKey}});
  TStringList refresh = back->Next();
  EXPECT_EQ(refresh.Values("Command"), "RefreshTables");
  EXPECT_EQ(session->Status(), "Ok");
  EXPECT_EQ(session->Player(), "carol");
}

// A frame that breaks the rules gets a close frame that says why, then the socket closes.
TEST_F(WebSocketSessionTest, ProtocolErrorsCloseWithTheirCode) {
  const std::string session = R"({"Response":"Session","PNum":"1","Version":"7.29"})";
  const struct {
    const char* name;
    std::vector<std::pair<uint8_t, std::string>> frames;
    uint16_t code;
  } cases[] = {
      {"reserved bit", {{0xC1, session}}, kWSCloseProtocol},
      {"not UTF-8", {{0x81, "{\"Response\":\"\xC3(\"}"}}, kWSCloseNotUtf8},
      {"binary", {{0x82, session}}, kWSCloseUnsupported},
      {"continuation alone", {{0x80, session}}, kWSCloseProtocol},
      {"client close", {{0x88, ""}}, kWSCloseNormal},
  };
  for (const auto& c : cases) {
    auto client = Connect();
    for (const auto& [first, payload] : c.frames) client->SendFrame(first, payload);
    const WsTestClient::Frame f = client->Read();
    EXPECT_EQ(f.opcode, 8) << c.name;
    EXPECT_EQ(f.closeCode, c.code) << c.name;
    EXPECT_TRUE(client->Ended()) << c.name;
  }
  EXPECT_EQ(SessionList().Count(), 0);
  // A message in fragments is one request.
  auto client = Connect();
  client->SendFrame(0x01, session.substr(0, 20));
  client->SendFrame(0x80, session.substr(20));
  EXPECT_EQ(client->Next().Values("Command"), "Language");
}

// Holds the one-second pauses (the connection's wait between its close frame and the
// socket's end) until let go; every other sleep moves the virtual time as before.
class HeldPauseClock final : public IClock {
 public:
  explicit HeldPauseClock(VirtualClock& base) : base_(base) {}
  int64_t MonotonicMs() override { return base_.MonotonicMs(); }
  int64_t UnixMs() override { return base_.UnixMs(); }
  void SleepMs(int64_t ms) override {
    if (ms == 1000) {
      std::unique_lock<std::mutex> l(m_);
      ++held_;
      cv_.notify_all();
      cv_.wait(l, [&] { return released_; });
    }
    base_.Advance(ms);
  }
  bool IsVirtual() const override { return true; }
  bool WaitHeld() {
    std::unique_lock<std::mutex> l(m_);
    return cv_.wait_for(l, std::chrono::seconds(5), [&] { return held_ > 0; });
  }
  void Release() {
    std::lock_guard<std::mutex> g(m_);
    released_ = true;
    cv_.notify_all();
  }
  void Hold() {
    std::lock_guard<std::mutex> g(m_);
    held_ = 0;
    released_ = false;
  }

 private:
  VirtualClock& base_;
  std::mutex m_;
  std::condition_variable cv_;
  int held_ = 0;
  bool released_ = false;
};

// After the close frame nothing more goes out on the connection, however the session's
// packets are sent (a table thread's direct write, the connection's queue): the client's
// close answered, and the server's own at a protocol error.
TEST_F(WebSocketSessionTest, NothingIsWrittenAfterTheCloseFrame) {
  const struct {
    const char* name;
    uint8_t first;
    std::string payload;
    uint16_t code;
  } cases[] = {
      {"client close", 0x88, "", kWSCloseNormal},
      {"binary", 0x82, "x", kWSCloseUnsupported},
  };
  VirtualClock base;
  HeldPauseClock held(base);
  ScopedClock scoped(held);
  for (const auto& k : cases) {
    held.Hold();
    // A failed check must not leave the connection's thread held.
    struct LetGo {
      HeldPauseClock& clock;
      ~LetGo() { clock.Release(); }
    } letGo{held};
    auto c = Connect();
    TStringList s = Start(*c);
    auto session = GetSession(s.Values("ID"));
    ASSERT_TRUE(session) << k.name;
    std::shared_ptr<TPlayerConnection> link = session->Connection();
    ASSERT_TRUE(link) << k.name;
    c->SendFrame(k.first, k.payload);
    const WsTestClient::Frame close = c->Read();
    EXPECT_EQ(close.opcode, 8) << k.name;
    EXPECT_EQ(close.closeCode, k.code) << k.name;
    ASSERT_TRUE(held.WaitHeld()) << k.name;

    // The connection's thread waits before it closes the socket: a table thread's packet
    // (written at once), a direct write, and one the queue sends.
    ClientPacket p;
    p.AddPair("Command", "\"Late\"");
    session->SendPacket(p);
    EXPECT_TRUE(link->WriteTextsNow({R"({"Command":"Now"})"})) << k.name;
    {
      std::lock_guard<std::mutex> g(session->SendLock());
      std::thread table([&] { session->SendPacket(p); });
      table.join();
    }
    session->QueueSend(kSendPerStep);
    EXPECT_EQ(session->QueueCount(), 0) << k.name;
    const WsTestClient::Frame after = c->Read(300);
    EXPECT_EQ(after.opcode, -1) << k.name << ": " << after.text;
    held.Release();
    EXPECT_TRUE(c->Ended()) << k.name;
  }
}

TEST_F(WebSocketSessionTest, MaxSessionsClosesWith4003) {
  SettingOverride max(vtMaxSessions, "0");
  auto c = Connect();
  c->Send({{"Response", "Session"}, {"PNum", "1"}, {"Version", "7.29"}});
  WsTestClient::Frame f = c->Read();
  EXPECT_EQ(f.opcode, 8);
  EXPECT_EQ(f.closeCode, 4003);
  EXPECT_TRUE(c->Ended());
  EXPECT_EQ(SessionList().Count(), 0);
}

TEST_F(WebSocketSessionTest, PingAfterTwentyIdleSecondsOfVirtualTime) {
  auto c = Connect();
  const int64_t started = clock_.MonotonicMs();  // no later than the last frame sent
  Start(*c);
  WsTestClient::Frame f = c->Read();
  ASSERT_EQ(f.opcode, 1);
  EXPECT_EQ(f.text, R"({"Command":"Ping","Pong":"No"})");
  EXPECT_GE(clock_.MonotonicMs() - started, 20000);
}

TEST_F(WebSocketSessionTest, QueueKeepsTheFirstThousandPackets) {
  auto c = Connect();
  TStringList s = Start(*c);
  auto session = GetSession(s.Values("ID"));
  {
    // A frame is going out (the send lock is held) while a table thread sends: every
    // packet queues behind it.
    std::lock_guard<std::mutex> g(session->SendLock());
    std::thread table([&] {
      for (int i = 0; i < 1001; ++i) {
        ClientPacket p;
        p.AddPair("Command", "\"N\"");
        p.AddPair("I", std::to_string(i));
        session->SendPacket(p);
      }
    });
    table.join();
  }
  for (int i = 0; i < 1000; ++i) {
    TStringList p = c->Next();
    ASSERT_EQ(p.Values("I"), std::to_string(i));
  }
  TStringList more = c->Next(300);
  EXPECT_NE(more.Values("Command"), "N");
}

TEST_F(WebSocketSessionTest, ReconnectOnALiveSessionAndTheOldSocketClosing) {
  auto a = Connect();
  TStringList s = Start(*a);
  const std::string id = s.Values("ID");
  auto session = GetSession(id);

  // A wrong proof: only the new connection is closed.
  auto bad = Connect();
  bad->Send(
      {{"Response", "Reconnect"}, {"ID", id}, {"PNum", "2"}, {"Player", ""}, {"ReconKey", "x"}});
  EXPECT_TRUE(bad->Ended());
  EXPECT_EQ(session->Status(), "Ok");
  a->Send({{"Response", "LoginRequest"}, {"ID", id}, {"PNum", "2"}, {"Player", "nobody"}});
  EXPECT_EQ(a->Next().Values("Text"), "Unknown player: nobody");

  // The right key: the session moves; the old socket's end changes nothing.
  auto b = Connect();
  b->Send({{"Response", "Reconnect"},
           {"ID", id},
           {"PNum", "3"},
           {"Player", ""},
           {"ReconKey", s.Values("ReconKey")}});
  EXPECT_EQ(b->Next().Values("Command"), "RefreshTables");
  const int before = server_.Active();
  a->Close();
  ASSERT_TRUE(Eventually([&] { return server_.Active() < before; }));
  EXPECT_EQ(session->Status(), "Ok");
  EXPECT_EQ(session->Disconnected(), 0);
  b->Send({{"Response", "LoginRequest"}, {"ID", id}, {"PNum", "4"}, {"Player", "nobody"}});
  EXPECT_EQ(b->Next().Values("Command"), "Login");
}

}  // namespace
}  // namespace zr::test
