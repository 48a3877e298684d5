// The player web routes over in-memory connections: each request is read by the network
// layer's reader and answered by PlayerCommandGet, as the HTTP listener would.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "accounts/AccountSettings.h"
#include "accounts/Accounts.h"
#include "foundation/EventLog.h"
#include "foundation/Globals.h"
#include "foundation/LangSettings.h"
#include "foundation/Text.h"
#include "net/WebConnection.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/HttpResponse.h"
#include "players/HTMLClient.h"
#include "players/Media.h"
#include "players/WebRoutes.h"
#include "support/SettingOverride.h"

namespace zr {
namespace {

namespace fs = std::filesystem;

struct TAnswer {
  int status = 0;
  bool sent = false;  // written by the handler itself (a file)
  std::string head;   // sent: status line and headers
  std::string body;
  std::string contentType;
};

// An API dispatcher from a function.
struct APIFrom final : TNullAPIDispatch {
  using Fn = std::function<std::string(const TStringList&, const std::string&, const std::string&)>;
  explicit APIFrom(Fn f) : fn(std::move(f)) {}
  std::string ProcessAPI(const TStringList& p, const std::string& ip,
                         const std::string& proxy) override {
    return fn(p, ip, proxy);
  }
  Fn fn;
};

class WebRoutesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("zr_web_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "WebRoot" / "Sub");
    fs::create_directories(dir_ / "Avatars");
    std::ofstream(dir_ / "WebRoot" / "Hello.TXT") << "hello";
    std::ofstream(dir_ / "WebRoot" / "Sub" / "Page.html") << "<p>page</p>";
    std::ofstream(dir_ / "secret.txt") << "secret";
    fs::create_symlink(dir_ / "secret.txt", dir_ / "WebRoot" / "out.txt");
    fs::create_symlink("Hello.TXT", dir_ / "WebRoot" / "inside.txt");
    oldFolder_ = Globals().DataFolder();
    Globals().SetDataFolder(dir_.string() + "/");
    Globals().SetRunning(true);
    LoadPlayerMedia();
    LogData().ClearErrorLog();
    LogData().ClearEventLog();
  }
  void TearDown() override {
    FreePlayerMedia();
    Globals().SetRunning(false);
    Globals().SetDataFolder(oldFolder_);
    fs::remove_all(dir_);
  }

  TAnswer Get(const std::string& target, const std::string& headers = "", bool isLocal = true,
              uint16_t localPort = 80) {
    return Send("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n", isLocal,
                localPort);
  }
  TAnswer Send(const std::string& bytes, bool isLocal = true, uint16_t localPort = 80) {
    std::string out;
    TWebConnection conn(MakeMemoryTransport(bytes, &out), {peer_, 5000}, {"0.0.0.0", localPort});
    THttpRequest request;
    const THttpReadResult read = ReadHttpRequest(conn, request);
    EXPECT_EQ(read.kind, THttpReadResult::rrRequest);
    THttpResponse response;
    PlayerCommandGet(conn, request, response, isLocal);
    TAnswer a;
    a.sent = response.Sent();
    a.contentType = response.ContentType();
    if (a.sent) {
      const size_t end = out.find("\r\n\r\n");
      a.head = out.substr(0, end + 2);
      a.body = out.substr(end + 4);
      a.status = std::stoi(out.substr(9, 3));
    } else {
      a.status = response.Status();
      a.body = response.Text();
      for (const char* h : {"Cache-Control"})
        if (!response.Header(h).empty())
          a.head += std::string(h) + ": " + response.Header(h) + "\r\n";
    }
    return a;
  }
  fs::path dir_;
  std::string oldFolder_;
  std::string peer_ = "192.0.2.7";
  SettingOverride dupes_{vtLogErrorDupes, "0"};
};

TEST_F(WebRoutesTest, RouteTable) {
  const std::string chips = FindImage("Chips")->Bytes();
  const std::string table = Globals().TableID();
  struct Case {
    std::string target;
    int status;
    std::string type;  // sent files: the Content-Type line's value
    std::string body;  // "" for any
  };
  const Case cases[] = {
      {"/Image?Name=chips", 200, "image/png", chips},
      {"/IMAGE?name=CHIPS", 200, "image/png", chips},
      {"/Image?Name=" + table, 200, "image/jpeg", ""},
      {"/Image?Name=Loader", 200, "image/gif", ""},
      {"/Image?Name=NoSuchImage", 404, "", ""},
      {"/image/?Name=Chips", 404, "", "Invalid command: \\image\\"},
      {"/Sound?Name=BET.mp3", 200, "audio/mpeg", FindSound("bet.mp3")->Bytes()},
      {"/sound?Name=login.ogg", 200, "audio/ogg", FindSound("login.ogg")->Bytes()},
      {"/Sound?Name=nope.ogg", 404, "", ""},
      {"/Source?Name=PokerMinJs&Ver=7.29&Crc=FFFFFFFF", 200, "application/javascript",
       FindClientSource("PokerMinJs")->Bytes()},
      {"/Source?Name=Manifest", 200, "application/manifest+json", ""},
      {"/Source?Name=Nothing", 404, "", ""},
      {"/hello.txt", 200, "text/plain", "hello"},  // WebRoot, any letter case
      {"/sub/PAGE.html?x=1", 200, "text/html", "<p>page</p>"},
      {"/inside.txt", 200, "text/plain", "hello"},          // a link that stays inside
      {"/out.txt", 404, "", "Invalid command: \\out.txt"},  // a link out of WebRoot
      {"/../secret.txt", 404, "", ""},
      {"/Sub/../../secret.txt", 404, "", ""},
      {"/%2e%2e/secret.txt", 404, "", ""},
      {"/Sub%2f..%2fHello.TXT", 404, "", ""},
      {"/Sub%5cPage.html", 404, "", ""},
      {"/Sub/", 404, "", "Invalid command: \\sub\\"},
      {"/Sub", 404, "", ""},  // a directory
      {"/a<b>.txt", 404, "", "Invalid command: \\a&lt;b&gt;.txt"},
  };
  for (const Case& c : cases) {
    const TAnswer a = Get(c.target);
    EXPECT_EQ(a.status, c.status) << c.target;
    if (!c.type.empty()) {
      EXPECT_TRUE(a.sent) << c.target;
      EXPECT_NE(a.head.find("Content-Type: " + c.type), std::string::npos) << c.target << a.head;
      EXPECT_NE(a.head.find("Last-Modified: "), std::string::npos) << c.target;
    }
    if (!c.body.empty()) {
      EXPECT_EQ(a.body, c.body) << c.target;
    }
  }
}

TEST_F(WebRoutesTest, OfflineAnswers503AndFilesLog) {
  SettingOverride logResource(vtLogResource, "Yes"), logFile(vtLogFile, "Yes");
  Get("/Image?Name=Chips");
  Get("/hello.txt");
  ASSERT_EQ(LogData().EventCount(), 2);
  const std::string first = LogData().GetEvent(0), second = LogData().GetEvent(1);
  EXPECT_NE(first.find("|Resource|Chips served to 192.0.2.7 in "), std::string::npos) << first;
  EXPECT_NE(second.find("|File|Hello.TXT served to 192.0.2.7 in "), std::string::npos) << second;

  Globals().SetRunning(false);
  for (const char* target : {"/", "/Image?Name=Chips", "/api?Command=X", "/hello.txt"}) {
    const TAnswer a = Get(target);
    EXPECT_EQ(a.status, 503) << target;
    EXPECT_EQ(a.body, "") << target;
  }
}

TEST_F(WebRoutesTest, NotModifiedWhenTheBrowserHasTheSameSecond) {
  const TMemFilePtr chips = FindImage("Chips");
  const TAnswer same =
      Get("/Image?Name=Chips", "If-Modified-Since: " + HttpDate(chips->Date()) + "\r\n");
  EXPECT_EQ(same.status, 304);
  EXPECT_FALSE(same.sent);
  const TAnswer older =
      Get("/Image?Name=Chips", "If-Modified-Since: " + HttpDate(chips->Date() - 1) + "\r\n");
  EXPECT_EQ(older.status, 200);
  EXPECT_EQ(older.body, chips->Bytes());
  const TAnswer garbage = Get("/Image?Name=Chips", "If-Modified-Since: yesterday\r\n");
  EXPECT_EQ(garbage.status, 200);
}

TEST_F(WebRoutesTest, StartPageAndSitePassword) {
  const std::string link =
      "Source?Name=PokerMinJs&amp;Ver=7.29&amp;Crc=" + IntToHex(ClientSourcesCrc(), 8);
  TAnswer a = Get("/");
  EXPECT_EQ(a.status, 200);
  EXPECT_NE(a.body.find(link), std::string::npos);
  EXPECT_NE(a.head.find("Cache-Control: no-cache, no-store, must-revalidate"), std::string::npos);

  SettingOverride pw(vtSitePassword, "se\"cret&");
  SettingOverride site(vtSiteName, "Bob's <Room>");
  a = Get("/");
  EXPECT_NE(a.body.find("<title>Bob's &lt;Room&gt;</title>"), std::string::npos) << a.body;
  EXPECT_NE(a.body.find("<h3>Welcome to Bob's &lt;Room&gt;</h3>"), std::string::npos) << a.body;
  EXPECT_NE(a.body.find("<form method=\"get\">"), std::string::npos);
  EXPECT_NE(a.body.find("name=\"Language\" value=\"0\""), std::string::npos);
  EXPECT_EQ(a.body.find(link), std::string::npos);
  a = Get("/?SitePassword=wrong");
  EXPECT_EQ(a.body, LangVar(lkSitePWIncorrect).Value(0));
  // An encoded "&" stays in its value: the password matches.
  a = Get("/?SitePassword=se%22cret%26&Language=7");
  EXPECT_NE(a.body.find(link), std::string::npos);
  EXPECT_NE(a.body.find("params.sitePassword = \"se\\x22cret\\x26\";"), std::string::npos);
  EXPECT_NE(a.body.find("params.language = 0;"), std::string::npos);  // slot 7 is no slot
  {
    SettingOverride post(vtSitePasswordPOST, "Yes");
    EXPECT_NE(Get("/").body.find("<form method=\"post\">"), std::string::npos);
  }
  // The form posts back: the body's parameters count.
  const std::string form = "SitePassword=se%22cret%26&LoginName=bob";
  a = Send(
      "POST / HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
      "Content-Length: " +
      std::to_string(form.size()) + "\r\n\r\n" + form);
  EXPECT_NE(a.body.find("params.loginName = \"bob\";"), std::string::npos);
}

TEST_F(WebRoutesTest, SecureFlagFromPortOrProxy) {
  SettingOverride https(vtHTTPSPort, "8443"), ws(vtWSPort, "8080"), wss(vtWSSPort, "9443");
  EXPECT_NE(Get("/", "", true, 8443).body.find("params.packetPort = 9443;"), std::string::npos);
  EXPECT_NE(Get("/", "", false, 80).body.find("params.useSSL = \"No\";"), std::string::npos);
  SettingOverride proxy(vtProxyWSS, "Yes");
  const std::string remote = Get("/", "", false, 80).body;
  EXPECT_NE(remote.find("params.useSSL = \"Yes\";"), std::string::npos);
  EXPECT_NE(remote.find("params.packetPort = 8080;"), std::string::npos);
  EXPECT_NE(Get("/", "", true, 80).body.find("params.useSSL = \"No\";"), std::string::npos);
}

TEST_F(WebRoutesTest, ApiSeam) {
  // Unbound, and a dispatcher that raises: 200, empty body, the two error lines.
  APIFrom raising([](const TStringList&, const std::string&, const std::string&) -> std::string {
    throw std::runtime_error("boom");
  });
  auto check = [&](bool bound) {
    LogData().ClearErrorLog();
    const TAnswer a = Get("/API?Command=AccountsList&Password=pw");
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body, "");
    EXPECT_EQ(a.contentType, "text/plain");
    ASSERT_EQ(LogData().ErrorCount(), 2);
    EXPECT_NE(LogData().GetError(0).find(std::string("|ProcessAPI (AccountsList) error: ") +
                                         (bound ? "boom" : "The HTTP API is not available")),
              std::string::npos)
        << LogData().GetError(0);
    EXPECT_NE(LogData().GetError(1).find("|ProcessAPI stack trace 7.29: "), std::string::npos);
    // The query (a password) is never written to the log.
    EXPECT_EQ(LogData().GetAllErrors().find("pw"), std::string::npos);
  };
  check(false);
  {
    ScopedAPIDispatch raisingBound(raising);
    check(true);
  }
  TStringList seen;
  std::string seenIP;
  APIFrom recording([&](const TStringList& p, const std::string& ip, const std::string&) {
    seen = p;
    seenIP = ip;
    return std::string("Result=Ok");
  });
  ScopedAPIDispatch bound(recording);
  SettingOverride path(vtAPIPath, "MyApi");
  const TAnswer a = Get("/myapi?Command=X&Note=a%26b%0D%0AEvil%3Dyes&Name=J+Doe");
  EXPECT_EQ(a.body, "Result=Ok");
  EXPECT_EQ(seenIP, "192.0.2.7");
  EXPECT_EQ(seen.Values("command"), "X");
  EXPECT_EQ(seen.Values("Note"), "a&b\r\nEvil=yes");  // a decoded line break adds no field
  EXPECT_EQ(seen.Values("Evil"), "");
  EXPECT_EQ(seen.Values("Name"), "J Doe");
  EXPECT_EQ(Get("/api?Command=X").status, 404);  // the old path is no route now
}

TEST_F(WebRoutesTest, AvatarRoute) {
  ScopedAccountsModule accounts;
  auto withFile = std::make_shared<TAccountData>("Alice");
  withFile->SetAvatarFile(" alice.png ");
  ASSERT_TRUE(AccountList().AddKeyObject("Alice", withFile));
  auto noFile = std::make_shared<TAccountData>("Bob");
  ASSERT_TRUE(AccountList().AddKeyObject("Bob", noFile));
  auto fake = std::make_shared<TAccountData>("Carol");
  fake->SetAvatarFile("carol.png");
  ASSERT_TRUE(AccountList().AddKeyObject("Carol", fake));
  const std::string png = FindImage("Block")->Bytes();
  std::ofstream(dir_ / "Avatars" / "alice.png", std::ios::binary) << png;
  std::ofstream(dir_ / "Avatars" / "carol.png") << "<svg onload=alert(1)>";

  TAnswer a = Get("/Avatar?Player=alice");
  EXPECT_EQ(a.status, 200);
  EXPECT_TRUE(a.sent);
  EXPECT_EQ(a.body, png);
  EXPECT_NE(a.head.find("Content-Type: image/png"), std::string::npos);
  EXPECT_EQ(Get("/Avatar?Player=Bob").status, 404);
  EXPECT_EQ(Get("/Avatar?Player=Carol").status, 404);  // no image: never served
  a = Get("/Avatar");
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body, "");
  LogData().ClearErrorLog();
  a = Get("/Avatar?Player=Nobody");
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body, "");
  EXPECT_NE(LogData().GetAllErrors().find("|Custom avatar error: account not found for Nobody"),
            std::string::npos);
}

TEST_F(WebRoutesTest, ProxyHeaderNamesTheClientOnlyFromATrustedPeer) {
  SettingOverride logResource(vtLogResource, "Yes");
  std::vector<std::string> seen;
  APIFrom recording([&](const TStringList&, const std::string& ip, const std::string& proxy) {
    seen.push_back(ip + "|" + proxy);
    return std::string();
  });
  ScopedAPIDispatch bound(recording);
  // The peer is 192.0.2.7, not a private address: its header is ignored.
  Get("/api?Command=X", "X-Real-IP: 198.51.100.9\r\n");
  {
    SettingOverride header(vtProxyIPHeader, "X-Real-IP");
    Get("/api?Command=X", "x-real-ip: 198.51.100.9\r\n");
    Get("/api?Command=X");  // set but absent: the peer, no proxy
    peer_ = "10.0.0.5";     // the operator's own proxy
    Get("/api?Command=X", "X-REAL-IP: 198.51.100.9\r\n");
    Get("/Image?Name=Chips", "X-Real-IP: 198.51.100.9\r\n");
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"192.0.2.7|", "192.0.2.7|", "192.0.2.7|",
                                            "198.51.100.9|10.0.0.5"}));
  EXPECT_NE(LogData().GetAllEvents().find("Chips served to 198.51.100.9 (proxy 10.0.0.5) in "),
            std::string::npos);
}

TEST(WebPathTest, SafePaths) {
  for (const char* bad : {"\\..\\x", "/../x", "\\a\\..", "..", "/a/../b"})
    EXPECT_FALSE(IsSafeWebPath(bad)) << bad;
  for (const char* good : {"\\", "\\a..b\\c", "/x/..y", "/.hidden"})
    EXPECT_TRUE(IsSafeWebPath(good)) << good;
}

}  // namespace
}  // namespace zr
