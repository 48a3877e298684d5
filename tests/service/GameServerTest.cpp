#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "crash/CrashServices.h"
#include "crash/ThreadHelpers.h"
#include "foundation/EventLog.h"
#include "foundation/Globals.h"
#include "players/Media.h"
#include "players/PlayerTestSupport.h"
#include "ring/RingGamesTestSupport.h"
#include "service/GameServer.h"
#include "service/Housekeeping.h"
#include "support/SettingOverride.h"
#include "tournaments/TournamentSettings.h"
#include "tournaments/Tournaments.h"

namespace zr::test {
namespace {

// The game server's start and stop with the real steps below it: the client resources, the
// session registry, the lobby-list, who-is-online and callback threads and the tournaments.
class GameServerTest : public RingTest {
 protected:
  void SetUp() override {
    RingTest::SetUp();
    // A fresh catalogue's only setting that does not validate.
    siteName_ = std::make_unique<SettingOverride>(vtSiteName, "Test room");
  }
  void TearDown() override {
    if (Globals().Running()) (void)StopServer(true);
    FreeTournaments();
    SessionList().Clear(true);
    std::string cmd, key;
    while (TournamentsGUIQueue().QueueNext(cmd, key)) {
    }
    while (ConnectionsGUIQueue().QueueNext(cmd, key)) {
    }
    siteName_.reset();
    RingTest::TearDown();
  }
  // A tournament with the row defaults, set to start on its own, filed in TournamentList.
  TTournamentPtr NewTournament(const std::string& name) {
    TTrnySettings s;
    s.ResetDefaults();
    s.GameID.Value = name;
    TTournamentPtr t = TTournament::Create(name, "");
    s.SaveTo(*t);
    EXPECT_TRUE(TournamentList().AddKeyObject(name, t));
    return t;
  }
  bool EventLogged(const std::string& text) {
    return LogData().GetAllEvents().find(text) != std::string::npos;
  }
  // The game server's own threads that are alive now, by name.
  static std::vector<std::string> ServerThreads() {
    std::vector<std::string> alive;
    for (const char* name : {"ZR_GameList (", "ZR_Logins (", "ZR_Callback ("})
      for (ThreadId id : ThreadIdList())
        if (ThreadNameText(id, true).rfind(name, 0) == 0)
          alive.push_back(std::string(name, std::strlen(name) - 2));
    return alive;
  }
  // Whatever the game server serves its clients from (the images and sounds) is loaded.
  static bool ResourcesLoaded() { return FindImage("Chips") != nullptr; }

  std::unique_ptr<SettingOverride> siteName_;
};

TEST_F(GameServerTest, StartRefusalsLeaveTheServerOffline) {
  struct Case {
    std::vector<std::pair<TVarType, std::string>> settings;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {{{vtLanguage1, "Yes"},
        {vtLanguage2, "Yes"},
        {vtLanguage3, "No"},
        {vtLanguage4, "Yes"},
        {vtLanguage5, "Yes"}},
       "You cannot enable Language 4 unless Language 3 is also enabled."},
      {{{vtLanguage5, "Yes"}}, "You cannot enable Language 5 unless Language 4 is also enabled."},
      {{{vtLanguage3, "Yes"}}, "You cannot enable Language 3 unless Language 2 is also enabled."},
      {{{vtLanguage2, "Yes"}}, "You cannot enable Language 2 unless Language 1 is also enabled."},
      {{{vtSiteName, ""}}, "Site name must be from 1 to 50 characters"},
  };
  for (const Case& c : cases) {
    std::vector<std::unique_ptr<SettingOverride>> overrides;
    for (const auto& [vt, value] : c.settings)
      overrides.push_back(std::make_unique<SettingOverride>(vt, value));
    const std::string result = StartServer();
    EXPECT_EQ(result, c.expected);
    EXPECT_FALSE(Globals().Running()) << result;
  }
  EXPECT_FALSE(ResourcesLoaded());
  EXPECT_TRUE(ServerThreads().empty());
  EXPECT_FALSE(EventLogged("Game server started"));
}

TEST_F(GameServerTest, OnlyAutoStartTablesAreValidated) {
  TRingGamePtr manual = NewTable("Manual");
  manual->SetAutoStart(false);
  manual->SetBuyInMin(-5);  // invalid, but never opened by the start
  TRingGamePtr table = NewTable("Auto");
  TRingSettings s;
  s.LoadFrom(*table);
  EXPECT_EQ(s.Validate(true), "");
  table->SetBuyInMin(-5);
  s.LoadFrom(*table);
  const std::string problem = s.Validate(true);
  ASSERT_NE(problem, "");
  EXPECT_EQ(StartServer(), "Error in ring game Auto: " + problem);
  EXPECT_FALSE(Globals().Running());
  EXPECT_EQ(table->GameStatus(), rsClosed);

  // A tournament refusal comes after the tables' check.
  table->SetBuyInMin(C(400));
  NewTournament("Daily")->SetTurnClock(5);
  EXPECT_EQ(StartServer(), "Error in tournament Daily: Turn Clock must be from 10 to 120 seconds");
  EXPECT_FALSE(Globals().Running());
}

TEST_F(GameServerTest, StartOpensAutoTablesInOrderAndWarnsOfExpiredStartTimes) {
  TRingGamePtr a = NewTable("Alpha");
  TRingGamePtr b = NewTable("Beta");
  b->SetAutoStart(false);
  TTournamentPtr daily = NewTournament("Daily");
  daily->SetStartTime("2000-01-01 10:00");
  Client stale;  // a session of an earlier run
  stale.Start();
  ASSERT_TRUE(stale.Session());
  EXPECT_EQ(StartServer(), kExpiredStartWarning);
  EXPECT_TRUE(Globals().Running());
  EXPECT_NE(a->GameStatus(), rsClosed);
  EXPECT_EQ(b->GameStatus(), rsClosed);
  EXPECT_NE(daily->GameStatus(), tsClosed);
  EXPECT_TRUE(EventLogged("|System|Game server started"));
  EXPECT_TRUE(ResourcesLoaded());
  EXPECT_FALSE(stale.Session()) << "the registry starts empty";
  // A started thread names itself once it runs.
  EXPECT_TRUE(WaitUntil([] { return ServerThreads().size() == 3; }));
  EXPECT_EQ(ServerThreads(), (std::vector<std::string>{"ZR_GameList", "ZR_Logins", "ZR_Callback"}));

  // A client of this run is told before its session goes, and the resources go last.
  Client online;
  online.Start();
  online.Frames();
  EXPECT_EQ(StopServer(false), "");
  EXPECT_FALSE(Globals().Running());
  EXPECT_TRUE(EventLogged("|System|Game server stopped"));
  EXPECT_EQ(daily->GameStatus(), tsClosed);
  const std::vector<std::string> told = online.conn->TakeOut();
  ASSERT_FALSE(told.empty());
  EXPECT_NE(told.back().find("\"Disconnect\":\"Yes\""), std::string::npos) << told.back();
  EXPECT_EQ(SessionList().Count(), 0);
  EXPECT_TRUE(ServerThreads().empty());
  EXPECT_FALSE(ResourcesLoaded());
  EXPECT_EQ(StopServer(false), "Server not running");
}

TEST_F(GameServerTest, StopIsRefusedAtTheFirstTableWithPlayersUnlessForced) {
  AddAccount("Ann", C(1000));
  TRingGamePtr a = NewTable("Alpha");
  TRingGamePtr b = NewTable("Beta");
  TRingGamePtr c = NewTable("Gamma");
  Sit(*b, 1, "Ann", C(400), ssSitOut);
  ASSERT_EQ(StartServer(), "");
  EXPECT_EQ(StopServer(false),
            "Beta has seated players. You must close it manually before stopping the game server.");
  EXPECT_TRUE(Globals().Running());
  a->WaitForThread();
  EXPECT_EQ(a->GameStatus(), rsClosed);  // before the refusing table: closing
  EXPECT_NE(b->GameStatus(), rsClosed);
  EXPECT_NE(c->GameStatus(), rsClosed);  // after it: untouched
  EXPECT_FALSE(EventLogged("Game server stopped"));

  EXPECT_EQ(StopServer(true), "");
  EXPECT_FALSE(Globals().Running());
  b->WaitForThread();
  EXPECT_EQ(Balance("Ann"), C(1000));  // paid back
}

TEST_F(GameServerTest, SessionIdsStartAgainAfterAStopAndAStart) {
  ASSERT_EQ(StartServer(), "");
  const std::string first = Globals().NextSessionID();
  Globals().NextSessionID();
  ASSERT_EQ(StopServer(false), "");
  ASSERT_EQ(StartServer(), "");
  EXPECT_EQ(Globals().NextSessionID(), first);
}

// Two console commands at once: every start and stop runs whole, so the server's state
// and its threads always match (the timer thread exists exactly while it runs).
TEST_F(GameServerTest, ConcurrentStartsAndStopsDoNotInterleave) {
  TRingGamePtr table = NewTable("Alpha");
  std::atomic<int> started{0}, stopped{0};
  auto worker = [&](bool starter) {
    for (int i = 0; i < 20; ++i) {
      if (starter) {
        const std::string result = StartServer();
        if (result.empty())
          ++started;
        else
          EXPECT_EQ(result, kAlreadyOnline);
      } else if (StopServer(false).empty()) {
        ++stopped;
      }
    }
  };
  std::thread a(worker, true), b(worker, false), c(worker, true), d(worker, false);
  a.join();
  b.join();
  c.join();
  d.join();
  const int open = Globals().Running() ? 1 : 0;
  EXPECT_EQ(started.load(), stopped.load() + open);
  const std::string log = LogData().GetAllEvents();
  size_t starts = 0, stops = 0;
  for (size_t p = 0; (p = log.find("Game server started", p)) != std::string::npos; ++p) ++starts;
  for (size_t p = 0; (p = log.find("Game server stopped", p)) != std::string::npos; ++p) ++stops;
  EXPECT_EQ(starts, static_cast<size_t>(started.load()));
  EXPECT_EQ(stops, static_cast<size_t>(stopped.load()));
}

}  // namespace
}  // namespace zr::test
