// Player look-ups across sessions: the session finders, the ping, the blacklist match and
// the player search report.
#include "accounts/Blacklist.h"
#include "players/PlayerLookups.h"
#include "players/PlayerTestSupport.h"
#include "players/TourneySide.h"
#include "ring/RingGameSettings.h"
#include "ring/RingGames.h"
#include "support/RingGameTestAccess.h"

namespace zr::test {
namespace {

// Tournament places as the test's function gives them; no tournament otherwise.
class TPlaces : public TNullTourneySide {
 public:
  using TOf = std::function<std::vector<TTourneyPlace>(const std::string&)>;
  explicit TPlaces(TOf of) : of_(std::move(of)) {}
  std::vector<TTourneyPlace> TourneyPlaces(const std::string& player) override {
    return of_(player);
  }

 private:
  TOf of_;
};

class PlayerLookupsTest : public PlayersTest {
 protected:
  void TearDown() override {
    BlacklistEntries().Clear(true);
    RingGameList().Clear(true);
    PlayersTest::TearDown();
  }
  // A started session with that player logged in (set directly).
  std::unique_ptr<Client> LoggedIn(const std::string& player, int lang = 0) {
    auto c = std::make_unique<Client>("10.6.0." + std::to_string(++n_));
    c->Start();
    c->Frames();
    auto s = c->Session();
    s->SetPlayer(player);
    s->SetLanguage(lang);
    return c;
  }
  int n_ = 0;
};

TEST_F(PlayerLookupsTest, SessionFinders) {
  auto a = LoggedIn("Alice", 0);
  auto b = LoggedIn("bob", 2);
  auto lurker = std::make_unique<Client>("10.6.1.1");
  lurker->Start();
  EXPECT_EQ(FindPlayerSessionID("ALICE"), a->id);
  EXPECT_EQ(FindPlayerSessionID(""), "");
  EXPECT_EQ(FindPlayerSessionID("carol"), "");
  EXPECT_EQ(FindPlayerLanguage("Bob"), 2);
  EXPECT_EQ(FindPlayerLanguage("carol"), -1);
  EXPECT_EQ(FindPlayerLanguage(""), -1);
  EXPECT_EQ(CountLoggedInSessions(), 2);
}

// The name index follows renames and removals and keeps the registry's ID order.
TEST_F(PlayerLookupsTest, SessionFindersFollowRenamesAndRemovals) {
  auto first = LoggedIn("Ann");
  auto second = LoggedIn("ANN");
  auto third = LoggedIn("Bob");
  EXPECT_EQ(FindPlayerSessionID("ann"), first->id) << "the first in ID order";
  first->Session()->SetPlayer("Carl");
  EXPECT_EQ(FindPlayerSessionID("ann"), second->id);
  EXPECT_EQ(FindPlayerSessionID("carl"), first->id);
  ASSERT_TRUE(SessionList().RemoveKey(second->id));
  EXPECT_EQ(FindPlayerSessionID("Ann"), "") << "removed from the registry, though still held";
  third->Session()->SetPlayer("");
  EXPECT_EQ(FindPlayerSessionID("Bob"), "");
  third->Session()->SetPlayer("ann");
  EXPECT_EQ(FindPlayerSessionID("Ann"), third->id);
  first->Session()->SetPlayer("Ann");
  EXPECT_EQ(FindPlayerSessionID("Ann"), first->id) << "filed again under its old name";
}

TEST_F(PlayerLookupsTest, PingPlayerComparesExactlyAndPingsOnlyWhenAsked) {
  auto a = LoggedIn("Alice");
  const TDateTime last = a->Session()->LastAction();
  EXPECT_EQ(PingPlayer("Alice", false), last);
  EXPECT_TRUE(a->Frames().empty());
  EXPECT_EQ(PingPlayer("alice", true), 0);  // exact comparison
  EXPECT_TRUE(a->Frames().empty());
  EXPECT_EQ(PingPlayer("Alice", true), last);
  EXPECT_EQ(a->Frames(), std::vector<std::string>{R"({"Command":"Ping","Pong":"Yes"})"});
  EXPECT_EQ(PingPlayer("nobody", true), 0);
}

TEST_F(PlayerLookupsTest, BlacklistAllAndAny) {
  struct Entry {
    std::string player, ip, pc, match;
  };
  struct Case {
    const char* name;
    Entry e;
    std::string player, ip, pc;
    bool listed;
  };
  const std::vector<Case> cases = {
      {"range, All, any name", {"", "10.7.*.*", "", "All"}, "x", "10.7.3.4", "p", true},
      {"range, All, outside", {"", "10.7.*.*", "", "All"}, "x", "10.8.3.4", "p", false},
      {"name and PC, Any: the name", {"eve", "", "PC9", "Any"}, "EVE", "1.2.3.4", "other", true},
      {"name and PC, Any: the PC", {"eve", "", "PC9", "Any"}, "bob", "1.2.3.4", "PC9", true},
      {"name and PC, Any: neither", {"eve", "", "PC9", "Any"}, "bob", "1.2.3.4", "pc9", false},
      {"name and PC, All: only the name", {"eve", "", "PC9", "All"}, "eve", "1.2.3.4", "x", false},
      {"name and PC, All: both", {"eve", "", "PC9", "All"}, "Eve", "1.2.3.4", "PC9", true},
      {"empty entry, All", {"", "", "", "All"}, "a", "1.1.1.1", "b", true},
      {"empty entry, Any", {"", "", "", "Any"}, "a", "1.1.1.1", "b", false},
      {"other match word", {"eve", "", "", "all"}, "eve", "1.1.1.1", "b", false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    BlacklistEntries().Clear(true);
    BlacklistEntries().AddKeyObject("B1", std::make_shared<TBlacklistData>(
                                              "B1", "", k.e.player, k.e.ip, k.e.pc, k.e.match, ""));
    EXPECT_EQ(IsBlacklisted(k.player, k.ip, k.pc), k.listed);
  }
}

TEST_F(PlayerLookupsTest, BlacklistedComputerIsRefusedAtSessionStart) {
  BlacklistEntries().AddKeyObject(
      "B1", std::make_shared<TBlacklistData>("B1", "", "", "", "BADPC", "Any", ""));
  Client c("10.6.9.9");
  c.Send({{"Response", "Session"}, {"PNum", "1"}, {"Version", "7.29"}, {"PC", "BADPC"}});
  std::vector<std::string> out = c.conn->TakeOut();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(ParseJSONObject(out[0]).Values("Text"),
            "You have been banned from this site by the administrator");
  EXPECT_TRUE(c.conn->Closed());
  EXPECT_EQ(SessionList().Count(), 0);
  EXPECT_TRUE(HasLine(LogData().GetAllEvents(),
                      "Connection denied to IP 10.6.9.9, PC BADPC due to blacklisting"));
}

TEST_F(PlayerLookupsTest, SearchReport) {
  EXPECT_EQ(PlayerSearchReport("  ", 0), "No player name specified");
  EXPECT_EQ(PlayerSearchReport("<nobody>", 0),
            "<b>&lt;nobody&gt; is not logged in</b><br><br><b>Ring Games</b><br>(none)<br>"
            "<br><b>Tournaments</b><br>(none)<br>");
  auto a = LoggedIn("a&b");
  TPlaces tourneys([](const std::string& player) {
    std::vector<TTourneyPlace> places;
    if (player == "a&b") {
      places.push_back({"Sunday <Big>", true, "", true, true, 0});
      places.push_back({"Daily", false, "Daily - Table 2", true, false, 0});
    }
    return places;
  });
  ScopedTourneySide bound(tourneys);
  EXPECT_EQ(PlayerSearchReport(" a&b ", 0),
            "<b>a&amp;b is logged in</b><br><br><b>Ring Games</b><br>(none)<br>"
            "<br><b>Tournaments</b><br>In waiting list for Sunday &lt;Big&gt;<br>"
            "Seated at Daily - Table 2<br>");
  EXPECT_TRUE(IsPlayerSeatedAnywhere("a&b"));
  EXPECT_FALSE(IsPlayerSeatedAnywhere(""));
}

// A table as the console makes it, with the player seated and the balance packet as the
// table thread prepares it.
std::shared_ptr<TRingGame> Table(const std::string& name, bool primary, TRingStatus status,
                                 const std::string& seated, const std::string& chips) {
  TRingSettings s;
  s.ResetDefaults();
  s.GameID.Value = name;
  auto t = TRingGame::Create(name, "");
  s.SaveTo(*t);
  t->SetPrimaryCurrency(primary);
  t->SetGameStatus(status);
  {
    WriteGuard g(t->Lock());
    if (!seated.empty()) {
      Engine(t).Seat[1].Player = seated;
      Engine(t).Seat[1].Status = ssPlaying;
      Engine(t).BalancePacket.AddPair(seated, chips);
    }
  }
  RingGameList().AddKeyObject(name, t);
  return t;
}

TEST_F(PlayerLookupsTest, RingTablesInChipsAndSearch) {
  Table("A <1>", true, rsRunning, "alice", "12.50");
  Table("B", true, rsWaiting, "Alice", "7.5");
  Table("C", true, rsClosed, "alice", "100");  // closed: not counted
  Table("D", false, rsRunning, "alice", "3");  // the other currency
  auto e = Table("E", true, rsRunning, "", "");
  {
    WriteGuard g(e->Lock());
    Engine(e).Waiting.Add("alice=0");
  }
  EXPECT_EQ(RingChipsInPlay("ALICE", true), 200000);
  EXPECT_EQ(RingChipsInPlay("alice", false), 30000);
  EXPECT_EQ(RingChipsInPlay("bob", true), 0);
  EXPECT_TRUE(IsPlayerSeatedAnywhere("alice"));
  EXPECT_FALSE(IsPlayerSeatedAnywhere("bob"));
  EXPECT_EQ(PlayerSearchReport("alice", 0),
            "<b>alice is not logged in</b><br><br><b>Ring Games</b><br>Seated at A &lt;1&gt;<br>"
            "Seated at B<br>Seated at C<br>Seated at D<br>In waiting list for E<br>"
            "<br><b>Tournaments</b><br>(none)<br>");
}

TEST_F(PlayerLookupsTest, TourneyChipsCountOnlyPaidEntriesOfTheCurrency) {
  TPlaces tourneys([](const std::string&) {
    return std::vector<TTourneyPlace>{{"A", true, "", true, true, 150000},
                                      {"B", true, "", true, false, 70000},   // a ticket
                                      {"C", true, "", false, true, 30000},   // secondary
                                      {"D", false, "", true, true, 10000}};  // not registered
  });
  ScopedTourneySide bound(tourneys);
  EXPECT_EQ(TourneyChipsInPlay("x", true), 150000);
  EXPECT_EQ(TourneyChipsInPlay("x", false), 30000);
}

}  // namespace
}  // namespace zr::test
