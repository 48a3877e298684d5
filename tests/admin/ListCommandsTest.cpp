// The log views, blacklist and e-mail list actions, mailing and the lobby message.
#include "accounts/Blacklist.h"
#include "accounts/EMails.h"
#include "admin/AdminServices.h"
#include "admin/AdminTestSupport.h"
#include "admin/PlayerConnections.h"

namespace zr::test {
namespace {

// Two player sessions for AddConnections.
class FakeSessions : public TNullPlayerSessionsView {
 public:
  std::vector<std::string> SessionIDs() override { return {"P-1", "P-2"}; }
  bool Row(const std::string& id, TPlayerConnRow& row) override {
    if (id != "P-1" && id != "P-2") return false;
    row.player = id == "P-1" ? "Ann" : "Bob";
    row.pc = "PC-" + id;
    row.values[5] = id == "P-1" ? "198.51.100.1" : "198.51.100.2";
    return true;
  }
};

class ListCommandsTest : public AdminTest {
 protected:
  void SetUp() override {
    AdminTest::SetUp();
    wasRunning_ = Globals().Running();
    BlacklistEntries().Clear(true);
    EMailLists().Clear(true);
    ASSERT_EQ(LoadBlacklist().error, "");
    ASSERT_EQ(LoadEMailLists().error, "");
  }
  void TearDown() override {
    BlacklistEntries().Clear(true);
    EMailLists().Clear(true);
    Globals().SetRunning(wasRunning_);
    AdminTest::TearDown();
  }
  ZRHold<TBlacklistData> Entry(int index) {
    return BlacklistEntries().GetIndex<TBlacklistData>(index);
  }
  bool wasRunning_ = false;
};

TEST_F(ListCommandsTest, BlacklistActions) {
  FakeSessions sessions;
  ScopedPlayerSessionsView bound(sessions);
  Console c;
  LoginAdministrator(c);
  c.Cmd("BlacklistInit");
  EXPECT_EQ(Field(c.Last(), "Command"), "BlacklistInit");
  c.Cmd("BlacklistAction", "\"Action\":\"AddAccounts\",\"Accounts\":[\"Zed\"],\"Note\":\"spam\"");
  c.Cmd("BlacklistAction",
        "\"Action\":\"AddConnections\",\"IDs\":[\"P-1\",\"P-9\"],\"Player\":\"Yes\",\"IP\":\"No\","
        "\"PC\":\"Yes\","
        "\"Match\":\"All\",\"Note\":\"n\"");
  ASSERT_EQ(BlacklistEntries().Count(), 2);
  auto zed = Entry(0), ann = Entry(1);
  EXPECT_EQ(zed->Player(), "Zed");
  EXPECT_EQ(zed->Match(), "Any");
  EXPECT_EQ(zed->Note(), "spam");
  EXPECT_EQ(zed->Date().size(), 16u);
  EXPECT_EQ(ann->Player(), "Ann");
  EXPECT_EQ(ann->IP(), "");
  EXPECT_EQ(ann->PC(), "PC-P-1");
  EXPECT_EQ(ann->Match(), "All");
  auto pushes = c.Queued();
  ASSERT_EQ(pushes.size(), 2u);  // one "Add" each, nothing else
  for (const std::string& push : pushes) EXPECT_EQ(Field(push, "Command"), "BlacklistUpdate");

  const std::string annID = ann->ID();
  ann.Release();
  zed.Release();
  c.Cmd("BlacklistAction",
        "\"Action\":\"Edit\",\"BLID\":\"" + annID +
            "\",\"Date\":\"2026-01-02 03:04\",\"Player\":\"Ann2\",\"Match\":\"Any\"");
  ann = BlacklistEntries().GetKey<TBlacklistData>(annID);
  EXPECT_EQ(ann->Player(), "Ann2");
  EXPECT_EQ(ann->Note(), "");  // missing fields clear
  ann.Release();
  c.Queued();
  c.Cmd("BlacklistAction", "\"Action\":\"Edit\",\"BLID\":\"FFFFFFFF\",\"Player\":\"x\"");
  EXPECT_EQ(Lines(c.Last()), "Blacklist entry not found for ID \"FFFFFFFF\"");
  c.Cmd("BlacklistAction", "\"Action\":\"Remove\",\"BLIDs\":[\"" + annID + "\",\"FFFFFFFF\"]");
  auto q = c.Queued();
  ASSERT_FALSE(q.empty());
  EXPECT_EQ(Lines(q.back()), "Blacklist entry not found for ID \"FFFFFFFF\"");
  EXPECT_EQ(BlacklistEntries().Count(), 1);
  // Stored: a fresh load finds the one entry left.
  BlacklistEntries().Clear(true);
  ASSERT_EQ(LoadBlacklist().error, "");
  ASSERT_EQ(BlacklistEntries().Count(), 1);
  EXPECT_EQ(Entry(0)->Player(), "Zed");
}

TEST_F(ListCommandsTest, BlacklistWithoutReadRightSeesNothing) {
  AddProfileAccount("Bea", "Plain", "{}");
  Console c, admin;
  LoginAdministrator(admin);
  LoginAccount(c, "Bea");
  c.Queued();
  admin.Cmd("BlacklistAction", "\"Action\":\"Add\",\"Player\":\"Zed\",\"Match\":\"Any\"");
  c.Cmd("BlacklistInit");
  const std::string init = c.Last();
  for (const char* f : {"ID", "Date", "Player", "IP", "PC", "Match", "Note"})
    EXPECT_EQ(Items(init, f), "") << f;
  admin.Cmd("BlacklistAction", "\"Action\":\"Add\",\"Player\":\"Yan\",\"Match\":\"Any\"");
  EXPECT_TRUE(c.Queued().empty());
  c.Cmd("BlacklistAction", "\"Action\":\"Add\",\"Player\":\"Yan\"");
  EXPECT_EQ(Lines(c.Last()), "You do not have write access to the Blacklist feature");
}

TEST_F(ListCommandsTest, EMailListActions) {
  Console c;
  LoginAdministrator(c);
  c.Cmd("EMailListsAction",
        "\"Action\":\"Add\",\"Name\":\"VIP\",\"List\":[\"zoe@example.com\",\"amy@example.com\"]");
  c.Cmd("EMailListsAction", "\"Action\":\"Add\",\"Name\":\"News\",\"List\":[]");
  c.Queued();
  struct Case {
    const char* fields;
    const char* text;
  } cases[] = {
      {"\"Action\":\"Add\",\"Name\":\"VIP\",\"List\":[]",
       "Error: EMail list \"VIP\" already exists"},
      {"\"Action\":\"Ref\",\"Name\":\"Gone\",\"List\":[]", "Error: EMail list \"Gone\" not found"},
      {"\"Action\":\"Del\",\"Name\":\"Gone\"", "Error: EMail list \"Gone\" not found"},
      {"\"Action\":\"Add\",\"Name\":\" \",\"List\":[]", "Error: EMail list name is empty"},
  };
  for (const Case& k : cases) {
    c.Cmd("EMailListsAction", k.fields);
    EXPECT_EQ(Lines(c.Last()), k.text) << k.fields;
  }
  c.Cmd("EMailListsAction", "\"Action\":\"Del\",\"Name\":\"News\"");
  c.Cmd("EMailListsInit");
  const std::string init = c.Last();
  EXPECT_EQ(Items(init, "Names"), "VIP");
  EXPECT_EQ(Items(init, "List0"), "amy@example.com|zoe@example.com");
  EMailLists().Clear(true);
  ASSERT_EQ(LoadEMailLists().error, "");
  EXPECT_EQ(EMailLists().Count(), 1);
}

TEST_F(ListCommandsTest, MailingStopsAtFirstFailure) {
  struct TMailer : TNullAdminHost {
    std::vector<std::string> tried;
    void SendMail(std::string_view to, std::string_view, std::string_view, std::string_view,
                  std::string_view, std::string& error) override {
      tried.emplace_back(to);
      error = to == "b@example.com" ? "550 mailbox unavailable" : "";
    }
  } mailer;
  ScopedAdminHost bound(mailer);
  std::vector<std::string>& tried = mailer.tried;
  Console c;
  LoginAdministrator(c);
  c.Cmd("EMailListsSend",
        "\"To\":\"a@example.com, b@example.com ,c@example.com\",\"Subject\":\"Hi\",\"Body\":\"x\","
        "\"Separate\":\"Yes\"");
  EXPECT_EQ(Lines(c.Last()), "Emails sent: 1|Error: 550 mailbox unavailable");
  EXPECT_EQ(tried, (std::vector<std::string>{"a@example.com", "b@example.com"}));
  tried.clear();
  c.Cmd("EMailListsSend",
        "\"To\":\"a@example.com\",\"CC\":\"c@example.com\",\"Subject\":\"Hi\",\"Body\":\"x\"");
  EXPECT_EQ(Lines(c.Last()), "Emails sent: 1");
  c.Cmd("EMailListsSend",
        "\"To\":\"a@example.com\",\"Subject\":\"Hi\\r\\nBcc: all@example.com\",\"Body\":\"x\"");
  EXPECT_EQ(Lines(c.Last()), "Emails sent: 0|Error: a header field holds a line break");
  EXPECT_EQ(tried.size(), 1u);

  AddProfileAccount("Mo", "ListsOnly", "{\"acctEmailList\":\"ReadWrite\"}");
  Console m;
  LoginAccount(m, "Mo");
  m.Queued();
  m.Cmd("EMailListsSend", "\"To\":\"a@example.com\"");
  EXPECT_EQ(Lines(m.Last()), "You do not have access to account email addresses");
}

TEST_F(ListCommandsTest, LobbyMessage) {
  struct TLobby : TNullAdminHost {
    std::vector<std::string> sent;
    void SendLobbyChat(const std::string& player, const std::string&,
                       const std::string& text) override {
      sent.push_back(player + ":" + text);
    }
  } lobby;
  ScopedAdminHost bound(lobby);
  std::vector<std::string>& sent = lobby.sent;
  Console c;
  LoginAdministrator(c);
  Globals().SetRunning(false);
  struct Case {
    const char* message;
    bool running;
    const char* text;
  } cases[] = {
      {"   ", true, "Error: No message specified"},
      {"hello", false, "Error: Game server is not running"},
      {" hello ", true, "Message broadcast to lobby chat"},
  };
  for (const Case& k : cases) {
    Globals().SetRunning(k.running);
    c.Cmd("LobbyMessage", std::string("\"Message\":\"") + k.message + "\"");
    EXPECT_EQ(Lines(c.Last()), k.text) << k.message;
  }
  EXPECT_EQ(sent, (std::vector<std::string>{"*Admin*: hello "}));  // untrimmed
}

TEST_F(ListCommandsTest, LogViewsNeedTheirRights) {
  LogData().AddEvent("Audit", "first event");
  AddProfileAccount("Lu", "Logs", "{\"logEvent\":\"Read\"}");
  Console c;
  LoginAccount(c, "Lu");
  c.Queued();
  c.Cmd("EventLogInit");
  const std::string events = c.Last();
  EXPECT_NE(Field(events, "Count"), "0");
  EXPECT_NE(Items(events, "Log").find("first event"), std::string::npos);
  c.Cmd("ErrorLogInit");
  EXPECT_EQ(Field(c.Last(), "Count"), "0");
}

}  // namespace
}  // namespace zr::test
