// The session loop over an in-memory connection: session start, the packet-number rules,
// dispatch, the out queue, the ping, reconnect and disconnect.
#include <thread>

#include "foundation/DateText.h"
#include "players/PlayerTestSupport.h"

namespace zr::test {
namespace {

using SessionTest = PlayersTest;

TEST_F(SessionTest, SessionAnswersLanguageThenSessionWithTheFirstID) {
  Client c;
  c.Send({{"Response", "Session"},
          {"PNum", "1"},
          {"Version", "7.29"},
          {"PC", "x"},
          {"Language", "3"}});
  std::vector<std::string> frames = c.Frames();
  ASSERT_GE(frames.size(), 2u);
  TStringList lang = ParseJSONObject(frames[0]);
  EXPECT_EQ(lang.Values("Command"), "Language");
  EXPECT_EQ(lang.Values("Language"), "0");  // slot 3 is not on: the default
  EXPECT_EQ(lang.Names(1), "Language");
  EXPECT_EQ(lang.Names(2), "Languages");
  TStringList s = ParseJSONObject(frames[1]);
  EXPECT_EQ(s.Values("Command"), "Session");
  EXPECT_EQ(s.Values("ID"), "00000001");
  EXPECT_EQ(s.Values("ReconKey").size(), 20u);
  EXPECT_EQ(s.Values("BackgroundGraphic"), "Default");
  EXPECT_EQ(s.Names(s.Count() - 1), "BackgroundTile");
  EXPECT_TRUE(frames[0].rfind(R"({"Command":"Language","Language":0,)", 0) == 0) << frames[0];
  EXPECT_TRUE(
      HasLine(LogData().GetAllEvents(), "Connection 00000001 accepted from IP 10.0.0.1, PC x"));
  auto session = GetSession("00000001");
  ASSERT_TRUE(session);
  EXPECT_EQ(session->LastPNum(), 1);
  EXPECT_EQ(session->PacketsIn(), 1);
  EXPECT_EQ(session->PC(), "x");
}

// Every session start sets the custom field captions; unchanged settings keep the texts
// already installed instead of a new copy per connection.
TEST_F(SessionTest, SessionStartsKeepTheCustomCaptionsUntilTheSettingChanges) {
  SettingOverride field(vtCustomField1, " Club ");
  auto start = [] {
    Client c;
    c.Send({{"Response", "Session"}, {"PNum", "1"}, {"Version", "7.29"}, {"PC", "x"}});
    return c.Frames().size();
  };
  ASSERT_GE(start(), 2u);
  const std::string* first = &LangVar(lkAccountCustom1).ValueRef(0);
  EXPECT_EQ(*first, "Club");
  ASSERT_GE(start(), 2u);
  EXPECT_EQ(&LangVar(lkAccountCustom1).ValueRef(0), first);
  SysVar(vtCustomField1).BindValue("Team");
  ASSERT_GE(start(), 2u);
  EXPECT_EQ(LangVar(lkAccountCustom1).Value(0), "Team");
}

// The "Language" packet is kept between sessions: a changed text or font must still reach
// the next session.
TEST_F(SessionTest, LanguagePacketFollowsTextAndFontChanges) {
  SettingOverride field(vtCustomField1, "Club");
  SettingOverride font(vtFontFamily, "Arial");
  auto language = [] {
    Client c;
    c.Send({{"Response", "Session"}, {"PNum", "1"}, {"Version", "7.29"}, {"PC", "x"}});
    std::vector<std::string> frames = c.Frames();
    return frames.empty() ? TStringList() : ParseJSONObject(frames[0]);
  };
  const std::string captionKey = LangVar(lkAccountCustom1).Key();
  TStringList first = language();
  EXPECT_EQ(first.Values(captionKey), "Club");
  EXPECT_EQ(first.Values("FontFamily"), "Arial");
  EXPECT_EQ(language().Text(), first.Text());

  SysVar(vtCustomField1).BindValue("Team");
  EXPECT_EQ(language().Values(captionKey), "Team");
  SysVar(vtFontFamily).BindValue("Verdana");
  EXPECT_EQ(language().Values("FontFamily"), "Verdana");
  TLangVar* sent = nullptr;
  for (TLangVar* v : LangVarList())
    if (!v->IsHeader() && v->Send() && v->Key() != captionKey) sent = v;
  ASSERT_NE(sent, nullptr);
  const std::string before = sent->Value(0);
  sent->SetValue(0, "Changed text");
  EXPECT_EQ(language().Values(sent->Key()), "Changed text");
  sent->SetValue(0, before);
}

TEST_F(SessionTest, SessionRefusals) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> fields;
    const char* killText;  // empty: the socket just closes
    bool sessionStays;
  };
  SettingOverride pw(vtSitePassword, "");
  const std::vector<Case> cases = {
      {"site password sent while none is set",
       {{"SitePassword", "x"}, {"Version", "7.29"}, {"PNum", "1"}},
       "Site Password is incorrect",
       false},
      {"version with a trailing blank",
       {{"Version", "7.29 "}, {"PNum", "1"}},
       "Client/Server version mismatch",
       false},
      {"packet number 2", {{"Version", "7.29"}, {"PNum", "2"}}, "", true},
      {"packet number not a number", {{"Version", "7.29"}, {"PNum", "one"}}, "", true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SessionList().Clear(true);
    Client c;
    std::string json = R"({"Response":"Session")";
    for (const auto& [n, v] : k.fields) json += "," + JSONString(n) + ":" + JSONString(v);
    c.SendRaw(json + "}");
    std::vector<std::string> out = c.conn->TakeOut();
    if (*k.killText) {
      ASSERT_EQ(out.size(), 1u);
      TStringList m = ParseJSONObject(out[0]);
      EXPECT_EQ(m.Values("Disconnect"), "Yes");
      EXPECT_TRUE(m.Values("Text").rfind(k.killText, 0) == 0) << out[0];
    } else {
      EXPECT_TRUE(out.empty());
    }
    EXPECT_TRUE(c.conn->Closed());
    EXPECT_EQ(SessionList().Count(), k.sessionStays ? 1 : 0);
  }
}

TEST_F(SessionTest, MaxSessionsRefusesWithClose4003) {
  SettingOverride max(vtMaxSessions, "1");
  Client a;
  a.Start();
  Client b("10.0.0.2");
  b.Send({{"Response", "Session"}, {"PNum", "1"}, {"Version", "7.29"}});
  EXPECT_EQ(b.conn->CloseCodes(), std::vector<uint16_t>{4003});
  EXPECT_TRUE(b.conn->Closed());
  EXPECT_EQ(SessionList().Count(), 1);
  // A disconnected session waiting for its reconnect still counts.
  a.End();
  Client d("10.0.0.3");
  d.Send({{"Response", "Session"}, {"PNum", "1"}, {"Version", "7.29"}});
  EXPECT_EQ(d.conn->CloseCodes(), std::vector<uint16_t>{4003});
}

TEST_F(SessionTest, WithoutASessionOnlySessionAndReconnectAct) {
  Client c;
  c.Send({{"Response", "Login"}, {"ID", "00000001"}, {"PNum", "2"}});
  EXPECT_TRUE(c.conn->TakeOut().empty());
  EXPECT_FALSE(c.conn->Closed());
  EXPECT_EQ(SessionList().Count(), 0);
  // A reconnect to a session that does not exist: told to start again, then closed.
  c.Send({{"Response", "Reconnect"}, {"ID", "0000BEEF"}, {"PNum", "9"}});
  std::vector<std::string> out = c.conn->TakeOut();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(
      out[0],
      R"({"Command":"Message","Text":"Session expired. Refresh your browser page and login again.","Disconnect":"Yes"})");
  EXPECT_TRUE(c.conn->Closed());
}

TEST_F(SessionTest, PacketNumbersMustGrow) {
  Client c;
  c.Start();
  auto session = c.Session();
  ASSERT_TRUE(session);
  auto send = [&](const std::string& pnum) {
    c.SendRaw(R"({"Response":"LoginRequest","Player":"nobody","ID":")" + c.id + R"(","PNum":")" +
              pnum + R"("})");
    return c.Last("Login").Count() > 0;  // the unknown-player answer shows it was handled
  };
  EXPECT_TRUE(send("5"));
  EXPECT_FALSE(send("5"));  // equal
  EXPECT_FALSE(send("0"));
  EXPECT_FALSE(send("abc"));  // not a number counts as 0
  EXPECT_FALSE(send("4"));
  EXPECT_TRUE(send("6"));
  EXPECT_EQ(session->LastPNum(), 6);
  EXPECT_EQ(session->PacketsIn(), 7);  // the Session request counts as the first
  const std::string errors = LogData().GetAllErrors();
  EXPECT_TRUE(HasLine(errors, "Out of sequence packet (5) received from , IP 10.0.0.1"));
  EXPECT_TRUE(HasLine(errors, "Out of sequence packet (0) received from"));
  EXPECT_TRUE(HasLine(errors, "Out of sequence packet (4) received from"));
}

TEST_F(SessionTest, DispatchIgnoresCaseAndDropsUnknownNames) {
  Client c;
  c.Start();
  c.Request("loginrequest", {{"Player", "<b>x"}});
  TStringList err = c.Last("Login");
  EXPECT_EQ(err.Values("Text"), "Unknown player: &lt;b&gt;x");
  // Unknown and not-yet-landed names change nothing and answer nothing.
  c.Request("NoSuchRequest");
  c.Request("OpenTable", {{"Table", "x"}});
  EXPECT_TRUE(c.Frames().empty());
  EXPECT_EQ(ConnectionsGUIQueue().QueueCount() > 0, true);
  // A request without ID is dropped.
  c.SendRaw(R"({"Response":"LoginRequest","Player":"x","PNum":"99"})");
  EXPECT_TRUE(c.Frames().empty());
  EXPECT_EQ(c.Session()->LastPNum(), 4);
}

TEST_F(SessionTest, RequestTableHasEveryNameOnce) {
  ASSERT_EQ(RequestNameCount(), 54);
  for (int i = 0; i < RequestNameCount(); ++i)
    for (int j = i + 1; j < RequestNameCount(); ++j)
      EXPECT_FALSE(SameRequestName(RequestName(i), RequestName(j))) << RequestName(i);
  // A name without its handler would be dropped like an unknown one, silently.
  for (int i = 0; i < RequestNameCount(); ++i)
    EXPECT_NE(FindRequestHandler(RequestName(i)), nullptr) << RequestName(i);
  EXPECT_NE(FindRequestHandler("PONG"), nullptr);
  EXPECT_EQ(FindRequestHandler("Pong "), nullptr);
}

TEST_F(SessionTest, OutQueueKeepsTheFirstThousandInOrder) {
  Client c;
  c.Start();
  c.Frames();
  auto session = c.Session();
  for (int i = 0; i < 1001; ++i) {
    ClientPacket p;
    p.AddPair("Command", "\"N\"");
    p.AddPair("I", std::to_string(i));
    session->SendPacket(p);
  }
  EXPECT_EQ(session->QueueCount(), 1000);
  c.Step();
  EXPECT_EQ(c.conn->TakeOut().size(), 100u);  // at most 100 frames per step
  std::vector<std::string> all;
  for (int i = 0; i < 20; ++i) {
    c.Step();
    for (auto& f : c.conn->TakeOut()) all.push_back(f);
  }
  ASSERT_EQ(all.size(), 900u);
  EXPECT_EQ(all.front(), R"({"Command":"N","I":100})");
  EXPECT_EQ(all.back(), R"({"Command":"N","I":999})");
  EXPECT_GT(c.conn->Wakes(), 0);
}

TEST_F(SessionTest, OutQueueIsCappedByBytesToo) {
  Client c;
  c.Start();
  auto session = c.Session();
  const std::string big(3 * 1024 * 1024, 'x');
  for (int i = 0; i < 3; ++i) session->QueueAdd(big);
  EXPECT_EQ(session->QueueCount(), 2);  // the third would pass 8 MiB
}

ClientPacket NumberedPacket(int i) {
  ClientPacket p;
  p.AddPair("Command", "\"N\"");
  p.AddPair("I", std::to_string(i));
  return p;
}

std::string Numbered(int i) { return R"({"Command":"N","I":)" + std::to_string(i) + "}"; }

// A sender whose client's socket has room writes at once; without room (a full socket,
// TLS, frames handed over) it only queues and wakes the connection, whose step writes
// everything queued, each packet its own frame, in order, in one write, and counts each.
TEST_F(SessionTest, SendersWriteAtOnceWithRoomElseAStepWritesTheQueueInOneWrite) {
  Client c;
  c.Start();
  c.Frames();
  auto session = c.Session();
  clock_.Advance(5000);
  int wakes = c.conn->Wakes(), writes = c.conn->WriteCalls();
  int64_t out = session->PacketsOut();
  c.conn->TakeWritesNow(true);
  for (int i = 0; i < 2; ++i) session->SendPacket(NumberedPacket(i));
  EXPECT_EQ(c.conn->TakeOut(), (std::vector<std::string>{Numbered(0), Numbered(1)}));
  EXPECT_EQ(c.conn->WriteCalls(), writes + 2);  // not deferring: a write per packet
  EXPECT_EQ(c.conn->Wakes(), wakes);
  EXPECT_EQ(session->PacketsOut(), out + 2);
  EXPECT_EQ(session->MsSinceLastFrame(), 0u);  // the ping's clock restarts
  EXPECT_EQ(session->QueueCount(), 0);

  c.conn->TakeWritesNow(false);
  clock_.Advance(5000);
  wakes = c.conn->Wakes(), writes = c.conn->WriteCalls();
  out = session->PacketsOut();
  for (int i = 0; i < 3; ++i) session->SendPacket(NumberedPacket(i));
  EXPECT_TRUE(c.conn->TakeOut().empty());
  EXPECT_EQ(c.conn->WriteCalls(), writes);
  EXPECT_EQ(c.conn->Wakes(), wakes + 3);  // not deferring: woken at each packet
  EXPECT_EQ(session->QueueCount(), 3);
  c.Step();
  EXPECT_EQ(c.conn->TakeOut(), (std::vector<std::string>{Numbered(0), Numbered(1), Numbered(2)}));
  EXPECT_EQ(c.conn->WriteCalls(), writes + 1);
  EXPECT_EQ(session->PacketsOut(), out + 3);
  EXPECT_EQ(session->MsSinceLastFrame(), 0u);
  EXPECT_EQ(session->QueueCount(), 0);
  c.Step();  // nothing queued: no write at all
  EXPECT_EQ(c.conn->WriteCalls(), writes + 1);
}

// A failed write loses the texts it took and stops nothing else: the next step sends what
// was queued after it.
TEST_F(SessionTest, AFailedWriteLosesItsFramesOnly) {
  Client c;
  c.Start();
  c.Frames();
  auto session = c.Session();
  session->SendPacket(NumberedPacket(1));
  c.conn->FailWrites(true);
  EXPECT_EQ(session->QueueSend(), 0);
  c.conn->FailWrites(false);
  session->SendPacket(NumberedPacket(2));
  EXPECT_EQ(session->QueueSend(), 1);
  EXPECT_EQ(c.conn->TakeOut(), std::vector<std::string>{Numbered(2)});
}

// Two started clients from different addresses whose sockets take writes now or not.
struct TTwoViewers {
  explicit TTwoViewers(bool room) : b("10.0.0.2") {
    for (Client* c : {&a, &b}) {
      c->Start();
      c->Frames();
      c->conn->TakeWritesNow(room);
    }
    sa = a.Session();
    sb = b.Session();
  }
  Client a, b;
  decltype(a.Session()) sa, sb;
};

// A table thread defers sending to its next pause: a step that sends a session several
// packets writes them in one write after the last of them, or, when the socket has no room
// now, wakes its connection once.
TEST_F(SessionTest, ATableStepSendsEachSessionOnceAtItsPause) {
  for (const bool room : {true, false}) {
    SCOPED_TRACE(room ? "room now" : "no room now");
    TTwoViewers v(room);
    Client &a = v.a, &b = v.b;
    auto &sa = v.sa, &sb = v.sb;
    const int wakesA = a.conn->Wakes(), wakesB = b.conn->Wakes();
    const int writesA = a.conn->WriteCalls(), writesB = b.conn->WriteCalls();
    std::thread table([&] {
      TDeferWakes defer;
      for (int i = 0; i < 4; ++i) {
        sa->SendPacket(NumberedPacket(i));
        sb->SendPacket(NumberedPacket(i));
      }
      EXPECT_EQ(a.conn->Wakes() + a.conn->WriteCalls(), wakesA + writesA);
      EXPECT_EQ(b.conn->Wakes() + b.conn->WriteCalls(), wakesB + writesB);
      SleepMs(10);  // the pause
      EXPECT_EQ(a.conn->Wakes(), wakesA + (room ? 0 : 1));
      EXPECT_EQ(b.conn->Wakes(), wakesB + (room ? 0 : 1));
      EXPECT_EQ(a.conn->WriteCalls(), writesA + (room ? 1 : 0));
      EXPECT_EQ(b.conn->WriteCalls(), writesB + (room ? 1 : 0));
      sa->SendPacket(NumberedPacket(4));
    });
    table.join();  // the end of the scope is a pause too
    EXPECT_EQ(a.conn->Wakes(), wakesA + (room ? 0 : 2));
    a.Step();
    EXPECT_EQ(a.conn->TakeOut().size(), 5u);
    EXPECT_EQ(a.conn->WriteCalls(), writesA + (room ? 2 : 1));
    EXPECT_EQ(sa->QueueCount(), 0);
  }
}

// Steps a few milliseconds apart (players who answer at once) give a viewer one write; a
// prompt the client must answer goes at the pause, and nothing waits past the window.
TEST_F(SessionTest, QuickStepsGatherTheirPacketsButAPromptGoesAtThePause) {
  TTwoViewers v(true);
  Client &a = v.a, &b = v.b;
  auto &sa = v.sa, &sb = v.sb;
  const int writesA = a.conn->WriteCalls(), writesB = b.conn->WriteCalls();
  std::thread table([&] {
    TDeferWakes defer;
    TEvent input;
    sa->SendPacket(NumberedPacket(1));
    sb->SendPrompt(NumberedPacket(1));
    EXPECT_FALSE(input.WaitFor(0));  // the answer is not in yet: the prompt goes
    EXPECT_EQ(b.conn->WriteCalls(), writesB + 1);
    EXPECT_EQ(a.conn->WriteCalls(), writesA);
    sa->SendPacket(NumberedPacket(2));  // the next step, within the window
    EXPECT_FALSE(input.WaitFor(1000));
    EXPECT_EQ(a.conn->WriteCalls(), writesA + 1);
  });
  table.join();
  EXPECT_EQ(a.conn->TakeOut(), (std::vector<std::string>{Numbered(1), Numbered(2)}));
  EXPECT_EQ(b.conn->TakeOut(), std::vector<std::string>{Numbered(1)});
}

using SessionSendConcurrencyTest = PlayersTest;

// A client that reads nothing holds its connection's thread in a write; a table thread
// sending to it must neither wait nor overtake the frame in progress.
TEST_F(SessionSendConcurrencyTest, SenderNeverWaitsForAFrameGoingOutAndQueuesBehindIt) {
  Client c;
  c.Start();
  c.Frames();
  auto session = c.Session();
  session->SendPacket(NumberedPacket(1));
  c.conn->HoldWrites(true);
  c.conn->TakeWritesNow(true);  // the sender would write at once but for the frame going out
  std::thread owner([&] { c.Step(); });
  while (c.conn->WritesWaiting() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::thread table([&] { session->SendPacket(NumberedPacket(2)); });
  table.join();  // would hang if the sender waited for the stalled write
  EXPECT_EQ(session->QueueCount(), 1);
  c.conn->HoldWrites(false);
  owner.join();
  c.Step();
  EXPECT_EQ(c.conn->TakeOut(), (std::vector<std::string>{Numbered(1), Numbered(2)}));
}

TEST_F(SessionTest, PingAfterTwentySecondsIdle) {
  Client c;
  c.Start();
  c.Frames();
  clock_.Advance(20000);
  EXPECT_TRUE(c.Frames().empty());  // not more than 20 s yet
  clock_.Advance(1);
  std::vector<std::string> out = c.Frames();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], R"({"Command":"Ping","Pong":"No"})");
  EXPECT_TRUE(c.Frames().empty());
  auto session = c.Session();
  TDateTime before = session->LastAction();
  clock_.Advance(5000);
  c.Request("Pong");
  EXPECT_GT(session->LastAction(), before);
  EXPECT_TRUE(c.Frames().empty());
}

TEST_F(SessionTest, DisconnectedSessionDropsPacketsAndKeepsItsPlace) {
  Client c;
  c.Start();
  auto session = c.Session();
  c.End();
  EXPECT_EQ(session->Status(), "Discon");
  EXPECT_NE(session->Disconnected(), 0);
  EXPECT_FALSE(session->Connection());
  ClientPacket p;
  p.AddPair("Command", "\"X\"");
  session->SendPacket(p);
  EXPECT_EQ(session->QueueCount(), 0);
  session->SendKillMessage("bye");  // a disconnected session is left alone
  EXPECT_EQ(SessionList().Count(), 1);
  EXPECT_TRUE(
      HasLine(LogData().GetAllEvents(), "IP 10.0.0.1 disconnects session 00000001, PC PC-1"));
}

TEST_F(SessionTest, ReconnectWithReconKeyMovesTheSession) {
  Client a;
  a.Start();
  auto session = a.Session();
  ClientPacket p;
  p.AddPair("Command", "\"Stale\"");
  session->SendPacket(p);  // queued before the reconnect: never delivered

  Client b("10.0.0.9");
  b.Send({{"Response", "Reconnect"},
          {"ID", a.id},
          {"PNum", "2"},
          {"Player", ""},
          {"ReconKey", a.reconKey}});
  EXPECT_EQ(session->Connection(), std::static_pointer_cast<TPlayerConnection>(b.conn));
  EXPECT_EQ(b.Commands(), std::vector<std::string>{"RefreshTables"});
  EXPECT_EQ(b.conn->Context().ConnectRec()->ID(), a.id);
  // The old socket closing afterwards does not mark the live session disconnected.
  a.End();
  EXPECT_EQ(session->Status(), "Ok");
  EXPECT_EQ(session->Disconnected(), 0);
  // The old connection can no longer speak for the session.
  a.Request("LoginRequest", {{"Player", "x"}});
  EXPECT_EQ(session->LastPNum(), 2);
  b.pnum = 2;
  b.id = a.id;
  b.Request("LoginRequest", {{"Player", "x"}});
  EXPECT_EQ(session->LastPNum(), 3);
  EXPECT_TRUE(HasLine(LogData().GetAllEvents(), "IP 10.0.0.1 reconnects session 00000001"));
}

TEST_F(SessionTest, ReconnectWithPasswordProofAfterLogin) {
  AddAccount("alice");
  Client a;
  a.Start();
  Login(a, "alice");
  auto session = a.Session();
  ASSERT_EQ(session->Player(), "alice");
  a.End();
  Client b("10.0.0.9");
  const std::string pwHash = SHA256Hex(session->Seed() + a.id);
  b.Send({{"Response", "Reconnect"},
          {"ID", a.id},
          {"PNum", "3"},
          {"Player", "alice"},
          {"ReconKey", "wrong"},
          {"PWHash", pwHash}});
  EXPECT_EQ(session->Status(), "Ok");
  EXPECT_EQ(b.Commands(), std::vector<std::string>{"RefreshTables"});
}

TEST_F(SessionTest, FailedReconnectProofLeavesTheLiveSessionAlone) {
  SettingOverride max(vtBadPasswordMax, "2");
  Client a("10.1.0.1");
  a.Start();
  auto session = a.Session();
  struct Case {
    const char* name;
    std::string player, reconKey;
  };
  const std::vector<Case> cases = {{"wrong key", "", "00"}, {"other player", "bob", a.reconKey}};
  // Idle for an hour: a stranger's attempts must not keep the session from expiring.
  const TDateTime idleSince = Now() - 1.0 / 24;
  session->SetLastAction(idleSince);
  const int64_t packetsIn = session->PacketsIn();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Client b("10.1.0.2");
    b.Send({{"Response", "Reconnect"},
            {"ID", a.id},
            {"PNum", "50"},
            {"Player", k.player},
            {"ReconKey", k.reconKey}});
    EXPECT_TRUE(b.conn->Closed());
    EXPECT_TRUE(b.conn->TakeOut().empty());
    EXPECT_FALSE(a.conn->Closed());
    EXPECT_EQ(session->Connection(), std::static_pointer_cast<TPlayerConnection>(a.conn));
    EXPECT_FALSE(session->Reconnection());
    EXPECT_EQ(session->LastPNum(), 1);  // a failed take-over moves nothing
    EXPECT_EQ(session->LastAction(), idleSince);
    EXPECT_EQ(session->PacketsIn(), packetsIn);
  }
  EXPECT_TRUE(HasLine(LogData().GetAllErrors(), "Invalid reconnect attempt from 10.1.0.2"));
  // Two failures block the address: even the right key no longer takes the session.
  Client b("10.1.0.2");
  b.Send({{"Response", "Reconnect"},
          {"ID", a.id},
          {"PNum", "60"},
          {"Player", ""},
          {"ReconKey", a.reconKey}});
  EXPECT_TRUE(b.conn->Closed());
  EXPECT_EQ(session->Connection(), std::static_pointer_cast<TPlayerConnection>(a.conn));
}

TEST_F(SessionTest, ReconnectOutOfSequenceIsDroppedAndNotLeftPending) {
  Client a;
  a.Start();
  a.Request("Pong");
  a.Request("Pong");  // last packet number 3
  auto session = a.Session();
  Client b("10.0.0.9");
  b.Send({{"Response", "Reconnect"},
          {"ID", a.id},
          {"PNum", "3"},
          {"Player", ""},
          {"ReconKey", a.reconKey}});
  EXPECT_EQ(session->Connection(), std::static_pointer_cast<TPlayerConnection>(a.conn));
  EXPECT_FALSE(session->Reconnection());
  // A "Reconnect" on the session's own connection does nothing.
  a.Request("Reconnect", {{"Player", ""}, {"ReconKey", a.reconKey}});
  EXPECT_EQ(session->Connection(), std::static_pointer_cast<TPlayerConnection>(a.conn));
  EXPECT_TRUE(a.Frames().empty());
}

// A guest choosing table names cannot grow the error log: a few lines a minute per
// connection and per address, then one line counting the rest. A player who logged in is
// not bounded so. Everyone's names are cut and kept on their line.
TEST_F(SessionTest, UnknownTablesAskedByGuestsAreLoggedBoundedAndCut) {
  AddAccount("dora");
  const std::string name = std::string(200, 'n') + "\n2026-01-01 00:00:00|FORGED";
  const std::vector<std::pair<std::string, std::string>> asks = {
      {"OpenTable", "R"}, {"TableInfo", "R"}, {"TableInfo", "T"}};
  Client a("10.2.0.1"), b("10.2.0.1"), c("10.2.0.1"), d("10.2.0.9");
  for (Client* client : {&a, &b, &c, &d}) client->Start();
  Login(d, "dora");
  for (Client* client : {&a, &b, &c, &d})
    for (int i = 0; i < 3; ++i)
      for (const auto& [request, type] : asks)
        client->Request(request, {{"Table", name + std::to_string(i)}, {"Type", type}});
  const std::string errors = LogData().GetAllErrors();
  auto lines = [&](const std::string& text) {
    int n = 0;
    for (size_t p = 0; (p = errors.find(text, p)) != std::string::npos; ++p) ++n;
    return n;
  };
  EXPECT_EQ(lines("session ID: " + a.id + "\r\n"), kClientLogLinesPerConnection);
  EXPECT_EQ(lines("session ID: " + b.id + "\r\n"), kClientLogLinesPerConnection);
  EXPECT_EQ(lines("session ID: " + c.id + "\r\n"), 0) << "the address had its lines";
  EXPECT_EQ(lines("session ID: " + d.id + "\r\n"), 9);
  EXPECT_EQ(lines("\"" + std::string(kClientLogTextChars, 'n') + "\xE2\x80\xA6\" ("),
            2 * kClientLogLinesPerConnection + 9);
  EXPECT_EQ(lines("FORGED"), 0);
  EXPECT_EQ(lines("suppressed"), 0);

  clock_.Advance(60 * 1000);
  ReportClientLogGate();
  const std::string after = LogData().GetAllErrors().substr(errors.size());
  EXPECT_TRUE(
      HasLine(after, "|4 log lines from connection " + a.id + " suppressed (not logged in)\r\n"));
  EXPECT_TRUE(
      HasLine(after, "|4 log lines from connection " + b.id + " suppressed (not logged in)\r\n"));
  EXPECT_TRUE(HasLine(after, "|9 log lines from IP 10.2.0.1 suppressed (not logged in)\r\n"));
  // A new minute: lines again.
  a.Request("TableInfo", {{"Table", "Nope"}, {"Type", "R"}});
  EXPECT_TRUE(HasLine(LogData().GetAllErrors(),
                      "TableInfo error: \"Nope\" (R) not found, session ID: " + a.id));
}

TEST_F(SessionTest, SecondSessionRequestIsIgnored) {
  Client c;
  c.Start();
  const std::string key = c.Session()->ReconKey();
  c.Send({{"Response", "Session"}, {"ID", c.id}, {"PNum", "1"}, {"Version", "7.29"}});
  EXPECT_TRUE(c.Frames().empty());
  EXPECT_EQ(SessionList().Count(), 1);
  EXPECT_EQ(c.Session()->ReconKey(), key);
}

TEST_F(SessionTest, KillMessageRemovesAndCloses) {
  Client c;
  c.Start();
  c.Frames();
  c.Session()->SendKillMessage("go");
  std::vector<std::string> out = c.conn->TakeOut();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], R"({"Command":"Message","Text":"go","Disconnect":"Yes"})");
  EXPECT_EQ(SessionList().Count(), 0);
  EXPECT_TRUE(c.conn->Closed());
}

TEST_F(SessionTest, HandlerNetworkErrorPassesOnUnlogged) {
  Client c;
  c.Start();
  c.Frames();
  c.conn->CloseSocket();
  EXPECT_THROW(c.Step(), FakeNetError);
  EXPECT_FALSE(HasLine(LogData().GetAllErrors(), "PlayerExecute error"));
}

}  // namespace
}  // namespace zr::test
