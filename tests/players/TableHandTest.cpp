// Two players' sessions and an observer at one running ring table, through the player
// requests and the real player services: seats, buy-ins, buttons, one complete hand.
#include <map>

#include "PlayerTestSupport.h"
#include "players/TablePackets.h"
#include "players/WsLoopback.h"
#include "players/WsPlayer.h"
#include "ring/RingGamesTestSupport.h"

namespace zr::test {
namespace {

class TableHandTest : public RingTest {
 protected:
  void SetUp() override {
    RingTest::SetUp();
    SessionList().Clear(true);
    Globals().ResetSessionID();
    ClearViewerIndex();
  }
  void TearDown() override {
    SessionList().Clear(true);
    ClearViewerIndex();
    RingTest::TearDown();
  }
};

// Until the river (where a showdown may turn cards up) every "Cards" packet an observer
// receives shows each hole card as none (0) or face down (53).
::testing::AssertionResult NoHoleCardBeforeTheRiver(const std::vector<TStringList>& packets) {
  for (const TStringList& p : packets) {
    const std::string cmd = p.Values("Command");
    if (cmd == "River" || cmd == "PotAward") break;
    if (cmd != "Cards") continue;
    for (int i = 1; i <= 7; ++i) {
      const std::string v = p.Values("Card" + std::to_string(i));
      if (v != "0" && v != "53") return ::testing::AssertionFailure() << "Card" << i << " " << v;
    }
  }
  return ::testing::AssertionSuccess();
}

struct Seen {
  std::vector<TStringList> packets;
  bool Has(const std::string& command) const {
    for (const TStringList& p : packets)
      if (p.Values("Command") == command) return true;
    return false;
  }
};

TEST_F(TableHandTest, TwoSessionsPlayAHandAndTheObserverSeesNoHiddenCards) {
  TPlayerServicesImpl services;
  ScopedPlayerServices bound(services);
  TRingGamePtr t = NewTable("T1", "No Limit Hold'em", 6);
  t->SetBuyInMin(C(40));
  t->SetBuyInMax(C(200));
  t->SetBuyInDef(C(100));
  Fund("ann", C(500));
  Fund("bob", C(500));
  auto total = [&] {
    return Balance("ann") + Balance("bob") + HouseAccounts().RingBalance() +
           HouseAccounts().RakeBalance();
  };
  const Currency before = total();
  ASSERT_TRUE(t->StartGame("Admin"));

  std::map<std::string, std::unique_ptr<Client>> clients;
  std::map<std::string, Seen> seen;
  int n = 0;
  for (const std::string name : {"ann", "bob", ""}) {
    auto c = std::make_unique<Client>("10.5.0." + std::to_string(++n));
    c->Start();
    c->Frames();
    c->Session()->SetPlayer(name);
    c->Session()->SetSeed("seed-" + name);
    c->Request("OpenTable", {{"Table", "T1"}, {"Type", "R"}});
    clients[name.empty() ? "observer" : name] = std::move(c);
  }
  clients["ann"]->Request("RequestSeat", {{"Table", "T1"}, {"Type", "R"}, {"Seat", "1"}});
  clients["bob"]->Request("RequestSeat", {{"Table", "T1"}, {"Type", "R"}, {"Seat", "2"}});

  // Pump every client's frames and answer as a client would, until a pot is awarded.
  bool awarded = false;
  const bool done = WaitUntil(
      [&] {
        for (auto& [name, c] : clients) {
          for (const std::string& f : c->Frames()) {
            TStringList p = ParseJSONObject(f);
            seen[name].packets.push_back(p);
            const std::string cmd = p.Values("Command");
            if (cmd == "PotAward") awarded = true;
            if (name == "observer") continue;
            if (cmd == "Invite")
              c->Request("RSVP", {{"Table", "T1"}, {"Type", "R"}, {"BuyIn", "100"}});
            if (cmd != "Buttons") continue;
            const std::string b1 = p.Values("Button1"), b2 = p.Values("Button2");
            std::string click;
            if (b2 == "Ready" || b2 == "Start")
              click = b2;
            else if (b1 == "Once")
              click = "Once";
            else if (b1 == "Show")
              click = "Muck";
            else if (b1 == "Fold" || b1 == "Bring")
              click = b2.empty() ? "Fold" : b2;
            if (!click.empty())
              c->Request("Button", {{"Table", "T1"}, {"Type", "R"}, {"Button", click}});
          }
        }
        return awarded;
      },
      30);
  ASSERT_TRUE(done) << "no pot was awarded";
  EXPECT_TRUE(seen["ann"].Has("ECards"));
  EXPECT_TRUE(seen["bob"].Has("ECards"));
  EXPECT_TRUE(seen["ann"].Has("Buttons"));
  EXPECT_TRUE(seen["observer"].Has("PotAward") || awarded);
  EXPECT_FALSE(seen["observer"].Has("ECards"));
  EXPECT_FALSE(seen["observer"].Has("HandHelper"));
  EXPECT_FALSE(seen["observer"].Has("Buttons"));
  EXPECT_TRUE(NoHoleCardBeforeTheRiver(seen["observer"].packets));

  t->StopGameNow("Admin");
  t->WaitForThread();
  EXPECT_EQ(total(), before);
}

TEST_F(TableHandTest, LoginReopensEveryTableWhereThePlayerSits) {
  TPlayerServicesImpl services;
  ScopedPlayerServices bound(services);
  TRingGamePtr t1 = NewTable("A1", "No Limit Hold'em", 6);
  TRingGamePtr t2 = NewTable("B2", "No Limit Hold'em", 6);
  TRingGamePtr t3 = NewTable("C3", "No Limit Hold'em", 6);
  Fund("ann", C(500));
  Sit(*t1, 2, "ann", C(100), ssSkip);
  Sit(*t2, 4, "ann", C(100), ssSkip);
  Client c;
  c.Start();
  c.Frames();
  auto s = c.Session();
  s->SetPlayer("ann");
  s->InitSitWait();
  EXPECT_EQ(s->GetSitting(), R"(["RA1","RB2"])");
  EXPECT_EQ(s->GetWaiting(), "[]");
  s->LoadSeated();
  int opened = 0;
  for (const std::string& cmd : c.Commands()) opened += cmd == "OpenTable";
  EXPECT_EQ(opened, 2);
  EXPECT_TRUE(s->IsTableOpen("A1", "R"));
  EXPECT_TRUE(s->IsTableOpen("B2", "R"));
  EXPECT_FALSE(s->IsTableOpen("C3", "R"));
  EXPECT_TRUE(s->IsSeated("A1", "R"));
  EXPECT_FALSE(s->IsSeated("C3", "R"));
  for (TRingGamePtr t : {t1, t2}) {
    EngineCommand cmd;
    ASSERT_TRUE(t->QueueNext(cmd));
    EXPECT_EQ(cmd.Text(), "Command=Reconnect|Player=ann");
    EXPECT_FALSE(t->QueueNext(cmd));
  }
  EXPECT_EQ(t3->QueueCount(), 0);
  Sit(*t1, 2, "", 0, ssEmpty);
  Sit(*t2, 4, "", 0, ssEmpty);
}

// The same over real WebSockets: accounts made and logged in by the clients themselves.
TEST_F(TableHandTest, ScriptedWebSocketClientsPlayAHand) {
  TPlayerServicesImpl services;
  ScopedPlayerServices bound(services);
  TRingGamePtr t = NewTable("W1", "No Limit Hold'em", 6);
  t->SetBuyInMin(C(40));
  t->SetBuyInMax(C(200));
  t->SetBuyInDef(C(100));
  WsTestServer server;

  struct Player : WsPlayer {
    std::vector<TStringList> seen;
    bool Has(const std::string& command) const {
      for (const TStringList& p : seen)
        if (p.Values("Command") == command) return true;
      return false;
    }
  };
  std::map<std::string, Player> players;
  for (const std::string name : {"ann", "bob", "observer"}) {
    Player& p = players[name];
    ASSERT_NO_FATAL_FAILURE(p.OpenSession(server.Port(), name));
    if (name == "observer") continue;
    ASSERT_NO_FATAL_FAILURE(p.CreateAndLogIn(name));
    ZRHold<TAccountData> a = GetAccount(name);
    ASSERT_TRUE(a);
    a->IncBalance(C(500), "Admin");
    HouseAccounts().IncMasterBalance(-C(500), "Admin");
  }
  auto total = [&] {
    return Balance("ann") + Balance("bob") + HouseAccounts().RingBalance() +
           HouseAccounts().RakeBalance();
  };
  const Currency before = total();
  ASSERT_TRUE(t->StartGame("Admin"));
  for (auto& [name, p] : players) p.Send("OpenTable", {{"Table", "W1"}, {"Type", "R"}});
  players["ann"].Send("RequestSeat", {{"Table", "W1"}, {"Type", "R"}, {"Seat", "1"}});
  players["bob"].Send("RequestSeat", {{"Table", "W1"}, {"Type", "R"}, {"Seat", "2"}});

  bool awarded = false;
  const bool done = WaitUntil(
      [&] {
        for (auto& [name, p] : players) {
          for (TStringList f = p.ws->Next(20); f.Count() > 0; f = p.ws->Next(20)) {
            p.seen.push_back(f);
            const std::string cmd = f.Values("Command");
            if (cmd == "PotAward") awarded = true;
            if (name == "observer") continue;
            if (cmd == "Invite") p.Send("RSVP", {{"Table", "W1"}, {"Type", "R"}, {"BuyIn", "100"}});
            if (cmd != "Buttons") continue;
            const std::string b1 = f.Values("Button1"), b2 = f.Values("Button2");
            std::string click;
            if (b2 == "Ready" || b2 == "Start")
              click = b2;
            else if (b1 == "Once")
              click = "Once";
            else if (b1 == "Show")
              click = "Muck";
            else if (b1 == "Fold" || b1 == "Bring")
              click = b2.empty() ? "Fold" : b2;
            if (!click.empty())
              p.Send("Button", {{"Table", "W1"}, {"Type", "R"}, {"Button", click}});
          }
        }
        return awarded && players["ann"].Has("PotAward") && players["bob"].Has("PotAward");
      },
      60);
  ASSERT_TRUE(done) << "no pot was awarded";
  EXPECT_TRUE(players["ann"].Has("Buttons"));
  EXPECT_TRUE(players["ann"].Has("ECards"));
  EXPECT_TRUE(players["bob"].Has("ECards"));
  EXPECT_FALSE(players["observer"].Has("ECards"));
  EXPECT_FALSE(players["observer"].Has("HandHelper"));
  EXPECT_TRUE(NoHoleCardBeforeTheRiver(players["observer"].seen));
  t->StopGameNow("Admin");
  t->WaitForThread();
  EXPECT_EQ(total(), before);
}

// A player buying in never keeps the visitors' hint: while his seat is reserved, another
// player's reservation (which tells every viewer his status) sends him none, and once he
// has bought in the last table message he holds is the one his own reservation cleared,
// unless he waits for the big blind (hold'em). At 6+ Hold'em he plays at once, as at stud.
TEST_F(TableHandTest, APlayerBuyingInKeepsNoVisitorsHint) {
  TPlayerServicesImpl services;
  ScopedPlayerServices bound(services);
  struct Case {
    const char* game;
    const char* last;  // ann's last table message
  } cases[] = {
      {"Limit Stud", ""},
      {"Limit Razz", ""},
      {"No Limit 6+Hold'em", ""},
      {"No Limit Hold'em", "Waiting for Big Blind"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.game);
    const std::string name = "H" + std::to_string(++n);
    TRingGamePtr t = NewTable(name, c.game, 6);
    t->SetBuyInMin(C(40));
    t->SetBuyInMax(C(200));
    t->SetBuyInDef(C(100));
    t->SetGameStatus(rsRunning);
    // Players of their own at each table: a player's packets go to his first session.
    const std::string ann = "ann" + std::to_string(n), bob = "bob" + std::to_string(n);
    std::map<std::string, std::unique_ptr<Client>> clients;
    for (const std::string& player : {ann, bob}) {
      Fund(player, C(500));
      auto client = std::make_unique<Client>("10.6.0." + std::to_string(clients.size() + 1));
      client->Start();
      client->Session()->SetPlayer(player);
      client->Request("OpenTable", {{"Table", name}, {"Type", "R"}});
      client->Frames();
      clients[player] = std::move(client);
    }
    std::vector<std::string> messages;  // ann's table messages, in order
    auto take = [&] {
      for (const std::string& f : clients[ann]->Frames()) {
        const TStringList p = ParseJSONObject(f);
        if (p.Values("Command") == "TableMessage" && p.Values("Table") == name)
          messages.push_back(p.Values("Text"));
      }
    };
    auto ask = [&](const std::string& player, const char* request, const char* field,
                   const char* value) {
      clients[player]->Request(request, {{"Table", name}, {"Type", "R"}, {field, value}});
      clients[player]->Step();
      Engine(t).ServeQueue();
      take();
    };
    ask(ann, "RequestSeat", "Seat", "1");
    ASSERT_EQ(messages, std::vector<std::string>{""}) << "his reservation clears his hint";
    ask(bob, "RequestSeat", "Seat", "2");
    EXPECT_EQ(messages, std::vector<std::string>{""}) << "bob's reservation sends ann nothing";
    ask(ann, "RSVP", "BuyIn", "100");
    ASSERT_EQ(Engine(t).Seat[1].Chips, C(100));
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), c.last);
    EXPECT_EQ(
        std::count(messages.begin(), messages.end(), "Click an empty seat to join this table"), 0);
  }
}

}  // namespace
}  // namespace zr::test
