// The console in the real program: the first password from the command line, then a
// scripted console over its listeners.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "foundation/Json.h"
#include "foundation/TextUtils.h"
#include "net/ProgramWsClient.h"
#include "platform/RegistryKey.h"
#include "service/ProgramFixture.h"
#include "support/SQLitePage.h"

namespace zr {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using WSClient = nettest::TProgramWsClient;
using nettest::FreeLoopbackPort;

std::string Field(const std::string& json, const std::string& name) {
  return ParseJSONObject(json).Values(name);
}

using ConsoleStartupTest = ProgramFixture;

TEST_F(ConsoleStartupTest, FirstPasswordThenAScriptedConsole) {
  std::string stored;
  ASSERT_NO_FATAL_FAILURE(SetAdminPassword(stored));

  const std::string out = dir_ + "/stdout";
  LaunchProgram();
  std::unique_ptr<WSClient> ws;
  for (auto until = std::chrono::steady_clock::now() + 60s;
       !ws && std::chrono::steady_clock::now() < until;) {
    try {
      ws = std::make_unique<WSClient>(ws_, http_);
    } catch (const std::exception&) {
      std::this_thread::sleep_for(50ms);
    }
  }
  ASSERT_TRUE(ws && ws->upgraded);

  ws->Send("{\"Command\":\"AdminLoginRequest\",\"UserName\":\"administrator\"}");
  const std::string salt = ws->Expect("AdminLoginSalt");
  ASSERT_EQ(Field(salt, "Salt"), stored.substr(0, 8));
  const std::string id = Field(salt, "SessionID");
  const std::string nextSalt = "0F0E0D0C";
  const std::string next = nextSalt + "-" + SHA256Hex(SHA256Hex("letmein-now" + nextSalt));
  ws->Send("{\"Command\":\"AdminLogin\",\"UserName\":\"Administrator\",\"Hash\":\"" +
           SHA256Hex("letmein-now" + stored.substr(0, 8)) + "\",\"NextHash\":\"" + next + "\"}");
  const std::string login = ws->Expect("AdminLogin");
  ASSERT_EQ(Field(login, "UserName"), "Administrator");
  const std::string token = Field(login, "Token");
  auto cmd = [&](const std::string& command, const std::string& fields = "") {
    ws->Send("{\"Command\":\"" + command + "\",\"SessionID\":\"" + id + "\"" +
             (fields.empty() ? "" : "," + fields) + "}");
  };
  cmd("ServerInfo");
  EXPECT_EQ(Field(ws->Expect("ServerInfo"), "Version"), "7.29");
  // The admin timer asks for a status refresh every 10 s; the GUI thread pushes it.
  EXPECT_EQ(Field(ws->Expect("StatusUpdate", 15000), "Running"), "No");
  cmd("AdminConnectionsInit");
  EXPECT_EQ(Field(ws->Expect("AdminConnectionsInit"), "Count"), "1");
  cmd("ConnectionsInit");
  EXPECT_EQ(Field(ws->Expect("ConnectionsInit"), "Count"), "0");

  cmd("SystemBrowseStart", "\"Path\":\"\",\"Title\":\"Files\",\"Type\":\"\"");
  const std::string data = Field(ws->Expect("SystemBrowse"), "Path");
  cmd("SystemEditBrowse",
      "\"Path\":\"" + data + "\",\"Name\":\"Logs\",\"Title\":\"Files\",\"Type\":\"\"");
  const TStringList names = ParseJSONArray(Field(ws->Expect("SystemBrowse"), "Name"));
  std::string eventLog;
  for (int i = 0; i < names.Count(); ++i)
    if (names[i].rfind("EventLog", 0) == 0) eventLog = names[i];
  ASSERT_FALSE(eventLog.empty());
  // The log thread writes its lines once a second, later on a loaded machine: the file is
  // fetched again until the start's line is in it.
  std::string reply;
  for (auto until = std::chrono::steady_clock::now() + 30s;;) {
    cmd("SystemBrowseDownload", "\"Path\":\"" + data + "Logs/\",\"Name\":\"" + eventLog + "\"");
    const std::string href = Field(ws->Expect("SystemBrowseDownload"), "HRef");
    ASSERT_FALSE(href.empty());
    nettest::TClient http(http_);
    http.Send("GET /" + href + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    reply = http.ReadAll();
    ASSERT_EQ(reply.rfind("HTTP/1.1 200", 0), 0u) << reply;
    if (reply.find("|System|Service started") != std::string::npos ||
        std::chrono::steady_clock::now() > until)
      break;
    std::this_thread::sleep_for(200ms);
  }
  EXPECT_NE(reply.find("|System|Service started"), std::string::npos) << reply;

  // The rotated hash went back to the registry file.
  EXPECT_EQ(TRegistryKey(registry_).ReadString("AdminHash"), next);
  WSClient replay(ws_, http_);
  replay.Send("{\"Command\":\"AdminReconnect\",\"UserName\":\"Administrator\",\"Hash\":\"" + next +
              "\"}");
  EXPECT_EQ(replay.Next(1500), "");
  WSClient back(ws_, http_);
  back.Send("{\"Command\":\"AdminReconnect\",\"UserName\":\"Administrator\",\"Hash\":\"" + token +
            "\"}");
  EXPECT_EQ(Field(back.Expect("AdminReconnect"), "UserName"), "Administrator");

  kill(pid_, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(pid_, &status, 0), pid_);
  pid_ = 0;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// A store damaged on disk under the running program is not handed out: the console, the
// error log and the event log say that the store itself is damaged, and nothing is sent.
// Mended, it downloads again.
TEST_F(ConsoleStartupTest, AStoreDamagedOnDiskIsNotDownloaded) {
  std::unique_ptr<WSClient> ws;
  std::string id;
  ASSERT_NO_FATAL_FAILURE(StartWithConsole(ws, id));
  const std::string data = dir_ + "/data/", store = data + "System.db";
  test::SQLiteRootPage settings;
  ASSERT_NO_FATAL_FAILURE(test::ReadRootPage(store, "Settings", settings));
  test::OverwriteFile(store, settings.Damaged());
  auto download = [&] {
    ws->Send("{\"Command\":\"SystemBrowseDownload\",\"SessionID\":\"" + id + "\",\"Path\":\"" +
             data + "\",\"Name\":\"System.db\"}");
    const std::string href = Field(ws->Expect("SystemBrowseDownload"), "HRef");
    nettest::TClient http(http_);
    http.Send("GET /" + href + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    return http.ReadAll();
  };
  const std::string refused = download();
  EXPECT_EQ(refused.rfind("HTTP/1.1 500", 0), 0u) << refused;
  EXPECT_EQ(refused.find("SQLite format 3"), std::string::npos);
  const std::string told = ParseJSONArray(Field(ws->Expect("AdminMessage"), "Message"))[0];
  EXPECT_TRUE(told.starts_with("System.db is damaged: ")) << told;
  EXPECT_TRUE(told.ends_with("; not downloaded")) << told;
  EXPECT_NE(refused.find(XMLEscape(told)), std::string::npos) << refused;
  const std::string said = WholeFile(dir_ + "/stdout");
  EXPECT_NE(said.find("\n" + told + "\n"), std::string::npos) << said;
  // The event log's day file gets its lines within a second or so.
  std::string events;
  const std::string missed = "|Admin|Administrator did not download " + store + ": " + told;
  for (auto until = std::chrono::steady_clock::now() + 30s;
       events.find(missed) == std::string::npos && std::chrono::steady_clock::now() < until;
       std::this_thread::sleep_for(100ms))
    for (const auto& e : fs::directory_iterator(data + "Logs"))
      if (e.path().filename().string().starts_with("EventLog")) events = WholeFile(e.path());
  EXPECT_NE(events.find(missed), std::string::npos) << events;
  EXPECT_EQ(events.find("|Administrator downloaded"), std::string::npos) << events;

  test::OverwriteFile(store, settings.file);
  const std::string mended = download();
  EXPECT_EQ(mended.rfind("HTTP/1.1 200", 0), 0u) << mended.substr(0, 300);
  EXPECT_NE(mended.find("SQLite format 3"), std::string::npos);
}

}  // namespace
}  // namespace zr
