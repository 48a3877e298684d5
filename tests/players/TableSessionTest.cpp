// The table side of sessions: broadcast and player-directed packets, masking, the viewer
// index, table views and the table/registration requests' engine commands.
#include <atomic>
#include <optional>
#include <thread>

#include "PlayerTestSupport.h"
#include "accounts/PWHack.h"
#include "foundation/EventLog.h"
#include "players/TablePackets.h"
#include "ring/RingGames.h"

namespace zr::test {
namespace {

class TableSessionTest : public PlayersTest {
 protected:
  void SetUp() override {
    PlayersTest::SetUp();
    ClearViewerIndex();
    game_ = TRingGame::Create("Ring 1", "");
    game_->SetSeats(6);
    RingGameList().AddKeyObject("Ring 1", game_);
  }
  void TearDown() override {
    RingGameList().RemoveKey("Ring 1");
    game_.reset();
    ClearViewerIndex();
    PlayersTest::TearDown();
  }
  // A started client, logged in as player when one is given, in language slot lang.
  std::unique_ptr<Client> Viewer(const std::string& player, int lang = 0,
                                 const std::string& ip = "10.0.0.1") {
    auto c = std::make_unique<Client>(ip);
    c->Start();
    c->Frames();
    c->Session()->SetPlayer(player);
    c->Session()->SetLanguage(lang);
    return c;
  }
  std::vector<std::string> Queued() {
    std::vector<std::string> out;
    EngineCommand c;
    while (game_->QueueNext(c)) out.push_back(c.Text());
    return out;
  }
  std::shared_ptr<TRingGame> game_;
  TPlayerServicesImpl svc_;
};

TEST_F(TableSessionTest, BroadcastBuildersWriteExactLinesToViewersOnly) {
  auto viewer = Viewer("alice");
  auto other = Viewer("bob");
  viewer->Session()->OpenTable("Ring 1", "R");
  other->Session()->OpenTable("Ring 2", "R");
  const std::string h = R"("Table":"Ring 1","Type":"R")";
  TStringList lines;
  lines.Add("Seat3=12.5");
  lines.Add("Mask3=\"11000\"");
  TStreetCards street{};
  street[0] = 5;
  street[7] = 53;
  struct Case {
    const char* name;
    std::function<void()> send;
    std::string expect;
  } cases[] = {
      {"Bet", [&] { svc_.SendBet("Ring 1", "R", 3, 125000); },
       R"({"Command":"Bet",)" + h + R"(,"Bet":12.50,"Seat":3})"},
      {"Cards with Card7 = Com7",
       [&] {
         svc_.SendCards("Ring 1", "R", THoleCards{1, 2, 3, 4, 5, 6, 7}, 2, 7);
       },
       R"({"Command":"Cards",)" + h +
           R"(,"Card1":1,"Card2":2,"Card3":3,"Card4":4,"Card5":5,"Card6":6,"Card7":0,"Seat":2})"},
      {"Cards with its own Card7",
       [&] {
         svc_.SendCards("Ring 1", "R", THoleCards{1, 2, 3, 4, 5, 6, 7}, 2, 9);
       },
       R"({"Command":"Cards",)" + h +
           R"(,"Card1":1,"Card2":2,"Card3":3,"Card4":4,"Card5":5,"Card6":6,"Card7":7,"Seat":2})"},
      {"Flop", [&] { svc_.SendFlop("Ring 1", "R", 1, true, 10, 20, 30); },
       R"({"Command":"Flop",)" + h +
           R"(,"Stage":1,"Courchevel":"Yes","Board1":10,"Board2":20,"Board3":30})"},
      {"PotAward", [&] { svc_.SendPotAward("Ring 1", "R", 0, lines, 1); },
       R"({"Command":"PotAward",)" + h + R"(,"Pot":0,"Board":1,"Seat3":12.5,"Mask3":"11000"})"},
      {"PotRake", [&] { svc_.SendPotRake("Ring 1", "R", 1, 5000, 100000, 95000); },
       R"({"Command":"PotRake",)" + h + R"(,"Pot":1,"Value":9.50,"Total":10,"Rake":0.50})"},
      {"Street", [&] { svc_.SendStreet("Ring 1", "R", 3, street); },
       R"({"Command":"Street",)" + h + R"(,"Street":3,"Cards":[5,0,0,0,0,0,0,53]})"},
      {"Deal", [&] { svc_.SendDeal("Ring 1", "R", "1360"); },
       R"({"Command":"Deal",)" + h + R"(,"Seats":"1360"})"},
      {"TimeLeft", [&] { svc_.SendTimeLeft("Ring 1", "R", 4, 12, false); },
       R"({"Command":"TimeLeft",)" + h + R"(,"Seat":4,"Time":12,"Beep":"No"})"},
      {"TableGame", [&] { svc_.SendTableGame("Ring 1", "R", "NLHE", true, "NL"); },
       R"({"Command":"TableGame",)" + h + R"(,"Game":"NLHE","Limit":"NL","Straddle":"Yes"})"},
      {"RunItTwice", [&] { svc_.SendRunItTwice("Ring 1", "R", R"(["Yes","No"])"); },
       R"({"Command":"RunItTwice",)" + h + R"(,"Seats":["Yes","No"]})"},
      {"BetCollection", [&] { svc_.SendBetCollection("Ring 1", "R", 2, lines); },
       R"({"Command":"BetCollection",)" + h + R"(,"Pot":2,"Seat3":12.5,"Mask3":"11000"})"},
      {"Reserve", [&] { svc_.SendReserve("Ring 1", "R", "carl", 5); },
       R"({"Command":"Reserve",)" + h + R"(,"Player":"carl","Seat":5})"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    k.send();
    EXPECT_EQ(viewer->Frames(), std::vector<std::string>{k.expect});
    EXPECT_TRUE(other->Frames().empty());
  }
  // Closing the window stops the packets; a table without viewers costs nothing.
  viewer->Session()->CloseTable("Ring 1", "R");
  svc_.SendBet("Ring 1", "R", 3, 100);
  EXPECT_TRUE(viewer->Frames().empty());
}

TEST_F(TableSessionTest, PerLanguageFieldsFollowEachViewersSlot) {
  auto a = Viewer("alice", 0);
  auto b = Viewer("bob", 1);
  a->Session()->OpenTable("Ring 1", "R");
  b->Session()->OpenTable("Ring 1", "R");
  LanguageTexts texts{"line one\r\nline two", "", "", "", "", ""};
  svc_.SendHistory("Ring 1", "R", "12-345", texts);
  EXPECT_EQ(
      a->Frames(),
      std::vector<std::string>{
          R"({"Command":"History","Table":"Ring 1","Type":"R","Hand":"12-345","Text":["line one","line two"]})"});
  EXPECT_EQ(
      b->Frames(),
      std::vector<std::string>{
          R"({"Command":"History","Table":"Ring 1","Type":"R","Hand":"12-345","Text":[""]})"});
  LanguageTexts said{"hello", "hallo", "", "", "", ""}, who{"Dealer", "Geber", "", "", "", ""};
  svc_.SendTableChat("Ring 1", "R", "#FF0000", false, said, who, "");
  EXPECT_EQ(a->Last("Chat").Values("Text"), "hello");
  TStringList chatB = b->Last("Chat");
  EXPECT_EQ(chatB.Values("Text"), "hallo");
  EXPECT_EQ(chatB.Values("Player"), "Geber");
}

TEST_F(TableSessionTest, TableWaitMessagesAndPlayerTableMessageOnlyToOpenWindows) {
  auto a = Viewer("alice");
  auto lurker = Viewer("");
  a->Session()->OpenTable("Ring 1", "R");
  lurker->Session()->OpenTable("Ring 1", "R");
  svc_.SendTableWaitMessages("Ring 1", "R");
  EXPECT_EQ(a->Last("TableMessage").Values("Text"), "Click an empty seat to join this table");
  EXPECT_EQ(lurker->Last("TableMessage").Values("Text"), "Click an empty seat to join this table");

  svc_.SendPlayerTableMessage("alice", "Ring 1", "R", "hi");
  EXPECT_EQ(a->Last("TableMessage").Values("Text"), "hi");
  a->Session()->CloseTable("Ring 1", "R");
  svc_.SendPlayerTableMessage("alice", "Ring 1", "R", "hi");
  EXPECT_TRUE(a->Frames().empty());
  // The other player-directed packets go regardless of open windows; nobody: nothing.
  svc_.SendSitOut("ALICE", "Ring 1", "R", true);
  EXPECT_EQ(a->Frames(), std::vector<std::string>{
                             R"({"Command":"SitOut","Table":"Ring 1","Type":"R","Show":"Yes"})"});
  svc_.SendSitOut("nobody", "Ring 1", "R", true);
  svc_.SendMixedChoice("Ring 1", "alice", "[]", 0);
  EXPECT_EQ(a->Frames(),
            std::vector<std::string>{
                R"({"Command":"MixedChoice","Table":"Ring 1","Type":"R","Games":[],"Select":0})"});
}

TEST_F(TableSessionTest, ButtonsAndInviteCarryTheirAmounts) {
  auto a = Viewer("alice");
  auto acct = AddAccount("alice");
  acct->SetBalance(1234500, "Test");
  acct->SetBalance2(70000, "Test");
  TButtonsPacket b;
  b.Button1 = "Fold";
  b.Button2 = "Call 2";
  b.Call = 20000;
  b.MinRaise = 40000;
  b.Multiple = 10000;
  b.TimeBank = 30;
  svc_.SendButtons("alice", "Ring 1", "R", b);
  EXPECT_EQ(
      a->Frames(),
      std::vector<std::string>{
          R"({"Command":"Buttons","Table":"Ring 1","Type":"R","Button1":"Fold","Button2":"Call 2","Button3":"","Button4":"","Preflop":"No","BringIn":0,"Call":2,"MinRaise":4,"MaxRaise":0,"IncRaise":0,"Multiple":1,"BB":0,"Bet":0,"Pot":0,"TimeBank":30})"});
  svc_.SendInvite("alice", "Ring 1", 30, 100000, 500000, 200000, false, false);
  EXPECT_EQ(
      a->Frames(),
      std::vector<std::string>{
          R"({"Command":"Invite","Table":"Ring 1","Type":"R","Timer":30,"MinBuyIn":10,"MaxBuyIn":50,"DefBuyIn":20,"Balance":7,"Primary":"No","Rathole":"No"})"});
  svc_.SendInvite("alice", "Ring 1", 30, 100000, 500000, 200000, true, true);
  EXPECT_EQ(a->Last("Invite").Values("Balance"), "123.45");
}

TEST_F(TableSessionTest, MaskingFollowsTheSeedAndSaltDigest) {
  // SHA-256 of "SEED-1" + "00112233AABBCCDD" begins 84 1B AB 56 EB 8D; cards 12 and 40
  // with four empty slots give 84^0C, 1B^28, then the key bytes themselves.
  const TStringList e =
      BuildECards("SEED-1", "00112233AABBCCDD", "Ring 1", "R", "7-1", {12, 40, 0, 0, 0, 0}, false);
  EXPECT_EQ(
      PacketText(e),
      R"({"Command":"ECards","Table":"Ring 1","Type":"R","Salt":"00112233AABBCCDD","Hand":"7-1","Card1":"88","Card2":"33","Card3":"AB","Card4":"56","Card5":"EB","Card6":"8D","Show":"No"})");
  // Rank keys: 841BAB56 for that salt, 4D015E14 for "FFEEDDCCBBAA9988"; no low sends 0.
  const TStringList h = BuildHandHelper("SEED-1", "00112233AABBCCDD", "FFEEDDCCBBAA9988", "Ring 1",
                                        "R", 0x01020304, 0xFFFFFF, true);
  EXPECT_EQ(
      PacketText(h),
      R"({"Command":"HandHelper","Table":"Ring 1","Type":"R","HSalt":"00112233AABBCCDD","LSalt":"FFEEDDCCBBAA9988","HRank":"8519A852","LRank":"4D015E14","SixPlus":"Yes"})");
}

TEST_F(TableSessionTest, HiddenCardsReachOnlyTheirOwner) {
  auto a = Viewer("alice");
  auto observer = Viewer("");
  a->Session()->SetSeed("SEED-A");
  a->Session()->OpenTable("Ring 1", "R");
  observer->Session()->OpenTable("Ring 1", "R");
  svc_.SendECards("alice", "Ring 1", "R", "1-1", THoleCards{12, 40, 0, 0, 0, 0, 0}, false);
  svc_.SendECards("alice", "Ring 1", "R", "1-1", THoleCards{12, 40, 0, 0, 0, 0, 0}, false);
  svc_.SendHandHelper("alice", "Ring 1", "R", false, 0, 77);
  svc_.SendECards("nobody", "Ring 1", "R", "1-1", THoleCards{}, false);
  std::vector<TStringList> ecards;
  for (const std::string& f : a->Frames()) {
    TStringList p = ParseJSONObject(f);
    if (p.Values("Command") == "ECards") ecards.push_back(p);
  }
  ASSERT_EQ(ecards.size(), 2u);
  EXPECT_NE(ecards[0].Values("Salt"), ecards[1].Values("Salt"));
  for (const TStringList& p : ecards) {
    const std::string d = SHA256Hex("SEED-A" + p.Values("Salt"));
    EXPECT_EQ(std::stoi(p.Values("Card1"), nullptr, 16) ^ DigestKeyByte(d, 1), 12);
    EXPECT_EQ(std::stoi(p.Values("Card2"), nullptr, 16) ^ DigestKeyByte(d, 2), 40);
    EXPECT_EQ(std::stoi(p.Values("Card3"), nullptr, 16) ^ DigestKeyByte(d, 3), 0);
  }
  EXPECT_TRUE(observer->Frames().empty());
}

TEST_F(TableSessionTest, OpenTableSendsThePaintingSequenceAndQueuesReconnect) {
  game_->SetAllowStraddle(true);
  game_->SetTableColorOn("  ");
  auto a = Viewer("alice");
  a->Request("OpenTable", {{"Table", "Ring 1"}, {"Type", "R"}});
  EXPECT_EQ(a->Commands(),
            (std::vector<std::string>{"OpenTable", "Table", "TableInfo", "TableBanners",
                                      "TableMessage", "TableHeader", "Straddle"}));
  EXPECT_TRUE(a->Session()->IsTableOpen("Ring 1", "R"));
  EXPECT_EQ(Queued(), std::vector<std::string>{"Command=Reconnect|Player=alice"});
  // Twice: one key, the packets again.
  a->Request("OpenTable", {{"Table", "Ring 1"}, {"Type", "R"}});
  EXPECT_EQ(a->Last("OpenTable").Values("OnColor"), "#FFFFFF");
  EXPECT_EQ(a->Session()->OpenTables().Count(), 1);
  // A missing table: the error line and nothing else.
  a->Request("OpenTable", {{"Table", "Nope"}, {"Type", "R"}});
  EXPECT_TRUE(a->Frames().empty());
  EXPECT_NE(LogData().GetAllErrors().find("OpenTable error: \"Nope\" (R) not found, session ID: " +
                                          a->id),
            std::string::npos);
}

TEST_F(TableSessionTest, OpenTablePermissionAndPasswordMatrix) {
  auto acct = AddAccount("alice");
  struct Case {
    const char* name;
    std::string permPlay, permObserve, password;
    bool privateGame;
    std::string player, sentPassword;
    std::string expect;  // first command answered, "" for nothing
  } cases[] = {
      {"open table", "", "", "", false, "alice", "", "OpenTable"},
      {"private, right password", "", "", "pw", true, "alice", "pw", "OpenTable"},
      {"private, wrong password", "", "", "pw", true, "alice", "x", "BadPassword"},
      {"private, lurker wrong password", "", "", "pw", true, "", "", "BadPassword"},
      {"permission table, observing open: no password asked", "VIP", "", "pw", true, "alice", "",
       "OpenTable"},
      {"permission lacking", "VIP", "VIP2", "pw", true, "alice", "pw", "Message"},
      {"visitor without an account", "VIP", "", "", false, "", "", ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    game_->SetPermPlay(k.permPlay);
    game_->SetPermObserve(k.permObserve);
    game_->SetPassword(k.password);
    game_->SetPrivateGame(k.privateGame);
    auto c = Viewer(k.player);
    c->Request("OpenTable", {{"Table", "Ring 1"}, {"Type", "R"}, {"Password", k.sentPassword}});
    std::vector<std::string> got = c->Commands();
    EXPECT_EQ(got.empty() ? "" : got[0], k.expect);
    Queued();
  }
}

TEST_F(TableSessionTest, RequestsBecomeTypedEngineCommands) {
  auto a = Viewer("alice", 0, "10.9.9.9");
  struct Case {
    const char* response;
    std::vector<std::pair<std::string, std::string>> fields;
    std::string expect;      // the queued command, "" for none
    bool straddles = false;  // the table allows straddles
  } cases[] = {
      {"RequestSeat", {{"Seat", "3"}}, "Command=SeatRequest|Player=alice|IP=10.9.9.9|Seat=3"},
      {"RequestSeat", {{"Seat", "0"}}, ""},
      {"RequestSeat", {{"Seat", "3|Seat=4"}}, ""},
      {"RequestSeat", {{"Seat", "x"}}, ""},
      {"RSVP",
       {{"BuyIn", "100.50"}, {"AutoRebuy", "Yes"}},
       "Command=SeatPlayer|Player=alice|BuyIn=100.50|AutoRebuy=Yes"},
      {"RSVP", {{"BuyIn", "abc"}}, ""},
      // Too large to read: the table refuses it with its maximum.
      {"RSVP",
       {{"BuyIn", "1000000000000000"}, {"AutoRebuy", "No"}},
       "Command=SeatPlayer|Player=alice|BuyIn=1000000000000000"},
      {"RSVP", {{"BuyIn", "-1000000000000000"}, {"AutoRebuy", "No"}}, ""},
      // Flags: exactly "Yes" is on, any other text off; the request still goes.
      {"RSVP",
       {{"BuyIn", "10"}, {"AutoRebuy", "maybe"}},
       "Command=SeatPlayer|Player=alice|BuyIn=10"},
      {"RSVP", {{"BuyIn", "10"}, {"AutoRebuy", "yes"}}, "Command=SeatPlayer|Player=alice|BuyIn=10"},
      {"AddChips", {{"Amount", "Max"}}, "Command=AddChips|Player=alice|Amount=Max"},
      {"AddChips",
       {{"Amount", "Max"}, {"AutoRebuy", "Yes"}},
       "Command=AddChips|Player=alice|AutoRebuy=Yes|Amount=Max"},
      {"AddChips",
       {{"Amount", "300"}, {"AutoRebuy", "yes"}},
       "Command=AddChips|Player=alice|Amount=300"},
      {"AddChips",
       {{"Amount", "Min"}, {"AutoRebuy", "1"}},
       "Command=AddChips|Player=alice|Amount=Min"},
      {"AddChips", {{"Amount", "-5"}}, ""},
      {"AddChips", {{"Amount", "lots"}, {"AutoRebuy", "Yes"}}, ""},
      {"Button",
       {{"Button", "Raise"}, {"Amount", "12.5"}},
       "Command=ButtonClick|Player=alice|Amount=12.5|Button=Raise"},
      {"Button",
       {{"Button", "Show"}, {"Amount", "udud"}},
       "Command=ButtonClick|Player=alice|Amount=udud|Button=Show"},
      {"Button", {{"Button", "Fold"}, {"Amount", "0110"}}, ""},
      {"Button", {{"Button", "Raise"}, {"Amount", "1|Player=bob"}}, ""},
      {"SitOut",
       {{"Box", "SitHand"}, {"Checked", "Yes"}},
       "Command=SitOut|Player=alice|Box=SitHand|Checked=Yes"},
      {"SitOut",
       {{"Box", "SitHand"}, {"Checked", "yes"}},
       "Command=SitOut|Player=alice|Box=SitHand"},
      {"SitOut",
       {{"Box", "SitBlind"}, {"Checked", "x"}},
       "Command=SitOut|Player=alice|Box=SitBlind"},
      {"SitOut", {{"Box", "Other"}, {"Checked", "Yes"}}, ""},
      {"Straddle", {{"Checked", "Yes"}}, ""},  // the table allows no straddle
      {"Straddle", {{"Checked", "Yes"}}, "Command=Straddle|Player=alice|Checked=Yes", true},
      {"Straddle", {{"Checked", "yes"}}, "Command=Straddle|Player=alice", true},
      {"RunItTwice", {{"Checked", "Yes"}}, "Command=RunItTwice|Player=alice|Checked=Yes"},
      {"RunItTwice", {{"Checked", "yes"}}, "Command=RunItTwice|Player=alice|Checked=Yes"},
      {"RunItTwice", {{"Checked", "YES"}}, "Command=RunItTwice|Player=alice|Checked=Yes"},
      {"RunItTwice", {{"Checked", "no"}}, "Command=RunItTwice|Player=alice"},
      {"RunItTwice", {{"Checked", "1"}}, "Command=RunItTwice|Player=alice"},
      {"MixedChoice", {{"Choice", "2"}}, "Command=MixedChoice|Player=alice|Choice=2"},
      {"MixedChoice", {{"Choice", "two"}}, ""},
      {"LeaveSeat", {}, "Command=UnseatPlayer|Player=alice"},
      {"Register", {}, "Command=Register|Player=alice|IP=10.9.9.9"},
      {"Unregister", {}, "Command=Unregister|Player=alice"},
      {"CloseTable", {}, "Command=UnseatPlayer|Player=alice"},
  };
  game_->SetGameStatus(rsRunning);
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.response) + " " + (k.fields.empty() ? "" : k.fields[0].second) +
                 " " + (k.fields.size() < 2 ? "" : k.fields[1].second));
    game_->SetAllowStraddle(k.straddles);
    std::string json = R"({"Response":")" + std::string(k.response) + R"(","ID":")" + a->id +
                       R"(","PNum":")" + std::to_string(++a->pnum) +
                       R"(","Table":"Ring 1","Type":"R")";
    for (const auto& [n, v] : k.fields) json += "," + JSONString(n) + ":" + JSONString(v);
    a->SendRaw(json + "}");
    std::vector<std::string> q = Queued();
    if (k.expect.empty())
      EXPECT_TRUE(q.empty()) << q[0];
    else
      EXPECT_EQ(q, std::vector<std::string>{k.expect});
  }
  game_->SetGameStatus(rsClosed);
  // A lurker's table requests do nothing.
  auto lurker = Viewer("");
  lurker->Request("LeaveSeat", {{"Table", "Ring 1"}, {"Type", "R"}});
  EXPECT_TRUE(Queued().empty());
}

TEST_F(TableSessionTest, RequestSeatRefusals) {
  auto a = Viewer("alice");
  a->Request("RequestSeat", {{"Table", "Ring 1"}, {"Type", "R"}, {"Seat", "2"}});
  EXPECT_EQ(a->Last("Message").Values("Text"), "This table is closed");
  game_->SetGameStatus(rsRunning);
  game_->SetPassword("pw");
  a->Request("RequestSeat", {{"Table", "Ring 1"}, {"Type", "R"}, {"Seat", "2"}});
  TStringList bad = a->Last("BadPassword");
  EXPECT_EQ(bad.Values("Local"), "Yes");
  EXPECT_TRUE(Queued().empty());
  game_->SetGameStatus(rsClosed);
}

TEST_F(TableSessionTest, StartCodeAttemptsCountAsFailedLogins) {
  SettingOverride maxBad(vtBadPasswordMax, "3");
  game_->SetStartCode(4321);
  game_->SetGameStatus(rsWaiting);
  auto a = Viewer("alice", 0, "10.7.7.7");
  a->Request("StartCode", {{"Table", "Ring 1"}, {"Type", "R"}, {"Code", "1111"}});
  EXPECT_EQ(a->Last("Message").Values("Text"), "Start Code is incorrect.");
  for (int i = 0; i < 20 && !InvalidLogins().IsBlocked("10.7.7.7"); ++i)
    a->Request("StartCode", {{"Table", "Ring 1"}, {"Type", "R"}, {"Code", "1111"}});
  EXPECT_TRUE(InvalidLogins().IsBlocked("10.7.7.7"));
  // Blocked: even the right code is refused.
  a->Request("StartCode", {{"Table", "Ring 1"}, {"Type", "R"}, {"Code", "4321"}});
  EXPECT_EQ(game_->GameStatus(), rsWaiting);
  auto b = Viewer("bob", 0, "10.7.7.8");
  b->Request("StartCode", {{"Table", "Ring 1"}, {"Type", "R"}, {"Code", "4321"}});
  EXPECT_EQ(game_->GameStatus(), rsRunning);
  b->Request("StartCode", {{"Table", "Ring 1"}, {"Type", "R"}, {"Code", "4321"}});
  EXPECT_EQ(b->Last("Message").Values("Text"), "Ring table is not in waiting mode.");
  game_->SetGameStatus(rsClosed);
}

TEST_F(TableSessionTest, SittingListsAndBadPassword) {
  auto a = Viewer("alice");
  EXPECT_EQ(a->Session()->GetSitting(), "[]");
  svc_.AddPlayerSitting("alice", "Ring 1", "R");
  EXPECT_EQ(a->Last("TablesSitting").Values("Tables"), "[\"RRing 1\"]");
  svc_.RemovePlayerSitting("alice", "Ring 1", "R");
  EXPECT_EQ(a->Session()->GetSitting(), "[]");
  a->Frames();
  a->Session()->BadPassword("Ring 1", "R", false);
  EXPECT_EQ(a->Frames(),
            std::vector<std::string>{
                R"({"Command":"BadPassword","Table":"Ring 1","Type":"R","Local":"No"})"});
}

// Table threads send while sessions open and close the table and leave (ThreadSanitizer).
class TableViewersConcurrencyTest : public TableSessionTest {};

TEST_F(TableViewersConcurrencyTest, SendersRaceWithOpeningClosingAndDisconnecting) {
  std::vector<std::unique_ptr<Client>> clients;
  for (int i = 0; i < 6; ++i) clients.push_back(Viewer("p" + std::to_string(i)));
  std::vector<ZRHold<TPlayerSession>> sessions;
  for (auto& c : clients) sessions.push_back(c->Session());
  std::atomic<bool> stop{false};
  std::vector<std::thread> senders;
  for (int t = 0; t < 3; ++t)
    senders.emplace_back([&, t] {
      while (!stop) {
        svc_.SendBet("Ring 1", "R", t, 100);
        svc_.SendHistory("Ring 1", "R", "1", LanguageTexts{"a", "b", "", "", "", ""});
        svc_.SendECards("p1", "Ring 1", "R", "1", THoleCards{}, false);
      }
    });
  for (int round = 0; round < 200; ++round) {
    auto& s = sessions[static_cast<size_t>(round % 6)];
    s->OpenTable("Ring 1", "R");
    if (round % 3 == 0) s->CloseTable("Ring 1", "R");
    if (round == 100) SessionList().RemoveKey(s->ID());
  }
  stop = true;
  for (auto& t : senders) t.join();
  sessions.clear();
  EXPECT_FALSE(TableViewers("Ring 1", "R").empty());
}

TEST_F(TableSessionTest, TournamentBranchesGoThroughTheTournamentSeam) {
  auto a = Viewer("alice");
  struct TRequests : TNullTourneySide {
    std::vector<std::string> got;
    void Request(TPlayerSession&, const std::string& response, const ClientRequest& r) override {
      got.push_back(response + " " + r.Values("Table"));
    }
  } requests;
  std::optional<ScopedTourneySide> bound(std::in_place, requests);
  a->Request("OpenTable", {{"Table", "Sunday"}, {"Type", "T"}});
  a->Request("OpenTable", {{"Table", "Sunday - Table 3"}, {"Type", "T"}});
  a->Request("AddChips", {{"Table", "Sunday - Table 3"}, {"Type", "T"}});
  a->Request("StartNow", {{"Table", "Sunday"}});
  EXPECT_EQ(requests.got,
            (std::vector<std::string>{"OpenTable Sunday - Table 1", "OpenTable Sunday - Table 3",
                                      "AddChips Sunday - Table 3", "StartNow Sunday"}));
  // Seated at table 3: seated there, not at table 2 nor at the bare tournament name.
  struct TSeated : TNullTourneySide {
    std::vector<TTourneyPlace> TourneyPlaces(const std::string&) override {
      TTourneyPlace p;
      p.GameID = "Sunday";
      p.SeatedTable = "Sunday - Table 3";
      return {p};
    }
  } seated;
  bound.emplace(seated);
  EXPECT_TRUE(a->Session()->IsSeated("Sunday - Table 3", "T"));
  EXPECT_FALSE(a->Session()->IsSeated("Sunday - Table 2", "T"));
  EXPECT_FALSE(a->Session()->IsSeated("Sunday", "T"));
  a->Session()->InitSitWait();
  EXPECT_EQ(a->Session()->GetSitting(), R"(["TSunday"])");
  // No tournaments, and for tables that do not split: nothing, and no failure.
  TNullTourneySide none;
  bound.emplace(none);
  a->Request("OpenTable", {{"Table", "Sunday"}, {"Type", "T"}});
  EXPECT_TRUE(a->Frames().empty());
  TLoadTableArgs args;
  args.Table = "Sunday";
  args.TT = "T";
  a->Session()->LoadTable(args);
  TStringList table = a->Last("Table");
  EXPECT_EQ(table.Count(), 3);  // only Command, Table and Type
}

TEST_F(TableSessionTest, TournamentInfoGoesToEveryTableInTheViewersSlot) {
  auto a = Viewer("alice", 0);
  auto b = Viewer("bob", 1);
  a->Session()->OpenTable("Sunday - Table 1", "T");
  b->Session()->OpenTable("Sunday - Table 2", "T");
  struct TSunday : TNullTourneySide {
    int TableCount(const std::string& t) override { return t == "Sunday" ? 2 : -1; }
    std::string TourneyInfoPacket(const std::string&, int lang) override {
      return "Command=\"TableInfo\"\nTable=\"\"\nLine=" + std::to_string(lang);
    }
  } sunday;
  ScopedTourneySide bound(sunday);
  SendTournamentInfo("Sunday");
  SendTournamentInfo("Monday");
  EXPECT_EQ(a->Frames(), std::vector<std::string>{
                             R"({"Command":"TableInfo","Table":"Sunday - Table 1","Line":0})"});
  EXPECT_EQ(b->Frames(), std::vector<std::string>{
                             R"({"Command":"TableInfo","Table":"Sunday - Table 2","Line":1})"});
  SendLevelTimer("Sunday - Table 1", "T", 3, 120, true);
  EXPECT_EQ(
      a->Frames(),
      std::vector<std::string>{
          R"({"Command":"LevelTimer","Table":"Sunday - Table 1","Type":"T","Level":3,"Timer":120,"Pause":"Yes"})"});
}

TEST_F(TableSessionTest, ChatPermissions) {
  auto a = Viewer("alice");
  auto acct = AddAccount("alice");
  game_->SetPermObserverChat("Chat");
  EXPECT_EQ(a->Session()->AllowObserverChat(acct.get(), "Ring 1", "R"),
            "You do not have the required observer chat permission at this table");
  EXPECT_EQ(a->Session()->AllowPlayerChat(acct.get(), "Ring 1", "R"), "");
  EXPECT_EQ(a->Session()->AllowObserverChat(acct.get(), "Gone", "R"), "");
  EXPECT_EQ(a->Session()->AllowPlayerChat(nullptr, "Ring 1", "R"), "");
}

}  // namespace
}  // namespace zr::test
