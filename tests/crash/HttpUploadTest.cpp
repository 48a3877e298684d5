#include <gtest/gtest.h>

#include "DeliveryFakes.h"
#include "crash/HttpUpload.h"
#include "crash/ProgressAlert.h"
#include "crash/SmtpClient.h"

namespace zr {
namespace {

using namespace crashtest;

TEST(HttpTextTest, AddressesEntitiesAndLists) {
  struct Case {
    const char* url;
    const char* server;
    const char* path;
  } cases[] = {
      {"https://bugs.room.example/scripts/upload.php", "bugs.room.example", "/scripts/upload.php"},
      {"bugs.room.example", "bugs.room.example", ""},
      {"http://127.0.0.1:8080/a", "127.0.0.1:8080", "/a"}};
  for (const Case& c : cases) {
    TWinHttp h(c.url, false, 0, false, "", "", "", "");
    EXPECT_EQ(h.Server(), c.server);
    EXPECT_EQ(h.Url(), c.path);
  }
  EXPECT_EQ(ReplaceReplyEntities("&amp;lt;b&amp;gt; &quot;x&quot; &apos;"), "<b> \"x\" '");
  EXPECT_EQ(CleanMailField("Ops Team <ops@room.example>"), "ops@room.example");

  std::vector<std::string> projects = {"Server", "Client"}, ids = {"7", "9"};
  std::string v = "client";
  EXPECT_TRUE(CheckListValue(v, projects));
  EXPECT_EQ(v, "Client");
  v = "client";
  EXPECT_TRUE(CheckListValue(v, projects, &ids));
  EXPECT_EQ(v, "9");
  v = "Unknown";
  EXPECT_FALSE(CheckListValue(v, projects));
  EXPECT_EQ(v, "Server");
  v = "x";
  EXPECT_FALSE(CheckListValue(v, {}));
  EXPECT_EQ(v, "x");
  std::vector<std::string> areas = {"Core", "UI", "Core"}, owners = {"Server", "Client", "Client"};
  v = "core";
  EXPECT_TRUE(CheckDoubleListValue(v, areas, "Client", owners));
  EXPECT_EQ(v, "Core");
  v = "Web";
  EXPECT_FALSE(CheckDoubleListValue(v, areas, "Client", owners));
  EXPECT_EQ(v, "UI") << "the project's first entry";
}

TEST(HttpTextTest, XmlExtraction) {
  const std::string rpc =
      "<methodResponse><params><param><value><struct>"
      "<member><name>version</name><value><string>5.0.4</string></value></member>"
      "<member><name>id</name><value><int>42</int></value></member>"
      "</struct></value></param></params></methodResponse>";
  EXPECT_EQ(ExtractXml(rpc, "<methodResponse>|<params>|<param>|<value>|<struct>|<member>", 0,
                       "<name>", "version", true),
            "5.0.4");
  std::vector<std::string> names;
  ExtractXml(rpc, "<struct>|<member>", 0, "<name>", "", false, &names);
  EXPECT_EQ(names, (std::vector<std::string>{"version", "id"}));
  EXPECT_EQ(ExtractXml(rpc, "<struct>|<member>", 1, "<name>", "ID"),
            "<name>id</name><value><int>42</int></value>");
  EXPECT_EQ(ExtractXml("<response><error code=\"1\">Bad token</error></response>", "<error"),
            "Bad token");
  EXPECT_EQ(ExtractXml("<a><b> <![CDATA[x < y]]> </b></a>", "<a>|<b>"), "x < y");
  EXPECT_EQ(ExtractXml("<a><a>inner</a></a><b>2</b>", "<a>"), "<a>inner</a>")
      << "nesting of the same tag";
  EXPECT_EQ(ExtractXml("<a>1</a>", "<b>"), "");
  EXPECT_EQ(ExtractXml("<a><b>1</a>", "<a>|<b>"), "") << "unclosed";
}

// Python's mail parser reads the multipart body as a form.
const char* kFormCheck = R"PY(
import email, sys
body = open(sys.argv[1], 'rb').read()
msg = email.message_from_bytes(b'Content-Type: multipart/form-data; boundary=' + sys.argv[2].encode() + b'\r\n\r\n' + body)
for part in msg.get_payload():
    print(part.get_param('name', header='content-disposition'), part.get_filename(), part.get_content_type(),
          part.get_param('charset'), part.get_payload(decode=True))
)PY";

class HttpUploadTest : public ::testing::Test {
 protected:
  void SetUp() override { SetDeliveryTrustFile(certs_.goodCert); }
  void TearDown() override { SetDeliveryTrustFile(""); }
  TempDir dir_;
  TestCerts certs_{dir_};
};

TEST_F(HttpUploadTest, FormPostWithFieldsAndFiles) {
  FakeHttpServer server;
  server.Answers({{200, "Thanks &amp; bye", ""}});
  const std::string report = dir_.Write("bugreport.txt", "the report\r\n");
  TProgressAlert pa;
  pa.AddArea(100, "prep");
  pa.AddArea(100, "file");
  TWinHttp http("http://127.0.0.1/upload/report.php", false, server.Port(), false, "", "", "", "",
                &pa);
  ASSERT_TRUE(http.Post(
      "Reporter <crash@room.example>",
      {{"MailFrom", "Reporter <crash@room.example>"},
       {"MailSubject", "Crash in caf\xC3\xA9"},
       {"Note", "\xE2\x82\xAC 5"}},
      {{report, "bugreport.txt", "BugReport"}, {dir_.File("gone.png"), "shot.png", "ScreenShot"}}))
      << http.LastErrorStr();
  ASSERT_EQ(server.Requests().size(), 1u);
  const FakeHttpServer::Request r = server.Requests()[0];
  EXPECT_EQ(r.head.rfind("POST /upload/report.php HTTP/1.1\r\n", 0), 0u) << r.head;
  EXPECT_NE(r.head.find("\r\nFrom: <crash@room.example>\r\n"), std::string::npos) << r.head;
  EXPECT_NE(
      r.head.find("\r\nContent-Type: multipart/form-data; boundary=" + MimeBoundary() + "\r\n"),
      std::string::npos);
  EXPECT_NE(r.head.find("\r\nUser-Agent: vexExcept/4.0\r\n"), std::string::npos);
  EXPECT_EQ(r.body.find("Content-Transfer-Encoding"), std::string::npos)
      << "not written for script uploads";
  const std::string body = dir_.Write("body", r.body);
  const std::string script = dir_.Write("form.py", kFormCheck);
  EXPECT_EQ(RunCommand("python3 " + script + " " + body + " " + MimeBoundary() + " 2>&1").output,
            "MailFrom None text/plain iso-8859-1 b'crash@room.example'\n"
            "MailSubject None text/plain iso-8859-1 b'Crash in caf\\xe9'\n"
            "Note None text/plain utf-8 b'\\xe2\\x82\\xac 5'\n"
            "BugReport bugreport.txt application/octet-stream None b'the report\\r\\n'\n");
  EXPECT_EQ(pa.GetCurrentArea(), 1);
  // With encodings written (trackers), a UTF-8 value goes as base64.
  EXPECT_NE(BuildFormBody({{"Note", "\xE2\x82\xAC"}}, {}, true)
                .find("Content-Transfer-Encoding: base64\r\n\r\n4oKs"),
            std::string::npos);
}

TEST_F(HttpUploadTest, AnswersRedirectsAndBasicLogin) {
  FakeHttpServer server;
  struct Case {
    int status;
    bool ok;
  } cases[] = {{200, true}, {302, true}, {303, true}, {500, false}, {404, false}};
  for (const Case& c : cases) {
    server.Answers({{c.status, "", c.status == 302 ? "Location: /thanks\r\n" : ""}});
    TWinHttp http("127.0.0.1/up", false, server.Port(), false, "", "", "", "");
    EXPECT_EQ(http.Post("", {{"a", "b"}}, {}), c.ok) << c.status;
    if (!c.ok) {
      EXPECT_EQ(http.LastErrorStr(), "HTTP status " + std::to_string(c.status));
    }
  }
  server.Answers({{200, "ok", ""}});
  server.RequireBasic("up:secret");
  const size_t before = server.Requests().size();
  TWinHttp good("127.0.0.1/up", false, server.Port(), false, "up", "secret", "", "");
  ASSERT_TRUE(good.Post("", {{"a", "b"}}, {})) << good.LastErrorStr();
  EXPECT_TRUE(good.AuthAccepted());
  EXPECT_EQ(server.Requests().size(), before + 2) << "one 401, one resend";
  TWinHttp bad("127.0.0.1/up", false, server.Port(), false, "up", "wrong", "", "");
  EXPECT_FALSE(bad.Post("", {{"a", "b"}}, {}));
  EXPECT_FALSE(bad.AuthAccepted());
  EXPECT_EQ(server.Requests().size(), before + 4) << "no third try";
  TWinHttp none("127.0.0.1/up", false, server.Port(), false, "", "", "", "");
  EXPECT_FALSE(none.Post("", {{"a", "b"}}, {}));
  EXPECT_EQ(server.Requests().size(), before + 5);
}

TEST_F(HttpUploadTest, HttpsVerifiesTheServer) {
  FakeHttpServer good(certs_.goodCert, certs_.goodKey);
  FakeHttpServer wrong(certs_.wrongCert, certs_.wrongKey);
  TWinHttp toGood("127.0.0.1/up", true, good.Port(), false, "", "", "", "");
  EXPECT_TRUE(toGood.Post("", {{"a", "b"}}, {})) << toGood.LastErrorStr();
  TWinHttp toWrong("127.0.0.1/up", true, wrong.Port(), false, "", "", "", "");
  EXPECT_FALSE(toWrong.Post("", {{"a", "b"}}, {}));
  EXPECT_TRUE(wrong.Requests().empty()) << "nothing sent to a server that fails verification";
}

}  // namespace
}  // namespace zr
