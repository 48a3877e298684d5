// A tournament table as its players meet it: the real program, two player clients over
// loopback WebSockets, the HTTP API for the tournament.
#include "service/RoomProgram.h"

namespace zr {
namespace {

const std::string kTable = "Clash - Table 1";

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
      ASSERT_FALSE(ExpectWith(*ws, "OpenTable", "Table", kTable).empty()) << name;
      Click(name, "Ready");
    }
  }
  void Click(const std::string& player, const std::string& button,
             const std::string& amount = "0") {
    Request(*c_[player], "Button",
            {{"Table", kTable}, {"Type", "T"}, {"Button", button}, {"Amount", amount}});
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
  EXPECT_FALSE(ExpectWith(*c_[other], "FoldCards", "Table", kTable, 20000).empty());
}

}  // namespace
}  // namespace zr
