#include <gtest/gtest.h>

#include <memory>

#include "accounts/Accounts.h"
#include "api/APIDispatch.h"
#include "api/APIHost.h"
#include "api/APISystem.h"
#include "api/APITestSupport.h"
#include "api/Callbacks.h"
#include "foundation/EventLog.h"
#include "foundation/Globals.h"
#include "foundation/SettingValidation.h"
#include "foundation/SysSettings.h"
#include "foundation/Text.h"
#include "net/Listeners.h"
#include "support/Amounts.h"

namespace zr::test {
namespace {

class SystemCommands : public APITest {
 protected:
  void SetUp() override {
    APITest::SetUp();
    LoadStore();
  }
  void TearDown() override {
    SetSystemRebootAllowed(false);
    CallbackManager().SetReset(false);
    APITest::TearDown();
  }
};

TEST_F(SystemCommands, AccountActions) {
  HouseAccounts().SetBalance(hbMaster, C(10), "test");
  HouseAccounts().SetBalance(hbMaster2, C(7), "test");
  struct Case {
    std::string query, reply;
  };
  const Case cases[] = {
      {"Command=SystemAccount&Account=master&Action=get&Amount=abc",
       "Result=Ok\r\nBalance=10\r\nChange=0\r\n"},
      {"Command=SystemAccount&Account=Master&Action=Dec&Amount=25",
       "Result=Ok\r\nBalance=-15\r\nChange=-25\r\n"},
      {"Command=SystemAccount&Account=Master&Action=Inc&Amount=1.5",
       "Result=Ok\r\nBalance=-13.50\r\nChange=1.50\r\n"},
      {"Command=SystemAccount&Account=MASTER&Action=SET&Amount=100",
       "Result=Ok\r\nBalance=100\r\nChange=113.50\r\n"},
      {"Command=SystemAccount&Account=EntryFee&Action=Get&JSON=yes",
       "{\"Result\":\"Ok\",\"Balance\":0,\"Change\":0}"},
      {"Command=SystemAccount2&Account=Master2&Action=Inc&Amount=3",
       "Result=Ok\r\nBalance=10\r\nChange=3\r\n"},
      {"Command=SystemAccount2&Account=Master&Action=Get",
       "Result=Error\r\nError=Invalid Account parameter"},
      {"Command=SystemAccount&Account=Master2&Action=Get",
       "Result=Error\r\nError=Invalid Account parameter"},
      {"Command=SystemAccount&Account=Rake&Action=Add&Amount=1",
       "Result=Error\r\nError=Invalid Action parameter"},
      {"Command=SystemAccount&Account=Rake&Action=Inc",
       "Result=Error\r\nError=Invalid Amount parameter"},
      {"Command=SystemAccount&Account=Rake&Action=Inc&Amount=ten",
       "Result=Error\r\nError=Invalid Amount parameter"},
      {"Command=SystemAccount&Account=Rake&Action=Set&Amount=-9999999999999.00",
       "Result=Error\r\nError=Invalid Amount parameter"},
  };
  for (const Case& c : cases) EXPECT_EQ(Run(c.query), c.reply) << c.query;
  EXPECT_EQ(HouseAccounts().Balance(hbMaster), C(100));
  EXPECT_EQ(HouseAccounts().Balance(hbRake), 0);
  // Refusals are not API events; carried-out commands are.
  const std::string events = LogData().GetAllEvents();
  EXPECT_EQ(events.find("Invalid"), std::string::npos);
  EXPECT_NE(events.find("SystemAccount2 from 10.1.2.3"), std::string::npos);
}

TEST_F(SystemCommands, BalancesSumTheHouseAndReportThePlayers) {
  HouseAccounts().SetBalance(hbMaster, C(1), "t");
  HouseAccounts().SetBalance(hbRing, C(2), "t");
  HouseAccounts().SetBalance(hbRake, C(3), "t");
  HouseAccounts().SetBalance(hbTourney, C(4), "t");
  HouseAccounts().SetBalance(hbFee, C(5), "t");
  AddAccount("Ann", C(20), C(9));
  EXPECT_EQ(Run("Command=SystemBalance"),
            "Result=Ok\r\nMaster=1\r\nRing=2\r\nRake=3\r\nTourney=4\r\nEntryFee=5\r\nHouse=15\r\n"
            "Players=20\r\n");
  EXPECT_EQ(Run("Command=SystemBalance2&JSON=yes"),
            "{\"Result\":\"Ok\",\"Master2\":0,\"Ring2\":0,\"Rake2\":0,\"Tourney2\":0,"
            "\"EntryFee2\":0,\"House2\":0,\"Players2\":9}");
}

TEST_F(SystemCommands, GetReadsOneOrEverySettingWithSecretsMasked) {
  Set(vtSiteName, "Card \"Room\"");
  Set(vtCallbackPassword, "cbpw");
  EXPECT_EQ(Run("Command=SystemGet&Property= sitename "), "Result=Ok\r\nValue=Card \"Room\"\r\n");
  EXPECT_EQ(Run("Command=SystemGet&Property=SiteName&JSON=yes"),
            "{\"Result\":\"Ok\",\"Value\":\"Card \\\"Room\\\"\"}");
  for (const char* secret : {"APIHash", "CallbackPassword"}) {
    const std::string reply = Run(std::string("Command=SystemGet&Property=") + secret);
    EXPECT_EQ(reply, "Result=Ok\r\nValue=**********\r\n") << secret;
  }
  EXPECT_EQ(Run("Command=SystemGet&Property=SMTPPassword"), "Result=Ok\r\nValue=\r\n");
  EXPECT_EQ(Run("Command=SystemGet&Property= "), "Result=Error\r\nError=Invalid System Property");
  EXPECT_EQ(Run("Command=SystemGet&Property=NoSuch"),
            "Result=Error\r\nError=Invalid System Property");

  const TStringList all(Run("Command=SystemGet&Property=*"));
  int settings = 0;
  for (const TSysVar* v : SysVarList()) settings += v->IsHeader() ? 0 : 1;
  ASSERT_EQ(all.Count(), settings + 1);
  EXPECT_EQ(all.Values("SiteName"), "Card \"Room\"");
  EXPECT_EQ(all.Values("CallbackPassword"), "**********");
  EXPECT_EQ(all.Names(1), SysVarList()[1]->Key());
}

TEST_F(SystemCommands, SetRefusals) {
  struct Case {
    std::string query, error;
  };
  const Case cases[] = {
      {"Command=SystemSet&Value=1", "Invalid System Property"},
      {"Command=SystemSet&Property=SiteName", "Value parameter missing"},
      {"Command=SystemSet&Property=NoSuch&Value=1", "Invalid System Property"},
      {"Command=SystemSet&Property=LogAPI&Value=No", "Property is read-only from API"},
      {"Command=SystemSet&Property=logapiexempt&Value=Yes", "Property is read-only from API"},
      {"Command=SystemSet&Property=HTTPPort&Value=81", "Property is read-only"},
      {"Command=SystemSet&Property=APIPath&Value=x", "Property is read-only"},
      {"Command=SystemSet&Property=AdminHash&Value=x", "Property is read-only"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Run(c.query), "Result=Error\r\nError=" + c.error) << c.query;
  EXPECT_EQ(SysVar(vtLogAPI).sValue(), "Yes");
  // A validation message comes back unchanged.
  const std::string reply = Run("Command=SystemSet&Property=CallbackTimer&Value=-1");
  ASSERT_FALSE(ValidateSetting(vtCallbackTimer, "-1").empty());
  EXPECT_EQ(reply, "Result=Error\r\nError=" + ValidateSetting(vtCallbackTimer, "-1"));
}

TEST_F(SystemCommands, SetStoresPreparesAndTakesEffect) {
  Set(vtSiteDescription, "");
  Set(vtSiteName, "");
  // Value may stand first, and an empty value is present.
  EXPECT_EQ(ProcessAPI(Params("Value=&Command=SystemSet&Password=secret&Property=SiteDescription"),
                       "10.1.2.3", ""),
            "Result=Ok");
  EXPECT_EQ(Run("Command=SystemSet&Property=SiteName&Value=Room&JSON=yes"), "{\"Result\":\"Ok\"}");
  EXPECT_EQ(SysVar(vtSiteName).sValue(), "Room");

  const std::string longText = "ab\r\ncd" + std::string(600, 'x');
  EXPECT_EQ(Run("Command=SystemSet&Property=SiteDescription&Value=" + longText), "Result=Ok");
  EXPECT_EQ(SysVar(vtSiteDescription).sValue(), "ab cd" + std::string(495, 'x'));

  // The new API password works for the very next call; the old one no longer does.
  EXPECT_EQ(Run("Command=SystemSet&Property=APIHash&Value=n3w pass"), "Result=Ok");
  EXPECT_EQ(Call("Command=SystemStats&Password=secret"),
            "Result=Error\r\nError=Password is incorrect");
  EXPECT_TRUE(Call("Command=SystemStats&Password=n3w pass").starts_with("Result=Ok"));
  EXPECT_EQ(SysVar(vtAPIHash).sValue().find("n3w"), std::string::npos);

  // Switching callbacks on asks the posting thread to rebuild its client.
  Set(vtCallbackEnable, "No");
  Set(vtCallbackURL, "http://127.0.0.1:1/");
  EXPECT_EQ(Call("Command=SystemSet&Password=n3w pass&Property=CallbackEnable&Value=Yes"),
            "Result=Ok");
  EXPECT_TRUE(CallbackManager().Reset());

  // The HTTP servers take the keep-alive value at once.
  Set(vtKeepAlive, "No");
  SetHTTPKeepAlive(false);
  EXPECT_EQ(Call("Command=SystemSet&Password=n3w pass&Property=KeepAlive&Value=Yes"), "Result=Ok");
  EXPECT_TRUE(HTTPKeepAlive());
  SetHTTPKeepAlive(false);
}

TEST_F(SystemCommands, LobbyMessageSpeakers) {
  struct Sent {
    std::string player, title, color, text;
  };
  struct TLobbySender : TNullAPIHost {
    std::vector<Sent> sent;
    void SendLobbyChat(const std::string& p, const std::string& t, const std::string& c,
                       const std::string& x) override {
      sent.push_back({p, t, c, x});
    }
  } sender;
  ScopedAPIHost bound(sender);
  const std::vector<Sent>& sent = sender.sent;
  Set(vtChatTitle, "Yes");
  Set(vtChatColorAdmin, "#FF0000");
  Set(vtChatColorPlayer, "#00FF00");
  auto ann = AddAccount("Ann");
  ann->SetTitle(" Boss ");
  AddAccount("Bob")->SetChatColor1("#0000FF");

  EXPECT_EQ(Run("Command=SystemLobbyMessage&Message= "),
            "Result=Error\r\nError=Missing Message Property");
  EXPECT_EQ(Run("Command=SystemLobbyMessage&Message=hi&Player=Zed"),
            "Result=Error\r\nError=Account not found for Zed");
  EXPECT_EQ(Run("Command=SystemLobbyMessage&Message= hello "), "Result=Ok");
  EXPECT_EQ(Run("Command=SystemLobbyMessage&Message=yo&Player=ann"), "Result=Ok");
  EXPECT_EQ(Run("Command=SystemLobbyMessage&Message=hey&Player=Bob"), "Result=Ok");
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].player, "*Admin*");
  EXPECT_EQ(sent[0].title, "");
  EXPECT_EQ(sent[0].color, "#FF0000");
  EXPECT_EQ(sent[0].text, "hello");
  EXPECT_EQ(sent[1].player, "Ann");
  EXPECT_EQ(sent[1].title, "Boss");
  EXPECT_EQ(sent[1].color, "#00FF00");
  EXPECT_EQ(sent[2].color, "#0000FF");
}

TEST_F(SystemCommands, RebootIsDisabledUnlessTheRegistryAllowsIt) {
  struct TRebooter : TNullAPIHost {
    int reboots = 0;
    std::string answer;
    std::string Reboot() override {
      ++reboots;
      return answer;
    }
  } rebooter;
  ScopedAPIHost bound(rebooter);
  const int& reboots = rebooter.reboots;
  std::string& answer = rebooter.answer;
  EXPECT_EQ(Run("Command=SystemReboot&JSON=yes"), "{\"Result\":\"Ok\"}");
  EXPECT_EQ(reboots, 0);
  EXPECT_NE(LogData().GetAllErrors().find("SystemReboot requested from 10.1.2.3 is disabled"),
            std::string::npos);
  EXPECT_NE(LogData().GetAllEvents().find("SystemReboot from 10.1.2.3"), std::string::npos);

  SetSystemRebootAllowed(true);
  LogData().ClearErrorLog();
  EXPECT_EQ(Run("Command=SystemReboot"), "Result=Ok");
  EXPECT_EQ(reboots, 1);
  EXPECT_EQ(LogData().GetAllErrors(), "");
  answer = "Access denied";
  EXPECT_EQ(Run("Command=SystemReboot"), "Result=Ok");
  EXPECT_NE(LogData().GetAllErrors().find("SystemReboot refused: Access denied"),
            std::string::npos);
}

TEST_F(SystemCommands, StatsFieldsInOrder) {
  Globals().SetLogins(3);
  Globals().SetCPUPercent(12.345);
  Globals().SetUpTime("0d 1h");
  const TStringList text(Run("Command=SystemStats"));
  const std::vector<std::string> names = {
      "Result", "Logins",    "FilledSeats", "RunningRing", "RunningTrny", "Memory",   "Threads",
      "CPU",    "UpSeconds", "UpTime",      "LocalTime",   "UTCTime",     "DiskFree", "Version"};
  ASSERT_EQ(text.Count(), static_cast<int>(names.size()));
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(text.Names(static_cast<int>(i)), names[i]);
  EXPECT_EQ(text.Values("Logins"), "3");
  EXPECT_EQ(text.Values("CPU"), "12.3");
  EXPECT_EQ(text.Values("LocalTime").size(), 19u);
  EXPECT_GT(std::stoull(text.Values("Memory")), 0u);
  EXPECT_GT(std::stoull(text.Values("DiskFree")), 0u);
  const std::string json = Run("Command=SystemStats&JSON=yes");
  EXPECT_NE(json.find("\"Version\":\"7.29\"}"), std::string::npos) << json;
  EXPECT_NE(json.find("\"UpTime\":\"0d 1h\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"Logins\":3,"), std::string::npos) << json;
}

}  // namespace
}  // namespace zr::test
