// The console's page, its files and downloads over the HTTP route.
#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include "admin/AdminTestSupport.h"
#include "admin/HTMLAdmin.h"
#include "admin/ServerFiles.h"
#include "foundation/SQLite3Wrap.h"
#include "net/WebConnection.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/HttpResponse.h"
#include "platform/net/Transport.h"
#include "support/SmallDisk.h"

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

// Accounts.db keeps its commits in a write-ahead log beside it; the download sends a copy
// made through the log, so a download right after a commit holds the commit.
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

// An operator's sqlite3 shell in another process, holding a read transaction on the store:
// SQLite cannot fold the write-ahead log into the file while it lasts.
class ReaderProcess {
 public:
  explicit ReaderProcess(const std::string& path) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    std::string exe = "sqlite3";
    char* argv[] = {exe.data(), const_cast<char*>(path.c_str()), nullptr};
    const int rc = posix_spawnp(&pid_, "sqlite3", &fa, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(in[0]);
    ::close(out[1]);
    to_ = in[1];
    from_ = out[0];
    if (rc != 0) {
      pid_ = 0;
      return;
    }
    const std::string sql = "BEGIN; SELECT count(*) FROM Players;\n";
    if (::write(to_, sql.data(), sql.size()) != static_cast<ssize_t>(sql.size())) return;
    char c = 0;  // the count's line: the transaction is open
    while (::read(from_, &c, 1) == 1 && c != '\n') holding_ = true;
  }
  ~ReaderProcess() {
    ::close(to_);  // the shell ends at the end of its input
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    ::close(from_);
  }
  bool Holding() const { return holding_; }

 private:
  pid_t pid_ = 0;
  int to_ = -1, from_ = -1;
  bool holding_ = false;
};

std::string Body(const std::string& sent) {
  const size_t body = sent.find("\r\n\r\n");
  return body == std::string::npos ? std::string() : sent.substr(body + 4);
}

std::vector<std::string> StoreCopiesIn(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (e.path().filename().string().rfind("StoreCopy-", 0) == 0) found.push_back(e.path());
  return found;
}

// While another process reads the store and the accounts keep committing, the download is
// still one whole database holding the last commit made before it.
TEST_F(HTMLAdminTest, AStoreDownloadUnderPlayWithAnotherReaderIsWholeAndCurrent) {
  ASSERT_TRUE(AccountsManager().LoadAccounts());
  AccountsManager().QueueAdd({"AdminUpdate", {"Play", "0"}});
  ASSERT_TRUE(AccountsManager().Flush());
  ReaderProcess reader(dir_ + "Accounts.db");
  ASSERT_TRUE(reader.Holding()) << "sqlite3 could not hold a read transaction";
  AccountsManager().QueueAdd({"AdminUpdate", {"Probe", "committed"}});
  ASSERT_TRUE(AccountsManager().Flush());

  std::atomic<int> committed{0};
  std::atomic<bool> stop{false};
  std::thread play([&] {
    for (int i = 1; !stop.load(); ++i) {
      AccountsManager().QueueAdd({"AdminUpdate", {"Play", std::to_string(i)}});
      AccountsManager().QueueAdd(
          {"AdminUpdate", {"Filler" + std::to_string(i % 50), std::string(2000, 'x')}});
      if (!AccountsManager().Flush()) break;
      committed = i;
    }
  });
  while (committed.load() < 20) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  Console c;
  LoginAdministrator(c);
  TAdminDownload store{"0123456789ABCDEF0123", dir_ + "Accounts.db", {}, {}};
  ASSERT_TRUE(FileIdentityOf(store.path, store.identity));
  c.Session()->SetDownload(store);
  const int before = committed.load();
  Answer a = Get("/admindownload?Key=0123456789ABCDEF0123");
  stop = true;
  play.join();
  ASSERT_EQ(a.status, 200);
  std::filesystem::create_directories(dir_ + "copy");
  std::ofstream(dir_ + "copy/Accounts.db", std::ios::binary) << Body(a.sent);
  TSQLite3Database copy;
  copy.Open(dir_ + "copy/Accounts.db", SQLITE_OPEN_READONLY);
  {
    TSQLite3Statement check(copy, "PRAGMA integrity_check");
    ASSERT_EQ(check.Step(), kSQLiteRow);
    EXPECT_EQ(check.ColumnText(0), "ok");
  }
  TSQLite3Statement q(copy, "SELECT Name, Value FROM Admin WHERE Name IN ('Probe', 'Play')");
  std::map<std::string, std::string> got;
  while (q.Step() == kSQLiteRow) got[q.ColumnText(0)] = q.ColumnText(1);
  EXPECT_EQ(got["Probe"], "committed");
  EXPECT_GE(StrToIntDef(got["Play"], -1), before) << "the copy misses commits made before it";
  // The event names the store, and no copy is left beside it.
  EXPECT_NE(LogData().GetAllEvents().find("Administrator downloaded " + dir_ + "Accounts.db"),
            std::string::npos);
  EXPECT_TRUE(StoreCopiesIn(dir_).empty());
}

// The copy is the owner's alone and matches no store name; a start removes what a killed
// download left, and nothing else.
TEST_F(HTMLAdminTest, AStoreCopyIsPrivateAndALeftOneGoesAtTheNextStart) {
  ASSERT_TRUE(AdminData().OpenDB(dir_));
  const std::string copy = CopyStoreForDownload(dir_ + "AdminData.db");
  struct stat st {};
  ASSERT_EQ(::stat(copy.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string name = std::filesystem::path(copy).filename();
  EXPECT_EQ(copy, dir_ + name);
  EXPECT_EQ(name.find(".db"), std::string::npos) << name;
  std::ofstream(dir_ + "StoreCopy-notes.txt") << "kept";
  std::ofstream(copy + "-wal") << "left by a check";
  RemoveStoreCopies(dir_);
  EXPECT_FALSE(std::filesystem::exists(copy));
  EXPECT_FALSE(std::filesystem::exists(copy + "-wal"));
  EXPECT_TRUE(std::filesystem::exists(dir_ + "StoreCopy-notes.txt"));
  EXPECT_TRUE(std::filesystem::exists(dir_ + "AdminData.db"));
  EXPECT_ANY_THROW(CopyStoreForDownload(dir_ + "StoreCopy-notes.txt")) << "not a store";
}

// On a full disk the copy cannot be made: the download says so with an error status and
// the error line, and nothing is logged as downloaded.
TEST_F(HTMLAdminTest, AStoreDownloadWhoseCopyCannotBeMadeAnswersAnError) {
  const std::string disk = dir_ + "disk";
  std::filesystem::create_directories(disk);
  const TSmallDisk small(disk, "512k");
  if (!small.Error().empty()) GTEST_SKIP() << small.Error();
  Globals().SetDataFolder(disk + "/");
  ASSERT_TRUE(AdminData().OpenDB(disk + "/"));
  for (int i = 0; i < 20; ++i)
    ASSERT_TRUE(AdminData().SaveSettings("User" + std::to_string(i),
                                         "{\"Note\":\"" + std::string(1000, 'x') + "\"}"));
  {
    // Fill the disk.
    std::ofstream fill(disk + "/filler", std::ios::binary);
    const std::string block(4096, 'f');
    while (fill.write(block.data(), block.size())) {
    }
  }
  Console c;
  LoginAdministrator(c);
  TAdminDownload store{"0123456789ABCDEF0123", disk + "/AdminData.db", {}, {}};
  ASSERT_TRUE(FileIdentityOf(store.path, store.identity));
  c.Session()->SetDownload(store);
  Answer a = Get("/admindownload?Key=0123456789ABCDEF0123");
  EXPECT_EQ(a.status, 500);
  EXPECT_EQ(Body(a.sent).find("SQLite format"), std::string::npos);
  const std::string errors = LogData().GetAllErrors();
  EXPECT_NE(errors.find("Admin file download error ("), std::string::npos) << errors;
  EXPECT_NE(errors.find(") - " + disk + "/AdminData.db"), std::string::npos) << errors;
  EXPECT_EQ(LogData().GetAllEvents().find("downloaded"), std::string::npos);
  EXPECT_TRUE(StoreCopiesIn(disk).empty());
  AdminData().CloseDB();
  Globals().SetDataFolder(dir_);
}

}  // namespace
}  // namespace zr::test
