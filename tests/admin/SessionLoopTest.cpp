// Frames, the step loop, the queue and the login gate.
#include "admin/AdminTestSupport.h"

namespace zr::test {
namespace {

struct FrameCase {
  const char* name;
  std::string bytes;
  uint16_t closeCode;
  size_t textSize;  // when no close code
};

// The console reads through the players' codec with its own limit: the same answers.
TEST(AdminFrameTest, ReaderTable) {
  const std::string p65536(65536, 'a');
  std::string topBit = ClientFrame("x", 1, true, 64);
  topBit[2] = static_cast<char>(0x80);  // 64-bit length with its top bit set
  std::string reserved = ClientFrame("hi");
  reserved[0] = static_cast<char>(reserved[0] | 0x40);
  const std::vector<FrameCase> cases = {
      {"empty", ClientFrame(""), 0, 0},
      {"125", ClientFrame(std::string(125, 'a')), 0, 125},
      {"126", ClientFrame(std::string(126, 'a')), 0, 126},
      {"65535", ClientFrame(std::string(65535, 'a')), 0, 65535},
      {"65536 in 64-bit form", ClientFrame(p65536), 0, 65536},
      {"non-minimal 16-bit form", ClientFrame("hi", 1, true, 16), 0, 2},
      {"non-minimal 64-bit form", ClientFrame("hi", 1, true, 64), 0, 2},
      {"65537 refused", ClientFrame(std::string(65537, 'a')), kWSCloseTooBig, 0},
      {"top bit of the 64-bit length", topBit, kWSCloseTooBig, 0},
      {"unmasked", ClientFrame("hi", 1, false), kWSCloseProtocol, 0},
      {"reserved bit", reserved, kWSCloseProtocol, 0},
      {"continuation", ClientFrame("hi", 0), kWSCloseProtocol, 0},
      {"binary", ClientFrame("hi", 2), kWSCloseUnsupported, 0},
      {"close", ClientFrame("", 8), kWSCloseNormal, 0},
      {"ping", ClientFrame("", 9), kWSCloseUnsupported, 0},
      {"pong", ClientFrame("", 10), kWSCloseUnsupported, 0},
      {"not UTF-8", ClientFrame("\xC3("), kWSCloseNotUtf8, 0},
  };
  for (const FrameCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeLink link;
    link.in = c.bytes;
    const TWSRead read = ReadPacket(link);
    EXPECT_EQ(read.closeCode, c.closeCode);
    EXPECT_EQ(read.text.size(), c.textSize);
  }
}

TEST(AdminFrameTest, NothingWaitingIsNeitherTextNorError) {
  FakeLink link;
  const TWSRead read = ReadPacket(link);
  EXPECT_EQ(read.closeCode, 0);
  EXPECT_EQ(read.text, "");
}

TEST(AdminFrameTest, ServerFrameLengthForms) {
  struct Case {
    size_t n;
    std::string head;
  } cases[] = {
      {0, std::string("\x81\x00", 2)},
      {125, "\x81\x7D"},
      {126, std::string("\x81\x7E\x00\x7E", 4)},
      {65535, "\x81\x7E\xFF\xFF"},
      {65536, std::string("\x81\x7F\x00\x00\x00\x00\x00\x01\x00\x00", 10)},
  };
  for (const Case& c : cases) {
    const std::string f = WSFrameHeader(c.n) + std::string(c.n, 'z');
    EXPECT_EQ(f.substr(0, c.head.size()), std::string(c.head.data(), c.head.size())) << c.n;
    EXPECT_EQ(f.size(), c.head.size() + c.n);
  }
}

TEST_F(AdminTest, IdlePingEveryTwentySecondsOfVirtualTime) {
  Console c;
  AdminExecute(c.link);
  EXPECT_TRUE(c.link.Texts().empty());
  vclock_.Advance(20000);
  AdminExecute(c.link);
  EXPECT_TRUE(c.link.Texts().empty()) << "exactly 20 s is not yet more than 20 s";
  vclock_.Advance(1);
  AdminExecute(c.link);
  EXPECT_EQ(c.link.Texts(), std::vector<std::string>{"{\"Command\":\"Ping\"}"});
  vclock_.Advance(10000);
  AdminExecute(c.link);
  EXPECT_TRUE(c.link.Texts().empty());
  vclock_.Advance(10001);
  AdminExecute(c.link);
  EXPECT_EQ(c.link.Texts().size(), 1u);
}

TEST_F(AdminTest, QueueCapDropsBeyondTenThousandAndStepWritesAHundred) {
  Console c;
  for (int i = 0; i < kAdminQueueCap + 5; ++i)
    c.Session()->QueueAdd("{\"n\":" + std::to_string(i) + "}");
  EXPECT_EQ(c.Session()->QueueCount(), kAdminQueueCap);
  AdminExecute(c.link);
  auto texts = c.link.Texts();
  ASSERT_EQ(texts.size(), 100u);
  EXPECT_EQ(texts.front(), "{\"n\":0}");
  EXPECT_EQ(c.Session()->QueueCount(), kAdminQueueCap - 100);
  c.Session()->QueueAdd("{\"n\":\"again\"}");
  EXPECT_EQ(c.Session()->QueueCount(), kAdminQueueCap - 99);
}

TEST_F(AdminTest, BadFrameClosesAfterOneSecond) {
  Console c;
  c.link.in = ClientFrame("{}", 1, false);
  const int64_t before = vclock_.MonotonicMs();
  AdminExecute(c.link);
  EXPECT_TRUE(c.link.closed);
  EXPECT_EQ(vclock_.MonotonicMs() - before, 1000);
  EXPECT_EQ(c.link.out, WSCloseFrame(kWSCloseProtocol)) << "the close frame goes before the pause";
}

TEST_F(AdminTest, GateAndDispatch) {
  Console c;
  // Before login: only the three login commands pass, compared exactly; nothing logged.
  LogData().ClearEventLog();
  LogData().ClearErrorLog();
  c.Cmd("SystemBrowseStart", "\"Path\":\"\"");
  c.Send("{\"Command\":\"adminlogin\"}");
  EXPECT_TRUE(c.Queued().empty());
  EXPECT_EQ(LogData().GetAllEvents(), "");
  EXPECT_EQ(LogData().GetAllErrors(), "");
  // A first AdminLoginRequest without SessionID passes the gate.
  c.Send("{\"Command\":\"AdminLoginRequest\",\"UserName\":\"Administrator\"}");
  EXPECT_NE(c.Last().find("\"AdminLoginSalt\""), std::string::npos);

  LoginAdministrator(c);
  // Logged in: names match ignoring case; a wrong SessionID is dropped.
  c.Cmd("adminrightsinit");
  EXPECT_NE(c.Last().find("\"AdminRightsInit\""), std::string::npos);
  c.Send("{\"Command\":\"AdminRightsInit\",\"SessionID\":\"A-00000000\"}");
  EXPECT_TRUE(c.Queued().empty());
  // Unknown names are logged and not answered.
  c.Cmd("NoSuchCommand");
  EXPECT_TRUE(c.Queued().empty());
  EXPECT_NE(
      LogData().GetAllErrors().find("Administrator (" + c.id + ") unknown command: NoSuchCommand"),
      std::string::npos);
  c.Cmd("Forged\\r\\nline");  // a client's name stays one line in the log
  EXPECT_NE(LogData().GetAllErrors().find("unknown command: Forged??line"), std::string::npos);
  EXPECT_NE(LogData().GetAllEvents().find("adminrightsinit from " + c.id + " (Administrator)"),
            std::string::npos);
}

TEST_F(AdminTest, MessagesArriveThroughTheLoop) {
  Console c;
  c.link.in = ClientFrame("{\"Command\":\"AdminLoginRequest\",\"UserName\":\"administrator\"}");
  AdminExecute(c.link);  // reads and dispatches; the reply waits for the next step
  AdminExecute(c.link);
  auto texts = c.link.Texts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], "{\"Command\":\"AdminLoginSalt\",\"SessionID\":\"" + c.id +
                          "\",\"UserName\":\"Administrator\",\"Salt\":\"0A1B2C3D\"}");
}

TEST_F(AdminTest, CommandTableIsSortedAndCaseInsensitive) {
  auto cmds = AdminCommands();
  for (size_t i = 0; i < cmds.size(); ++i) {
    EXPECT_EQ(FindAdminCommand(cmds[i].name), &cmds[i]);
    EXPECT_EQ(FindAdminCommand(UpperCase(cmds[i].name)), &cmds[i]);
  }
  EXPECT_EQ(FindAdminCommand("SendPacket"), nullptr);
  EXPECT_EQ(FindAdminCommand(""), nullptr);
}

TEST_F(AdminTest, DisconnectRemovesTheSessionAndDetachesTheLink) {
  auto c = std::make_unique<Console>();
  const std::string id = c->id;
  ZRHold<TAdminSession> held = c->Session();
  c.reset();
  EXPECT_FALSE(AdminSessionList().IsObject(id));
  EXPECT_EQ(held->Connection(), nullptr);
  held->QueueAdd("{}");  // a late push to a held session reaches no connection
}

}  // namespace
}  // namespace zr::test
