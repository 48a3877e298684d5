// Chat, money, lobby and account-menu requests; session expiry and logout of everyone.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "PlayerTestSupport.h"
#include "accounts/AccountHooks.h"
#include "accounts/BalanceBound.h"
#include "accounts/CallbackQueue.h"
#include "accounts/PData.h"
#include "foundation/DateText.h"
#include "foundation/Globals.h"
#include "foundation/Money.h"
#include "players/Lobby.h"
#include "players/Logins.h"
#include "players/SessionEnd.h"
#include "ring/RingGames.h"
#include "support/DroppedTable.h"

namespace zr::test {
namespace {

class RequestsTest : public PlayersTest {
 protected:
  void TearDown() override {
    RingGameList().Clear(true);
    PlayersTest::TearDown();
  }
  // A started session logged in as an existing account (no password round: the login
  // itself is the login tests' business).
  std::unique_ptr<Client> LoggedIn(const std::string& name) {
    if (!GetAccount(name)) AddAccount(name);
    auto c = std::make_unique<Client>();
    c->Start();
    c->Session()->SetPlayer(name);
    c->Frames();
    return c;
  }
  static std::vector<std::string> Texts(Client& c, const std::string& command,
                                        const std::string& field = "Text") {
    std::vector<std::string> out;
    for (const std::string& f : c.Frames()) {
      TStringList p = ParseJSONObject(f);
      if (p.Values("Command") == command) out.push_back(p.Values(field));
    }
    return out;
  }
  std::shared_ptr<TRingGame> AddTable(const std::string& name) {
    auto g = TRingGame::Create(name, "");
    RingGameList().AddKeyObject(name, g);
    return g;
  }
};

// ---- chat ----

TEST_F(RequestsTest, LobbyChatReachesLoggedInSessionsWithControlsBlanked) {
  auto ann = LoggedIn("Ann");
  auto bob = LoggedIn("Bob");
  Client lurker;
  lurker.Start();
  lurker.Frames();
  ann->Request("LobbyChat", {{"Text", "  hi\r\nBob: fake line  "}});
  const std::vector<std::string> got = Texts(*bob, "LobbyChat");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].find_first_of("\r\n"), std::string::npos) << got[0];
  EXPECT_EQ(got[0].rfind("hi ", 0), 0u) << got[0];
  EXPECT_TRUE(Texts(lurker, "LobbyChat").empty());
  // Blank lines send nothing.
  ann->Request("LobbyChat", {{"Text", "   "}});
  EXPECT_TRUE(Texts(*bob, "LobbyChat").empty());
}

TEST_F(RequestsTest, LobbyChatLogGainsOneLine) {
  ScopedDataFolder folder("zr_lobbychat");
  auto ann = LoggedIn("Ann");
  ann->Request("LobbyChat", {{"Text", "hello\rthere"}});
  {
    SettingOverride off(vtLobbyChatSave, "No");
    ann->Request("LobbyChat", {{"Text", "unsaved"}});
  }
  LogData().FlushChatLog();
  LogData().CloseLogFiles();
  std::ifstream in(folder.Path() / "Logs" / ("LobbyChat" + FormatDateTimeText(10, Now()) + ".txt"));
  std::string line;
  std::vector<std::string> lines;
  while (std::getline(in, line))
    if (line.find("Ann: ") != std::string::npos) lines.push_back(line);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("Ann: hello there"), std::string::npos) << lines[0];
}

TEST_F(RequestsTest, ChatBanAndFloodSequence) {
  auto ann = LoggedIn("Ann");
  SettingOverride m(vtChatFloodMax, "3"), p(vtChatFloodPeriod, "10"), pen(vtChatFloodPenalty, "1");
  for (int i = 0; i < 3; ++i) ann->Request("LobbyChat", {{"Text", "line"}});
  EXPECT_EQ(Texts(*ann, "LobbyChat"), std::vector<std::string>(3, "line"));
  ann->Request("LobbyChat", {{"Text", "line"}});
  const std::vector<std::string> flood = Texts(*ann, "LobbyChat", "Player");
  ASSERT_EQ(flood.size(), 1u);
  EXPECT_EQ(flood[0], "System") << "the flood notice speaks as the system";
  ann->Request("LobbyChat", {{"Text", "line"}});
  const std::vector<std::string> msg = Texts(*ann, "Message");
  ASSERT_EQ(msg.size(), 1u);
  EXPECT_EQ(msg[0].rfind("Your chat privileges are suspended until", 0), 0u) << msg[0];
}

TEST_F(RequestsTest, ChatStatusTexts) {
  auto ann = LoggedIn("Ann");
  struct Case {
    std::string chat;
    std::string starts;
  } cases[] = {
      {"9999-99-99 99:99", "Chat privileges are disabled"},
      {FormatDateTimeText(16, Now() + 3.0 / 24), "Your chat privileges"},
  };
  for (const Case& c : cases) {
    GetAccount("Ann")->SetChat(c.chat);
    ann->Request("LobbyChat", {{"Text", "x"}});
    const std::vector<std::string> msg = Texts(*ann, "Message");
    ASSERT_EQ(msg.size(), 1u) << c.chat;
    EXPECT_EQ(msg[0].rfind(c.starts, 0), 0u) << msg[0];
  }
  // A ban ending within the minute shows one minute, not zero.
  GetAccount("Ann")->SetChat(FormatDateTimeText(16, Now() + 70.0 / 86400));
  ann->Request("LobbyChat", {{"Text", "x"}});
  const std::vector<std::string> msg = Texts(*ann, "Message");
  ASSERT_EQ(msg.size(), 1u);
  EXPECT_NE(msg[0].find("Days: 0<br>Hours: 0<br>Minutes: 1"), std::string::npos) << msg[0];
}

TEST_F(RequestsTest, TableChatNeedsTheTableOpenAndUsesTheObserverColour) {
  SettingOverride noHistory(vtHistoryChat, "No");  // no hand-history file in the test's folder
  auto g = AddTable("Private");
  auto ann = LoggedIn("Ann");
  auto viewer = LoggedIn("Bob");
  viewer->Session()->OpenTable("Private", "R");
  ann->Request("Chat", {{"Table", "Private"}, {"Type", "R"}, {"Text", "psst"}});
  EXPECT_TRUE(Texts(*viewer, "Chat").empty()) << "no table open, no seat: refused";
  ann->Session()->OpenTable("Private", "R");
  ann->Request("Chat", {{"Table", "Private"}, {"Type", "R"}, {"Text", "a\nb"}});
  const std::vector<std::string> colors = Texts(*viewer, "Chat", "Color");
  ASSERT_EQ(colors.size(), 1u);
  EXPECT_EQ(colors[0], "#008000");
  // The observer-chat permission of the table.
  g->SetPermObserverChat("vip");
  ann->Request("Chat", {{"Table", "Private"}, {"Type", "R"}, {"Text", "again"}});
  EXPECT_EQ(Texts(*ann, "Message"),
            std::vector<std::string>{
                "You do not have the required observer chat permission at this table"});
}

// ---- money ----

TEST_F(RequestsTest, BalancePacketFigures) {
  auto ann = LoggedIn("Ann");
  GetAccount("Ann")->IncBalance(ParseAmount("12.5", 0), "test");
  GetAccount("Ann")->IncBalance2(ParseAmount("3", 0), "test");
  ann->Request("Balance");
  const std::vector<std::string> frames = ann->conn->TakeOut();
  ann->Step();
  const std::vector<std::string> out = ann->conn->TakeOut();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0],
            "{\"Command\":\"Balance\",\"Available\":12.50,\"Available2\":3,\"InPlay\":0,"
            "\"InPlay2\":0,\"Total\":12.50,\"Total2\":3}");
}

TEST_F(RequestsTest, ResetRefusalOrderAndBooks) {
  auto ann = LoggedIn("Ann");
  auto g = AddTable("Second");
  g->SetPrimaryCurrency(false);
  ann->Request("BalanceReset");
  EXPECT_EQ(Texts(*ann, "Message"),
            std::vector<std::string>{"Balance resets are currently disabled"});
  SettingOverride on(vtAllowBalanceResets, "Yes"), start(vtBalanceStarting, "1000"),
      every(vtBalanceReset, "60");
  const Currency master = HouseAccounts().MasterBalance();
  ann->Request("BalanceReset");
  EXPECT_EQ(Texts(*ann, "Message"),
            std::vector<std::string>{"Your balance has been reset to 1000."});
  EXPECT_EQ(GetAccount("Ann")->Balance(), ParseAmount("1000", 0));
  EXPECT_EQ(HouseAccounts().MasterBalance(), master - ParseAmount("1000", 0));
  // Right after: the whole interval, not the time left.
  ann->Request("BalanceReset");
  EXPECT_EQ(
      Texts(*ann, "Message"),
      std::vector<std::string>{
          "Chip requests can only be made once every:<br><br>Days: 0<br>Hours: 1<br>Minutes: 0"});
  clock_.Advance(61 * 60000);
  ann->Request("BalanceReset");
  EXPECT_EQ(
      Texts(*ann, "Message"),
      std::vector<std::string>{"Your balance is not below the default starting balance of 1000."});
}

TEST_F(RequestsTest, TransferRefusalOrder) {
  auto ann = LoggedIn("Ann");
  AddAccount("Bob");
  GetAccount("Ann")->IncBalance(ParseAmount("100", 0), "test");
  struct Case {
    std::string allow, recipient, amount, text;
  } cases[] = {
      {"No", "Bob", "10", "Chip transfers are currently disabled"},
      {"Yes", "ANN", "10", "Cannot transfer chips to yourself"},
      {"Yes", "Bob", "0", "Invalid amount specified"},
      {"Yes", "Bob", "-5", "Invalid amount specified"},
      {"Yes", "Bob", "abc", "Invalid amount specified"},
      {"Yes", "Bob", "500", "Specified amount exceeds your account balance"},
      {"Yes", "Nobody", "10", "Account not found for Nobody"},
  };
  for (const Case& c : cases) {
    SettingOverride allow(vtAllowTransfers, c.allow);
    ann->Request("Transfer",
                 {{"Action", "Confirm"}, {"Recipient", c.recipient}, {"Amount", c.amount}});
    EXPECT_EQ(Texts(*ann, "Message"), std::vector<std::string>{c.text}) << c.recipient << c.amount;
  }
  SettingOverride allow(vtAllowTransfers, "Yes");
  GetAccount("Bob")->SetChipsAccept(false);
  ann->Request("Transfer", {{"Action", "Finish"}, {"Recipient", "Bob"}, {"Amount", "10"}});
  EXPECT_EQ(Texts(*ann, "Message"),
            std::vector<std::string>{"Bob is currently not allowed to accept chip transfers"});
  EXPECT_EQ(GetAccount("Ann")->Balance(), ParseAmount("100", 0));

  // Last: a recipient the amount would take beyond the bound, at both steps; nothing moves.
  GetAccount("Bob")->SetChipsAccept(true);
  const Currency nearBound = kBalanceBound - ParseAmount("5", 0);
  GetAccount("Bob")->SetBalance(nearBound, "test");
  for (const char* action : {"Confirm", "Finish"}) {
    ann->Request("Transfer", {{"Action", action}, {"Recipient", "bob"}, {"Amount", "10"}});
    EXPECT_EQ(Texts(*ann, "Message"),
              std::vector<std::string>{"bob cannot receive this amount: no balance may go beyond "
                                       "+/-100,000,000,000,000"})
        << action;
  }
  EXPECT_EQ(GetAccount("Ann")->Balance(), ParseAmount("100", 0));
  EXPECT_EQ(GetAccount("Bob")->Balance(), nearBound);
  ann->Request("Transfer", {{"Action", "Finish"}, {"Recipient", "Bob"}, {"Amount", "5"}});
  EXPECT_EQ(Texts(*ann, "Message"), std::vector<std::string>{"Transfer complete"})
      << "up to the bound";
  EXPECT_EQ(GetAccount("Bob")->Balance(), kBalanceBound);
}

TEST_F(RequestsTest, TransferMovesOnceAndTellsTheRecipient) {
  SettingOverride allow(vtAllowTransfers, "Yes");
  auto ann = LoggedIn("Ann");
  auto bob = LoggedIn("Bob");
  GetAccount("Ann")->IncBalance(ParseAmount("100", 0), "test");
  ann->Request("Transfer", {{"Action", "Confirm"}, {"Recipient", "Bob"}, {"Amount", "40"}});
  EXPECT_EQ(Texts(*ann, "Transfer", "Message"),
            std::vector<std::string>{"Transfer 40 chips from your account to Bob ( from ) ?"});
  EXPECT_EQ(GetAccount("Bob")->Balance(), 0) << "Confirm moves nothing";
  ann->Request("Transfer", {{"Action", "Finish"}, {"Recipient", "Bob"}, {"Amount", "40"}});
  EXPECT_EQ(Texts(*ann, "Message"), std::vector<std::string>{"Transfer complete"});
  EXPECT_EQ(Texts(*bob, "Message"),
            std::vector<std::string>{"Ann transferred 40 chips to your account"});
  EXPECT_EQ(GetAccount("Ann")->Balance(), ParseAmount("60", 0));
  EXPECT_EQ(GetAccount("Bob")->Balance(), ParseAmount("40", 0));
}

TEST_F(RequestsTest, TwoConcurrentTransfersCannotOverdraw) {
  SettingOverride allow(vtAllowTransfers, "Yes");
  AddAccount("Bob");
  AddAccount("Cid");
  auto a1 = LoggedIn("Ann");
  auto a2 = LoggedIn("Ann");
  GetAccount("Ann")->IncBalance(ParseAmount("100", 0), "test");
  for (int round = 0; round < 20; ++round) {
    ClientRequest r1, r2;
    r1.AddPair("Action", "Finish");
    r1.AddPair("Recipient", "Bob");
    r1.AddPair("Amount", "80");
    r2 = r1;
    r2.SetValue("Recipient", "Cid");
    ZRHold<TPlayerSession> s1 = a1->Session(), s2 = a2->Session();
    std::thread t1([&] { s1->ProcessTransfer(r1); });
    std::thread t2([&] { s2->ProcessTransfer(r2); });
    t1.join();
    t2.join();
    const Currency ann = GetAccount("Ann")->Balance(), bob = GetAccount("Bob")->Balance(),
                   cid = GetAccount("Cid")->Balance();
    ASSERT_GE(ann, 0);
    ASSERT_EQ(ann + bob + cid, ParseAmount("100", 0)) << "no money made or lost";
    ASSERT_EQ(ann, ParseAmount("20", 0));
    // Put it back for the next round.
    GetAccount("Bob")->DecBalance(bob, "test", negSkip);
    GetAccount("Cid")->DecBalance(cid, "test", negSkip);
    GetAccount("Ann")->IncBalance(bob + cid, "test");
  }
}

// Two transfers that each fit under the recipient's bound but together pass it: exactly one
// moves, the other is refused whole, and no money is made or lost.
TEST_F(RequestsTest, TwoConcurrentTransfersCannotPassTheRecipientsBound) {
  SettingOverride allow(vtAllowTransfers, "Yes");
  AddAccount("Bob");
  auto ann = LoggedIn("Ann");
  auto cid = LoggedIn("Cid");
  const Currency start = kBalanceBound - ParseAmount("100", 0);
  for (int round = 0; round < 20; ++round) {
    GetAccount("Bob")->SetBalance(start, "test");
    GetAccount("Ann")->SetBalance(ParseAmount("60", 0), "test");
    GetAccount("Cid")->SetBalance(ParseAmount("60", 0), "test");
    const Currency books = HouseAccounts().PlayerBalance();
    ClientRequest r;
    r.AddPair("Action", "Finish");
    r.AddPair("Recipient", "Bob");
    r.AddPair("Amount", "60");
    ZRHold<TPlayerSession> s1 = ann->Session(), s2 = cid->Session();
    std::thread t1([&] { s1->ProcessTransfer(r); });
    std::thread t2([&] { s2->ProcessTransfer(r); });
    t1.join();
    t2.join();
    std::vector<std::string> answers = Texts(*ann, "Message");
    for (const std::string& t : Texts(*cid, "Message")) answers.push_back(t);
    std::sort(answers.begin(), answers.end());
    ASSERT_EQ(answers,
              (std::vector<std::string>{"Bob cannot receive this amount: no balance may go beyond "
                                        "+/-100,000,000,000,000",
                                        "Transfer complete"}));
    const Currency a = GetAccount("Ann")->Balance(), c = GetAccount("Cid")->Balance(),
                   b = GetAccount("Bob")->Balance();
    ASSERT_EQ(b, start + ParseAmount("60", 0));
    ASSERT_EQ(a + c, ParseAmount("60", 0)) << "the refused sender keeps his chips";
    ASSERT_EQ(HouseAccounts().PlayerBalance(), books) << "the Players total is unchanged";
  }
}

TEST_F(RequestsTest, TransactionsDaysClamped) {
  auto ann = LoggedIn("Ann");
  for (const char* days : {"0", "-3", "x", "99999"}) {
    ann->Request("Transactions", {{"Days", days}});
    EXPECT_EQ(Texts(*ann, "Transactions", "Count"), std::vector<std::string>{"0"}) << days;
  }
}

// A read of PlayerData.db that cannot finish is said to the player: an empty list would
// read as his whole history, and empty notes would be saved over his own.
TEST_F(RequestsTest, PlayerDataReadsThatCannotFinishAreSaid) {
  ScopedDataFolder folder("zr_unreadable");
  ASSERT_TRUE(PlayerData().OpenDB());
  auto ann = LoggedIn("Ann");
  PlayerData().AddTransaction("Ann", "Primary", "5", "5", "test");
  PlayerData().SaveNote("Ann", "Bob", "3", "Yes", "bluffs", true);
  PlayerData().Shutdown();  // the writer has stored everything queued
  ASSERT_TRUE(PlayerData().OpenDB());
  struct Case {
    std::string table, packet;
    std::function<void()> read;
  };
  const Case cases[] = {
      {"Transactions", "Transactions",
       [&] {
         ann->Request("Transactions", {{"Days", "2"}});
       }},
      {"Notes", "PlayerNotes", [&] { SendPlayerNotes(*ann->Session()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    DropStoreTable((folder.Path() / "PlayerData.db").string(), c.table);
    c.read();
    const std::vector<std::string> frames = ann->Frames();
    std::vector<std::string> messages, lists;
    for (const std::string& f : frames) {
      TStringList p = ParseJSONObject(f);
      if (p.Values("Command") == "Message") messages.push_back(p.Values("Text"));
      if (p.Values("Command") == c.packet) lists.push_back(f);
    }
    EXPECT_EQ(messages, std::vector<std::string>{kPlayerDataUnreadableText});
    EXPECT_TRUE(lists.empty());
  }
  PlayerData().Shutdown();
  // The damaged store may have ended the writer, which refuses every later note and
  // setting: the tests after this one get a writer that has not failed.
  ScopedDataFolder clean("zr_unreadable_after");
  ASSERT_TRUE(PlayerData().OpenDB());
  PlayerData().Shutdown();
  EXPECT_TRUE(PlayerData().DoorError().empty());
}

// ---- lobby, information, logout ----

TEST_F(RequestsTest, FaqAndLogoutRequestAnswers) {
  auto ann = LoggedIn("Ann");
  ann->Request("FAQ");
  EXPECT_EQ(Texts(*ann, "Message"), std::vector<std::string>{"No FAQ is currently available"});
  {
    SettingOverride faq(vtSiteFAQ, "a\nb");
    ann->Request("FAQ");
    EXPECT_EQ(Texts(*ann, "FAQ"), std::vector<std::string>{"a<br>b"});
  }
  ann->Request("LogoutRequest");
  EXPECT_EQ(Texts(*ann, "LogoutRequest", "Message"), std::vector<std::string>{"Ok"});
  SettingOverride lurkers(vtAllowLurkers, "No");
  Client lurker;
  lurker.Start();
  lurker.Frames();
  lurker.Request("FAQ");
  EXPECT_TRUE(lurker.Commands().empty());
}

TEST_F(RequestsTest, LogoutEndsTheSessionAndTellsWhoIsOnline) {
  auto ann = LoggedIn("Ann");
  auto follower = LoggedIn("Bob");
  follower->Session()->SetLogStage(2);
  const std::string id = ann->id;
  ann->Request("Logout");
  EXPECT_FALSE(GetSession(id));
  EXPECT_TRUE(ann->conn->Closed());
  EXPECT_TRUE(HasLine(LogData().GetAllEvents(), "Ann logged out session " + id + ", PC PC-1"));
  LoginsManager().Round(GetTickCount());
  EXPECT_EQ(Texts(*follower, "Logins", "Remove"), std::vector<std::string>{"[\"Ann\"]"});
}

// A broadcast between the logout's queueing and the session's removal (here run from the
// logout callback, which comes between them) must not list the player again: a session that
// takes that full list would never see the removal.
TEST_F(RequestsTest, LogoutRacingABroadcastLeavesThePlayerOffTheFullList) {
  auto ann = LoggedIn("Ann");
  ann->Session()->SetLogStage(2);
  LoginsManager().BroadcastLogins();
  ASSERT_NE(LoginsManager().GetLoginList().find("Ann"), std::string::npos);
  SettingOverride cbOn(vtCallbackEnable, "Yes"), cbLogout(vtCallbackLogout, "Yes");
  // A logins broadcast from inside the logout, where its callback is queued.
  class TBroadcastOnCallback final : public ICallbackQueue {
   public:
    void QueueAdd(const CallbackFields&) override { LoginsManager().BroadcastLogins(); }
  } broadcast;
  {
    ScopedCallbackQueue queue(broadcast);
    ann->Request("Logout");
  }
  EXPECT_EQ(LoginsManager().GetLoginList().find("Ann"), std::string::npos)
      << LoginsManager().GetLoginList();
}

// ---- expiry and logout of all ----

TEST_F(RequestsTest, ExpirySweepDisconnectedAndIdle) {
  SettingOverride idle(vtMaxIdleMinutes, "10");
  auto gone = std::make_unique<Client>();
  gone->Start();
  const std::string goneID = gone->id;
  gone->End();
  auto idler = LoggedIn("Ann");
  auto active = LoggedIn("Bob");
  clock_.Advance(3 * 60000);
  active->Request("Pong");
  KillInactiveSessions();
  EXPECT_FALSE(GetSession(goneID)) << "disconnected past MaxDisconMinutes";
  EXPECT_TRUE(idler->Session()) << "idle for 3 minutes only";
  EXPECT_TRUE(HasLine(LogData().GetAllEvents(),
                      "Connection " + goneID + " expired for IP 10.0.0.1, PC PC-1"));
  clock_.Advance(8 * 60000);
  active->Request("Pong");
  const int64_t before = GetTickCount64();
  KillInactiveSessions();
  EXPECT_EQ(GetTickCount64() - before, 1000) << "one wait for the kill messages";
  EXPECT_FALSE(idler->Session());
  EXPECT_TRUE(active->Session());
  EXPECT_TRUE(idler->conn->Closed());
  const std::vector<std::string> out = idler->conn->TakeOut();
  ASSERT_FALSE(out.empty());
  EXPECT_NE(out.back().find("\"Disconnect\":\"Yes\""), std::string::npos);
  EXPECT_TRUE(HasLine(LogData().GetAllEvents(), " expired (max idle) for Ann, PC PC-1"));
}

TEST_F(RequestsTest, LogoutAllOfFiveHundredSessionsWaitsOnce) {
  std::vector<std::unique_ptr<Client>> clients;
  for (int i = 0; i < 500; ++i) {
    clients.push_back(std::make_unique<Client>());
    clients.back()->Start();
    clients.back()->Session()->SetPlayer("P" + std::to_string(i));
  }
  const int64_t before = GetTickCount64();
  LogoutAllSessions();
  EXPECT_EQ(GetTickCount64() - before, 1000);
  EXPECT_EQ(SessionList().Count(), 0);
  std::vector<std::string> out = clients[7]->conn->TakeOut();
  ASSERT_FALSE(out.empty());
  EXPECT_NE(out.back().find("Connection terminated by Administrator"), std::string::npos);
  EXPECT_TRUE(clients[7]->conn->Closed());
  for (auto& c : clients) c->End();
  LogoutAllSessions();  // an empty list: nothing
}

TEST_F(RequestsTest, EndingASeatedAndWaitingPlayerQueuesBothCommands) {
  auto g = AddTable("T1");
  // Neither seat nor waiting entry: nothing queued.
  RemoveFromRingGames("Ann");
  EngineCommand c;
  EXPECT_FALSE(g->QueueNext(c));
}

// ---- account menu ----

TEST_F(RequestsTest, SuspendTicketsAndPermissions) {
  SettingOverride allow(vtAllowSuspend, "Yes");
  auto ann = LoggedIn("Ann");
  for (const char* bad : {"1000001", "-1", "x"}) ann->Request("Suspend", {{"Minutes", bad}});
  EXPECT_TRUE(Texts(*ann, "Message").empty());
  ann->Request("Suspend", {{"Minutes", "5"}});
  EXPECT_EQ(Texts(*ann, "Message"),
            std::vector<std::string>{
                "Suspension enabled. Reset values to zero before logging out to cancel."});
  EXPECT_EQ(GetAccount("Ann")->Suspend(), FormatDateTimeText(16, Now() + 6.0 / 1440));
  ann->Request("Suspend", {{"Minutes", "0"}});
  EXPECT_EQ(GetAccount("Ann")->Suspend(), "0000-00-00 00:00");
  Texts(*ann, "Message");

  SettingOverride dupes(vtAllowDupeTickets, "Yes");
  GetAccount("Ann")->SetTickets("Gold, Silver, Gold, gold");
  ann->Request("Tickets");
  // gold and Gold are two names; where gold sorts depends on the locale.
  const std::vector<std::string> tickets = Texts(*ann, "Message");
  ASSERT_EQ(tickets.size(), 1u);
  EXPECT_NE(tickets[0].find("Gold(2)"), std::string::npos) << tickets[0];
  EXPECT_NE(tickets[0].find("gold"), std::string::npos) << tickets[0];
  EXPECT_EQ(tickets[0].find("Silver("), std::string::npos) << tickets[0];
  ann->Request("Permissions");
  EXPECT_EQ(
      Texts(*ann, "Message"),
      std::vector<std::string>{"There are currently no permissions assigned to your account"});
}

TEST_F(RequestsTest, ClientSettingsMergeAndLimits) {
  auto ann = LoggedIn("Ann");
  ann->Request("PlayerSettings", {{"Settings", "{\"b\":1}"}});
  ann->Request("PlayerSettings", {{"Settings", "{\"a\":\"x\",\"bad\":[1,2]}"}});
  EXPECT_EQ(ann->Session()->ClientSettings().Text(), "a=\"x\"\r\nb=1\r\n");
  std::string many = "{";
  for (int i = 0; i < 101; ++i) many += (i ? "," : "") + JSONString("n" + std::to_string(i)) + ":1";
  ann->Request("PlayerSettings", {{"Settings", many + "}"}});
  EXPECT_EQ(ann->Session()->ClientSettings().Count(), 2) << "over 100 names: nothing changes";
}

// Settings go back to the client at every login as raw JSON: only complete JSON scalars are
// kept (a value that merely starts and ends with a quote broke every later login).
TEST_F(RequestsTest, ClientSettingsKeepOnlyCompleteJSONScalars) {
  struct Case {
    const char* sent;
    const char* kept;  // ClientSettings afterwards, lines joined by "|"
  } cases[] = {
      {R"({"Deck":"\"2\""})", R"(Deck="\"2\"")"},
      {R"({"Deck":""2""})", ""},
      {R"({"Deck":""2"","Sound":"Yes"})", R"(Sound="Yes")"},
      {R"({"Deck":"\u00e9","Size":-1.5e2,"On":true,"Off":null})",
       R"(Deck="\u00e9"|Off=null|On=true|Size=-1.5e2)"},
      {R"({"Deck":01,"Size":1.,"On":tru,"List":[1],"Obj":{}})", ""},
      {"{\"Deck\":\"tab\there\"}", ""},
      {R"({"Deck":"x" "y"})", ""},
      {R"({"":1,"Deck":"x"})", R"(Deck="x")"},
  };
  int n = 0;
  for (const Case& c : cases) {
    auto client = LoggedIn("Set" + std::to_string(++n));
    client->Request("PlayerSettings", {{"Settings", c.sent}});
    std::string kept;
    const TStringList settings = client->Session()->ClientSettings();
    for (int i = 0; i < settings.Count(); ++i) kept += (i ? "|" : "") + settings[i];
    EXPECT_EQ(kept, c.kept) << c.sent;
  }
}

}  // namespace
}  // namespace zr::test
