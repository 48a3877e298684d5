// The console's page, its files and downloads over the HTTP route.
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "admin/AdminTestSupport.h"
#include "admin/HTMLAdmin.h"
#include "admin/ServerFiles.h"
#include "foundation/SQLite3Wrap.h"
#include "net/WebConnection.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/HttpResponse.h"
#include "platform/net/Transport.h"

namespace zr::test {
namespace {

const std::string kCss = "body{color:red}";

std::span<const uint8_t> TestResource(std::string_view name) {
  static const std::string css = kCss, js = "var admin=function(){};", png = "\x89PNG";
  const std::string* s = SameText(name, "AdminMinCss")  ? &css
                         : SameText(name, "AdminMinJs") ? &js
                         : SameText(name, "Loader")     ? &png
                                                        : nullptr;
  if (!s) return {};
  return {reinterpret_cast<const uint8_t*>(s->data()), s->size()};
}

class HTMLAdminTest : public AdminTest {
 protected:
  void SetUp() override {
    AdminTest::SetUp();
    LoadAdminResources(TestResource);
  }
  void TearDown() override {
    FreeAdminResources();
    AdminTest::TearDown();
  }
  struct Answer {
    int status;
    std::string sent;  // what went out on the connection (files, downloads)
    std::string text;  // the body the server sends after the handler
    THttpResponse response;
  };
  Answer Get(const std::string& target, const std::string& extraHeaders = "", uint16_t port = 80,
             bool isLocal = false) {
    Answer a;
    THttpRequest request;
    EXPECT_EQ(
        request.Parse(
            "GET " + target + " HTTP/1.1\r\nHost: example.com\r\n" + extraHeaders + "\r\n", ""),
        0);
    request.SetPeer("192.0.2.9", port);
    TWebConnection connection(MakeMemoryTransport("", &a.sent), {"192.0.2.9", 5555},
                              {"0.0.0.0", port});
    AdminCommandGet(connection, request, a.response, isLocal);
    a.status = a.response.Status();
    a.text = a.response.Text();
    return a;
  }
};

TEST_F(HTMLAdminTest, PageLinesAndPorts) {
  SettingOverride ws(vtWSPort, "8080"), wss(vtWSSPort, "8443");
  const std::string page = BuildAdminPage(false);
  EXPECT_EQ(page.find("<!DOCTYPE html>\r\n<html style=\"width: 100%; height: 100%; overflow: "
                      "hidden;\">\r\n  <head>\r\n"
                      "    <title>Poker Corvane Admin</title>\r\n"),
            0u);
  EXPECT_NE(page.find("\r\n      params.wsPort = 8080;\r\n      params.useSSL = \"No\";\r\n"),
            std::string::npos);
  char crc[9];
  std::snprintf(crc, sizeof crc, "%08X", AdminSourceCrc());
  EXPECT_NE(page.find("<link href=\"AdminSource?Name=AdminMinCss&amp;Ver=7.29&amp;Crc=" +
                      std::string(crc) + "\" rel=\"stylesheet\" type=\"text/css\" />"),
            std::string::npos);
  EXPECT_NE(BuildAdminPage(true).find("params.wsPort = 8443;\r\n      params.useSSL = \"Yes\";"),
            std::string::npos);
  SettingOverride proxy(vtProxyWSS, "Yes");
  EXPECT_NE(BuildAdminPage(true).find("params.wsPort = 8080;"), std::string::npos);
  // Through the route: HTTPS port and ProxyWSS decide the secure flag.
  SettingOverride https(vtHTTPSPort, "443");
  EXPECT_NE(Get("/ADMIN", "", 80, true).text.find("params.useSSL = \"No\""), std::string::npos);
  EXPECT_NE(Get("/admin", "", 80, false).text.find("params.useSSL = \"Yes\";"), std::string::npos);
}

TEST_F(HTMLAdminTest, RouteTable) {
  Answer page = Get("/Admin");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.response.Header("Cache-Control"), "no-cache, no-store, must-revalidate");
  EXPECT_EQ(page.response.ContentType(), "text/html");

  Answer css = Get("/adminsource?Name=adminmincss");
  EXPECT_EQ(css.status, 200);
  EXPECT_NE(css.sent.find("text/css"), std::string::npos);
  EXPECT_EQ(css.sent.substr(css.sent.size() - kCss.size()), kCss);

  EXPECT_EQ(Get("/AdminImage?Name=Nope").status, 404);
  EXPECT_EQ(Get("/AdminSource?Name=AdminHtm").status, 404) << "not embedded in this test";
  Answer foo = Get("/adminfoo/<x>");
  EXPECT_EQ(foo.status, 404);
  EXPECT_EQ(foo.text, "Invalid admin command: \\adminfoo\\&lt;x&gt;");

  // If-Modified-Since equal to the file's date to the second: 304.
  const TAdminMemFile* loader = FindAdminImage("loader");
  ASSERT_NE(loader, nullptr);
  Answer same =
      Get("/AdminImage?Name=Loader", "If-Modified-Since: " + HttpDate(loader->date) + "\r\n");
  EXPECT_EQ(same.status, 304);
  Answer other =
      Get("/AdminImage?Name=Loader", "If-Modified-Since: " + HttpDate(loader->date - 1) + "\r\n");
  EXPECT_EQ(other.status, 200);
  EXPECT_NE(other.sent.find("image/png"), std::string::npos);
}

TEST_F(HTMLAdminTest, DownloadWhileLoggedInOnly) {
  std::filesystem::create_directories(dir_ + "Logs");
  std::ofstream(dir_ + "Logs/EventLog 2026-01-01.txt") << "the day's events\n";
  Console c;
  LoginAdministrator(c);
  c.Cmd("SystemBrowseDownload",
        "\"Path\":\"" + dir_ + "Logs\",\"Name\":\"EventLog 2026-01-01.txt\"");
  const std::string href = ParseJSONObject(c.Last()).Values("HRef");
  ASSERT_FALSE(href.empty());
  Answer a = Get("/" + href);
  EXPECT_EQ(a.status, 200);
  EXPECT_NE(a.sent.find("application/octet-stream"), std::string::npos);
  EXPECT_EQ(a.sent.substr(a.sent.size() - 17), "the day's events\n");
  EXPECT_NE(LogData().GetAllEvents().find("Administrator downloaded " + CanonicalPath(dir_) +
                                          "/Logs/EventLog 2026-01-01.txt"),
            std::string::npos);
  EXPECT_EQ(Get("/" + href).status, 200) << "the link works again";
  c.Session()->Logout();
  EXPECT_EQ(Get("/" + href).status, 404);
  EXPECT_EQ(Get("/AdminDownload?Key=").status, 404);
}

// A link is checked when it is made; what is sent is that same file. A file swapped for a
// link, another file renamed over it, or (for a console kept to the data folder) a folder
// on the way swapped for a link out of it is refused, even when that leads to the very
// same file. A console with every folder still downloads through links.
TEST_F(HTMLAdminTest, DownloadSendsOnlyTheFileThatWasChecked) {
  namespace fs = std::filesystem;
  const std::string data = CanonicalPath(dir_) + "/data/",
                    outside = CanonicalPath(dir_) + "/outside/";
  AddProfileAccount("Dee", "Data", "{\"sysDataFolder\":\"Read\",\"sysDownload\":\"Read\"}");
  struct Case {
    const char* name;
    bool allFolders;
    std::function<void()> swap;
    bool sent;
  };
  const std::string file = data + "Files/report.txt";
  const std::vector<Case> cases = {
      {"unchanged", false, [] {}, true},
      {"replaced by a link", false,
       [&] {
         fs::remove(file);
         fs::create_symlink(outside + "secret.txt", file);
       },
       false},
      {"another file renamed over it", false,
       [&] {
         std::ofstream(data + "Files/other.txt") << "other\n";
         fs::rename(data + "Files/other.txt", file);
       },
       false},
      {"its folder replaced by a link out of the data folder", false,
       [&] {
         fs::create_hard_link(file, outside + "report.txt");  // the very same file
         fs::rename(data + "Files", data + "Moved");
         fs::create_directory_symlink(outside, data + "Files");
       },
       false},
      {"the same with every folder allowed", true,
       [&] {
         fs::create_hard_link(file, outside + "report.txt");
         fs::rename(data + "Files", data + "Moved");
         fs::create_directory_symlink(outside, data + "Files");
       },
       true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    fs::remove_all(data);
    fs::remove_all(outside);
    fs::create_directories(data + "Files");
    fs::create_directories(outside);
    std::ofstream(file) << "report\n";
    std::ofstream(outside + "secret.txt") << "secret\n";
    Globals().SetDataFolder(data);
    Console c;
    if (k.allFolders)
      LoginAdministrator(c);
    else
      LoginAccount(c, "Dee");
    c.Cmd("SystemBrowseDownload", "\"Path\":\"" + data + "Files\",\"Name\":\"report.txt\"");
    const std::string href = ParseJSONObject(c.Last()).Values("HRef");
    ASSERT_FALSE(href.empty());
    k.swap();
    LogData().ClearErrorLog();
    if (k.sent) {
      Answer a = Get("/" + href);
      EXPECT_EQ(a.status, 200);
      EXPECT_EQ(a.sent.substr(a.sent.size() - 7), "report\n");
    } else {
      EXPECT_ANY_THROW(Get("/" + href));
      EXPECT_NE(LogData().GetAllErrors().find("Admin file download error (Cannot open " + file),
                std::string::npos)
          << LogData().GetAllErrors();
    }
  }
  Globals().SetDataFolder(dir_);
}

TEST_F(HTMLAdminTest, DownloadOfAMissingFileIsLoggedAndReleasesTheLock) {
  ASSERT_TRUE(AdminData().OpenDB(dir_));
  Console c;
  LoginAdministrator(c);
  c.Session()->SetDownload({"0123456789ABCDEF0123", dir_ + "gone.txt", {}, {}});
  EXPECT_ANY_THROW(Get("/admindownload?Key=0123456789ABCDEF0123"));
  EXPECT_NE(LogData().GetAllErrors().find("Admin file download error ("), std::string::npos);
  // A store file: its lock is free again afterwards (another thread can write).
  TAdminDownload store{"0123456789ABCDEF0123", dir_ + "AdminData.db", {}, {}};
  ASSERT_TRUE(FileIdentityOf(store.path, store.identity));
  c.Session()->SetDownload(store);
  EXPECT_EQ(Get("/admindownload?Key=0123456789ABCDEF0123").status, 200);
  std::thread t([] { EXPECT_TRUE(AdminData().SaveSettings("x", "{}")); });
  t.join();
}

// Accounts.db keeps its commits in a write-ahead log beside it; the download takes the
// store's lock and copies the log into the file first, so the file sent right after a
// commit holds the commit on its own.
TEST_F(HTMLAdminTest, AStoreDownloadedRightAfterACommitHoldsTheCommit) {
  ASSERT_TRUE(AccountsManager().LoadAccounts());
  AccountsManager().QueueAdd({"AdminUpdate", {"Probe", "committed"}});
  ASSERT_TRUE(AccountsManager().Flush());
  ASSERT_TRUE(std::filesystem::exists(dir_ + "Accounts.db-wal")) << "not in write-ahead-log mode";
  Console c;
  LoginAdministrator(c);
  TAdminDownload store{"0123456789ABCDEF0123", dir_ + "Accounts.db", {}, {}};
  ASSERT_TRUE(FileIdentityOf(store.path, store.identity));
  c.Session()->SetDownload(store);
  Answer a = Get("/admindownload?Key=0123456789ABCDEF0123");
  ASSERT_EQ(a.status, 200);
  const size_t body = a.sent.find("\r\n\r\n");
  ASSERT_NE(body, std::string::npos);
  std::filesystem::create_directories(dir_ + "copy");
  std::ofstream(dir_ + "copy/Accounts.db", std::ios::binary) << a.sent.substr(body + 4);
  TSQLite3Database copy;
  copy.Open(dir_ + "copy/Accounts.db", SQLITE_OPEN_READONLY);
  TSQLite3Statement q(copy, "SELECT Value FROM Admin WHERE Name = 'Probe'");
  ASSERT_EQ(q.Step(), kSQLiteRow) << "the copy misses the last commit";
  EXPECT_EQ(q.ColumnText(0), "committed");
}

}  // namespace
}  // namespace zr::test
