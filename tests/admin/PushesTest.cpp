// View gates, broadcasters and the connection views.
#include <atomic>
#include <thread>

#include "admin/AdminPushes.h"
#include "admin/AdminTestSupport.h"
#include "admin/PlayerConnections.h"
#include "crash/Threads.h"
#include "ring/RingGames.h"

namespace zr::test {
namespace {

// Two player sessions, one logged in.
class FakePlayers : public TPlayerSessionsView {
 public:
  std::map<std::string, TPlayerConnRow> rows;
  std::vector<std::string> calls;
  TGUIUpdate queue;

  FakePlayers() {
    TPlayerConnRow a;
    a.values = {"S1",
                "Playing",
                "Ann",
                "1",
                "PC-A",
                "192.0.2.1",
                "",
                "2026-01-01 00:00",
                "2026-01-01 00:01",
                "2026-01-01 00:02",
                "10",
                "20"};
    a.player = "Ann";
    a.pc = "PC-A";
    a.language = 0;
    rows["S1"] = a;
    TPlayerConnRow b = a;
    b.values[0] = "S2";
    b.values[2] = "";
    b.values[5] = "192.0.2.2";
    b.values[6] = "10.0.0.1";
    b.player = "";
    b.pc = "PC-B";
    b.disconnected = true;
    rows["S2"] = b;
  }
  std::vector<std::string> SessionIDs() override { return {"S1", "S2"}; }
  bool Row(const std::string& id, TPlayerConnRow& row) override {
    auto it = rows.find(id);
    if (it == rows.end()) return false;
    row = it->second;
    return true;
  }
  bool WithSessionLock(const std::string& id, const std::function<void()>& fn) override {
    if (!rows.count(id)) return false;
    fn();
    return true;
  }
  void SendMessage(const std::string& id, const std::string& title,
                   const std::string& text) override {
    calls.push_back("message " + id + " " + title + ": " + text);
  }
  bool SendDebugRequest(const std::string& id, const std::string& adminID) override {
    calls.push_back("debug " + id + " " + adminID);
    return rows.count(id) > 0;
  }
  void LogoutPlayer(const std::string&, const std::string& player) override {
    calls.push_back("logout " + player);
  }
  void RemoveSession(const std::string& id) override { calls.push_back("remove " + id); }
  void SendKillMessage(const std::string& id, const std::string& text) override {
    calls.push_back("kill " + id + " " + text);
  }
  void RefreshDirectory() override { calls.push_back("directory"); }
  std::string SearchReport(const std::string& player) override {
    return "<b>" + player + "</b> sits at:<br>Table 1";
  }
  TGUIUpdate* ConnectionsQueue() override { return &queue; }
};

class AdminPushTest : public AdminTest {
 protected:
  void SetUp() override {
    AdminTest::SetUp();
    players_ = std::make_shared<FakePlayers>();
    BindPlayerSessionsView(players_.get());
  }
  void TearDown() override {
    BindPlayerSessionsView(nullptr);
    AdminTest::TearDown();
  }
  std::shared_ptr<FakePlayers> players_;
};

TEST_F(AdminPushTest, NothingBeforeInitNorToConsolesNotLoggedIn) {
  Console anon, admin;
  LoginAdministrator(admin);
  BroadcastStatusUpdate();
  BroadcastEventLogAdd("line 1");
  BroadcastConnectionsUpdate("S1", "Ref");
  EXPECT_TRUE(anon.Queued().empty());
  auto q = admin.Queued();
  ASSERT_EQ(q.size(), 1u) << "only the status: no view is open yet";
  EXPECT_EQ(Field(q[0], "Command"), "StatusUpdate");

  admin.Cmd("ConnectionsInit");
  admin.Queued();
  BroadcastConnectionsUpdate("S1", "Ref");
  BroadcastConnectionsUpdate("S9", "Ref");  // gone: nothing
  BroadcastConnectionsUpdate("S9", "Del");
  q = admin.Queued();
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(Field(q[0], "Values"),
            "[\"S1\",\"Playing\",\"Ann\",\"1\",\"PC-A\",\"192.0.2.1\",\"\",\"2026-01-01 "
            "00:00\",\"2026-01-01 "
            "00:01\",\"2026-01-01 00:02\",\"10\",\"20\"]");
  EXPECT_EQ(q[1], "{\"Command\":\"ConnectionsUpdate\",\"ID\":\"S9\",\"Action\":\"Del\"}");
  EXPECT_TRUE(anon.Queued().empty());
}

TEST_F(AdminPushTest, ConnectionListMasksColumnsThePofileCannotRead) {
  AddProfileAccount("Vic", "NoIP", "{\"connID\":\"Read\",\"connPlayer\":\"Read\"}");
  Console c;
  LoginAccount(c, "Vic");
  c.Queued();
  c.Cmd("ConnectionsInit");
  const std::string list = c.Last();
  EXPECT_EQ(
      Field(list, "Numbers"),
      "[\"No\",\"No\",\"No\",\"Yes\",\"No\",\"No\",\"No\",\"No\",\"No\",\"No\",\"Yes\",\"Yes\"]");
  EXPECT_EQ(Field(list, "Count"), "2");
  EXPECT_EQ(Field(list, "Values1"),
            "[\"S1\",\"?\",\"Ann\",\"?\",\"?\",\"?\",\"?\",\"?\",\"?\",\"?\",\"?\",\"?\"]");
  BroadcastConnectionsUpdate("S2", "Add");
  EXPECT_EQ(Field(c.Last(), "Values"),
            "[\"S2\",\"?\",\"\",\"?\",\"?\",\"?\",\"?\",\"?\",\"?\",\"?\",\"?\",\"?\"]");
}

TEST_F(AdminPushTest, GridPushesMaskAndFollowCreatorRights) {
  auto own = std::make_shared<TAccountData>("Mine");
  own->SetCreator("Gina");
  own->SetEmail("mine@example.com");
  ASSERT_TRUE(AccountList().AddKeyObject("Mine", own));
  auto other = std::make_shared<TAccountData>("Theirs");
  other->SetCreator("Someone");
  ASSERT_TRUE(AccountList().AddKeyObject("Theirs", other));
  AddProfileAccount("Gina", "Grid", "{\"acctPlayer\":\"Read\"}");
  Console c;
  LoginAccount(c, "Gina");
  c.Cmd("AccountsInit");  // not a command of this layer yet: the view opens by hand
  c.Queued();
  ViewInit(*c.Session(), avAccounts, [] {});
  BroadcastAccountsUpdate("Theirs", "Ref");
  EXPECT_TRUE(c.Queued().empty()) << "no acctNonCreator right";
  BroadcastAccountsUpdate("Mine", "Ref");
  const std::string values = Field(c.Last(), "Values");
  TStringList cols = ParseJSONObject(values);
  EXPECT_EQ(cols.Values("Player"), "Mine");
  EXPECT_EQ(cols.Values("Email"), "?");
  BroadcastAccountsUpdate("Gone", "Ref");
  EXPECT_TRUE(c.Queued().empty());
  BroadcastAccountsUpdate("*", "Pause");
  EXPECT_EQ(c.Last(), "{\"Command\":\"AccountsUpdate\",\"ID\":\"*\",\"Action\":\"Pause\"}");
}

TEST_F(AdminPushTest, RingGridPushes) {
  auto table = TRingGame::Create("Table One", "");
  table->SetCreator("Else");
  ASSERT_TRUE(RingGameList().AddKeyObject("Table One", table));
  AddProfileAccount("Rae", "Ring", "{\"ringNonCreator\":\"Read\",\"ringSeats\":\"Read\"}");
  Console admin, rae, closed;
  LoginAdministrator(admin);
  LoginAccount(rae, "Rae");
  LoginAccount(closed, "Rae");  // logs the first Rae console out
  LoginAccount(rae, "Rae");
  closed.Queued();
  for (Console* c : {&admin, &rae}) {
    c->Queued();
    ViewInit(*c->Session(), avRingGames, [] {});
  }
  BroadcastRingGamesUpdate("table one", "Ref");
  TStringList adminCols = ParseJSONObject(Field(admin.Last(), "Values"));
  TStringList raeCols = ParseJSONObject(Field(rae.Last(), "Values"));
  EXPECT_EQ(adminCols.Values("Creator"), "Else");
  EXPECT_EQ(raeCols.Values("Creator"), "?");
  EXPECT_NE(raeCols.Values("Seats"), "?");
  EXPECT_TRUE(closed.Queued().empty()) << "logged out, and its view never opened";
  RingGameList().RemoveKey("Table One");
  BroadcastRingGamesUpdate("Table One", "Ref");  // gone: nothing
  EXPECT_TRUE(admin.Queued().empty());
  BroadcastRingGamesUpdate("Table One", "Del");
  EXPECT_EQ(admin.Last(),
            "{\"Command\":\"RingGamesUpdate\",\"GameID\":\"Table One\",\"Action\":\"Del\"}");
  EXPECT_EQ(rae.Queued().size(), 1u);
}

TEST_F(AdminPushTest, ConnectionCommands) {
  Console c;
  LoginAdministrator(c);
  c.Cmd("ConnectionsMessage", "\"Message\":\"Closing soon\",\"Connections\":[\"S1\",\"S7\"]");
  EXPECT_EQ(Field(c.Last(), "Message"), "[\"Message sent\"]");
  c.Cmd("ConnectionsTerminate", "\"Connections\":[\"S1\",\"S2\",\"S7\"]");
  EXPECT_TRUE(c.Queued().empty());
  c.Cmd("ConnectionsDebug", "\"Connection\":\"S7\"");
  EXPECT_EQ(Field(c.Last(), "Message"), "[\"Session ID not found: S7\"]");
  c.Cmd("ConnectionsSearch", "\"Player\":\" Ann \"");
  EXPECT_EQ(Field(c.Last(), "Message"), "[\"Ann sits at:\",\"Table 1\"]");
  const std::vector<std::string> expected = {
      "message S1 Message: Message from Administrator:<br><br>Closing soon",
      "logout Ann",
      "directory",
      "kill S1 Connection terminated by Administrator",
      "directory",
      "remove S2",
      "debug S7 " + c.id,
  };
  EXPECT_EQ(players_->calls, expected);
  const std::string events = LogData().GetAllEvents();
  EXPECT_NE(events.find("Ann logged out session S1, PC PC-A"), std::string::npos);
  EXPECT_NE(events.find("192.0.2.2 (proxy 10.0.0.1) logged out session S2, PC PC-B"),
            std::string::npos);
  std::string a, k;
  ASSERT_TRUE(players_->queue.QueueNext(a, k));
  EXPECT_EQ(a + " " + k, "Del S1");
}

TEST_F(AdminPushTest, ConnectionRefusals) {
  AddProfileAccount("Ro", "ReadOnly", "{\"connMessageButton\":\"Read\"}");
  Console c;
  LoginAccount(c, "Ro");
  c.Queued();
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"ConnectionsMessage", "You do not have write access to the Message feature"},
      {"ConnectionsTerminate", "You do not have write access to the Terminate feature"},
      {"ConnectionsDebug", "You do not have read access to the Debug feature"},
      {"ConnectionsSearch", "You do not have access to the Search feature"},
      {"AdminConnectionsMessage", "You do not have write access to the Admin Message feature"},
      {"AdminConnectionsTerminate", "You do not have write access to the Admin Terminate feature"},
  };
  for (const auto& [cmd, text] : cases) {
    c.Cmd(cmd, "\"Connections\":[\"S1\"],\"Player\":\"Ann\",\"Connection\":\"S1\"");
    EXPECT_EQ(Field(c.Last(), "Message"), "[\"" + text + "\"]") << cmd;
  }
  EXPECT_TRUE(players_->calls.empty());
}

TEST_F(AdminPushTest, ConsoleSessionViewMessageAndTerminate) {
  Console a, b;
  LoginAdministrator(a);
  AddProfileAccount("Bea", "Ops", "{\"aconnID\":\"Read\"}");
  LoginAccount(b, "Bea");
  b.Queued();
  a.Cmd("AdminConnectionsInit");
  const std::string list = a.Last();
  EXPECT_EQ(Field(list, "Headers"),
            "[\"SessionID\", \"Admin\", \"IP\", \"Proxy\", \"Connect\", \"Login\", \"LastAct\"]");
  EXPECT_EQ(Field(list, "Count"), "2");
  b.Cmd("AdminConnectionsInit");
  EXPECT_EQ(Field(b.Last(), "Values1"), "[\"" + a.id + "\",\"?\",\"?\",\"?\",\"?\",\"?\",\"?\"]");

  a.Cmd("AdminConnectionsMessage",
        "\"Message\":\"hello\",\"Connections\":[\"" + b.id + "\",\"A-FFFFFFFF\"]");
  EXPECT_EQ(Field(a.Last(), "Message"), "[\"Message sent\"]");
  EXPECT_EQ(Field(b.Last(), "Message"), "[\"Message from Administrator:\",\"\",\"hello\"]");
  a.Cmd("AdminConnectionsTerminate", "\"Connections\":[\"" + b.id + "\"]");
  EXPECT_EQ(b.Last(),
            "{\"Command\":\"AdminLogout\",\"Message\":\"Your session has been terminated by "
            "Administrator\"}");
  EXPECT_EQ(b.Session()->UserName(), "") << "logged out on the server";
}

TEST_F(AdminPushTest, DebugInfoIsForwardedAsJSONOnlyWhenItIsJSON) {
  Console c;
  LoginAdministrator(c);
  SendConnectionsDebug(c.id, "S1", "{\"Browser\":\"X\",\"n\":[1,2]}");
  EXPECT_EQ(
      c.Last(),
      "{\"Command\":\"ConnectionsDebug\",\"ID\":\"S1\",\"Info\":{\"Browser\":\"X\",\"n\":[1,2]}}");
  SendConnectionsDebug(c.id, "S\"1", "1}, \"Command\":\"x\"");
  EXPECT_EQ(c.Last(),
            "{\"Command\":\"ConnectionsDebug\",\"ID\":\"S\\\"1\",\"Info\":\"1}, "
            "\\\"Command\\\":\\\"x\\\"\"}");
  SendConnectionsDebug("A-FFFFFFFF", "S1", "{}");  // gone: nothing
}

TEST_F(AdminPushTest, DetailPushesFollowTheWatchedTableInAnyCase) {
  Console a, b, c;
  LoginAdministrator(a);
  AddProfileAccount("Bo", "Ops", "{}");
  LoginAccount(b, "Bo");
  b.Queued();
  a.Session()->SetRingView("table one");
  b.Session()->SetRingView("Table One");
  c.Session()->SetRingView("Table One");  // not logged in
  TStringList data;
  data.Add("Count=2");
  data.Add("Player1=Ann");
  data.Add("Chips1=10.50");
  data.Add("Net1=-2");
  data.Add("Player2=Bob");
  data.Add("Chips2=20");
  data.Add("Net2=3");
  BroadcastRingGamesPlaying("Table One", data);
  const std::string expected =
      "{\"Command\":\"RingGamesPlaying\",\"Table\":\"Table "
      "One\",\"Count\":2,\"Players\":[\"Ann\",\"Bob\"],"
      "\"Chips\":[10.50,20],\"Nets\":[-2,3]}";
  EXPECT_EQ(a.Last(), expected);
  EXPECT_EQ(b.Last(), expected);
  EXPECT_TRUE(c.Queued().empty());
  TStringList waiting;
  waiting.Add("Cy=1");
  BroadcastRingGamesWaiting("Other", waiting);
  EXPECT_TRUE(a.Queued().empty());
  data.Clear();
  data.Add("Count=x");
  EXPECT_EQ(BuildRingGamesPlaying("T", data).Values("Count"), "0");
}

TEST_F(AdminPushTest, StatusAndSettingsPushes) {
  Console a;
  LoginAdministrator(a);
  Globals().SetCPUPercent(12.345);
  BroadcastStatusUpdate();
  const std::string s = a.Last();
  EXPECT_EQ(s.find("{\"Command\":\"StatusUpdate\",\"Running\":"), 0u);
  EXPECT_NE(s.find("\"CPU\":12.3,"), std::string::npos);
  AddProfileAccount("Sy", "Sys", "{\"sysAdminPath\":\"Read\"}");
  Console b;
  LoginAccount(b, "Sy");
  b.Queued();
  BroadcastSystemUpdate(SysVar(vtAdminPath));
  BroadcastSystemUpdate(SysVar(vtHTTPPort));
  EXPECT_EQ(b.Queued().size(), 1u);
  EXPECT_EQ(a.Queued().size(), 2u);
}

// An initial list and pushes racing with it: the list always comes first and no push is
// lost after it.
TEST_F(AdminPushTest, InitAndPushesNeverInterleaveConcurrency) {
  for (int round = 0; round < 20; ++round) {
    Console c;
    LoginAdministrator(c);
    std::atomic<bool> go{false};
    TZRThread pusher("push", [&](TZRThread&) {
      while (!go.load()) std::this_thread::yield();
      for (int i = 0; i < 50; ++i) BroadcastEventLogAdd("line " + std::to_string(i));
    });
    pusher.Start();
    go = true;
    ViewInit(*c.Session(), avEvents, [&] {
      c.Session()->QueueAdd("{\"Command\":\"EventLogInit\"}");
      std::this_thread::yield();
    });
    pusher.WaitFor();
    auto q = c.Queued();
    ASSERT_FALSE(q.empty());
    size_t init = 0;
    while (init < q.size() && q[init] != "{\"Command\":\"EventLogInit\"}") ++init;
    ASSERT_LT(init, q.size());
    for (size_t i = 0; i < init; ++i)
      EXPECT_EQ(Field(q[i], "Command"), "EventLogAdd") << "pushes before Init";
    EXPECT_EQ(init, 0u) << "no push may precede the list";
    // Every line pushed after the view opened arrived in order.
    int last = -1;
    for (size_t i = init + 1; i < q.size(); ++i) {
      const int n = std::stoi(Field(q[i], "Log").substr(5));
      EXPECT_GT(n, last);
      last = n;
    }
    if (q.size() > init + 1) {
      EXPECT_EQ(last, 49);
    }
  }
}

}  // namespace
}  // namespace zr::test
