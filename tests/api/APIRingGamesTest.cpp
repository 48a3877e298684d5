#include <gtest/gtest.h>

#include "api/APIDispatch.h"
#include "api/APITestSupport.h"
#include "foundation/EventLog.h"
#include "ring/PlayerServices.h"
#include "ring/RingGameSettings.h"
#include "ring/RingGames.h"
#include "support/RecordingPlayerServices.h"
#include "support/RingGameTestAccess.h"

namespace zr::test {
namespace {

class RingCommands : public APITest {
 protected:
  void SetUp() override {
    APITest::SetUp();
    LoadStore();
    services_ = std::make_unique<ScopedPlayerServices>(rec_);
  }
  void TearDown() override {
    FreeRingGames();
    services_.reset();
    LogData().Stop();
    APITest::TearDown();
  }
  std::vector<std::string> Gui() { return DrainQueue(RingGamesGUIQueue()); }
  ZRHold<TRingGame> Table(const std::string& name) { return GetRingGame(name); }

  RecordingPlayerServices rec_;
  std::unique_ptr<ScopedPlayerServices> services_;
};

using Names = std::vector<std::string>;

TEST_F(RingCommands, AddGetListRoundTrip) {
  ASSERT_EQ(Run("Command=RingGamesAdd&Name=Table 1&Seats=6&SmallBlind=1&BigBlind=2&BuyInMin=20"
                "&BuyInMax=200&BuyInDef=100&Description=Nice&Note=n1"),
            "Result=Ok");
  EXPECT_EQ(Gui(), Names({"Add:Table 1", "Ref:Table 1"}));  // then the rebuilt packets
  EXPECT_EQ(Run("Command=RingGamesAdd&Name=TABLE 1"),
            "Result=Error\r\nError=Ring game already exists");
  ZRHold<TRingGame> t = Table("table 1");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->GameStatus(), rsClosed);
  EXPECT_EQ(t->Seats(), 6);

  // Get gives every API setting, in list order, with what Add stored.
  const std::string got = Run("Command=RingGamesGet&Name=table 1");
  ExpectGetReply<TRingSettings>(
      got, {"Name=Table 1\r\n", "Seats=6\r\n", "SmallBlind=1\r\n", "BigBlind=2\r\n",
            "BuyInMax=200\r\n", "Description=Nice\r\n", "Note=n1\r\n", "Status=Offline\r\n"});
  const std::string gotJson = Run("Command=RingGamesGet&Name=table 1&JSON=yes");
  EXPECT_NE(gotJson.find("\"Name\":\"Table 1\""), std::string::npos) << gotJson;
  EXPECT_NE(gotJson.find("\"Seats\":6"), std::string::npos) << gotJson;
  EXPECT_EQ(Run("Command=RingGamesGet&Name=nope"), "Result=Error\r\nError=Ring game not found");

  ASSERT_EQ(Run("Command=RingGamesAdd&Name=Alpha&Seats=2"), "Result=Ok");
  EXPECT_EQ(Run("Command=RingGamesList"), "Result=Ok\r\nRingGames=2\r\n");
  EXPECT_EQ(Run("Command=RingGamesList&Fields=Name,Seats,Status"),
            "Result=Ok\r\nRingGames=2\r\nName1=Alpha\r\nStatus1=Offline\r\nSeats1=2\r\n"
            "Name2=Table 1\r\nStatus2=Offline\r\nSeats2=6\r\n");
  EXPECT_EQ(Run("Command=RingGamesList&Fields=name,seats&JSON=yes"),
            "{\"Result\":\"Ok\",\"RingGames\":2,\"Name\":[\"Alpha\",\"Table 1\"],\"Seats\":[2,6]}");
  // An invalid setting is refused with the validator's message and nothing is filed.
  const std::string bad = Run("Command=RingGamesAdd&Name=Beta&Seats=99");
  EXPECT_EQ(bad.rfind("Result=Error\r\nError=", 0), 0u) << bad;
  EXPECT_FALSE(Table("Beta"));
}

TEST_F(RingCommands, EditRenamesAndRefusals) {
  ASSERT_EQ(Run("Command=RingGamesAdd&Name=Table 1"), "Result=Ok");
  ASSERT_EQ(Run("Command=RingGamesAdd&Name=Other"), "Result=Ok");
  Gui();
  LogData().ClearEventLog();
  // Name in another case and no NewName renames to that spelling.
  EXPECT_EQ(Run("Command=RingGamesEdit&Name=table 1"), "Result=Ok");
  EXPECT_EQ(Gui(), Names({"Del:Table 1", "Add:table 1", "Ref:table 1"}));
  ASSERT_TRUE(Table("TABLE 1"));
  EXPECT_EQ(Table("TABLE 1")->GameID(), "table 1");
  EXPECT_NE(LogData().GetAllEvents().find("table 1 created from Table 1 (*API*)"),
            std::string::npos);
  EXPECT_EQ(Run("Command=RingGamesEdit&Name=table 1&NewName=table 1"),
            "Result=Error\r\nError=Ring game already exists");
  EXPECT_EQ(Run("Command=RingGamesEdit&Name=table 1&NewName=OTHER"),
            "Result=Error\r\nError=Ring game already exists");
  EXPECT_EQ(Run("Command=RingGamesEdit&Name=table 1&Note=x"), "Result=Ok");
  EXPECT_EQ(Gui(), Names({"Ref:table 1"}));
  EXPECT_NE(LogData().GetAllEvents().find("table 1 edited (*API*)"), std::string::npos);
  EXPECT_EQ(Run("Command=RingGamesEdit&Name=zz"), "Result=Error\r\nError=Ring game not found");
  Table("other")->SetGameStatus(rsWaiting);
  EXPECT_EQ(Run("Command=RingGamesEdit&Name=other&Note=y"),
            "Result=Error\r\nError=Ring game is online");
  EXPECT_EQ(Run("Command=RingGamesDelete&Name=other"), "Result=Error\r\nError=Ring game is online");
  Table("other")->SetGameStatus(rsClosed);
  EXPECT_EQ(Run("Command=RingGamesDelete&Name=OTHER"), "Result=Ok");
  EXPECT_FALSE(Table("Other"));
  EXPECT_EQ(Run("Command=RingGamesDelete&Name=other"), "Result=Error\r\nError=Ring game not found");
}

// The status machine of Offline, Pause, Resume and Start, without a table thread.
TEST_F(RingCommands, StatusCommandsByStatus) {
  ASSERT_EQ(Run("Command=RingGamesAdd&Name=T"), "Result=Ok");
  ZRHold<TRingGame> t = Table("T");
  using Case = StatusCase<TRingStatus>;
  const Case cases[] = {
      {rsClosed, "Command=RingGamesOffline&Name=t",
       "Result=Error\r\nError=Ring game is already offline", rsClosed, false},
      {rsCloseNow, "Command=RingGamesOffline&Name=t&Now=yes",
       "Result=Error\r\nError=Ring game is already closing.", rsCloseNow, false},
      {rsCloseHand, "Command=RingGamesOffline&Name=t",
       "Result=Error\r\nError=Ring game is already closing after current hand", rsCloseHand, false},
      {rsClosed, "Command=RingGamesPause&Name=t", "Result=Error\r\nError=Ring game is not running",
       rsClosed, false},
      {rsCloseNow, "Command=RingGamesPause&Name=t", "Result=Error\r\nError=Ring game is closing",
       rsCloseNow, false},
      {rsPaused, "Command=RingGamesPause&Name=t",
       "Result=Error\r\nError=Ring game is already paused", rsPaused, false},
      {rsRunning, "Command=RingGamesPause&Name=t", "Result=Ok", rsPaused, false},
      {rsRunning, "Command=RingGamesPause&Name=t&Now=NO", "Result=Ok", rsRunning, true},
      {rsWaiting, "Command=RingGamesPause&Name=t&Now=yes", "Result=Ok", rsWaiting, true},
      {rsRunning, "Command=RingGamesResume&Name=t", "Result=Error\r\nError=Ring game is not paused",
       rsRunning, false},
      {rsPaused, "Command=RingGamesResume&Name=t&JSON=yes", "{\"Result\":\"Ok\"}", rsRunning,
       false},
      {rsRunning, "Command=RingGamesStart&Name=t",
       "Result=Error\r\nError=Ring game is not in wait mode", rsRunning, false},
      {rsWaiting, "Command=RingGamesStart&Name=t", "Result=Ok", rsRunning, false},
      {rsPaused, "Command=RingGamesOnline&Name=t", "Result=Error\r\nError=Ring game is paused",
       rsPaused, false},
      {rsCloseHand, "Command=RingGamesOnline&Name=t", "Result=Error\r\nError=Ring game is closing",
       rsCloseHand, false},
      {rsWaiting, "Command=RingGamesOnline&Name=t",
       "Result=Error\r\nError=Ring game is already running", rsWaiting, false},
  };
  for (const Case& c : cases) {
    t->SetGameStatus(c.from);
    t->SetPauseAfter(false);
    Gui();
    const std::string reply = Run(c.query);
    ExpectStatusCase(c, reply, t->GameStatus(), t->PauseAfter());
    EXPECT_EQ(Gui().size(),
              c.query.find("Offline") == std::string::npos || c.reply == "Result=Ok" ? 1u : 0u)
        << c.query;
  }
  t->SetGameStatus(rsClosed);
  EXPECT_EQ(Run("Command=RingGamesPause&Name=x"), "Result=Error\r\nError=Ring game not found");
}

TEST_F(RingCommands, OnlineOfflineOpensAndClosesTheTable) {
  ASSERT_EQ(Run("Command=RingGamesAdd&Name=Live&PrimaryCurrency=No"), "Result=Ok");
  Set(vtSecondaryCurrency, "No");
  EXPECT_EQ(Run("Command=RingGamesOnline&Name=live"),
            "Result=Error\r\nError=Secondary currency setting not enabled");
  Set(vtSecondaryCurrency, "Yes");
  EXPECT_EQ(Run("Command=RingGamesOnline&Name=live"), "Result=Ok");
  ZRHold<TRingGame> t = Table("live");
  EXPECT_NE(t->GameStatus(), rsClosed);
  EXPECT_EQ(Run("Command=RingGamesOffline&Name=live&Now=Yes"), "Result=Ok");
  t->WaitForThread();
  EXPECT_EQ(t->GameStatus(), rsClosed);
}

TEST_F(RingCommands, PlayersWaitingEjectMessageOpen) {
  ASSERT_EQ(Run("Command=RingGamesAdd&Name=T"), "Result=Ok");
  ZRHold<TRingGame> t = Table("T");
  {
    WriteGuard g(t->Lock());
    Engine(t).Waiting.Add("Ann=0");
    Engine(t).Waiting.Add("Bob=0");
    Engine(t).Seat[3].Player = "Bob";
    Engine(t).Seat[3].Status = ssPlaying;
    Engine(t).Seat[3].Chips = 5 * kCurrencyUnit;
  }
  Engine(t).BuildPlayerInfo();
  EXPECT_EQ(Run("Command=RingGamesPlaying&Name=t"),
            "Result=Ok\r\nPlayer1=Bob\r\nSeat1=3\r\nChips1=5\r\nNet1=0\r\nAway1=0\r\nCount=1\r\n");
  EXPECT_EQ(Run("Command=RingGamesPlaying&Name=t&JSON=yes"),
            "{\"Result\":\"Ok\",\"Count\":1,\"Player\":[\"Bob\"],\"Seat\":[3],\"Chips\":[5],"
            "\"Net\":[0],\"Away\":[0]}");
  EXPECT_EQ(Run("Command=RingGamesWaiting&Name=t"),
            "Result=Ok\r\nCount=2\r\nWait1=Ann\r\nWait2=Bob\r\n");
  EXPECT_EQ(Run("Command=RingGamesWaiting&Name=t&JSON=yes"),
            "{\"Result\":\"Ok\",\"Count\":2,\"Wait\":[\"Ann\",\"Bob\"]}");

  // Bob both waits and sits: the waiting entry goes.
  EXPECT_EQ(Run("Command=RingGamesEject&Name=t&Player= bob "), "Result=Ok");
  EngineCommand cmd;
  ASSERT_TRUE(t->QueueNext(cmd));
  EXPECT_EQ(cmd.Text(), "Command=Unregister|Player=bob");
  {
    WriteGuard g(t->Lock());
    Engine(t).Waiting.Clear();
  }
  EXPECT_EQ(Run("Command=RingGamesEject&Name=t&Player=bob"), "Result=Ok");
  ASSERT_TRUE(t->QueueNext(cmd));
  EXPECT_EQ(cmd.Text(), "Command=UnseatPlayer|Player=bob");
  EXPECT_EQ(Run("Command=RingGamesEject&Name=t&Player=cy"),
            "Result=Error\r\nError=Player not found");
  EXPECT_EQ(Run("Command=RingGamesEject&Name=t"), "Result=Error\r\nError=Missing Player parameter");

  EXPECT_EQ(Run("Command=RingGamesMessage&Name=*&Message= "),
            "Result=Error\r\nError=Message parameter missing");
  EXPECT_EQ(Run("Command=RingGamesMessage&Name=zz&Message=hi"),
            "Result=Error\r\nError=Ring game not found");
  rec_.Clear();
  EXPECT_EQ(Run("Command=RingGamesMessage&Name=*&Message= hello "), "Result=Ok");
  ASSERT_EQ(rec_.Count("Chat"), 1);
  EXPECT_NE(rec_.Lines("Chat")[0].find("hello"), std::string::npos) << rec_.Lines("Chat")[0];

  EXPECT_EQ(Run("Command=RingGamesOpen&Name=t"), "Result=Error\r\nError=No player specified");
  rec_.SetOffline("Zed", true);
  EXPECT_EQ(Run("Command=RingGamesOpen&Name=t&Player=Zed"),
            "Result=Error\r\nError=Player Zed not logged in");
  EXPECT_EQ(Run("Command=RingGamesOpen&Name=zz&Player=Ann"),
            "Result=Error\r\nError=Ring game not found");
  EXPECT_EQ(Run("Command=RingGamesOpen&Name=t&Player=Ann"), "Result=Ok");
}

}  // namespace
}  // namespace zr::test
