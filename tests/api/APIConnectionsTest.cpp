#include <gtest/gtest.h>

#include "accounts/Blacklist.h"
#include "api/APIConnections.h"
#include "api/APIDispatch.h"
#include "api/APIHost.h"
#include "api/APITestSupport.h"
#include "players/Sessions.h"

namespace zr::test {
namespace {

class BlacklistCommands : public APITest {
 protected:
  void SetUp() override {
    APITest::SetUp();
    LoadStore();
    BlacklistEntries().Clear(true);
    ASSERT_EQ(LoadBlacklist().error, "");
  }
  void TearDown() override {
    BlacklistEntries().Clear(true);
    for (const std::string& id : sessions_) SessionList().RemoveKey(id);
    APITest::TearDown();
  }
  // The ID of the only entry whose Note is note.
  std::string IdOf(const std::string& note) {
    for (const std::string& key : TStringList(BlacklistEntries().GetKeyList())) {
      ZRHold<TBlacklistData> e =
          key.empty() ? ZRHold<TBlacklistData>() : BlacklistEntries().GetKey<TBlacklistData>(key);
      if (e && e->Note() == note) return key;
    }
    return {};
  }
  std::vector<std::string> sessions_;
};

TEST_F(BlacklistCommands, AddEditGetListDelete) {
  EXPECT_EQ(Run("Command=BlacklistAdd&Note=only"),
            "Result=Error\r\nError=No blacklist parameters specified");
  EXPECT_EQ(Run("Command=BlacklistAdd&Player=  &IP= &Note=blank"),
            "Result=Error\r\nError=No blacklist parameters specified");
  EXPECT_EQ(BlacklistEntries().Count(), 0);
  EXPECT_EQ(Run("Command=BlacklistAdd&Player= Ann &Match=ANY&Note=a&Date=2026-01-02 03:04"),
            "Result=Ok");
  EXPECT_EQ(Run("Command=BlacklistAdd&IP=10.0.*&Match=none&Note=b"), "Result=Ok");
  const std::string a = IdOf("a"), b = IdOf("b");
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  EXPECT_EQ(Run("Command=BlacklistGet&ID=" + a),
            "Result=Ok\r\nID=" + a +
                "\r\nDate=2026-01-02 03:04\r\nPlayer=Ann\r\nIP=\r\nPC=\r\nMatch=Any\r\nNote=a\r\n");
  EXPECT_EQ(BlacklistEntries().GetKey<TBlacklistData>(b)->Match(), "All");
  EXPECT_EQ(BlacklistEntries().GetKey<TBlacklistData>(b)->Date().size(), 16u);
  // Edit stores values unchanged, Match too.
  EXPECT_EQ(Run("Command=BlacklistEdit&ID=" + b + "&Match=maybe&PC="), "Result=Ok");
  EXPECT_NE(Run("Command=BlacklistGet&ID=" + b + "&JSON=yes").find("\"Match\":\"maybe\""),
            std::string::npos);
  EXPECT_EQ(Run("Command=BlacklistList"), "Result=Ok\r\nCount=2\r\n");
  EXPECT_EQ(Run("Command=BlacklistList&Fields=player,match"),
            "Result=Ok\r\nCount=2\r\nPlayer1=Ann\r\nMatch1=Any\r\nPlayer2=\r\nMatch2=maybe\r\n");
  EXPECT_EQ(Run("Command=BlacklistList&Fields=Note&JSON=yes"),
            "{\"Result\":\"Ok\",\"Count\":2,\"Note\":[\"a\",\"b\"]}");
  // Stored whole: a reload shows the edited entry.
  BlacklistEntries().Clear(true);
  ASSERT_EQ(LoadBlacklist().error, "");
  EXPECT_EQ(BlacklistEntries().Count(), 2);
  const std::string b2 = IdOf("b");
  ASSERT_FALSE(b2.empty());
  EXPECT_EQ(BlacklistEntries().GetKey<TBlacklistData>(b2)->Match(), "maybe");
  for (const char* cmd : {"BlacklistGet", "BlacklistEdit", "BlacklistDelete"})
    EXPECT_EQ(Run(std::string("Command=") + cmd + "&ID=FFFFFFFF"),
              "Result=Error\r\nError=Invalid ID")
        << cmd;
  EXPECT_EQ(Run("Command=BlacklistDelete&ID=" + b2), "Result=Ok");
  EXPECT_EQ(Run("Command=BlacklistList"), "Result=Ok\r\nCount=1\r\n");
}

TEST_F(BlacklistCommands, Connections) {
  auto s = std::make_shared<TPlayerSession>(nullptr, "S-API-1", "10.9.8.7", "");
  ASSERT_TRUE(SessionList().AddKeyObject("S-API-1", s));
  sessions_.push_back("S-API-1");
  const std::string got = Run("Command=ConnectionsGet&SessionID=S-API-1");
  EXPECT_EQ(got.rfind("Result=Ok\r\nSessionID=S-API-1\r\nStatus=", 0), 0u) << got;
  EXPECT_NE(got.find("\r\nPlayer=\r\nLang=0\r\n"), std::string::npos) << got;
  EXPECT_NE(got.find("\r\nIP=10.9.8.7\r\n"), std::string::npos) << got;
  EXPECT_NE(got.find("\r\nLogin=0000-00-00 00:00\r\n"), std::string::npos) << got;
  const std::string js = Run("Command=ConnectionsGet&SessionID=S-API-1&JSON=yes");
  EXPECT_NE(js.find("\"Lang\":0,"), std::string::npos) << js;
  EXPECT_NE(js.find("\"PacketsOut\":0}"), std::string::npos) << js;
  EXPECT_EQ(Run("Command=ConnectionsGet&SessionID=nope"),
            "Result=Error\r\nError=SessionID not found");
  const std::string list = Run("Command=ConnectionsList&Fields=sessionid,ip");
  EXPECT_NE(list.find("SessionID"), std::string::npos) << list;
  EXPECT_NE(list.find("=10.9.8.7\r\n"), std::string::npos) << list;

  EXPECT_EQ(Run("Command=ConnectionsMessage&SessionID=*&Message= "),
            "Result=Error\r\nError=No message specified");
  struct TSessions : TNullAPIHost {
    std::vector<std::string> sent, ended;
    bool SendMessage(const std::string& id, const std::string& m) override {
      sent.push_back(id + ":" + m);
      return true;
    }
    bool Terminate(const std::string& id) override {
      ended.push_back(id);
      return true;
    }
  } sessions;
  ScopedAPIHost bound(sessions);
  const std::vector<std::string>& sent = sessions.sent;
  const std::vector<std::string>& ended = sessions.ended;
  EXPECT_EQ(Run("Command=ConnectionsMessage&SessionID=S-API-1&Message= hi "), "Result=Ok");
  EXPECT_EQ(Run("Command=ConnectionsMessage&SessionID=S-x&Message=hi"),
            "Result=Error\r\nError=SessionID not found");
  EXPECT_EQ(sent, std::vector<std::string>({"S-API-1:hi"}));
  EXPECT_EQ(Run("Command=ConnectionsTerminate&SessionID=S-x"),
            "Result=Error\r\nError=SessionID not found");
  EXPECT_EQ(Run("Command=ConnectionsTerminate&SessionID=S-API-1"), "Result=Ok");
  EXPECT_EQ(ended, std::vector<std::string>({"S-API-1"}));
}

}  // namespace
}  // namespace zr::test
