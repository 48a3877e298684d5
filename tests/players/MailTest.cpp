// SendMail against a loopback SMTP server: the composed message, recipients, refusals,
// implicit TLS and the one-mail-at-a-time lock.
#include <gtest/gtest.h>

#include <thread>

#include "foundation/SysSettings.h"
#include "players/FakeSmtpServer.h"
#include "players/Mail.h"
#include "support/SettingOverride.h"

namespace zr::test {
namespace {

class MailTest : public ::testing::Test {
 protected:
  void Point(uint16_t port, bool secure) {
    host_ = std::make_unique<SettingOverride>(vtSMTPHost, "127.0.0.1");
    port_ = std::make_unique<SettingOverride>(vtSMTPPort, std::to_string(port));
    secure_ = std::make_unique<SettingOverride>(vtSMTPSecure, secure ? "Yes" : "No");
  }
  void TearDown() override { SetMailCAFileForTest(""); }

  SettingOverride from_{vtSMTPFrom, "Site <site@example.com>"};
  std::unique_ptr<SettingOverride> host_, port_, secure_;
};

TEST_F(MailTest, HeadersBodyAndRecipients) {
  FakeSmtpServer server;
  Point(server.Port(), false);
  std::string error = "unset";
  SendMail("a@example.com, Bee <b@example.com>", "c@example.com", "hidden@example.com",
           "Grüße – Code", "Line one\nZweite Zeile ü\n.dot line", error);
  EXPECT_EQ(error, "");
  auto mails = server.Mails();
  ASSERT_EQ(mails.size(), 1u);
  const auto& m = mails[0];
  EXPECT_EQ(m.mailFrom, "<site@example.com>");
  EXPECT_EQ(m.rcpts, (std::vector<std::string>{"<a@example.com>", "<b@example.com>",
                                               "<c@example.com>", "<hidden@example.com>"}));
  EXPECT_NE(m.data.find("\r\nFrom: Site <site@example.com>\r\n"), std::string::npos);
  EXPECT_NE(m.data.find("\r\nTo: a@example.com, Bee <b@example.com>\r\n"), std::string::npos);
  EXPECT_NE(m.data.find("\r\nCc: c@example.com\r\n"), std::string::npos);
  EXPECT_EQ(m.data.find("hidden"), std::string::npos);  // Bcc never in the headers
  EXPECT_NE(m.data.find("\r\nSubject: " + EncodeHeaderWord("Grüße – Code") + "\r\n"),
            std::string::npos);
  EXPECT_NE(m.data.find("Content-Type: text/plain; charset=UTF-8\r\n"), std::string::npos);
  EXPECT_EQ(m.data.rfind("Date: ", 0), 0u);
  EXPECT_NE(m.data.find("\r\n\r\nLine one\r\nZweite Zeile ü\r\n.dot line\r\n"), std::string::npos);
}

TEST_F(MailTest, SubjectWordsStayShortAndWhole) {
  EXPECT_EQ(EncodeHeaderWord("Hi"), "=?UTF-8?B?SGk=?=");
  EXPECT_EQ(EncodeHeaderWord(""), "");
  std::string longText;
  for (int i = 0; i < 40; ++i) longText += "é";  // 80 bytes, two-byte characters
  std::string enc = EncodeHeaderWord(longText);
  size_t start = 0;
  int words = 0;
  while (start <= enc.size()) {
    size_t end = enc.find("\r\n ", start);
    std::string word =
        enc.substr(start, end == std::string::npos ? std::string::npos : end - start);
    EXPECT_LE(word.size(), 75u);
    ++words;
    if (end == std::string::npos) break;
    start = end + 3;
  }
  EXPECT_EQ(words, 2);
}

TEST_F(MailTest, LineBreakInAHeaderValueIsRefused) {
  FakeSmtpServer server;
  Point(server.Port(), false);
  for (auto [to, subject] :
       {std::pair<std::string, std::string>{"a@example.com\r\nBcc: x@evil", "s"},
        {"a@example.com", "s\nBcc: x@evil"}}) {
    std::string error;
    SendMail(to, "", "", subject, "body", error);
    EXPECT_FALSE(error.empty());
  }
  EXPECT_TRUE(server.Mails().empty());
}

TEST_F(MailTest, ImplicitTLSWithTheTestCA) {
  TestCertificates certs;
  FakeSmtpServer server(&certs);
  Point(server.Port(), true);
  std::string error;
  // Not trusted by the system's store.
  SendMail("a@example.com", "", "", "s", "b", error);
  EXPECT_FALSE(error.empty());
  SetMailCAFileForTest(certs.caFile);
  SendMail("a@example.com", "", "", "s", "secret code", error);
  EXPECT_EQ(error, "");
  ASSERT_EQ(server.Mails().size(), 1u);
  EXPECT_NE(server.Mails()[0].data.find("secret code"), std::string::npos);
}

TEST_F(MailTest, TLSAgainstAPlainServerFailsWithText) {
  FakeSmtpServer server;
  Point(server.Port(), true);
  std::string error;
  SendMail("a@example.com", "", "", "s", "b", error);
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(server.Mails().empty());
}

TEST_F(MailTest, UnreachableServerGivesItsText) {
  host_ = std::make_unique<SettingOverride>(vtSMTPHost, "");
  std::string error;
  SendMail("a@example.com", "", "", "s", "b", error);
  EXPECT_FALSE(error.empty());
}

TEST_F(MailTest, TwoSendersOneAtATime) {
  FakeSmtpServer server(nullptr, 150);
  Point(server.Port(), false);
  std::string e1 = "x", e2 = "x";
  std::thread t1([&] { SendMail("a@example.com", "", "", "one", "b", e1); });
  std::thread t2([&] { SendMail("b@example.com", "", "", "two", "b", e2); });
  t1.join();
  t2.join();
  EXPECT_EQ(e1, "");
  EXPECT_EQ(e2, "");
  EXPECT_EQ(server.Mails().size(), 2u);
  EXPECT_EQ(server.MaxConcurrent(), 1);
}

}  // namespace
}  // namespace zr::test
