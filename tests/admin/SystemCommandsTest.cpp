// Server control, the settings editor's gate and store, the colour theme and compaction.
#include "admin/AdminCommandsInternal.h"
#include "admin/AdminPushes.h"
#include "admin/AdminServices.h"
#include "admin/AdminTestSupport.h"
#include "crash/CrashServices.h"
#include "foundation/SQLite3Wrap.h"
#include "foundation/SystemDB.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace zr::test {
namespace {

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

// The eight preset-button settings offer their amounts; every other pick setting none.
TEST_F(SystemCommandsTest, EditDialogPickLists) {
  Console c;
  LoginAdministrator(c);
  struct Case {
    const char* key;
    int count;
    const char* first;
    const char* last;
  } cases[] = {
      {"PSPostFlopButton1", 18, "Min", "Max"}, {"PSPostFlopButton4", 18, "Min", "Max"},
      {"PSPreFlopButton1", 11, "Min", "Max"},  {"PSPreFlopButton4", 11, "Min", "Max"},
      {"psprefloPbutton2", 11, "Min", "Max"},  // keys match ignoring case
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.key);
    c.Cmd("SystemEditRequest", std::string("\"Key\":\"") + k.key + "\"");
    const std::string dialog = c.Last();
    ASSERT_EQ(Field(dialog, "Type"), "Pick");
    const TStringList pick = ParseJSONArray(Field(dialog, "Pick"));
    ASSERT_EQ(pick.Count(), k.count);
    EXPECT_EQ(pick[0], k.first);
    EXPECT_EQ(pick[pick.Count() - 1], k.last);
  }
  c.Cmd("SystemEditRequest", "\"Key\":\"PSPreFlopButton2\"");
  EXPECT_EQ(Items(c.Last(), "Pick"), "Min|2½bb|3bb|3½bb|4bb|4½bb|5bb|5½bb|6bb|Pot|Max");
  c.Cmd("SystemEditRequest", "\"Key\":\"PSPostFlopButton3\"");
  EXPECT_EQ(Items(c.Last(), "Pick"),
            "Min|20%|25%|30%|33%|35%|40%|45%|50%|55%|60%|65%|67%|70%|75%|80%|Pot|Max");
  // Another pick setting gets an empty list.
  for (const TSysVar* v : SysVarList()) {
    if (v->IsHeader() || v->EditType() != etPick || StartsText("PSPostFlopButton", v->Key()) ||
        StartsText("PSPreFlopButton", v->Key()))
      continue;
    SCOPED_TRACE(v->Key());
    c.Cmd("SystemEditRequest", "\"Key\":\"" + v->Key() + "\"");
    EXPECT_EQ(Field(c.Last(), "Pick"), "[]");
  }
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

// Only the dialog's own clear field empties a secret; a value, even an empty one, never does.
TEST_F(SystemCommandsTest, SecretsAreClearedOnlyByTheirOwnField) {
  Keep(vtSitePassword);
  Keep(vtSiteName);
  Keep(vtAPIHash);
  Keep(vtEnableAPI);
  SysVar(vtSitePassword).SetsValue("members only");
  Console c;
  LoginAdministrator(c);
  c.Cmd("SystemEditRequest", "\"Key\":\"SitePassword\"");
  EXPECT_EQ(Field(c.Last(), "Secret"), "Yes");
  c.Cmd("SystemEditRequest", "\"Key\":\"SiteName\"");
  EXPECT_EQ(Field(c.Last(), "Secret"), "");
  const std::string siteName = SysVar(vtSiteName).sValue();
  c.Queued();
  struct Case {
    const char* args;
    const char* reply;
  } refused[] = {
      {R"("Key":"SitePassword","Value":"x","Clear":"Yes")", "A clear carries no value"},
      {R"("Key":"SiteName","Value":"","Clear":"Yes")",
       "Only a secret setting is cleared with Clear; send its value instead"},
      {R"("Key":"SitePassword","Value":"","Clear":"yes")", ""},  // only "Yes" clears
      {R"("Key":"SitePassword","Value":"","Clear":"No")", ""},
  };
  for (const Case& k : refused) {
    SCOPED_TRACE(k.args);
    c.Cmd("SystemEdit", k.args);
    const auto answers = c.Queued();
    if (*k.reply) {
      ASSERT_EQ(answers.size(), 1u);
      EXPECT_EQ(Lines(answers[0]), k.reply);
    } else {
      EXPECT_TRUE(answers.empty());
    }
    EXPECT_EQ(SysVar(vtSitePassword).sValue(), "members only");
    EXPECT_EQ(SysVar(vtSiteName).sValue(), siteName);
  }
  c.Cmd("SystemEdit", R"("Key":"SitePassword","Value":"","Clear":"Yes")");
  EXPECT_EQ(SysVar(vtSitePassword).sValue(), "");
  const std::string push = c.Last();
  EXPECT_EQ(Field(push, "Command"), "SystemUpdate");
  EXPECT_EQ(Field(push, "Key"), "SitePassword");
  EXPECT_EQ(Field(push, "Value"), "");
  // A cleared hash still meets the rules of the running server.
  const std::string stored = StoredHash("pw", "01234567");
  SysVar(vtAPIHash).SetsValue(stored);
  SysVar(vtEnableAPI).SetsValue("Yes");
  Globals().SetRunning(true);
  c.Cmd("SystemEdit", R"("Key":"APIHash","Value":"","Clear":"Yes")");
  EXPECT_EQ(Lines(c.Last()),
            "You must specify an API Password if you want to enable the API feature");
  EXPECT_EQ(SysVar(vtAPIHash).sValue(), stored);
  SysVar(vtEnableAPI).SetsValue("No");
  c.Cmd("SystemEdit", R"("Key":"APIHash","Value":"","Clear":"Yes")");
  EXPECT_EQ(SysVar(vtAPIHash).sValue(), "");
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

// A thread that never registered a name is listed as a kernel thread; a named one by its
// name without the id.
TEST_F(SystemCommandsTest, ThreadsListNamesAndKernelThreads) {
  std::mutex m;
  std::condition_variable cv;
  ThreadId unnamed = 0;
  bool done = false;
  std::thread t([&] {
    std::unique_lock<std::mutex> g(m);
    unnamed = CurrentThreadId();
    cv.notify_all();
    cv.wait(g, [&] { return done; });
  });
  {
    std::unique_lock<std::mutex> g(m);
    cv.wait(g, [&] { return unnamed != 0; });
  }
  Console c;
  LoginAdministrator(c);  // names this thread after the console
  const ThreadId self = CurrentThreadId();
  RegisterThreadName(self, "Console test (worker)");
  c.Cmd("SystemThreads");
  const std::string list = c.Last();
  RegisterThreadName(self, "");
  {
    std::lock_guard<std::mutex> g(m);
    done = true;
  }
  cv.notify_all();
  t.join();
  const TStringList ids = ParseJSONArray(Field(list, "ID"));
  const TStringList names = ParseJSONArray(Field(list, "Name"));
  ASSERT_EQ(ids.Count(), names.Count());
  EXPECT_EQ(StrToInt64Def(Field(list, "Count"), 0), ids.Count());
  const int u = ids.IndexOf(std::to_string(unnamed));
  const int n = ids.IndexOf(std::to_string(self));
  ASSERT_GE(u, 0);
  ASSERT_GE(n, 0);
  EXPECT_EQ(names[u], "kernel thread");
  EXPECT_EQ(names[n], "Console test (worker)");
}

}  // namespace
}  // namespace zr::test
