#include <gtest/gtest.h>

#include "api/APIDispatch.h"
#include "api/APITestSupport.h"
#include "foundation/EventLog.h"
#include "foundation/Text.h"

namespace zr::test {
namespace {

using Dispatch = APITest;

TEST(APICommandTable, HoldsTheSeventyFiveNamesSortedAndFindsThemIgnoringCase) {
  const auto commands = APICommands();
  ASSERT_EQ(commands.size(), 75u);
  for (size_t i = 1; i < commands.size(); ++i)
    EXPECT_LT(CompareText(commands[i - 1].name, commands[i].name), 0) << commands[i].name;
  for (const TAPICommand& c : commands) EXPECT_NE(c.handler, nullptr) << c.name;
  EXPECT_NE(FindAPICommand("systemstats"), nullptr);
  EXPECT_NE(FindAPICommand("SYSTEMSTATS"), nullptr);
  EXPECT_EQ(FindAPICommand("SystemStat"), nullptr);
  EXPECT_EQ(FindAPICommand(""), nullptr);
}

TEST(APIReplies, TextAndJsonFormsFromTheSameFields) {
  EXPECT_EQ(APIError(false, "Bad \"x\""), "Result=Error\r\nError=Bad \"x\"");
  EXPECT_EQ(APIError(true, "Bad \"x\"/"), "{\"Result\":\"Error\",\"Error\":\"Bad \\\"x\\\"\\/\"}");
  EXPECT_EQ(APIOk(false), "Result=Ok");
  EXPECT_EQ(APIOk(true), "{\"Result\":\"Ok\"}");
  EXPECT_EQ(APIOk(false, TStringList()), "Result=Ok\r\n");
  TStringList text, json;
  APIAddField("Name", "a b", false, text);
  APIAddField("Count", "3", false, text);
  APIAddField("Name", "a b", true, json);
  APIAddField("Count", "3", false, json);
  EXPECT_EQ(APIOk(false, text), "Result=Ok\r\nName=a b\r\nCount=3\r\n");
  EXPECT_EQ(APIOk(true, json), "{\"Result\":\"Ok\",\"Name\":\"a b\",\"Count\":3}");
  // A line break inside a text-form value cannot start a field of its own.
  TStringList forged;
  APIAddField("Chat", "hi\r\nPassword=x\ry", false, forged);
  EXPECT_EQ(APIOk(false, forged), "Result=Ok\r\nChat=hi Password=x y\r\n");
  EXPECT_EQ(APIError(false, "a\nb"), "Result=Error\r\nError=a b");
}

TEST(APIReplies, ListConventionNumbersTextLinesAndMakesJsonArrays) {
  EXPECT_TRUE(APIFieldChosen("Player,Title", "title"));
  EXPECT_TRUE(APIFieldChosen("PLAYER", "Player"));
  EXPECT_FALSE(APIFieldChosen("Player, Title", "Title"));  // blanks are not removed
  EXPECT_FALSE(APIFieldChosen("Players", "Player"));
  for (bool json : {false, true}) {
    TStringList fields;
    std::string acc;
    APIAddField("Accounts", "2", false, fields);
    APIListValue(json, "Title", 1, "Mr", json, acc, fields);
    APIListValue(json, "Title", 2, "Dr", json, acc, fields);
    APIListEnd(json, "Title", acc, fields);
    EXPECT_EQ(APIOk(json, fields),
              json ? "{\"Result\":\"Ok\",\"Accounts\":2,\"Title\":[\"Mr\",\"Dr\"]}"
                   : "Result=Ok\r\nAccounts=2\r\nTitle1=Mr\r\nTitle2=Dr\r\n");
  }
}

TEST_F(Dispatch, PasswordHashIsSaltDashDoubleDigest) {
  const std::string h = MakeAPIHash("pw");
  ASSERT_EQ(h.size(), 8u + 1 + 64);
  EXPECT_EQ(h[8], '-');
  Set(vtAPIHash, h);
  EXPECT_TRUE(CheckAPIPassword("pw"));
  EXPECT_FALSE(CheckAPIPassword("PW"));
  Set(vtAPIHash, "");
  EXPECT_FALSE(CheckAPIPassword(""));
  Set(vtAPIHash, "nodash");
  EXPECT_FALSE(CheckAPIPassword(""));
}

// The refusals in check order, each in the requested form, each an error line only.
TEST_F(Dispatch, RefusalsInCheckOrder) {
  struct Case {
    const char* what;
    std::string setting;  // "" for none: "EnableAPI=No", "APIWhitelist=..."
    std::string query;
    std::string ip;
    std::string reply;
    std::string logReason;
  };
  const Case cases[] = {
      {"disabled", "EnableAPI=No", "Command=SystemStats&Password=secret", "10.1.2.3",
       "Result=Error\r\nError=API access is not enabled", "(API not enabled)"},
      {"disabled, json caps", "EnableAPI=No", "Command=SystemStats&JSON=YES", "10.1.2.3",
       "{\"Result\":\"Error\",\"Error\":\"API access is not enabled\"}", "(API not enabled)"},
      {"json with a blank is text", "EnableAPI=No", "JSON= yes", "10.1.2.3",
       "Result=Error\r\nError=API access is not enabled", "(API not enabled)"},
      {"not listed", "APIWhitelist=10.0.0.*, 192.168.1.5", "Command=SystemStats&Password=secret",
       "10.1.2.3", "Result=Error\r\nError=Your IP (10.1.2.3) is not whitelisted for API access",
       "(not in whitelist)"},
      {"comma without blank is one entry", "APIWhitelist=10.0.0.7,192.168.1.5",
       "Command=SystemStats&Password=secret", "192.168.1.5",
       "Result=Error\r\nError=Your IP (192.168.1.5) is not whitelisted for API access",
       "(not in whitelist)"},
      {"no command, no password", "", "", "10.1.2.3",
       "Result=Error\r\nError=Command parameter missing", "(no command)"},
      {"no password", "", "Command=SystemStats", "10.1.2.3",
       "Result=Error\r\nError=Password parameter missing", "(no password)"},
      {"wrong password", "", "Command=SystemStats&Password=nope", "10.1.2.3",
       "Result=Error\r\nError=Password is incorrect", "(incorrect password)"},
      {"empty command", "", "Command=&Password=secret", "10.1.2.3",
       "Result=Error\r\nError=Invalid Command: ", "(invalid command: )"},
      {"unknown command", "", "Command=Nope&Password=secret&JSON=yes", "10.1.2.3",
       "{\"Result\":\"Error\",\"Error\":\"Invalid Command: Nope\"}", "(invalid command: Nope)"},
      {"near miss of a command", "", "Command=TournamentsStarts&Password=secret", "10.1.2.3",
       "Result=Error\r\nError=Invalid Command: TournamentsStarts",
       "(invalid command: TournamentsStarts)"},
      // The reply gives the caller's text back; the log line cuts it as it cuts any.
      {"long command", "", "Command=Z" + std::string(150, 'x') + "&Password=secret", "10.1.2.3",
       "Result=Error\r\nError=Invalid Command: Z" + std::string(150, 'x'),
       "(invalid command: Z" + std::string(99, 'x') + "\xE2\x80\xA6)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<ScopedSetting> s;
    if (!c.setting.empty()) {
      const size_t eq = c.setting.find('=');
      s = std::make_unique<ScopedSetting>(FindSysVar(c.setting.substr(0, eq))->VarType(),
                                          c.setting.substr(eq + 1));
    }
    LogData().ClearErrorLog();
    LogData().ClearEventLog();
    EXPECT_EQ(Call(c.query, c.ip), c.reply);
    const std::string errors = LogData().GetAllErrors();
    EXPECT_NE(errors.find("Failed API attempt from " + c.ip + " " + c.logReason), std::string::npos)
        << errors;
    EXPECT_EQ(LogData().GetAllEvents().find("API"), std::string::npos);
    EXPECT_EQ(errors.find("secret"), std::string::npos);  // parameters are never logged
  }
}

TEST_F(Dispatch, SuccessIsAnEventOnlyAndNamesTheCommandAsWritten) {
  const std::string reply =
      Call("command=systemstats&PASSWORD=secret&Log=nightly", "10.1.2.3", "10.9.9.9");
  EXPECT_TRUE(reply.starts_with("Result=Ok\r\nLogins=")) << reply;
  EXPECT_TRUE(reply.ends_with("Version=7.29\r\n")) << reply;
  EXPECT_EQ(LogData().GetAllErrors(), "");
  const std::string events = LogData().GetAllEvents();
  EXPECT_NE(events.find("systemstats from 10.1.2.3 (proxy 10.9.9.9) (nightly)"), std::string::npos)
      << events;
}

TEST_F(Dispatch, FirstOccurrenceOfAParameterCounts) {
  EXPECT_TRUE(Call("Command=SystemStats&Password=secret&Password=wrong").starts_with("Result=Ok"));
  EXPECT_EQ(Call("Command=SystemStats&Password=wrong&Password=secret"),
            "Result=Error\r\nError=Password is incorrect");
}

TEST_F(Dispatch, LogNoIsHonouredOnlyWithTheExemption) {
  Call("Command=SystemStats&Password=secret&Log= NO ");
  EXPECT_NE(LogData().GetAllEvents().find("SystemStats from 10.1.2.3 (NO)"), std::string::npos);
  LogData().ClearEventLog();
  Set(vtLogAPIExempt, "Yes");
  Call("Command=SystemStats&Password=secret&Log=no");
  EXPECT_EQ(LogData().GetAllEvents(), "");
}

TEST_F(Dispatch, WhitelistAdmitsMatchesAndLoopbackByAddress) {
  Set(vtAPIWhitelist, "10.0.0.*, 192.168.1.5");
  for (const char* ip : {"10.0.0.7", "192.168.1.5", "127.0.0.1", "127.0.0.2", "::1",
                         "0:0:0:0:0:0:0:1", "::ffff:127.0.0.1"})
    EXPECT_TRUE(APIWhitelisted(ip)) << ip;
  for (const char* ip : {"10.0.1.7", "192.168.1.50", "::2", "localhost", "128.0.0.1"})
    EXPECT_FALSE(APIWhitelisted(ip)) << ip;
  // Loopback still needs the password.
  EXPECT_EQ(Call("Command=SystemStats&Password=x", "127.0.0.1"),
            "Result=Error\r\nError=Password is incorrect");
}

TEST_F(Dispatch, WrongPasswordsBlockTheAddressForFiveMinutesWithoutDelay) {
  Set(vtBadPasswordMax, "3");
  Set(vtAPIHash, "");  // an empty hash refuses everything and counts toward blocking
  for (int i = 0; i < 3; ++i) {
    const int64_t before = clock_->MonotonicMs();
    EXPECT_EQ(Call("Command=SystemStats&Password=secret", "10.5.5.5"),
              "Result=Error\r\nError=Password is incorrect");
    EXPECT_EQ(clock_->MonotonicMs() - before, 1000);  // the delay after a wrong password
  }
  Set(vtAPIHash, MakeAPIHash("secret"));
  const int64_t before = clock_->MonotonicMs();
  EXPECT_EQ(Call("Command=SystemStats&Password=secret", "10.5.5.5"),
            "Result=Error\r\nError=Bad password max exceeded");
  EXPECT_EQ(clock_->MonotonicMs(), before);
  EXPECT_TRUE(Call("Command=SystemStats&Password=secret", "10.5.5.6").starts_with("Result=Ok"));
  clock_->Advance(TInvalidLogins::kWindowMs - 2000);  // the first failure ages out
  EXPECT_TRUE(Call("Command=SystemStats&Password=secret", "10.5.5.5").starts_with("Result=Ok"));
}

}  // namespace
}  // namespace zr::test
