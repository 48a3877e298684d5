#include <gtest/gtest.h>

#include <regex>

#include "DeliveryFakes.h"
#include "crash/CrashCrypt.h"
#include "crash/ProgressAlert.h"
#include "crash/SmtpClient.h"

namespace zr {
namespace {

using namespace crashtest;

TEST(SmtpTextTest, AddressesTypesRepliesAndPorts) {
  std::string list = " a@x.example ; Bob <b@y.example>,, ;c@z.example ";
  EXPECT_EQ(CountRecipients(list), 3);
  EXPECT_EQ(list, "a@x.example,Bob <b@y.example>,c@z.example");
  struct Case {
    const char* address;
    bool header;
    const char* text;
  } boxes[] = {
      {"a@x.example", false, "<a@x.example>"},
      {"a@x.example", true, "<a@x.example>"},
      {"Bob Smith  <b@y.example>", false, "<b@y.example>"},
      {"Bob Smith  <b@y.example>", true, "Bob Smith <b@y.example>"},
      {"Jos\xC3\xA9 <j@y.example>", true, "Jos\xC3\xA9 <j@y.example>"},  // Latin-1 is enough
      {"\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD <i@y.example>", true,
       "=?UTF-8?B?0JjQstCw0L0=?= <i@y.example>"},
  };
  for (const Case& c : boxes) EXPECT_EQ(MailboxText(c.address, c.header), c.text) << c.address;
  for (auto [name, type] :
       {std::pair{"Report.TXT", "text/plain"}, std::pair{"a.mbr", "text/plain"},
        std::pair{"shot.png", "image/png"}, std::pair{"x.JPEG", "image/jpeg"},
        std::pair{"r.zip", "application/zip"}, std::pair{"data.bin", "application/octet-stream"},
        std::pair{"noext", "application/octet-stream"}})
    EXPECT_EQ(MimeTypeOfFile(name), type) << name;
  struct Reply {
    const char* text;
    bool complete;
  } replies[] = {{"250-first\r\n", false}, {"250-first\r\n250 last\r\n", true},
                 {"250 ok\r\n", true},     {"250 ok", false},
                 {"25\r\n", false},        {"", false}};
  for (const Reply& r : replies) EXPECT_EQ(SmtpReplyComplete(r.text), r.complete) << r.text;
  struct Port {
    int port;
    bool ssl, tls;
    const char* user;
    int result;
  } ports[] = {{0, true, false, "", 465},
               {0, false, true, "me", 587},
               {0, false, true, "", 25},
               {2525, true, true, "me", 2525}};
  for (const Port& p : ports)
    EXPECT_EQ(SmtpDefaultPort(p.port, p.ssl, p.tls, p.user, ""), p.result);
  EXPECT_EQ(EncodeSubject("Crash in Table 1"), "=?ISO-8859-1?Q?Crash=20in=20Table=201?=");
  EXPECT_EQ(EncodeSubject("caf\xC3\xA9"), "=?ISO-8859-1?Q?caf=E9?=");
  EXPECT_TRUE(std::regex_match(
      SmtpDateText(),
      std::regex("[1-9][0-9]? [A-Z][a-z]{2} [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2} UT")));
  EXPECT_TRUE(std::regex_match(NewMessageId(), std::regex("<[0-9A-F]{16}@vexExcept>")));
  EXPECT_EQ(MimeBoundary(), MimeBoundary());
}

// Python's own mail parser reads what the fake received: prints the headers asked for, the
// parts' types and encodings and the attachment's size.
const char* kMailCheck = R"PY(
import email, sys
msg = email.message_from_bytes(open(sys.argv[1], 'rb').read())
print('To:', msg['To'])
print('Subject:', str(email.header.make_header(email.header.decode_header(msg['Subject']))))
for part in msg.walk():
    if part.is_multipart(): continue
    payload = part.get_payload(decode=True)
    print(part.get_content_type(), part.get('Content-Transfer-Encoding'), part.get_filename(), len(payload),
          payload[:12])
)PY";

class SmtpSessionTest : public ::testing::Test {
 protected:
  void SetUp() override { SetDeliveryTrustFile(certs_.goodCert); }
  void TearDown() override { SetDeliveryTrustFile(""); }
  TempDir dir_;
  TestCerts certs_{dir_};
};

TEST_F(SmtpSessionTest, StartTlsThenLoginThenAMultipartMessage) {
  FakeSmtpServer::Options o;
  o.startTls = true;
  o.authLine = "250 AUTH LOGIN PLAIN";
  o.cert = certs_.goodCert;
  o.key = certs_.goodKey;
  FakeSmtpServer server(o);
  std::string attachment(256, '\0');
  for (size_t i = 0; i < attachment.size(); ++i) attachment[i] = static_cast<char>(i);
  const std::string file = dir_.Write("report.bin", attachment);

  TSmtp smtp("127.0.0.1", server.Port(), false, false, "report", "secret");
  ASSERT_TRUE(smtp.AuthOk()) << smtp.LastErrorStr();
  EXPECT_TRUE(smtp.TlsOk()) << "credentials go over TLS when the server offers it";
  ASSERT_TRUE(smtp.SendMail("Crash Reporter <crash@room.example>",
                            "ops@room.example; dev@room.example", "", "Crash in Table 1",
                            "line one\r\n.\r\nline three\r\n.hidden"));
  TProgressAlert pa;
  pa.AddArea(100, "SendAttMsg");
  pa.AddArea(100, "SendFinalMsg");
  ASSERT_TRUE(smtp.SendFile(file, "report.bin", &pa));
  EXPECT_EQ(pa.GetCurrentArea(), 1) << "the attachment's area is finished";
  ASSERT_TRUE(smtp.Finalize()) << smtp.LastErrorStr();

  const auto commands = server.Commands();
  auto index = [&](const std::string& c) {
    return std::find(commands.begin(), commands.end(), c) - commands.begin();
  };
  EXPECT_LT(index("STARTTLS"), index("AUTH LOGIN"));
  EXPECT_NE(std::find(commands.begin(), commands.end(), "user " + EncodeBase64("report")),
            commands.end());
  EXPECT_NE(std::find(commands.begin(), commands.end(), "RCPT TO:<ops@room.example>"),
            commands.end());
  EXPECT_NE(std::find(commands.begin(), commands.end(), "RCPT TO:<dev@room.example>"),
            commands.end());
  EXPECT_EQ(commands.back(), "QUIT");
  EXPECT_TRUE(server.SawTls());

  ASSERT_EQ(server.Messages().size(), 1u);
  const std::string message = server.Messages()[0];
  EXPECT_NE(message.find("\r\nline one\r\n. \r\nline three\r\n.hidden\r\n"), std::string::npos)
      << "a lone dot is padded, a leading dot survives";
  // 255 bytes a line: 340 characters, then the last byte's 4.
  const std::string b64 = EncodeBase64(attachment);
  EXPECT_NE(message.find("\r\n" + b64.substr(0, 340) + "\r\n" + b64.substr(340) + "\r\n"),
            std::string::npos);
  EXPECT_EQ(b64.size() - 340, 4u);
  const std::string mail = dir_.Write("mail.eml", message);
  const std::string script = dir_.Write("check.py", kMailCheck);
  EXPECT_EQ(RunCommand("python3 " + script + " " + mail + " 2>&1").output,
            "To: <ops@room.example>\n"
            "Subject: Crash in Table 1\n"
            "text/plain 8bit None 33 b'line one\\r\\n. '\n"
            "application/octet-stream base64 report.bin 256 "
            "b'\\x00\\x01\\x02\\x03\\x04\\x05\\x06\\x07\\x08\\t\\n\\x0b'\n");
}

TEST_F(SmtpSessionTest, RefusalsLeaveTheirReasons) {
  struct Case {
    const char* name;
    FakeSmtpServer::Options options;
    bool ssl, tls;
    const char* user;
    const char* password;
    const char* error;  // "" when the session is ready
    bool loginSent;
  };
  auto opts = [&](bool startTls, bool implicit, bool wrongCert, const char* auth) {
    FakeSmtpServer::Options o;
    o.startTls = startTls;
    o.implicitTls = implicit;
    o.authLine = auth;
    o.cert = wrongCert ? certs_.wrongCert : certs_.goodCert;
    o.key = wrongCert ? certs_.wrongKey : certs_.goodKey;
    return o;
  };
  Case cases[] = {
      {"certificate for another name", opts(true, false, true, "250 AUTH LOGIN"), false, true,
       "report", "secret", "TLS failed", false},
      {"implicit TLS, wrong name", opts(false, true, true, "250 AUTH LOGIN"), true, false, "", "",
       "SSL failed", false},
      {"implicit TLS, good name", opts(false, true, false, "250 AUTH LOGIN"), true, false, "report",
       "secret", "", true},
      {"TLS asked, not offered", opts(false, false, false, "250 AUTH LOGIN"), false, true, "", "",
       "TLS failed", false},
      {"wrong password", opts(true, false, false, "250 AUTH LOGIN"), false, true, "report", "wrong",
       "Authentication failed (535 authentication failed)", true},
      {"only PLAIN offered: no login, still ready", opts(false, false, false, "250 AUTH PLAIN"),
       false, false, "report", "secret", "", false},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSmtpServer server(c.options);
    TSmtp smtp("127.0.0.1", server.Port(), c.ssl, c.tls, c.user, c.password, 2000);
    EXPECT_EQ(smtp.LastErrorStr(), c.error);
    EXPECT_EQ(smtp.AuthOk(), std::string(c.error).empty());
    const auto commands = server.Commands();
    EXPECT_EQ(std::find(commands.begin(), commands.end(), "AUTH LOGIN") != commands.end(),
              c.loginSent);
    if (!c.loginSent) {
      for (const std::string& line : commands)
        EXPECT_EQ(line.find(EncodeBase64("secret")), std::string::npos);
    }
  }
  {
    TSmtp nobody("127.0.0.1", 1, false, false, "", "", 1000);
    EXPECT_EQ(nobody.LastErrorStr(), "No connection to server");
    TSmtp unknown("no-such-host.invalid", 25, false, false, "", "", 1000);
    EXPECT_EQ(unknown.LastErrorStr().rfind("Server not found (", 0), 0u) << unknown.LastErrorStr();
  }
}

TEST_F(SmtpSessionTest, HeaderValuesWithLineBreaksAreRefused) {
  FakeSmtpServer server({});
  for (const auto& [from, to, subject] :
       {std::tuple{"a@x.example", "b@y.example", "Crash\r\nBcc: everyone@z.example"},
        std::tuple{"a@x.example\r\nX: y", "b@y.example", "s"},
        std::tuple{"a@x.example", "b@y.example\nc", "s"}}) {
    TSmtp smtp("127.0.0.1", server.Port(), false, false, "", "");
    ASSERT_TRUE(smtp.AuthOk());
    EXPECT_FALSE(smtp.SendMail(from, to, "", subject, "body"));
    EXPECT_EQ(smtp.LastErrorStr(), "Invalid mail header value");
  }
  for (const std::string& c : server.Commands()) EXPECT_NE(c, "DATA");
}

TEST_F(SmtpSessionTest, RouteThroughAServerOrEachRecipientsExchanger) {
  FakeSmtpServer server({});
  const std::string file = dir_.Write("bugreport.txt", "the report");
  TSmtpRoute route;
  route.server = "127.0.0.1";
  route.port = server.Port();
  route.rcptTo = "ops@room.example";
  route.subject = "s";
  route.body = "b";
  route.files = {file, dir_.File("missing.png")};
  route.sendAs = {"bugreport.txt", "screenShot.png"};
  TProgressAlert pa;
  std::string error;
  ASSERT_TRUE(SendBySmtp(route, &pa, &error)) << error;
  ASSERT_EQ(server.Messages().size(), 1u);
  EXPECT_NE(server.Messages()[0].find("filename=\"bugreport.txt\""), std::string::npos);
  EXPECT_EQ(server.Messages()[0].find("screenShot.png"), std::string::npos)
      << "a missing file is left out";
  EXPECT_EQ(server.Commands()[1], "MAIL FROM:<ops@room.example>") << "no sender: the recipients";

  // Without a server every recipient gets a session of its own with its exchanger.
  route.server.clear();
  route.mxPort = server.Port();
  route.rcptTo = "a@one.example,b@nowhere.example,c@two.example";
  route.findMx = [](const std::string& address) -> std::string {
    return address.find("nowhere") != std::string::npos ? "" : "127.0.0.1";
  };
  EXPECT_TRUE(SendBySmtp(route, &pa, &error));
  EXPECT_EQ(server.Messages().size(), 3u);
  route.rcptTo = "b@nowhere.example";
  EXPECT_FALSE(SendBySmtp(route, &pa, &error));
  EXPECT_EQ(error, "Server not found (no mail exchanger for b@nowhere.example)");
}

TEST(ProgressAlertTest, AreasAndPositions) {
  TProgressAlert pa;
  pa.AddArea(1, "one");
  pa.AddArea(3, "");
  pa.SetCurrentArea(1);
  pa.SetPosition(500);
  EXPECT_EQ(pa.Bar(), 625);
  EXPECT_EQ(pa.Text(), "one") << "an empty text repeats the previous one";
  pa.SetCurrentArea(2);
  EXPECT_EQ(pa.Bar(), 1000);
  EXPECT_EQ(pa.GetCurrentArea(), 1);
  pa.SetCurrentArea(5);
  pa.SetCurrentArea(-1);
  EXPECT_EQ(pa.GetCurrentArea(), 1);
  TProgressAlert empty;
  empty.SetPosition(300);
  EXPECT_EQ(empty.Bar(), 300);
}

}  // namespace
}  // namespace zr
