#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "DeliveryFakes.h"
#include "crash/BugReportFile.h"
#include "crash/BugTrackers.h"
#include "crash/CrashCapture.h"
#include "crash/CrashSettings.h"
#include "crash/CrashText.h"
#include "crash/ReportDelivery.h"
#include "crash/SmtpClient.h"
#include "crash/Threads.h"
#include "platform/HostResolver.h"

extern "C" __attribute__((noinline)) void ZrDeliveryFault() {
  asm volatile("movl $1, (%0)" : : "r"(static_cast<int*>(nullptr)) : "memory");
}

namespace zr {
namespace {

using namespace crashtest;

// A child process with crash capture and operator values from a registry-like table, that
// faults in a worker thread. It is forked before the test starts any thread of its own (a
// fork while another thread holds an allocator lock would leave the child stuck), and
// waits for its values, which name the fakes the test starts afterwards.
class CrashChild {
 public:
  explicit CrashChild(const std::string& folder) {
    if (pipe(pipe_) != 0) return;
    pid_ = fork();
    if (pid_ != 0) {
      close(pipe_[0]);
      return;
    }
    close(pipe_[1]);
    std::string text;
    char buf[256];
    ssize_t n;
    while ((n = read(pipe_[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    std::map<std::string, std::string> values;
    for (size_t p = 0; p < text.size();) {
      const size_t nl = text.find('\n', p);
      const std::string line = text.substr(p, nl - p);
      values[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
      p = nl + 1;
    }
    SetBugReportFolder(folder);
    ApplyCrashRegistryValues([&](const std::string& name) {
      auto it = values.find(name);
      return it == values.end() ? std::string() : it->second;
    });
    if (!StartCrashCapture()) _exit(3);
    TZRThread t("ZR_Crasher", [](TZRThread&) { ZrDeliveryFault(); });
    t.Start();
    t.WaitFor();
    _exit(0);
  }
  // Hands the values over and answers the child's exit code.
  int Run(const std::map<std::string, std::string>& values) {
    std::string text;
    for (const auto& [k, v] : values) text += k + "=" + v + "\n";
    ssize_t w = write(pipe_[1], text.data(), text.size());
    (void)w;
    close(pipe_[1]);
    int status = 0;
    waitpid(pid_, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  int pipe_[2] = {-1, -1};
  pid_t pid_ = -1;
};

TEST(ReportDeliveryTextTest, SettingsAttachmentsAndPlaceholders) {
  std::vector<std::string> bad;
  std::map<std::string, std::string> values = {
      {"CrashSmtpPort", "2525"}, {"CrashAutoSend", "maybe"}, {"CrashMailAddr", "a@b.example"}};
  // Applied to a child so that the process-wide record stays as it was.
  const pid_t pid = fork();
  if (pid == 0) {
    const int n = ApplyCrashRegistryValues(
        [&](const std::string& name) { return values.count(name) ? values[name] : std::string(); },
        &bad);
    const bool ok = n == 2 && bad == std::vector<std::string>{"CrashAutoSend"} &&
                    TIVXSettings().SmtpPort() == 2525 &&
                    TIVXSettings().GetText("MailAddr") == "a@b.example" &&
                    !TIVXSettings().GetBool("AutoSend");
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);

  const auto entries =
      ParseAttachmentSetting("/var/log/a.log>app.log>logs.zip>Log|/tmp/b.txt|>x>y>z");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].sendAs, "app.log");
  EXPECT_EQ(entries[0].zip, "logs.zip");
  EXPECT_EQ(entries[0].field, "Log");
  EXPECT_EQ(entries[1].sendAs, "b.txt");
  EXPECT_EQ(entries[1].field, "b");

  const std::string report =
      "date/time          : x\r\nexception class    : std::runtime_error\r\n"
      "exception message  : boom.";
  EXPECT_EQ(ExpandDeliveryPlaceholders("%exceptClass%: %EXCEPTMSG%%LF%end", report),
            "std::runtime_error: boom.\r\nend");

  EXPECT_EQ(TrackerChecksumText("$64ca8ed9, $d31b914b, $634d3179", "HOST"), "d31b914b");
  EXPECT_EQ(TrackerChecksumText("$64ca8ed9, $00000000, $634d3179", "HOST"), "HOST");
  EXPECT_EQ(MantisOsText("Debian GNU/Linux 12 build 6.1.0"), "Debian GNU/Linux 12");
  EXPECT_EQ(MantisOsText(std::string(40, 'x')).size(), 31u);
}

TEST(ReportDeliveryTextTest, EntriesOfOneArchiveAreZippedOnce) {
  TempDir dir;
  SetBugReportFolder(dir.Path());
  const std::string a = dir.Write("a.txt", "first"), b = dir.Write("b.txt", "second"),
                    c = dir.Write("c.txt", "third");
  const auto files = CollectAttachments({{a, "one.txt", "Logs.zip", "A"},
                                         {c, "three.txt", "", "C"},
                                         {dir.File("missing"), "gone.txt", "", "M"},
                                         {b, "two.txt", "logs.zip", "B"}},
                                        dir.Path() + "/");
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].sendAs, "Logs.zip");
  EXPECT_EQ(files[0].field, "Logs.zip");
  EXPECT_EQ(files[1].sendAs, "three.txt");
  const std::string listing = RunCommand("unzip -Z1 " + files[0].path).output;
  EXPECT_EQ(listing, "one.txt\ntwo.txt\n");
  SetBugReportFolder("");
}

class ReportDeliveryTest : public ::testing::Test {
 protected:
  void SetUp() override { SetBugReportFolder(dir_.Path()); }
  void TearDown() override { SetBugReportFolder(""); }
  // The names in the crash temporary folder; "(none)" when there is no folder.
  std::vector<std::string> TempEntries() const {
    std::vector<std::string> names;
    std::error_code ec;
    if (!std::filesystem::exists(dir_.File("CrashTemp"), ec)) return {"(none)"};
    for (const auto& e : std::filesystem::directory_iterator(dir_.File("CrashTemp")))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Reports mailed as an SMTP client through the loopback server on port.
  static void MailThrough(TIVXSettings& settings, int port) {
    settings.SetBool("MailAsSmtpClient", true);
    settings.SetText("SmtpServer", "127.0.0.1");
    settings.SetInt("SmtpPort", port);
    settings.SetText("MailAddr", "ops@room.example");
  }
  TempDir dir_;
};

// What earlier deliveries left goes (never through a link), the folder of a delivery still
// running stays, and each delivery takes its own folder with it when it ends.
TEST_F(ReportDeliveryTest, CrashTempIsClearedAroundRunningDeliveries) {
  namespace fs = std::filesystem;
  const std::string temp = dir_.File("CrashTemp/");
  TempDir outside;
  const std::string notOurs = outside.Write("keep.txt", "not ours");
  fs::create_directories(temp + "1-1/inner");
  std::ofstream(temp + "bugreport.txt") << "an old report";
  std::ofstream(temp + "1-1/inner/report.zip") << "zip";
  fs::create_symlink(outside.Path(), temp + "link");
  {
    TDeliveryTemp running, other;
    ASSERT_FALSE(running.Folder().empty());
    ASSERT_FALSE(other.Folder().empty());
    EXPECT_NE(running.Folder(), other.Folder());
    std::ofstream(running.Folder() + "bugreport.txt") << "being sent";
    std::string why;
    EXPECT_TRUE(ClearCrashTempFolder(&why)) << why;
    const std::string mine = fs::path(running.Folder()).parent_path().filename().string(),
                      theirs = fs::path(other.Folder()).parent_path().filename().string();
    std::vector<std::string> expected = {mine, theirs};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(TempEntries(), expected);
    EXPECT_EQ(ReadFile(running.Folder() + "bugreport.txt"), "being sent");
    EXPECT_EQ(ReadFile(notOurs), "not ours");
  }
  EXPECT_EQ(TempEntries(), std::vector<std::string>{}) << "each delivery removed its folder";
  EXPECT_TRUE(ClearCrashTempFolder());
  EXPECT_EQ(TempEntries(), std::vector<std::string>{"(none)"});

  // A file where the folder belongs is no folder of ours either.
  std::ofstream(dir_.File("CrashTemp")) << "x";
  EXPECT_TRUE(ClearCrashTempFolder());
  EXPECT_EQ(TempEntries(), std::vector<std::string>{"(none)"});

  // Until the report folder is known nothing is emptied: files beside the program are not
  // the crash temporary folder's.
  fs::create_directories(temp);
  std::ofstream(temp + "bugreport.txt") << "kept";
  SetBugReportFolder("");
  EXPECT_TRUE(ClearCrashTempFolder());
  SetBugReportFolder(dir_.Path());
  EXPECT_EQ(TempEntries(), std::vector<std::string>{"bugreport.txt"});
}

// A fault with AutoSend on: the report is saved, then mailed through the configured server
// as a zip archive, and the report file is deleted after the send as the settings say.
TEST_F(ReportDeliveryTest, AutoSendMailsTheReportOfAFault) {
  CrashChild child(dir_.Path());
  FakeSmtpServer smtp({});
  const int code = child.Run({{"CrashAutoSend", "Yes"},
                              {"CrashMailAsSmtpClient", "Yes"},
                              {"CrashSmtpServer", "127.0.0.1"},
                              {"CrashSmtpPort", std::to_string(smtp.Port())},
                              {"CrashMailAddr", "Ops <ops@room.example>"},
                              {"CrashMailSubj", "%exceptClass% in %appname%"},
                              {"CrashBugRepZip", "report.zip"}});
  EXPECT_EQ(code, 1);
  ASSERT_EQ(smtp.Messages().size(), 1u);
  const std::string mail = smtp.Messages()[0];
  EXPECT_NE(mail.find("Subject: =?ISO-8859-1?Q?VexException=20in=20crash=5Ftests?="),
            std::string::npos)
      << mail.substr(0, 600);
  EXPECT_NE(mail.find("From: vexExcept <ops@room.example>"), std::string::npos)
      << mail.substr(0, 600);
  ASSERT_NE(mail.find("Content-Type: application/zip; name=\"report.zip\""), std::string::npos);
  const std::string eml = dir_.Write("mail.eml", mail);
  const std::string out =
      RunCommand(
          "python3 -c \"import email,sys,zipfile,io; "
          "m=email.message_from_bytes(open(sys.argv[1],'rb')"
          ".read()); z=[p for p in m.walk() if p.get_filename()=='report.zip'][0]; "
          "f=zipfile.ZipFile(io.BytesIO(z.get_payload(decode=True))); "
          "print(f.namelist(), b'exception message : Access violation' in "
          "f.read('bugreport.txt'))\" " +
          eml)
          .output;
  EXPECT_EQ(out, "['bugreport.txt'] True\n");
  EXPECT_FALSE(std::filesystem::exists(dir_.File("bugreport.txt")))
      << "DelBugRepFile after a successful send";
  EXPECT_TRUE(SpooledReports().empty());
  const std::vector<std::string> temp = TempEntries();
  EXPECT_TRUE(temp.empty() || temp == std::vector<std::string>{"(none)"})
      << "no copy of the report is left behind: " << temp.front();
}

// The text of a mail's attachment of that name (decoded), or "(none)".
std::string MailAttachment(const TempDir& dir, const std::string& mail, const std::string& name) {
  const std::string eml = dir.Write("mail.eml", mail);
  return RunCommand(
             "python3 -c \"import email,sys; m=email.message_from_bytes(open(sys.argv[1],"
             "'rb').read()); p=[p for p in m.walk() if p.get_filename()==sys.argv[2]]; "
             "sys.stdout.write(p[0].get_payload(decode=True).decode('latin-1') if p else "
             "'(none)')\" " +
             eml + " " + name)
      .output;
}

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
  return n;
}

// The report file is attached whole (AttachBugRepFile) and deleted once mailed
// (DelBugRepFile): the mail carries the fault's own report along with the older ones, also
// when the file does not hold it yet (saved only when not sent, or not saved at all), and
// once when it does.
TEST_F(ReportDeliveryTest, TheMailedReportFileCarriesTheReportOfTheFault) {
  const std::string older =
      "date/time          : 2026-01-02, 03:04:05, 6ms\r\nexception message  : an older "
      "report\r\n\r\n";
  struct Case {
    const char* name;
    std::map<std::string, std::string> values;
  } cases[] = {
      {"saved after a failed send only", {{"CrashAutoSaveIfNotSent", "Yes"}}},
      {"never saved", {{"CrashAutoSave", "No"}}},
      {"saved before the send", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir_.Write("bugreport.txt", older);
    CrashChild child(dir_.Path());
    FakeSmtpServer smtp({});
    std::map<std::string, std::string> values = {{"CrashAutoSend", "Yes"},
                                                 {"CrashMailAsSmtpClient", "Yes"},
                                                 {"CrashSmtpServer", "127.0.0.1"},
                                                 {"CrashSmtpPort", std::to_string(smtp.Port())},
                                                 {"CrashMailAddr", "ops@room.example"}};
    values.insert(c.values.begin(), c.values.end());
    EXPECT_EQ(child.Run(values), 1);
    ASSERT_EQ(smtp.Messages().size(), 1u);
    const std::string attached = MailAttachment(dir_, smtp.Messages()[0], "bugreport.txt");
    EXPECT_EQ(attached.rfind(older, 0), 0u) << attached.substr(0, 600);
    EXPECT_EQ(Occurrences(attached, "exception message : Access violation at address"), 1u)
        << attached.substr(0, 3000);
    EXPECT_FALSE(std::filesystem::exists(dir_.File("bugreport.txt"))) << "mailed, then deleted";
    EXPECT_TRUE(SpooledReports().empty());
  }
}

// A report from the outbox (no report object to ask) is added to the copy of the report
// file unless the file holds it already.
TEST_F(ReportDeliveryTest, TheOutboxsReportGoesOnce) {
  FakeSmtpServer smtp({});
  TIVXSettings settings(true);
  MailThrough(settings, smtp.Port());
  settings.SetBool("DelBugRepFile", false);
  const std::string report = "date/time          : x\r\nexception message  : from the outbox";
  for (const bool inFile : {false, true}) {
    SCOPED_TRACE(inFile);
    dir_.Write("bugreport.txt",
               "an older report\r\n\r\n" + (inFile ? report + "\r\n\r\n" : std::string()));
    const size_t before = smtp.Messages().size();
    std::string why;
    ASSERT_EQ(DeliverBugReport(report, nullptr, settings, true, &why), 1) << why;
    ASSERT_EQ(smtp.Messages().size(), before + 1);
    const std::string attached = MailAttachment(dir_, smtp.Messages().back(), "bugreport.txt");
    EXPECT_EQ(attached.rfind("an older report", 0), 0u) << attached;
    EXPECT_EQ(Occurrences(attached, "from the outbox"), 1u) << attached;
  }
}

TEST_F(ReportDeliveryTest, UploadToTheScriptCarriesFieldsAndTheReport) {
  FakeHttpServer http;
  TIVXSettings s(true);
  s.SetBool("UploadViaHttp", true);
  s.SetText("HttpServer", "127.0.0.1/bugs/upload.php");
  s.SetInt("HttpPort", http.Port());
  s.SetText("MailAddr", "ops@room.example");
  // Configured fields of the mail fields' names are replaced, not sent beside them.
  s.SetText("AddFields", "mailfrom=old@room.example|Site=Test room|MailSubject=old");
  s.SetBool("AttachBugRepFile", false);
  const std::string report = "date/time          : x\r\nexception class    : std::runtime_error";
  std::string why;
  EXPECT_EQ(DeliverBugReport(report, nullptr, s, true, &why), 1) << why;
  ASSERT_EQ(http.Requests().size(), 1u);
  const std::string body = http.Requests()[0].body;
  for (const char* part : {"name=\"mailfrom\"", "name=\"mailsubject\"", "name=\"mailaddr\"",
                           "name=\"bugreport\"; filename=\"bugreport.txt\"", "name=\"site\""})
    EXPECT_EQ(Occurrences(crash::LowerCase(body), part), 1u) << part;
  EXPECT_EQ(body.find("old@room.example"), std::string::npos) << body;
  EXPECT_NE(body.find("\r\n\r\nbug report\r\n"), std::string::npos) << "this system's subject";
  EXPECT_NE(body.find(report), std::string::npos);
  EXPECT_NE(body.find("\r\n\r\nops@room.example\r\n"), std::string::npos) << "the bare mailbox";

  // Nothing configured: nothing delivered, and why.
  TIVXSettings none(true);
  EXPECT_EQ(DeliverBugReport(report, nullptr, none, true, &why), 0);
  EXPECT_EQ(why, "No delivery route is set");
  EXPECT_EQ(DeliverBugReport("", nullptr, s, true, &why), 0);
}

// Without TLS, no password leaves for a host that is not this computer. "tracker.test" is
// such a host to the delivery, while the resolver sends the connection to the fake.
TEST_F(ReportDeliveryTest, NoPasswordGoesUnencryptedToAnotherHost) {
  SetHostResolver([](std::string_view host, bool ipv6) {
    return host == "tracker.test" && !ipv6 ? std::string("127.0.0.1") : std::string();
  });
  struct Case {
    const char* name;
    const char* host;
    std::map<std::string, std::string> values;
    bool requireLogin;
    int delivered;
    size_t requests;
  } cases[] = {
      {"upload without credentials", "tracker.test", {}, false, 1, 1},
      {"Basic login asked for",
       "tracker.test",
       {{"HttpAccount", "up"}, {"HttpPassword", "secret"}},
       true,
       0,
       1},
      {"Basic login on loopback",
       "127.0.0.1",
       {{"HttpAccount", "up"}, {"HttpPassword", "secret"}},
       true,
       1,
       2},
      {"Mantis password",
       "tracker.test",
       {{"Mantis", "1"}, {"BugTrAccount", "me"}, {"BugTrPassword", "secret"}},
       false,
       0,
       0},
      {"Bugzilla password",
       "tracker.test",
       {{"BugZilla", "1"}, {"BugTrAccount", "me"}, {"BugTrPassword", "secret"}},
       false,
       0,
       0},
      {"FogBugz password",
       "tracker.test",
       {{"FogBugz", "1"}, {"BugTrAccount", "me"}, {"BugTrPassword", "secret"}},
       false,
       0,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHttpServer http;
    if (c.requireLogin) http.RequireBasic("up:secret");
    TIVXSettings s(true);
    s.SetBool("UploadViaHttp", true);
    s.SetText("HttpServer", std::string(c.host) + "/bugs/upload.php");
    s.SetInt("HttpPort", http.Port());
    s.SetBool("AttachBugRepFile", false);
    for (const auto& [key, value] : c.values) {
      if (value == "1")
        s.SetBool(key, true);
      else
        s.SetText(key, value);
    }
    std::string why;
    EXPECT_EQ(DeliverBugReport("date/time          : x", nullptr, s, true, &why), c.delivered)
        << why;
    if (!c.delivered) {
      EXPECT_NE(why.find("HttpSsl"), std::string::npos) << why;
    }
    const std::vector<FakeHttpServer::Request> requests = http.Requests();
    EXPECT_EQ(requests.size(), c.requests);
    if (std::string(c.host) != "127.0.0.1") {
      for (const FakeHttpServer::Request& r : requests) {
        EXPECT_EQ(r.head.find("Authorization"), std::string::npos);
        EXPECT_EQ(r.body.find("secret"), std::string::npos);
      }
    }
  }
  SetHostResolver(nullptr);
}

// A FogBugz server's answers to one upload: the logon, the lists, the new case.
std::vector<FakeHttpServer::Answer> FogBugzAnswers() {
  return {
      {200,
       "<response><version>8.1</version><minversion>7</minversion><url>api.asp?</url></response>",
       ""},
      {200, "<response><token>TOK</token></response>", ""},
      {200,
       "<response><projects><project><sProject>Server</sProject></project></projects></response>",
       ""},
      {200,
       "<response><areas><area><sArea>not "
       "spam</sArea><sProject>Server</sProject></area></areas></response>",
       ""},
      {200,
       "<response><categories><category><sCategory>Bug</sCategory></category></categories></"
       "response>",
       ""},
      {200, "<response><priorities></priorities></response>", ""},
      {200, "<response><people></people></response>", ""},
      {200, "<response></response>", ""},
      {200, "<response><token>TOK2</token></response>", ""},
      {200, "<response><case ixBug=\"12\"></case></response>", ""},
      {200, "<response></response>", ""}};
}

// The built-in title "%appname%, %exceptMsg%" and description "error details: %LF%%errorDetails%"
// reach the tracker filled from the report.
TEST_F(ReportDeliveryTest, TrackerCasesCarryTheReportsValues) {
  FakeHttpServer http;
  http.Answers(FogBugzAnswers());
  TIVXSettings s(true);
  s.SetBool("FogBugz", true);
  s.SetText("HttpServer", "127.0.0.1/fogbugz");
  s.SetInt("HttpPort", http.Port());
  s.SetText("BugTrAccount", "me@room.example");
  s.SetText("BugTrPassword", "pw");
  s.SetBool("AttachBugRepFile", false);
  const std::string report =
      "date/time          : x\r\nexception class    : std::runtime_error\r\n"
      "exception message  : boom.\r\n\r\nerror details:\r\nthe table's pot\r\n\r\nmain "
      "thread:\r\nx";
  std::string why;
  ASSERT_EQ(DeliverBugReport(report, nullptr, s, true, &why), 1) << why;
  const auto requests = http.Requests();
  ASSERT_EQ(requests.size(), 11u);
  const std::string post = requests[9].body;
  const std::string program =
      std::filesystem::path(std::filesystem::read_symlink("/proc/self/exe")).filename();
  EXPECT_NE(post.find("\r\n\r\n" + program + ", boom.\r\n"), std::string::npos) << post;
  EXPECT_NE(post.find("error details: \r\n\r\nthe table's pot\r\n"), std::string::npos) << post;
  EXPECT_EQ(post.find('%'), std::string::npos) << post;
}

// Each tracker's conversation against a scripted loopback server.
TEST_F(ReportDeliveryTest, TrackerRequests) {
  const std::string report = dir_.Write("bugreport.txt", "the report");
  const std::string empty = dir_.Write("empty.txt", "");
  const std::vector<TUploadFile> files = {{report, "bugreport.txt", "BugReport"},
                                          {empty, "empty.txt", "E"}};
  TTrackerCase c;
  c.title = "Crash <1>";
  c.description = "A \"bad\" & <odd> crash";
  c.project = "server";
  c.area = "Tables";
  c.version = "7.29";
  c.computerOrOs = "Debian GNU/Linux 12 build 6.1";
  c.checksum = "d31b914b";
  {
    FakeHttpServer http;
    auto rpc = [](const std::string& value) {
      return "<methodResponse><params><param><value>" + value +
             "</value></param></params></methodResponse>";
    };
    auto member = [](const std::string& n, const std::string& v) {
      return "<member><name>" + n + "</name><value>" + v + "</value></member>";
    };
    const std::string product = "<value><struct>" + member("name", "<string>Server</string>") +
                                member("components", "<array><data><value><struct>" +
                                                         member("name", "<string>Tables</string>") +
                                                         "</struct></value></data></array>") +
                                member("versions", "<array><data><value><struct>" +
                                                       member("name", "<string>7.29</string>") +
                                                       "</struct></value></data></array>") +
                                "</struct></value>";
    http.Answers(
        {{200, rpc("<struct>" + member("version", "<string>5.0</string>") + "</struct>"), ""},
         {200, rpc("<struct>" + member("version", "<string>5.0</string>") + "</struct>"), ""},
         {200,
          rpc("<struct>" +
              member("ids", "<array><data><value><int>3</int></value></data></array>") +
              "</struct>"),
          ""},
         {200,
          rpc("<struct>" + member("products", "<array><data>" + product + "</data></array>") +
              "</struct>"),
          ""},
         {200, rpc("<struct>" + member("fields", "<array><data></data></array>") + "</struct>"),
          ""},
         {200, rpc("<struct>" + member("id", "<int>77</int>") + "</struct>"), ""},
         {200, rpc("<struct>" + member("attachments", "<struct></struct>") + "</struct>"), ""}});
    TWinHttp h("127.0.0.1/bugzilla/", false, http.Port(), false, "", "", "reporter", "pw");
    ASSERT_TRUE(UploadBugToBugZilla(h, c, files)) << h.LastErrorStr();
    const auto requests = http.Requests();
    ASSERT_EQ(requests.size(), 7u) << "no attachment for an empty file";
    EXPECT_EQ(requests[0].head.rfind("POST /bugzilla//xmlrpc.cgi", 0), 0u);
    EXPECT_EQ(requests[0].body.find("Bugzilla_login"), std::string::npos)
        << "the version is asked without log-on";
    const std::string create = requests[5].body;
    EXPECT_NE(create.find("<methodName>Bug.create</methodName>"), std::string::npos);
    for (const char* m : {"<name>product</name><value><string>Server</string>",
                          "<name>component</name><value><string>Tables</string>",
                          "<name>alias</name><value><string>d31b914b</string>",
                          "<name>summary</name><value><string>Crash &lt;1&gt;</string>",
                          "<name>Bugzilla_login</name><value><string>reporter</string>"})
      EXPECT_NE(create.find(m), std::string::npos) << m;
    EXPECT_NE(requests[6].body.find("<name>ids</name><value><array><data><value><int>77</int>"),
              std::string::npos);
    EXPECT_NE(requests[6].body.find("<base64>dGhlIHJlcG9ydA==</base64>"), std::string::npos);
  }
  {
    FakeHttpServer http;
    auto soap = [](const std::string& ret) {
      return "<SOAP-ENV:Envelope><SOAP-ENV:Body><ns1:r><return xsi:type=\"x\">" + ret +
             "</return></ns1:r></SOAP-ENV:Body></SOAP-ENV:Envelope>";
    };
    const std::string projects =
        "<item><id>1</id><name>Server</name><subprojects><item><id>2</id><name>Core</"
        "name><subprojects></subprojects>"
        "</item><item><id>3</id><name>Web</name></item></subprojects></item>";
    std::vector<FakeHttpServer::Answer> answers = {
        {200, soap("1.2.0"), ""},
        {200, soap(projects), ""},
        {200, soap("<item><id>55</id><name>developer</name></item>"), ""}};
    for (int p = 0; p < 3; ++p) {
      answers.push_back({200, soap("<item>Tables</item>"), ""});
      answers.push_back({200, soap(""), ""});
      answers.push_back({200, soap(""), ""});
    }
    answers.push_back({200, soap("<item><id>30</id><name>normal</name></item>"), ""});
    answers.push_back({200, soap("<item><id>70</id><name>crash</name></item>"), ""});
    answers.push_back({200, soap("901"), ""});
    answers.push_back({200, soap("1"), ""});
    http.Answers(answers);
    TWinHttp h("127.0.0.1/mantis", false, http.Port(), false, "", "", "reporter", "pw");
    TTrackerLists lists;
    ASSERT_TRUE(InitMantis(h, lists));
    EXPECT_EQ(lists.projects, (std::vector<std::string>{"Server", "Server/Core", "Server/Web"}));
    http.Answers(answers);
    ASSERT_TRUE(UploadBugToMantis(h, c, files)) << h.LastErrorStr();
    const auto requests = http.Requests();
    const std::string add = requests[requests.size() - 2].body;
    EXPECT_NE(add.find("<ns1:mc_issue_add xmlns:ns1=\"ns1\">"), std::string::npos);
    EXPECT_NE(add.find("<os xsi:type=\"xsd:string\">Debian GNU/Linux 12</os>"), std::string::npos)
        << add;
    EXPECT_NE(add.find("<description xsi:type=\"xsd:string\">A bad  odd crash</description>"),
              std::string::npos);
    EXPECT_NE(add.find("<id xsi:type=\"xsd:long\">1</id></ns2:project>"), std::string::npos);
    EXPECT_NE(
        add.find(
            "<ns2:priority id=\"4\" xsi:type=\"ns2:ObjectRef\"><id xsi:type=\"xsd:long\">30</id>"),
        std::string::npos);
    const std::string attach = requests.back().body;
    EXPECT_NE(attach.find("<issue_id xsi:type=\"xsd:long\">901</issue_id>"), std::string::npos);
    EXPECT_NE(attach.find("<content "
                          "xsi:type=\"xsd:base64Binary\">dGhlIHJlcG9ydA==</content></"
                          "ns1:mc_issue_attachment_add>"),
              std::string::npos);
  }
  {
    FakeHttpServer http;
    http.Answers(FogBugzAnswers());
    TWinHttp h("127.0.0.1/fogbugz", false, http.Port(), false, "", "", "me@room.example", "pw");
    ASSERT_TRUE(UploadBugToFogBugz(h, c, {{"Site", "Test room"}}, files)) << h.LastErrorStr();
    const auto requests = http.Requests();
    EXPECT_EQ(requests[1].head.rfind(
                  "GET /fogbugz/api.asp?cmd=logon&email=me%40room%2Eexample&password=pw HTTP", 0),
              0u)
        << requests[1].head;
    const std::string post = requests[9].body;
    for (const char* f : {"name=\"cmd\"", "name=\"token\"", "name=\"sProject\"", "name=\"sArea\"",
                          "name=\"File1\"; filename=\"bugreport.txt\"", "name=\"Site\""})
      EXPECT_NE(post.find(f), std::string::npos) << f;
    EXPECT_NE(post.find("\r\n\r\nnot spam\r\n"), std::string::npos)
        << "an unknown area falls back to \"not spam\"";
    EXPECT_NE(post.find("Content-Transfer-Encoding: 8bit"), std::string::npos)
        << "encodings are written";

    FakeHttpServer old;
    old.Answers(
        {{200,
          "<response><version>3</version><minversion>9</minversion><url>api.asp?</url></response>",
          ""}});
    TWinHttp o("127.0.0.1/fogbugz", false, old.Port(), false, "", "", "me", "pw");
    TTrackerLists lists;
    EXPECT_FALSE(InitFogBugz(o, lists));
    EXPECT_EQ(o.LastErrorStr(), "FogBugz server not supported");
  }
}

// "User.get" with log-on and the name as a string array; the tracker knows the user when a
// user comes back in the array, and a fault or an empty array says it does not.
TEST_F(ReportDeliveryTest, BugzillaUserCheck) {
  auto rpc = [](const std::string& value) {
    return "<methodResponse><params><param><value>" + value +
           "</value></param></params></methodResponse>";
  };
  const std::string users = "<struct><member><name>users</name><value><array><data>";
  struct Case {
    const char* name;
    std::string answer;
    bool known;
  } cases[] = {
      {"known",
       rpc(users +
           "<value><struct><member><name>name</name><value><string>ann@room.example</string>"
           "</value></member></struct></value></data></array></value></member></struct>"),
       true},
      {"no user", rpc(users + "</data></array></value></member></struct>"), false},
      {"fault",
       "<methodResponse><fault><value><struct><member><name>faultString</name><value><string>"
       "There is no user named 'ann'</string></value></member></struct></value></fault>"
       "</methodResponse>",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHttpServer http;
    http.Answers({{200, c.answer, ""}});
    TWinHttp h("127.0.0.1/bugzilla", false, http.Port(), false, "", "", "reporter", "pw");
    EXPECT_EQ(VerifyBugZillaUser(h, "ann@room.example"), c.known) << h.LastErrorStr();
    const auto requests = http.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].head.rfind("POST /bugzilla/xmlrpc.cgi", 0), 0u) << requests[0].head;
    EXPECT_EQ(requests[0].body, BugZillaRequest("User.get", "reporter", "pw",
                                                {{"names", "string", "ann@room.example", true}}));
    EXPECT_NE(requests[0].body.find("<member><name>names</name><value><array><data><value>"
                                    "<string>ann@room.example</string></value></data></array>"
                                    "</value></member>"),
              std::string::npos)
        << requests[0].body;
  }
}

}  // namespace
}  // namespace zr
