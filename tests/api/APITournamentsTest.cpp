#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "api/APIDispatch.h"
#include "api/APITestSupport.h"
#include "foundation/EventLog.h"
#include "foundation/Globals.h"
#include "foundation/Json.h"
#include "foundation/TextUtils.h"
#include "players/Sessions.h"
#include "tournaments/TRCache.h"
#include "tournaments/TournamentSettings.h"
#include "tournaments/Tournaments.h"
#include "tournaments/TourneyDirector.h"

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
    Gui();
    APITest::TearDown();
  }
  std::vector<std::string> Gui() { return DrainQueue(TournamentsGUIQueue()); }
};

using Names = std::vector<std::string>;

TEST_F(TourneyCommands, AddGetListEditDelete) {
  ASSERT_EQ(Run("Command=TournamentsAdd&Name=Sunday&BuyIn=10&EntryFee=1&Seats=9&Note=big"),
            "Result=Ok");
  EXPECT_EQ(Gui(), Names({"Add:Sunday"}));
  EXPECT_EQ(Run("Command=TournamentsAdd&Name=SUNDAY"),
            "Result=Error\r\nError=Tournament already exists");
  ZRHold<TTournament> t = GetTournament("sunday");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->GameStatus(), tsClosed);

  const std::string got = Run("Command=TournamentsGet&Name=sunday");
  ExpectGetReply<TTrnySettings>(
      got, {"Name=Sunday\r\n", "BuyIn=10\r\n", "EntryFee=1\r\n", "Seats=9\r\n", "Note=big\r\n"});
  EXPECT_NE(Run("Command=TournamentsGet&Name=sunday&JSON=yes").find("\"Name\":\"Sunday\""),
            std::string::npos);
  EXPECT_EQ(Run("Command=TournamentsGet&Name=x"), "Result=Error\r\nError=Tournament not found");

  ASSERT_EQ(Run("Command=TournamentsAdd&Name=Alpha"), "Result=Ok");
  EXPECT_EQ(Run("Command=TournamentsList"), "Result=Ok\r\nTournaments=2\r\n");
  EXPECT_EQ(
      Run("Command=TournamentsList&Fields=Name,BuyIn&JSON=yes"),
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
  EXPECT_EQ(Run("Command=TournamentsEdit&Name=alpha"),
            "Result=Error\r\nError=Tournament is online");
  EXPECT_EQ(Run("Command=TournamentsDelete&Name=alpha"),
            "Result=Error\r\nError=Tournament is online");
  EXPECT_EQ(Run("Command=TournamentsDelete&Name=zz"),
            "Result=Error\r\nError=Tournament game not found");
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
  using Case = StatusCase<TTrnyStatus>;
  const Case cases[] = {
      {tsClosed, "Command=TournamentsPause&Name=t",
       "Result=Error\r\nError=Tournament is not running", tsClosed, false},
      {tsClosing, "Command=TournamentsPause&Name=t", "Result=Error\r\nError=Tournament is closing",
       tsClosing, false},
      {tsRegistering, "Command=TournamentsPause&Name=t",
       "Result=Error\r\nError=Tournament cannot be paused during registration", tsRegistering,
       false},
      {tsPaused, "Command=TournamentsPause&Name=t",
       "Result=Error\r\nError=Tournament is already paused", tsPaused, false},
      {tsBreak, "Command=TournamentsPause&Name=t",
       "Result=Error\r\nError=Tournament cannot be paused during rest break.", tsBreak, false},
      {tsSync, "Command=TournamentsPause&Name=t",
       "Result=Error\r\nError=Tournament cannot be paused during rest break.", tsSync, false},
      {tsResetting, "Command=TournamentsPause&Name=t", "Result=Ok", tsResetting, false},
      {tsPlaying, "Command=TournamentsPause&Name=t", "Result=Ok", tsPaused, false},
      {tsStarting, "Command=TournamentsPause&Name=t&Now=No", "Result=Ok", tsStarting, true},
      {tsPlaying, "Command=TournamentsResume&Name=t",
       "Result=Error\r\nError=Tournment is not paused", tsPlaying, false},
      {tsPaused, "Command=TournamentsResume&Name=t", "Result=Ok", tsPlaying, false},
  };
  for (const Case& c : cases) {
    t->SetGameStatus(c.from);
    t->SetPauseAfterHand(false);
    const std::string reply = Run(c.query);
    ExpectStatusCase(c, reply, t->GameStatus(), t->PauseAfterHand());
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
  EXPECT_EQ(Run("Command=TournamentsWaiting&Name=t"),
            "Result=Ok\r\nCount=2\r\nWait1=Ann\r\nWait2=Bob\r\n");
  EXPECT_EQ(Run("Command=TournamentsWaiting&Name=t&JSON=yes"),
            "{\"Result\":\"Ok\",\"Count\":2,\"Wait\":[\"Ann\",\"Bob\"]}");
  EXPECT_EQ(Run("Command=TournamentsRemoveNoShows&Name=t"),
            "Result=Error\r\nError=No players seated");
  {
    WriteGuard g(t->Lock());
    for (const char* p : {"Ann", "Bob", "Cy"}) {
      t->PlayerList.push_back(std::make_unique<TTourneyPlayer>());
      t->PlayerList.back()->Player = p;
    }
    t->PrizePlaces = 3;
  }
  EXPECT_EQ(Run("Command=TournamentsRemoveNoShows&Name=t"),
            "Result=Error\r\nError=Already in the money");
  {
    WriteGuard g(t->Lock());
    t->PrizePlaces = 2;
  }
  EXPECT_EQ(Run("Command=TournamentsRemoveNoShows&Name=t"), "Result=Ok");
  EXPECT_TRUE(t->EjectNoShows());

  CacheTourneyResult("42", "Tourney 42\r\n1. Ann");
  EXPECT_EQ(Run("Command=TournamentsResults&Number=42"), "Result=Ok\r\nTourney 42\r\n1. Ann");
  EXPECT_EQ(Run("Command=TournamentsResults&Number=43"),
            "Result=Error\r\nError=Tourney number not found in cache");
  const std::string folder = Globals().DataFolder() + "TourneyResults/";
  std::filesystem::create_directories(folder);
  std::ofstream(folder + "TR2026-12-11 " + EscapeFileName("Big/One") + ".txt") << "a\r\nb\r\n";
  EXPECT_EQ(Run("Command=TournamentsResults"),
            "Result=Ok\r\nFiles=1\r\nDate1=2026-12-11\r\nName1=Big/One\r\n");
  EXPECT_EQ(Run("Command=TournamentsResults&Date=2026-12-11&Name=Big/One&Start=1&JSON=yes"),
            "{\"Result\":\"Ok\",\"Start\":1,\"Count\":1,\"Data\":[\"b\"]}");
  EXPECT_EQ(Run("Command=TournamentsResults&Date=../../x&Name=Big/One"),
            "Result=Error\r\nError=Results file not found");
}

// A tournament for the director's commands: buy-in 10 + 1, started only by hand.
ZRHold<TTournament> Cup() {
  ZRHold<TTournament> t = GetTournament("Cup");
  t->SetBuyIn(10 * kCurrencyUnit);
  t->SetEntryFee(1 * kCurrencyUnit);
  t->SetMaxEntrants(9);
  t->SetStartFull(false);
  t->SetStartOnDemand(false);
  t->SetStartMin(0);
  t->SetStartTime(std::string(kNoStartTime));
  return t;
}

std::vector<std::string> Queued(TTournament& t) {
  std::vector<std::string> out;
  ReadGuard g(t.Lock());
  for (const TTourneyCommand& c : t.Director->GameQueue)
    out.push_back(c.Command + " " + c.Player + " " + c.Negative);
  return out;
}

TEST_F(TourneyCommands, UnknownTournamentsAndMissingParameters) {
  const std::pair<const char*, const char*> cases[] = {
      {"TournamentsOnline&Name=x", "Tournament not found"},
      {"TournamentsOffline&Name=x", "Tournament not found"},
      {"TournamentsStart&Name=x", "Tournament not found"},
      {"TournamentsRegister&Name=x&Player=ann", "Tournament not found"},
      {"TournamentsUnregister&Name=x&Player=ann", "Tournament not found"},
      {"TournamentsPlaying&Name=x", "Tournament not found"},
      {"TournamentsStats&Name=x", "Tournament not found"},
      {"TournamentsMessage&Name=x&Message=hi", "Tournament not found"},
      {"TournamentsMessage&Name=*&Message=   ", "Message parameter missing"},
      {"TournamentsMessage&Name=x", "Message parameter missing"},
      {"TournamentsOpen&Name=x", "No player specified"},
      {"TournamentsOpen&Name=x&Player=ann", "Player ann not logged in"},
  };
  for (const auto& [query, error] : cases) {
    EXPECT_EQ(Run(std::string("Command=") + query), std::string("Result=Error\r\nError=") + error)
        << query;
    EXPECT_EQ(Run(std::string("JSON=yes&Command=") + query),
              std::string("{\"Result\":\"Error\",\"Error\":\"") + error + "\"}")
        << query;
  }
  ASSERT_EQ(Run("Command=TournamentsAdd&Name=Cup"), "Result=Ok");
  EXPECT_EQ(Run("Command=TournamentsMessage&Name=*&Message=hello"), "Result=Ok");
  EXPECT_EQ(Run("Command=TournamentsMessage&Name=cup&Message=hello"), "Result=Ok");
}

TEST_F(TourneyCommands, OnlineOfflineAndStartByStatus) {
  ASSERT_EQ(Run("Command=TournamentsAdd&Name=Cup"), "Result=Ok");
  ZRHold<TTournament> t = Cup();
  struct Case {
    TTrnyStatus from;
    int waiting;
    std::string query, reply;
    TTrnyStatus to;
  };
  const Case cases[] = {
      {tsClosing, 0, "TournamentsOnline", "Result=Error\r\nError=Tournament is paused", tsClosing},
      {tsPaused, 0, "TournamentsOnline", "Result=Error\r\nError=Tournament is paused", tsPaused},
      {tsRegistering, 0, "TournamentsOnline", "Result=Error\r\nError=Tournament is already running",
       tsRegistering},
      {tsStarting, 0, "TournamentsOnline", "Result=Error\r\nError=Tournament is already running",
       tsStarting},
      {tsPlaying, 0, "TournamentsOnline", "Result=Error\r\nError=Tournament is already running",
       tsPlaying},
      {tsBreak, 0, "TournamentsOnline", "Result=Ok", tsBreak},
      {tsResetting, 0, "TournamentsOnline", "Result=Ok", tsResetting},
      {tsClosed, 0, "TournamentsOffline", "Result=Error\r\nError=Tournament is already offline",
       tsClosed},
      {tsRegistering, 0, "TournamentsOffline", "Result=Ok", tsClosing},
      {tsPlaying, 0, "TournamentsOffline&Now=YES", "Result=Ok", tsClosing},
      {tsClosed, 0, "TournamentsStart", "Result=Error\r\nError=Tournament is not online", tsClosed},
      {tsClosing, 0, "TournamentsStart", "Result=Error\r\nError=Tournament is closing", tsClosing},
      {tsRegistering, 1, "TournamentsStart",
       "Result=Error\r\nError=Tournament has less than 2 registered players", tsRegistering},
      {tsPlaying, 0, "TournamentsStart", "Result=Error\r\nError=Tournament is already running",
       tsPlaying},
      {tsPaused, 0, "TournamentsStart", "Result=Error\r\nError=Tournament is paused", tsPaused},
      {tsResetting, 0, "TournamentsStart", "Result=Error\r\nError=Tournament is still resetting",
       tsResetting},
      {tsBreak, 0, "TournamentsStart", "Result=Ok", tsBreak},
  };
  for (const Case& c : cases) {
    t->SetGameStatus(c.from);
    t->SetStartReason(srNone);
    {
      WriteGuard g(t->Lock());
      t->Waiting.Clear();
      for (int i = 0; i < c.waiting; ++i) t->Waiting.Add("P" + IntToStr(i) + "=No|0");
    }
    EXPECT_EQ(Run("Command=" + c.query + "&Name=cup"), c.reply)
        << c.query << " from " << int(c.from);
    EXPECT_EQ(t->GameStatus(), c.to) << c.query << " from " << int(c.from);
  }
  // Two registrants: the director is told to start.
  t->SetGameStatus(tsRegistering);
  {
    WriteGuard g(t->Lock());
    t->Waiting.Add("Ann=No|0");
    t->Waiting.Add("Bob=No|0");
  }
  EXPECT_EQ(Run("Command=TournamentsStart&Name=cup"), "Result=Ok");
  EXPECT_EQ(t->StartReason(), srAPI);
  // The last-run mark of a playing tournament toggles, and its setting refunds the next
  // run's registrants (none are paid here: they were written by hand).
  t->SetGameStatus(tsPlaying);
  {
    WriteGuard g(t->Lock());
    t->Waiting.Clear();
  }
  EXPECT_EQ(Run("Command=TournamentsOffline&Name=cup"), "Result=Ok");
  EXPECT_TRUE(t->LastGame());
  EXPECT_EQ(Run("Command=TournamentsOffline&Name=cup"), "Result=Ok");
  EXPECT_FALSE(t->LastGame());
  Set(vtSecondaryCurrency, "No");
  t->SetPrimaryCurrency(false);
  EXPECT_EQ(Run("Command=TournamentsOnline&Name=cup"),
            "Result=Error\r\nError=Secondary currency setting not enabled");
  t->SetGameStatus(tsClosed);
}

TEST_F(TourneyCommands, RegisterAndUnregisterGoThroughTheDirector) {
  ASSERT_EQ(Run("Command=TournamentsAdd&Name=Cup"), "Result=Ok");
  ZRHold<TTournament> t = Cup();
  AddAccount("Ann", 100 * kCurrencyUnit);
  AddAccount("Bob", 5 * kCurrencyUnit);
  AddAccount("Cy", 100 * kCurrencyUnit);
  EXPECT_EQ(Run("Command=TournamentsRegister&Name=cup&Player=ann"),
            "Result=Error\r\nError=Tournament is offline");
  t->SetGameStatus(tsRegistering);
  Set(vtBalanceNegative, "Yes");
  const std::pair<std::string, std::string> cases[] = {
      {"Player=nobody", "Result=Error\r\nError=Player account not found"},
      {"Player=bob&Negative=skip",
       "Result=Error\r\nError=Player cannot meet the buy-in requirement"},
      {"Player=ann", "Result=Ok"},
      {"Player=bob&Negative=ALLOW", "Result=Ok"},
  };
  for (const auto& [query, reply] : cases)
    EXPECT_EQ(Run("Command=TournamentsRegister&Name=cup&" + query), reply) << query;
  Set(vtBalanceNegative, "No");
  EXPECT_EQ(Run("Command=TournamentsRegister&Name=cup&Player=bob"),
            "Result=Error\r\nError=Player cannot meet the buy-in requirement");
  EXPECT_EQ(Queued(*t), Names({"Register Ann Yes", "Register Bob Yes"}));
  ProcessCommands(*t);  // as the director thread does
  EXPECT_EQ(t->WaitCount(), 2);
  EXPECT_EQ(GetAccount("Ann")->Balance(), 89 * kCurrencyUnit);
  EXPECT_EQ(GetAccount("Bob")->Balance(), -6 * kCurrencyUnit);
  EXPECT_EQ(Run("Command=TournamentsRegister&Name=cup&Player=ANN"),
            "Result=Error\r\nError=Player already registered");
  EXPECT_EQ(Run("Command=TournamentsUnregister&Name=cup&Player=cy"),
            "Result=Error\r\nError=Player not registered");
  EXPECT_EQ(Run("Command=TournamentsUnregister&Name=cup&Player=ANN"), "Result=Ok");
  EXPECT_EQ(Queued(*t), Names({"Unregister Ann "}));
  ProcessCommands(*t);
  EXPECT_EQ(t->WaitCount(), 1);
  EXPECT_EQ(GetAccount("Ann")->Balance(), 100 * kCurrencyUnit);
  EXPECT_EQ(HouseAccounts().TourneyBalance(), 10 * kCurrencyUnit);
  EXPECT_EQ(HouseAccounts().FeeBalance(), 1 * kCurrencyUnit);
  // Not yet open for the next run.
  t->SetRegMinutes(60);
  t->SetStartTime("2099-01-01 00:00");
  ASSERT_TRUE(t->PreRegistration());
  EXPECT_EQ(Run("Command=TournamentsRegister&Name=cup&Player=cy"),
            "Result=Error\r\nError=Registration period not open");
  StopGame(*t, "test");
  EXPECT_EQ(GetAccount("Bob")->Balance(), 5 * kCurrencyUnit);
  EXPECT_EQ(HouseAccounts().TourneyBalance(), 0);
  EXPECT_EQ(HouseAccounts().FeeBalance(), 0);
  t->SetGameStatus(tsClosed);
}

TEST_F(TourneyCommands, PlayingAndStatsInBothForms) {
  ASSERT_EQ(Run("Command=TournamentsAdd&Name=Cup"), "Result=Ok");
  ZRHold<TTournament> t = Cup();
  t->SetTourneyNumber(7);
  {
    WriteGuard g(t->Lock());
    for (const char* p : {"Ann", "Bob"}) {
      t->PlayerList.push_back(std::make_unique<TTourneyPlayer>());
      t->PlayerList.back()->Player = p;
      t->PlayerList.back()->TableNum = 1;
      t->PlayerList.back()->LastChips = 1500;
    }
  }
  UpdatePackets(*t);
  const std::string text = Run("Command=TournamentsPlaying&Name=cup");
  EXPECT_EQ(text.rfind("Result=Ok\r\nNumber=7\r\nTime=", 0), 0u) << text;
  EXPECT_NE(text.find("\r\nPlayer2=Bob\r\nTable2=1\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\r\nCount=2\r\n"), std::string::npos) << text;
  const std::string json = Run("Command=TournamentsPlaying&Name=cup&JSON=yes");
  EXPECT_EQ(json.rfind("{\"Result\":\"Ok\",\"Number\":7,\"Time\":\"", 0), 0u) << json;
  EXPECT_NE(
      json.find("\",\"Count\":2,\"Player\":[\"Ann\",\"Bob\"],\"Table\":[1,1],\"Seat\":[0,0],"
                "\"Chips\":[\"1500\",\"1500\"],\"Rebuys\":[0,0],\"AddOns\":[0,0],\"Rank\":[1,2],"
                "\"NoShow\":[\"Yes\",\"Yes\"],\"Away\":[0,0]}"),
      std::string::npos)
      << json;
  const std::string stats = Run("Command=TournamentsStats&Name=cup&JSON=yes");
  EXPECT_EQ(stats.rfind("{\"Result\":\"Ok\",\"Number\":7,\"Time\":\"", 0), 0u) << stats;
  EXPECT_NE(stats.find("\",\"LevelNumber\":"), std::string::npos) << stats;
  for (const char* f :
       {",\"Playing\":2,", ",\"Smallest\":1500,", ",\"Largest\":1500,", ",\"Payouts\":"})
    EXPECT_NE(stats.find(f), std::string::npos) << f << " in " << stats;
  EXPECT_NE(stats.find(",\"Payout\":["), std::string::npos) << stats;
  const std::string statsText = Run("Command=TournamentsStats&Name=cup");
  EXPECT_EQ(statsText.rfind("Result=Ok\r\nNumber=7\r\nTime=", 0), 0u) << statsText;
  EXPECT_NE(statsText.find("\r\nPlaying=2\r\n"), std::string::npos) << statsText;
  {
    WriteGuard g(t->Lock());
    t->PlayerList.clear();
  }
}

TEST_F(TourneyCommands, OpenShowsATableOfARunningTournament) {
  ASSERT_EQ(Run("Command=TournamentsAdd&Name=Cup"), "Result=Ok");
  ASSERT_EQ(Run("Command=TournamentsAdd&Name=Shut"), "Result=Ok");
  ZRHold<TTournament> t = Cup();
  auto s = std::make_shared<TPlayerSession>(nullptr, "S-TRNY-1", "10.9.8.7", "");
  s->SetPlayer("Ann");
  ASSERT_TRUE(SessionList().AddKeyObject("S-TRNY-1", s));
  EXPECT_EQ(Run("Command=TournamentsOpen&Name=shut&Player=ann"),
            "Result=Error\r\nError=Tournament has no tables");
  ASSERT_EQ(Run("Command=TournamentsOnline&Name=cup"), "Result=Ok");
  EXPECT_EQ(t->GameStatus(), tsRegistering);
  for (const char* table : {"0", "99", "x"}) {
    while (!s->QueueNext().empty()) {
    }
    EXPECT_EQ(Run(std::string("Command=TournamentsOpen&Name=cup&Player=ann&Table=") + table),
              "Result=Ok")
        << table;
    const TStringList open = ParseJSONObject(s->QueueNext());
    EXPECT_EQ(open.Values("Command"), "OpenTable") << table;
    EXPECT_EQ(open.Values("Table"), "Cup - Table 1") << table;
    EXPECT_EQ(open.Values("Type"), "T") << table;
    EXPECT_EQ(open.Values("MinChip"), "1") << table;
  }
  EXPECT_EQ(Run("Command=TournamentsOnline&Name=cup"),
            "Result=Error\r\nError=Tournament is already running");
  EXPECT_EQ(Run("Command=TournamentsOffline&Name=cup&Now=yes"), "Result=Ok");
  for (int i = 0; i < 12000 && t->GameStatus() != tsClosed; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(t->GameStatus(), tsClosed);
  SessionList().RemoveKey("S-TRNY-1");
}

}  // namespace
}  // namespace zr::test
