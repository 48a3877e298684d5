// The console's connection view and the API's terminate over real player sessions.
#include <algorithm>
#include "admin/AdminTestSupport.h"
#include "admin/PlayerConnections.h"

#include "api/APIHost.h"
#include "foundation/DateText.h"
#include "platform/Seams.h"
#include "players/PlayerTestSupport.h"
#include "players/SessionEnd.h"
#include "service/SessionsView.h"

namespace zr::test {
namespace {

std::string Field(const std::string& json, const std::string& name) {
  return ParseJSONObject(json).Values(name);
}

class SessionsViewTest : public AdminTest {
 protected:
  void SetUp() override {
    AdminTest::SetUp();
    SessionList().Clear(true);
    Globals().ResetSessionID();
    BindAccountServices();
    BindSessionsView();
  }
  void TearDown() override {
    BindPlayerSessionsView(nullptr);
    BindAPIHost(nullptr);
    BindConnectionsDebug(nullptr);
    SessionList().Clear(true);
    Globals().ResetSessionID();
    DrainConnectionsQueue();
    AdminTest::TearDown();
  }
  // BindSessionsView bound the API's host.
  static bool HostBound() {
    const std::vector<std::string> unbound = UnboundSeams();
    return std::find(unbound.begin(), unbound.end(), "APIHost") == unbound.end();
  }
  // The ("action", "id") pairs queued for the console's connection grid.
  static std::vector<std::string> DrainConnectionsQueue() {
    std::vector<std::string> out;
    std::string action, id;
    while (ConnectionsGUIQueue().QueueNext(action, id)) out.push_back(action + " " + id);
    return out;
  }
  // A session on which "Ann" is logged in, with fixed times and counters.
  void LogIn(Client& c) {
    c.Start("PC-7");
    ZRHold<TPlayerSession> s = c.Session();
    ASSERT_TRUE(s);
    s->SetPlayer("Ann");
    s->SetStatus("Lobby");
    s->SetLoggedIn(TextToDateTime("2026-03-04 05:06"));
    s->SetLastAction(TextToDateTime("2026-03-04 05:07"));
    s->SetPacketsIn(12);
    s->SetPacketsOut(34);
    c.Frames();
    DrainConnectionsQueue();
  }
};

TEST_F(SessionsViewTest, LoggedInSessionIsListedInColumnOrderAndTerminateRemovesIt) {
  Console admin;
  LoginAdministrator(admin);
  Client c("192.0.2.7", "10.1.1.1");
  LogIn(c);
  const std::string created = FormatDateTimeText(16, c.Session()->Created());
  ASSERT_NE(created.substr(0, 4), "0000");

  admin.Cmd("ConnectionsInit");
  const std::string list = admin.Last();
  EXPECT_EQ(Field(list, "Count"), "1");
  EXPECT_EQ(Field(list, "Values1"),
            "[\"" + c.id + "\",\"Lobby\",\"Ann\",\"0\",\"PC-7\",\"192.0.2.7\",\"10.1.1.1\",\"" +
                created + "\",\"2026-03-04 05:06\",\"2026-03-04 05:07\",\"12\",\"34\"]");

  admin.Cmd("ConnectionsTerminate", "\"Connections\":[\"" + c.id + "\"]");
  EXPECT_FALSE(SessionList().IsObject(c.id));
  EXPECT_TRUE(c.conn->Closed());
  const std::vector<std::string> out = c.conn->TakeOut();
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.back(),
            "{\"Command\":\"Message\",\"Text\":\"Connection terminated by "
            "Administrator\",\"Disconnect\":\"Yes\"}");
  EXPECT_EQ(DrainConnectionsQueue(), std::vector<std::string>{"Del " + c.id});
  EXPECT_NE(LogData().GetAllEvents().find("Ann logged out session " + c.id + ", PC PC-7"),
            std::string::npos);

  admin.Cmd("ConnectionsInit");
  EXPECT_EQ(Field(admin.Last(), "Count"), "0");
}

TEST_F(SessionsViewTest, APITerminateRemovesADisconnectedSessionAtOnce) {
  Client c("192.0.2.8");
  LogIn(c);
  c.End();
  ASSERT_TRUE(SessionList().IsObject(c.id)) << "a lost connection keeps its session";
  DrainConnectionsQueue();  // the disconnect's own "Ref"
  ASSERT_TRUE(HostBound());
  EXPECT_TRUE(APIHost().Terminate(c.id));
  EXPECT_FALSE(SessionList().IsObject(c.id));
  EXPECT_EQ(DrainConnectionsQueue(), std::vector<std::string>{"Del " + c.id});
  EXPECT_FALSE(APIHost().Terminate(c.id)) << "gone: refused";
}

TEST_F(SessionsViewTest, APIVerifyKeyReadsTheLoggedInSessionsKey) {
  Client c("192.0.2.7", "");
  LogIn(c);
  c.Session()->SetPlayerKey("0123456789ABCDEF0123");
  ASSERT_TRUE(HostBound());
  std::string key;
  EXPECT_TRUE(APIHost().SessionClientKey("ann", key)) << "names compare without case";
  EXPECT_EQ(key, "0123456789ABCDEF0123");
  EXPECT_FALSE(APIHost().SessionClientKey("Bob", key)) << "no session";
}

TEST_F(SessionsViewTest, DebugProbeReachesTheClientAndItsAnswerTheConsole) {
  Console admin;
  LoginAdministrator(admin);
  Client c("192.0.2.9");
  LogIn(c);
  admin.Queued();
  admin.Cmd("ConnectionsDebug", "\"Connection\":\"" + c.id + "\"");
  const TStringList probe = c.Last("Debug");
  EXPECT_EQ(probe.Values("AdminID"), admin.id);

  c.Request("Debug", {{"AdminID", admin.id}, {"Info", "{\"Tables\":2}"}});
  const std::string answer = admin.Last();
  EXPECT_EQ(answer,
            "{\"Command\":\"ConnectionsDebug\",\"ID\":\"" + c.id + "\",\"Info\":{\"Tables\":2}}");

  admin.Cmd("ConnectionsDebug", "\"Connection\":\"FFFFFFFF\"");
  EXPECT_NE(admin.Last().find("Session ID not found: FFFFFFFF"), std::string::npos);
}

}  // namespace
}  // namespace zr::test
