// Table threads queueing packets while clients read, one session is killed from another
// thread and another reconnects: frames never interleave or reorder, and nothing touches
// a connection that has gone (run under ThreadSanitizer too).
#include <map>

#include "players/PlayerTestSupport.h"
#include "players/WsLoopback.h"

namespace zr::test {
namespace {

class SessionConcurrencyTest : public PlayersTest {
 protected:
  TStringList Start(WsTestClient& c) {
    c.Send({{"Response", "Session"}, {"PNum", "1"}, {"Version", "7.29"}, {"PC", "pc"}});
    c.Next();
    return c.Next();
  }
  WsTestServer server_;
};

// Checks that each sender's packets arrive in order; answers how many arrived.
int ReadInOrder(WsTestClient& c, int want, bool* killed = nullptr) {
  std::map<std::string, int> last;
  int n = 0;
  while (n < want) {
    TStringList p = c.Next(10000);
    if (p.Count() == 0) break;
    if (p.Values("Disconnect") == "Yes") {
      if (killed) *killed = true;
      break;
    }
    if (p.Values("Command") != "N") continue;
    const std::string t = p.Values("T");
    const int k = std::stoi(p.Values("K"));
    auto it = last.find(t);
    EXPECT_TRUE(it == last.end() || k > it->second) << t << " " << k;
    last[t] = k;
    ++n;
  }
  return n;
}

TEST_F(SessionConcurrencyTest, TableThreadsQueueWhileClientsComeAndGo) {
  WsTestClient a(server_.Port()), b(server_.Port()), k(server_.Port());
  const std::string idA = Start(a).Values("ID");
  TStringList sb = Start(b);
  const std::string idB = sb.Values("ID"), keyB = sb.Values("ReconKey");
  const std::string idK = Start(k).Values("ID");

  constexpr int kPerSender = 200;
  std::vector<std::thread> senders;
  for (int t = 0; t < 3; ++t) {
    senders.emplace_back([&, t] {
      for (int i = 0; i < kPerSender; ++i) {
        for (const std::string& id : {idA, idB, idK}) {
          if (auto s = GetSession(id)) {
            ClientPacket p;
            p.AddPair("Command", "\"N\"");
            p.AddPair("T", std::to_string(t));
            p.AddPair("K", std::to_string(i));
            s->SendPacket(p);
          }
        }
        if (i % 50 == 0) std::this_thread::yield();
      }
    });
  }
  std::thread killer([&] {
    if (auto s = GetSession(idK)) s->SendKillMessage("bye");
  });

  // b drops its socket part-way and comes back on a new connection.
  EXPECT_GT(ReadInOrder(b, 50), 0);
  b.Close();
  ASSERT_TRUE([&] {
    for (int i = 0; i < 500; ++i) {
      if (auto s = GetSession(idB); s && s->Status() == "Discon") return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }());
  WsTestClient b2(server_.Port());
  b2.Send(
      {{"Response", "Reconnect"}, {"ID", idB}, {"PNum", "2"}, {"Player", ""}, {"ReconKey", keyB}});

  EXPECT_EQ(ReadInOrder(a, 3 * kPerSender), 3 * kPerSender);
  bool killed = false;
  ReadInOrder(k, 3 * kPerSender, &killed);
  EXPECT_TRUE(killed);
  EXPECT_TRUE(k.Ended());
  for (auto& s : senders) s.join();
  killer.join();
  EXPECT_FALSE(GetSession(idK));
  EXPECT_EQ(b2.Until("RefreshTables").Values("Command"), "RefreshTables");
  EXPECT_EQ(GetSession(idB)->Status(), "Ok");
}

}  // namespace
}  // namespace zr::test
