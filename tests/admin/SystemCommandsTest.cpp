// Server control, the settings editor's gate and store, the colour theme and compaction.
#include "admin/AdminCommandsInternal.h"
#include "admin/AdminPushes.h"
#include "admin/AdminServices.h"
#include "admin/AdminTestSupport.h"
#include "foundation/SQLite3Wrap.h"
#include "foundation/SystemDB.h"

namespace zr::test {
namespace {

std::string Field(const std::string& json, const std::string& name) {
  return ParseJSONObject(json).Values(name);
}
std::string Lines(const std::string& json) {
  TStringList l = ParseJSONArray(Field(json, "Message"));
  std::string out;
  for (int i = 0; i < l.Count(); ++i) out += (i ? "|" : "") + l[i];
  return out;
}

class SystemCommandsTest : public AdminTest {
 protected:
  void SetUp() override {
    AdminTest::SetUp();
    wasRunning_ = Globals().Running();
  }
  void TearDown() override {
    Globals().SetRunning(wasRunning_);
    AdminTest::TearDown();
  }
  void Keep(TVarType t) {
    settings_.push_back(std::make_unique<SettingOverride>(t, SysVar(t).sValue()));
  }
  bool wasRunning_ = false;
};

TEST_F(SystemCommandsTest, EditGateOrder) {
  AddProfileAccount("Rita", "ReadOnly", "{\"sysSiteName\":\"Read\",\"sysLanguage1\":\"Read\"}");
  Keep(vtSiteName);
  Keep(vtLanguage1);
  Console c;
  LoginAccount(c, "Rita");
  c.Queued();
  struct Case {
    const char* key;
    bool running;
    const char* text;
  } cases[] = {
      {"NoSuchSetting", false, "System setting not found"},
      {"HTTPPort", false, "This property can only be changed in the service manager"},
      // online check before any rights test: Rita may only read Language1
      {"Language1", true, "This property cannot be changed while game server is online"},
      {"SiteFAQ", false, "You do not have read or write access to this property"},
      {"sitename", false, "You do not have write access to this property"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.key);
    Globals().SetRunning(k.running);
    c.Cmd("SystemEdit", std::string("\"Key\":\"") + k.key + "\",\"Value\":\"x\"");
    EXPECT_EQ(Lines(c.Last()), k.text);
  }
  // The dialog needs only read access.
  Globals().SetRunning(false);
  c.Cmd("SystemEditRequest", "\"Key\":\"SiteName\"");
  const std::string dialog = c.Last();
  EXPECT_EQ(Field(dialog, "Command"), "SystemEdit");
  EXPECT_EQ(Field(dialog, "Type"), "Text");
  EXPECT_EQ(Field(dialog, "Value"), SysVar(vtSiteName).sValue());
}

TEST_F(SystemCommandsTest, StoreValidatesOnlyWhileRunningAndPushes) {
  Keep(vtLogMaxItems);
  Keep(vtSiteName);
  AddProfileAccount("Otto", "Viewer", "{\"sysSiteName\":\"Read\"}");
  Console c, other;
  LoginAdministrator(c);
  LoginAccount(other, "Otto");
  Globals().SetRunning(true);
  c.Cmd("SystemEdit", "\"Key\":\"LogMaxItems\",\"Value\":\"-5\"");
  EXPECT_NE(Lines(c.Last()), "");
  EXPECT_NE(SysVar(vtLogMaxItems).sValue(), "-5");
  Globals().SetRunning(false);
  c.Cmd("SystemEdit", "\"Key\":\"LogMaxItems\",\"Value\":\"-5\"");
  EXPECT_EQ(SysVar(vtLogMaxItems).sValue(), "-5");  // the start validates every setting
  c.Queued();
  other.Queued();
  c.Cmd("SystemEdit", "\"Key\":\"SiteName\",\"Value\":\"Felt & Friends\"");
  EXPECT_EQ(SysVar(vtSiteName).sValue(), "Felt & Friends");
  for (Console* k : {&c, &other}) {
    const std::string push = k->Last();
    EXPECT_EQ(Field(push, "Command"), "SystemUpdate");
    EXPECT_EQ(Field(push, "Key"), "SiteName");
    EXPECT_EQ(Field(push, "Value"), "Felt & Friends");
  }
}

// A value System.db refuses is not taken: the console is told the store's error, the old
// value stays in force and no console is sent the new one.
TEST_F(SystemCommandsTest, AValueTheStoreRefusesIsNotTaken) {
  Keep(vtSiteName);
  AddProfileAccount("Otto", "Viewer", "{\"sysSiteName\":\"Read\"}");
  Console c, other;
  LoginAdministrator(c);
  LoginAccount(other, "Otto");
  // Loaded once both are logged in: the load puts the console's hash back to its default.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("zr_sysrefuse_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  ASSERT_EQ(LoadSystemSettings(dir.string() + "/"), "");
  {
    TSQLite3Database db;
    db.Open((dir / "System.db").string());
    db.Execute(
        "CREATE TRIGGER refuse BEFORE INSERT ON Settings WHEN NEW.Value = 'Refused' BEGIN "
        "SELECT RAISE(ABORT, 'refused'); END");
  }
  c.Cmd("SystemEdit", "\"Key\":\"SiteName\",\"Value\":\"Kept\"");
  ASSERT_EQ(SysVar(vtSiteName).sValue(), "Kept");
  c.Queued();
  other.Queued();
  c.Cmd("SystemEdit", "\"Key\":\"SiteName\",\"Value\":\"Refused\"");
  EXPECT_EQ(Lines(c.Last()), "System.db step error, code 19 (refused)");
  EXPECT_EQ(SysVar(vtSiteName).sValue(), "Kept");
  for (const std::string& pushed : other.Queued())
    EXPECT_EQ(pushed.find("Refused"), std::string::npos) << pushed;
  SystemDB().Close();
  std::filesystem::remove_all(dir);
}

TEST_F(SystemCommandsTest, SecretsNeverLeaveAndEmptyKeepsThem) {
  Keep(vtSMTPPassword);
  Keep(vtAPIHash);
  SysVar(vtSMTPPassword).SetsValue("hunter2");
  Console c;
  LoginAdministrator(c);
  c.Cmd("SystemEditRequest", "\"Key\":\"SMTPPassword\"");
  EXPECT_EQ(Field(c.Last(), "Value"), "");
  c.Cmd("SystemInit");
  const std::string list = c.Last();
  EXPECT_EQ(list.find("hunter2"), std::string::npos);
  c.Cmd("SystemEdit", "\"Key\":\"SMTPPassword\",\"Value\":\"\"");
  EXPECT_EQ(SysVar(vtSMTPPassword).sValue(), "hunter2");
  EXPECT_TRUE(c.Queued().empty());
  // A hash setting takes only the stored form the console computed.
  c.Cmd("SystemEdit", "\"Key\":\"APIHash\",\"Value\":\"plain password\"");
  EXPECT_EQ(Lines(c.Last()), "This property accepts only a stored password hash");
  const std::string stored = StoredHash("pw", "01234567");
  c.Cmd("SystemEdit", "\"Key\":\"APIHash\",\"Value\":\"" + stored + "\"");
  EXPECT_EQ(SysVar(vtAPIHash).sValue(), stored);
  EXPECT_EQ(c.Last().find(stored), std::string::npos);  // the push is masked too
  // A lower-case hash part is stored upper-case (the API compares it so); the salt, hashed
  // as text, stays as sent.
  const std::string mixed = StoredHash("pw", "0a0b0c0d");
  c.Cmd("SystemEdit", "\"Key\":\"APIHash\",\"Value\":\"" + mixed.substr(0, 9) +
                          AsciiLower(mixed.substr(9)) + "\"");
  EXPECT_EQ(SysVar(vtAPIHash).sValue(), mixed);
}

TEST_F(SystemCommandsTest, ColorThemeNeedsWriteAndValidColors) {
  Keep(vtClientColorBackground);
  Keep(vtClientColorBackgroundText);
  Keep(vtClientColorWindow);
  AddProfileAccount("Cole", "Colors",
                    "{\"sysClientColorBackground\":\"ReadWrite\",\"sysClientColorBackgroundText\":"
                    "\"ReadWrite\"}");
  Console c;
  LoginAccount(c, "Cole");
  c.Queued();
  c.Cmd("SystemColorTheme", "\"Action\":\"Get\"");
  const std::string got = c.Last();
  EXPECT_EQ(Field(got, "Count"), "16");
  EXPECT_EQ(ParseJSONArray(Field(got, "Color")).Count(), 16);
  const std::string window = SysVar(vtClientColorWindow).sValue();
  c.Cmd("SystemColorTheme",
        "\"Action\":\"Set\",\"Color\":[\"#102030\",\"not a colour\",\"#405060\"]");
  EXPECT_EQ(SysVar(vtClientColorBackground).sValue(), "#102030");
  EXPECT_NE(SysVar(vtClientColorBackgroundText).sValue(), "not a colour");
  EXPECT_EQ(SysVar(vtClientColorWindow).sValue(), window);  // no write access
  const std::string refusal = Lines(c.Last());
  EXPECT_NE(refusal.find("ClientColorBackgroundText: "), std::string::npos);
  EXPECT_NE(refusal.find("ClientColorWindow: You do not have write access to this property"),
            std::string::npos);
}

TEST_F(SystemCommandsTest, StartAndStop) {
  struct TServer : TNullAdminHost {
    std::vector<std::string> calls;
    bool startThrows = false;
    std::string StartServer() override {
      if (startThrows) throw std::runtime_error("port in use");
      calls.push_back("start");
      Globals().SetRunning(true);
      return {};
    }
    std::string StopServer() override {
      calls.push_back("stop");
      return "Cannot stop: table Oak has seated players";
    }
  } server;
  ScopedAdminHost bound(server);
  const std::vector<std::string>& calls = server.calls;
  Console c;
  AddProfileAccount("Nobody", "None", "{}");
  Console n;
  LoginAccount(n, "Nobody");
  n.Queued();
  n.Cmd("ServerStart");
  EXPECT_EQ(Lines(n.Last()), "You do not have write access to the Start feature");
  n.Cmd("ServerStop");
  EXPECT_EQ(Lines(n.Last()), "You do not have write access to the Stop feature");

  LoginAdministrator(c);
  Globals().SetRunning(false);
  c.Cmd("ServerStop");
  auto q = c.Queued();
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(Field(q[0], "Command"), "StatusUpdate");
  EXPECT_EQ(Lines(q[1]), "Poker server is already offline");
  c.Cmd("ServerStart");
  EXPECT_TRUE(c.Queued().empty());
  c.Cmd("ServerStart");
  EXPECT_EQ(Lines(c.Last()), "Poker server is already online");
  c.Cmd("ServerStop");
  EXPECT_EQ(Lines(c.Last()), "Cannot stop: table Oak has seated players");
  EXPECT_TRUE(Globals().Running());
  EXPECT_EQ(calls, (std::vector<std::string>{"start", "stop"}));
  server.startThrows = true;
  Globals().SetRunning(false);
  c.Cmd("ServerStart");
  EXPECT_EQ(Lines(c.Last()), "port in use");
}

TEST_F(SystemCommandsTest, VacuumNamesMatchExactly) {
  AdminData().OpenDB(dir_);
  Console c;
  LoginAdministrator(c);
  c.Cmd("VacuumDatabases", "\"Databases\":[]");
  EXPECT_EQ(Lines(c.Last()), "No databases specified");
  c.Cmd("VacuumDatabases", "\"Databases\":[\"AdminData.db\",\"accounts.db\",\"Nope.db\"]");
  EXPECT_EQ(
      Lines(c.Last()),
      "AdminData.db successfully vacuumed|Unknown database: accounts.db|Unknown database: Nope.db");
  AddProfileAccount("Vic", "NoVac", "{}");
  Console v;
  LoginAccount(v, "Vic");
  v.Queued();
  v.Cmd("VacuumDatabases", "\"Databases\":[\"AdminData.db\"]");
  EXPECT_EQ(Lines(v.Last()), "You do not have write access to the Vacuum Databases feature");
  v.Cmd("SystemThreads");
  EXPECT_EQ(Lines(v.Last()), "You do not have access to show threads");
  c.Cmd("SystemThreads");
  const std::string threads = c.Last();
  EXPECT_GT(StrToInt64Def(Field(threads, "Count"), 0), 0);
}

}  // namespace
}  // namespace zr::test
