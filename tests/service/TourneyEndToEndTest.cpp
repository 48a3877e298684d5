// A tournament and its tables as players, watchers and the operator meet them: the real
// program, player clients over loopback WebSockets and the HTTP API for the tournament.
#include "service/RoomProgram.h"

namespace zr {
namespace {

const std::string kTable = "Cup - Table 1";

class TourneyEndToEndTest : public RoomProgramTest {
 protected:
  // The tournament "Cup" online (extra: more API parameters of TournamentsAdd) and each
  // player logged in with 100 in his balance, then registered in that order.
  void Cup(const std::string& extra, std::initializer_list<std::string> players) {
    ASSERT_EQ(API("Command=TournamentsAdd&Name=Cup&Seats=2&MinPlayers=2&TurnClock=30&TimeBank=0"
                  "&DisconBank=0" +
                  extra),
              "Result=Ok");
    ASSERT_EQ(API("Command=TournamentsOnline&Name=Cup"), "Result=Ok");
    for (const std::string& p : players) {
      c_[p] = Connect("/");
      ASSERT_TRUE(c_[p] && c_[p]->upgraded);
      ASSERT_NO_FATAL_FAILURE(PlayerLogin(*c_[p], p, "pc-" + AsciiLower(p)));
      ASSERT_EQ(API("Command=AccountsIncBalance&Player=" + p + "&Amount=100"),
                "Result=Ok\r\nBalance=100\r\n");
    }
    for (const std::string& p : players) {
      Request(*c_[p], "Register", {{"Table", "Cup"}, {"Type", "T"}});
      // His registration's message, so the next one registers after him.
      ASSERT_FALSE(c_[p]->Expect("Message").empty()) << p;
    }
  }

  std::map<std::string, std::unique_ptr<WSClient>> c_;
};

// A tournament stopped "now" closes its tables before it pays its players back: until it
// has paid a player, no door deletes his account, so the refund reaches him and not the
// house.
TEST_F(TourneyEndToEndTest, AStoppedTournamentKeepsItsPlayersAccountsUntilPaid) {
  StartRoom();
  ASSERT_NO_FATAL_FAILURE(Cup("&MaxEntrants=2&StartFull=Yes&BuyIn=10&EntryFee=0", {"Ann", "Bob"}));
  for (const char* p : {"Ann", "Bob"})
    ASSERT_FALSE(ExpectWith(*c_[p], "OpenTable", "Table", kTable).empty()) << p;
  Request(*c_["Ann"], "Logout");
  const std::string seated = "Result=Error\r\nError=Player currently seated at one or more tables";
  std::string answer;
  for (auto until = Clock::now() + 10s; answer != seated && Clock::now() < until;) {
    answer = API("Command=AccountsDelete&Player=Ann");
    if (answer != seated) std::this_thread::sleep_for(100ms);
  }
  ASSERT_EQ(answer, seated) << "Ann is not logged out and seated";

  ASSERT_EQ(API("Command=TournamentsOffline&Name=Cup&Now=Yes"), "Result=Ok");
  for (auto until = Clock::now() + 30s; answer == seated && Clock::now() < until;)
    answer = API("Command=AccountsDelete&Player=Ann");
  EXPECT_EQ(answer, "Result=Ok");
  const std::string errors = LogsWith("ErrorLog", "no account Ann", 3s);
  EXPECT_EQ(errors.find("no account Ann"), std::string::npos) << errors;
}

// A watcher registered beyond the field sees his waiting-list place move up as the start
// seats the players ahead of him, before the first hand.
TEST_F(TourneyEndToEndTest, AnOverflowWatcherSeesHisTruePlaceAtTheStart) {
  StartRoom();
  ASSERT_NO_FATAL_FAILURE(Cup("&MaxEntrants=2&StartFull=No&StartOnDemand=No&BuyIn=0&EntryFee=0",
                              {"Ann", "Bob", "Cid"}));
  WSClient& cid = *c_["Cid"];
  Request(cid, "OpenTable", {{"Table", kTable}, {"Type", "T"}});
  EXPECT_FALSE(ExpectWith(cid, "TableMessage", "Text", "Your waiting list position is #3").empty());
  ASSERT_EQ(API("Command=TournamentsStart&Name=Cup"), "Result=Ok");
  EXPECT_FALSE(ExpectWith(cid, "TableMessage", "Text", "Your waiting list position is #1").empty());
}

// The chop vote's tick reads "yes" and "no" as the client may spell them, and every viewer
// sees the count.
TEST_F(TourneyEndToEndTest, TheChopVoteReadsItsTickAsYesOrNo) {
  StartRoom();
  Set("TourneyStartSeconds", "10");
  ASSERT_NO_FATAL_FAILURE(
      Cup("&MaxEntrants=2&StartFull=Yes&BuyIn=10&EntryFee=0&PlayerChopMax=2", {"Ann", "Bob"}));
  // The vote opens as play begins.
  ASSERT_FALSE(ExpectWith(*c_["Bob"], "ICMChop", "Caption", "ICM Chop (0/2)", 60000).empty());
  const struct {
    const char* checked;
    const char* caption;
  } ticks[] = {{"yes", "ICM Chop (1/2)"}, {"no", "ICM Chop (0/2)"}, {"Yes", "ICM Chop (1/2)"}};
  for (const auto& k : ticks) {
    Request(*c_["Ann"], "ICMChopRequest",
            {{"Table", kTable}, {"Type", "T"}, {"Checked", k.checked}});
    EXPECT_FALSE(ExpectWith(*c_["Bob"], "ICMChop", "Caption", k.caption).empty()) << k.checked;
  }
}

const std::string kClash = "Clash - Table 1";

class TourneyTableEndToEndTest : public RoomProgramTest {
 protected:
  // A heads-up sit-and-go with Ann and Bob seated and ready; long turn clocks, so a turn
  // ends only by a click.
  void TwoReady() {
    Set("TourneyStartSeconds", "10");
    ASSERT_EQ(API("Command=TournamentsAdd&Name=Clash&Seats=2&MaxEntrants=2&MinPlayers=2&"
                  "StartFull=Yes&BuyIn=10&EntryFee=0&TurnClock=120&TurnWarning=60&TimeBank=0&"
                  "DisconBank=0"),
              "Result=Ok");
    ASSERT_EQ(API("Command=TournamentsOnline&Name=Clash"), "Result=Ok");
    ASSERT_NO_FATAL_FAILURE(ConnectTwo(c_["Ann"], "Ann", c_["Bob"], "Bob"));
    for (auto& [name, ws] : c_) {
      ASSERT_EQ(API("Command=AccountsIncBalance&Player=" + name + "&Amount=100"),
                "Result=Ok\r\nBalance=100\r\n");
      Request(*ws, "Register", {{"Table", "Clash"}, {"Type", "T"}});
    }
    for (auto& [name, ws] : c_) {
      ASSERT_FALSE(ExpectWith(*ws, "OpenTable", "Table", kClash).empty()) << name;
      Click(name, "Ready");
    }
  }
  void Click(const std::string& player, const std::string& button,
             const std::string& amount = "0") {
    Request(*c_[player], "Button",
            {{"Table", kClash}, {"Type", "T"}, {"Button", button}, {"Amount", amount}});
  }
  // The next betting turn's buttons and whose they are; empty when none came.
  std::string NextTurn(std::string& buttons) {
    for (auto until = Clock::now() + 60s; Clock::now() < until;)
      for (auto& [name, ws] : c_) {
        const std::string t = ws->Next(50);
        if (Field(t, "Command") == "Buttons" && Field(t, "Button1") == "Fold") {
          buttons = t;
          return name;
        }
      }
    return {};
  }
  // The player clicks what his turn does not offer.
  void OfferedAgain(const std::string& player, const std::string& shown, const std::string& button,
                    const std::string& amount) {
    Click(player, button, amount);
    ExpectButtonsAgain(*c_[player], shown, button);
  }

  std::map<std::string, std::unique_ptr<WSClient>> c_;
};

// A "Check" while a call is owed and a "Raise" where none is offered spend nothing and fold
// nothing at a tournament table, as at a ring table: the turn is offered again.
TEST_F(TourneyTableEndToEndTest, ClicksTheTurnDoesNotOfferAreOfferedAgain) {
  StartRoom();
  ASSERT_NO_FATAL_FAILURE(TwoReady());
  std::string first;
  const std::string opener = NextTurn(first);
  ASSERT_FALSE(opener.empty()) << "no turn came";
  ASSERT_EQ(Field(first, "Button2"), "Call") << "heads up, the small blind owes: " << first;
  ASSERT_NO_FATAL_FAILURE(OfferedAgain(opener, first, "Check", "0"));

  // All in: with equal stacks the other player can call or fold, no more.
  Click(opener, "Raise", "100000");
  std::string facing;
  const std::string other = NextTurn(facing);
  ASSERT_FALSE(other.empty()) << "no turn after the raise";
  ASSERT_NE(other, opener);
  ASSERT_EQ(Field(facing, "Button3"), "") << "no raise is offered: " << facing;
  ASSERT_NO_FATAL_FAILURE(OfferedAgain(other, facing, "Raise", "5000"));
  ASSERT_NO_FATAL_FAILURE(OfferedAgain(other, facing, "Check", "0"));

  // His fold still counts: the opener wins the blinds and the tournament goes on.
  Click(other, "Fold");
  EXPECT_FALSE(ExpectWith(*c_[other], "FoldCards", "Table", kClash, 20000).empty());
}

}  // namespace
}  // namespace zr
