#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "accounts/ConnectionLog.h"
#include "foundation/EventLog.h"
#include "foundation/SysSettings.h"
#include "platform/Clock.h"

namespace zr {
namespace {

struct FakeConn : TConnContext {
  ~FakeConn() override { ReleaseConnectRec(); }
  void CloseConnection() noexcept override { ++closed; }
  std::atomic<int> closed{0};
};

constexpr TVarType kLimitVars[] = {vtMaxHTTPConnections, vtMaxHTTPConnectionsIP, vtMaxWSConnections,
                                   vtMaxWSConnectionsIP, vtConnectionSweep};

class ConnectionLimitsTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override {
    conns_.clear();  // records leave the tracker before it goes
    Reset();
  }
  static void Reset() {
    for (TVarType v : kLimitVars) SysVar(v).SetiValue(0);
    SysVar(vtMaxWhitelist).SetsValue("");
  }
  FakeConn& Conn() {
    conns_.push_back(std::make_unique<FakeConn>());
    return *conns_.back();
  }
  int Http(const std::string& ip) { return data_.AddHTTP(Conn(), ip); }
  int Ws(const std::string& ip, const std::string& proxy = "") {
    return data_.AddTCP(Conn(), "", ip, proxy);
  }

  VirtualClock clock_;
  ScopedClock scoped_{clock_};
  TConnectData data_;
  std::vector<std::unique_ptr<FakeConn>> conns_;
};

TEST_F(ConnectionLimitsTest, AdmissionTable) {
  struct Case {
    const char* name;
    TVarType var;
    int limit;
    bool http;
    std::vector<const char*> ips;
    std::vector<int> results;
  } cases[] = {
      {"no limits", vtMaxHTTPConnections, 0, true, {"a.1", "a.1", "a.1"}, {0, 0, 0}},
      {"WS total", vtMaxWSConnections, 2, false, {"1.1.1.1", "2.2.2.2", "3.3.3.3"}, {0, 0, 1}},
      {"WS per address",
       vtMaxWSConnectionsIP,
       2,
       false,
       {"1.1.1.1", "1.1.1.1", "1.1.1.1", "2.2.2.2"},
       {0, 0, 2, 0}},
      {"HTTP total", vtMaxHTTPConnections, 1, true, {"1.1.1.1", "2.2.2.2"}, {0, 1}},
      {"HTTP per address",
       vtMaxHTTPConnectionsIP,
       1,
       true,
       {"1.1.1.1", "1.1.1.1", "1.1.1.2"},
       {0, 2, 0}},
      {"per address exact text",
       vtMaxWSConnectionsIP,
       1,
       false,
       {"::1", "0:0:0:0:0:0:0:1"},
       {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TConnectData data;
    std::vector<std::unique_ptr<FakeConn>> conns;
    SysVar(c.var).SetiValue(c.limit);
    int refused = 0;
    for (size_t i = 0; i < c.ips.size(); ++i) {
      conns.push_back(std::make_unique<FakeConn>());
      const int r = c.http ? data.AddHTTP(*conns.back(), c.ips[i])
                           : data.AddTCP(*conns.back(), "", c.ips[i], "");
      EXPECT_EQ(r, c.results[i]) << i;
      EXPECT_EQ(conns.back()->ConnectRec() != nullptr, r == 0) << "a refusal creates no record";
      if (r != 0) ++refused;
    }
    EXPECT_EQ(c.http ? data.HTTPCount() : data.TCPCount(),
              static_cast<int>(c.ips.size()) - refused);
    EXPECT_EQ(c.http ? data.ClearHTTPRejects() : data.ClearTCPRejects(), refused);
    EXPECT_EQ(c.http ? data.ClearTCPRejects() : data.ClearHTTPRejects(), 0);
    conns.clear();
    EXPECT_EQ(data.HTTPCount() + data.TCPCount(), 0) << "ending connections leave the lists";
    SysVar(c.var).SetiValue(0);
  }
}

TEST_F(ConnectionLimitsTest, RecordsCarryTheGivenAddresses) {
  FakeConn& c = Conn();
  ASSERT_EQ(data_.AddTCP(c, "", "203.0.113.7", "10.0.0.1"), 0);
  const TConnectRec* rec = c.ConnectRec();
  EXPECT_EQ(rec->IP(), "203.0.113.7");
  EXPECT_EQ(rec->Proxy(), "10.0.0.1");
  EXPECT_FALSE(rec->isHTTP());
  c.ConnectRec()->SetID("0000002A");
  EXPECT_EQ(rec->ID(), "0000002A");
  // The proxy does not count: limits go by the address the connection layer gave.
  SysVar(vtMaxWSConnectionsIP).SetiValue(1);
  EXPECT_EQ(Ws("203.0.113.7", "10.0.0.2"), 2);
  EXPECT_EQ(Ws("10.0.0.1"), 0);
}

TEST_F(ConnectionLimitsTest, WhitelistedAddressesPassButStillCount) {
  SysVar(vtMaxWhitelist).SetsValue("192.168.*.*, 10.0.0.1\r\n::1");
  SysVar(vtMaxWSConnections).SetiValue(2);
  SysVar(vtMaxWSConnectionsIP).SetiValue(1);
  EXPECT_TRUE(TConnectData::IsWhitelisted("192.168.4.20"));
  EXPECT_TRUE(TConnectData::IsWhitelisted("10.0.0.1"));
  EXPECT_TRUE(TConnectData::IsWhitelisted("::1"));
  EXPECT_FALSE(TConnectData::IsWhitelisted("10.0.0.2"));

  EXPECT_EQ(Ws("192.168.4.20"), 0);
  EXPECT_EQ(Ws("192.168.4.20"), 0);
  EXPECT_EQ(Ws("192.168.4.20"), 0);  // past both limits
  EXPECT_EQ(Ws("10.0.0.2"), 1);      // the whitelisted ones fill the total for others
  EXPECT_EQ(data_.TCPCount(), 3);
}

TEST_F(ConnectionLimitsTest, SweepClosesIdleConnectionsAndLogsCounts) {
  SysVar(vtConnectionSweep).SetiValue(2);
  SysVar(vtMaxWSConnections).SetiValue(2);
  FakeConn& idle = Conn();
  FakeConn& busy = Conn();
  ASSERT_EQ(data_.AddTCP(idle, "", "1.1.1.1", ""), 0);
  ASSERT_EQ(data_.AddTCP(busy, "", "2.2.2.2", ""), 0);
  FakeConn& http = Conn();
  ASSERT_EQ(data_.AddHTTP(http, "3.3.3.3"), 0);
  EXPECT_EQ(Ws("4.4.4.4"), 1);

  clock_.Advance(60000);
  data_.TickTCP(busy);
  data_.TickTCP(http);  // the wrong kind marks nothing
  clock_.Advance(60000 - 1);
  EXPECT_EQ(data_.KillIdleTCP(), 0);  // one millisecond short of two minutes
  clock_.Advance(1);

  LogData().ClearEventLog();
  data_.SweepConnections();
  EXPECT_EQ(idle.closed, 1);
  EXPECT_EQ(busy.closed, 0);
  EXPECT_EQ(http.closed, 1);
  EXPECT_TRUE(idle.ConnectRec()->Killed());
  EXPECT_EQ(data_.TCPCount(), 1);
  EXPECT_EQ(data_.HTTPCount(), 0);
  const std::string events = LogData().GetAllEvents();
  EXPECT_NE(events.find("|Connect|HTTP port sweeps: 1"), std::string::npos);
  EXPECT_NE(events.find("|Connect|WS port sweeps: 1"), std::string::npos);
  EXPECT_NE(events.find("|Connect|WS port rejections: 1"), std::string::npos);
  EXPECT_EQ(events.find("HTTP port rejections"), std::string::npos);
  EXPECT_EQ(data_.ClearTCPRejects(), 0);

  idle.ReleaseConnectRec();  // a swept record's end leaves the lists alone
  EXPECT_EQ(data_.TCPCount(), 1);
  SysVar(vtConnectionSweep).SetiValue(0);
  clock_.Advance(3600000);
  EXPECT_EQ(data_.KillIdleTCP(), 0);
}

TEST_F(ConnectionLimitsTest, IdleAgeSurvivesTheTickWrap) {
  clock_.SetMonotonic(0xFFFFFFFFLL - 30000);  // the 32-bit tick wraps in 30 s
  SysVar(vtConnectionSweep).SetiValue(2);
  FakeConn& c = Conn();
  ASSERT_EQ(data_.AddTCP(c, "", "1.1.1.1", ""), 0);
  clock_.Advance(90000);
  EXPECT_EQ(data_.KillIdleTCP(), 0);
  clock_.Advance(30000);
  EXPECT_EQ(data_.KillIdleTCP(), 1);
}

TEST_F(ConnectionLimitsTest, ConsoleRecordsAreNeverListed) {
  SysVar(vtMaxHTTPConnections).SetiValue(1);
  SysVar(vtConnectionSweep).SetiValue(2);
  FakeConn& console = Conn();
  TConnectRec* rec = TConnectRec::Create(console, "A-00000001", "5.5.5.5", "", false, true);
  EXPECT_EQ(console.ConnectRec(), rec);
  EXPECT_TRUE(rec->isAdmin());
  EXPECT_EQ(Http("6.6.6.6"), 0);
  EXPECT_EQ(data_.HTTPCount() + data_.TCPCount(), 1);
  clock_.Advance(3600000);
  EXPECT_EQ(data_.KillIdleTCP() + data_.KillIdleHTTP(), 1);
  EXPECT_EQ(console.closed, 0);
}

TEST(ConnectionLimitsConcurrencyTest, ConnectionsComeAndGoDuringSweeps) {
  SysVar(vtMaxWSConnectionsIP).SetiValue(3);
  SysVar(vtConnectionSweep).SetiValue(2);
  VirtualClock clock;
  ScopedClock scoped(clock);
  TConnectData data;
  std::atomic<bool> stop{false};
  std::atomic<int> admitted{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 300; ++i) {
        FakeConn c;
        if (data.AddTCP(c, "", "10.0.0." + std::to_string(t % 3), "") == 0) {
          ++admitted;
          data.TickTCP(c);
        }
      }
    });
  }
  std::thread sweeper([&] {
    while (!stop) {
      clock.Advance(60000);  // records go idle while their connections tick and end
      data.KillIdleTCP();
      data.ClearTCPRejects();
    }
  });
  for (auto& th : threads) th.join();
  stop = true;
  sweeper.join();
  EXPECT_GT(admitted.load(), 0);
  EXPECT_EQ(data.TCPCount(), 0);
  SysVar(vtMaxWSConnectionsIP).SetiValue(0);
  SysVar(vtConnectionSweep).SetiValue(0);
}

}  // namespace
}  // namespace zr
