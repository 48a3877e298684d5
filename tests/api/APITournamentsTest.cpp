#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "api/APIDispatch.h"
#include "api/APITestSupport.h"
#include "foundation/EventLog.h"
#include "foundation/Globals.h"
#include "foundation/TextUtils.h"
#include "tournaments/TRCache.h"
#include "tournaments/TournamentSettings.h"
#include "tournaments/Tournaments.h"

namespace zr::test {
namespace {

class TourneyCommands : public APITest {
 protected:
  void SetUp() override {
    APITest::SetUp();
    LoadStore();
    FreeTournaments();
  }
  void TearDown() override {
    FreeTournaments();
    std::string cmd, key;
    while (TournamentsGUIQueue().QueueNext(cmd, key)) {
    }
    APITest::TearDown();
  }
  std::string Run(const std::string& query) { return Call("Password=secret&" + query); }
  std::vector<std::string> Gui() {
    std::vector<std::string> out;
    std::string cmd, key;
    while (TournamentsGUIQueue().QueueNext(cmd, key)) out.push_back(cmd + ":" + key);
    return out;
  }
};

using Names = std::vector<std::string>;

TEST_F(TourneyCommands, AddGetListEditDelete) {
  ASSERT_EQ(Run("Command=TournamentsAdd&Name=Sunday&BuyIn=10&EntryFee=1&Seats=9&Note=big"), "Result=Ok");
  EXPECT_EQ(Gui(), Names({"Add:Sunday"}));
  EXPECT_EQ(Run("Command=TournamentsAdd&Name=SUNDAY"), "Result=Error\r\nError=Tournament already exists");
  ZRHold<TTournament> t = GetTournament("sunday");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->GameStatus(), tsClosed);

  const std::string got = Run("Command=TournamentsGet&Name=sunday");
  TTrnySettings names;
  size_t at = 0;
  for (const auto& [name, row] : names.APIList) {
    const size_t p = got.find("\r\n" + name + "=", at);
    ASSERT_NE(p, std::string::npos) << name << " in " << got;
    at = p + 1;
  }
  for (const char* f : {"Name=Sunday\r\n", "BuyIn=10\r\n", "EntryFee=1\r\n", "Seats=9\r\n", "Note=big\r\n"})
    EXPECT_NE(got.find(f), std::string::npos) << f << " in " << got;
  EXPECT_NE(Run("Command=TournamentsGet&Name=sunday&JSON=yes").find("\"Name\":\"Sunday\""), std::string::npos);
  EXPECT_EQ(Run("Command=TournamentsGet&Name=x"), "Result=Error\r\nError=Tournament not found");

  ASSERT_EQ(Run("Command=TournamentsAdd&Name=Alpha"), "Result=Ok");
  EXPECT_EQ(Run("Command=TournamentsList"), "Result=Ok\r\nTournaments=2\r\n");
  EXPECT_EQ(Run("Command=TournamentsList&Fields=Name,BuyIn&JSON=yes"),
            "{\"Result\":\"Ok\",\"Tournaments\":2,\"Name\":[\"Alpha\",\"Sunday\"],\"BuyIn\":[1500,10]}");
  Gui();
  LogData().ClearEventLog();
  EXPECT_EQ(Run("Command=TournamentsEdit&Name=sunday"), "Result=Ok");
  EXPECT_EQ(Gui(), Names({"Del:Sunday", "Add:sunday"}));
  EXPECT_NE(LogData().GetAllEvents().find("sunday created from Sunday (*API*)"), std::string::npos);
  EXPECT_EQ(Run("Command=TournamentsEdit&Name=sunday&NewName=ALPHA"),
            "Result=Error\r\nError=Tournament already exists");
  EXPECT_EQ(Run("Command=TournamentsEdit&Name=sunday&BuyIn=20"), "Result=Ok");
  EXPECT_EQ(Gui(), Names({"Ref:sunday"}));
  EXPECT_NE(Run("Command=TournamentsGet&Name=sunday").find("BuyIn=20\r\n"), std::string::npos);
  GetTournament("alpha")->SetGameStatus(tsRegistering);
  EXPECT_EQ(Run("Command=TournamentsEdit&Name=alpha"), "Result=Error\r\nError=Tournament is online");
  EXPECT_EQ(Run("Command=TournamentsDelete&Name=alpha"), "Result=Error\r\nError=Tournament is online");
  EXPECT_EQ(Run("Command=TournamentsDelete&Name=zz"), "Result=Error\r\nError=Tournament game not found");
  EXPECT_EQ(Run("Command=TournamentsDelete&Name=SUNDAY"), "Result=Ok");
  EXPECT_FALSE(GetTournament("sunday"));
  // Stored: a reload finds the remaining one.
  FreeTournaments();
  ASSERT_EQ(LoadTournaments(), "");
  EXPECT_TRUE(GetTournament("alpha"));
  EXPECT_FALSE(GetTournament("sunday"));
}

TEST_F(TourneyCommands, PauseResumeByStatus) {
  ASSERT_EQ(Run("Command=TournamentsAdd&Name=T"), "Result=Ok");
  ZRHold<TTournament> t = GetTournament("T");
  struct Case {
    TTrnyStatus from;
    std::string query, reply;
    TTrnyStatus to;
    bool pauseAfter;
  };
  const Case cases[] = {
      {tsClosed, "Command=TournamentsPause&Name=t", "Result=Error\r\nError=Tournament is not running", tsClosed, false},
      {tsClosing, "Command=TournamentsPause&Name=t", "Result=Error\r\nError=Tournament is closing", tsClosing, false},
      {tsRegistering, "Command=TournamentsPause&Name=t", "Result=Error\r\nError=Tournament cannot be paused during registration", tsRegistering, false},
      {tsPaused, "Command=TournamentsPause&Name=t", "Result=Error\r\nError=Tournament is already paused", tsPaused, false},
      {tsBreak, "Command=TournamentsPause&Name=t", "Result=Error\r\nError=Tournament cannot be paused during rest break.", tsBreak, false},
      {tsSync, "Command=TournamentsPause&Name=t", "Result=Error\r\nError=Tournament cannot be paused during rest break.", tsSync, false},
      {tsResetting, "Command=TournamentsPause&Name=t", "Result=Ok", tsResetting, false},
      {tsPlaying, "Command=TournamentsPause&Name=t", "Result=Ok", tsPaused, false},
      {tsStarting, "Command=TournamentsPause&Name=t&Now=No", "Result=Ok", tsStarting, true},
      {tsPlaying, "Command=TournamentsResume&Name=t", "Result=Error\r\nError=Tournment is not paused", tsPlaying, false},
      {tsPaused, "Command=TournamentsResume&Name=t", "Result=Ok", tsPlaying, false},
  };
  for (const Case& c : cases) {
    t->SetGameStatus(c.from);
    t->SetPauseAfterHand(false);
    EXPECT_EQ(Run(c.query), c.reply) << c.query << " from " << int(c.from);
    EXPECT_EQ(t->GameStatus(), c.to) << c.query << " from " << int(c.from);
    EXPECT_EQ(t->PauseAfterHand(), c.pauseAfter) << c.query << " from " << int(c.from);
  }
  t->SetGameStatus(tsClosed);
}

TEST_F(TourneyCommands, WaitingNoShowsAndResults) {
  ASSERT_EQ(Run("Command=TournamentsAdd&Name=T"), "Result=Ok");
  ZRHold<TTournament> t = GetTournament("T");
  {
    WriteGuard g(t->Lock());
    t->Waiting.Add("Ann=Yes|0");
    t->Waiting.Add("Bob=No|1");
  }
  EXPECT_EQ(Run("Command=TournamentsWaiting&Name=t"), "Result=Ok\r\nCount=2\r\nWait1=Ann\r\nWait2=Bob\r\n");
  EXPECT_EQ(Run("Command=TournamentsWaiting&Name=t&JSON=yes"), "{\"Result\":\"Ok\",\"Count\":2,\"Wait\":[\"Ann\",\"Bob\"]}");
  EXPECT_EQ(Run("Command=TournamentsRemoveNoShows&Name=t"), "Result=Error\r\nError=No players seated");
  {
    WriteGuard g(t->Lock());
    for (const char* p : {"Ann", "Bob", "Cy"}) {
      t->PlayerList.push_back(std::make_unique<TTourneyPlayer>());
      t->PlayerList.back()->Player = p;
    }
    t->PrizePlaces = 3;
  }
  EXPECT_EQ(Run("Command=TournamentsRemoveNoShows&Name=t"), "Result=Error\r\nError=Already in the money");
  {
    WriteGuard g(t->Lock());
    t->PrizePlaces = 2;
  }
  EXPECT_EQ(Run("Command=TournamentsRemoveNoShows&Name=t"), "Result=Ok");
  EXPECT_TRUE(t->EjectNoShows());

  CacheTourneyResult("42", "Tourney 42\r\n1. Ann");
  EXPECT_EQ(Run("Command=TournamentsResults&Number=42"), "Result=Ok\r\nTourney 42\r\n1. Ann");
  EXPECT_EQ(Run("Command=TournamentsResults&Number=43"), "Result=Error\r\nError=Tourney number not found in cache");
  const std::string folder = Globals().DataFolder() + "TourneyResults/";
  std::filesystem::create_directories(folder);
  std::ofstream(folder + "TR2026-12-11 " + EscapeFileName("Big/One") + ".txt") << "a\r\nb\r\n";
  EXPECT_EQ(Run("Command=TournamentsResults"), "Result=Ok\r\nFiles=1\r\nDate1=2026-12-11\r\nName1=Big/One\r\n");
  EXPECT_EQ(Run("Command=TournamentsResults&Date=2026-12-11&Name=Big/One&Start=1&JSON=yes"),
            "{\"Result\":\"Ok\",\"Start\":1,\"Count\":1,\"Data\":[\"b\"]}");
  EXPECT_EQ(Run("Command=TournamentsResults&Date=../../x&Name=Big/One"), "Result=Error\r\nError=Results file not found");
}

}  // namespace
}  // namespace zr::test
