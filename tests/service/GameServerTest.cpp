#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "foundation/EventLog.h"
#include "foundation/Globals.h"
#include "ring/RingGamesTestSupport.h"
#include "service/GameServer.h"
#include "service/Housekeeping.h"
#include "service/ServiceHooks.h"
#include "support/SettingOverride.h"

namespace zr::test {
namespace {

class GameServerTest : public RingTest {
 protected:
  void SetUp() override {
    RingTest::SetUp();
    // A fresh catalogue's only setting that does not validate.
    siteName_ = std::make_unique<SettingOverride>(vtSiteName, "Test room");
    oldHooks_ = ServiceHooks();
    TServiceHooks& h = ServiceHooks();
    auto record = [this](const char* what) {
      return [this, what] {
        std::lock_guard g(callsLock_);
        calls_.push_back(what);
      };
    };
    h.LoadClientResources = record("resources");
    h.ClearSessions = record("sessions cleared");
    h.StartGameListThread = record("game list");
    h.AutoStartTournaments = [record] {
      record("tournaments")();
      return 0;
    };
    h.StartLoginsThread = record("logins");
    h.StartCallbackThread = record("callback");
    h.StopTournaments = [record](bool) {
      record("stop tournaments")();
      return std::string();
    };
    h.StopGameListThread = record("stop game list");
    h.LogoutAllSessions = record("logout all");
    h.StopCallbackThread = record("stop callback");
    h.StopLoginsThread = record("stop logins");
    h.FreeClientResources = record("free resources");
  }
  void TearDown() override {
    if (Globals().Running()) (void)StopServer(true);
    ServiceHooks() = oldHooks_;
    siteName_.reset();
    RingTest::TearDown();
  }
  std::vector<std::string> Calls() {
    std::lock_guard g(callsLock_);
    return calls_;
  }
  bool EventLogged(const std::string& text) {
    return LogData().GetAllEvents().find(text) != std::string::npos;
  }

  std::unique_ptr<SettingOverride> siteName_;
  TServiceHooks oldHooks_;
  std::mutex callsLock_;
  std::vector<std::string> calls_;
};

TEST_F(GameServerTest, StartRefusalsLeaveTheServerOffline) {
  struct Case {
    std::vector<std::pair<TVarType, std::string>> settings;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {{{vtLanguage1, "Yes"}, {vtLanguage2, "Yes"}, {vtLanguage3, "No"}, {vtLanguage4, "Yes"}, {vtLanguage5, "Yes"}},
       "You cannot enable Language 4 unless Language 3 is also enabled."},
      {{{vtLanguage5, "Yes"}}, "You cannot enable Language 5 unless Language 4 is also enabled."},
      {{{vtLanguage3, "Yes"}}, "You cannot enable Language 3 unless Language 2 is also enabled."},
      {{{vtLanguage2, "Yes"}}, "You cannot enable Language 2 unless Language 1 is also enabled."},
      {{{vtSiteName, ""}}, "Site name must be from 1 to 50 characters"},
  };
  for (const Case& c : cases) {
    std::vector<std::unique_ptr<SettingOverride>> overrides;
    for (const auto& [vt, value] : c.settings) overrides.push_back(std::make_unique<SettingOverride>(vt, value));
    const std::string result = StartServer();
    EXPECT_EQ(result, c.expected);
    EXPECT_FALSE(Globals().Running()) << result;
  }
  EXPECT_TRUE(Calls().empty());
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
  ServiceHooks().ValidateAutoTournaments = [] { return std::string("Error in tournament T: bad"); };
  EXPECT_EQ(StartServer(), "Error in tournament T: bad");
  EXPECT_FALSE(Globals().Running());
}

TEST_F(GameServerTest, StartOpensAutoTablesInOrderAndWarnsOfExpiredStartTimes) {
  TRingGamePtr a = NewTable("Alpha");
  TRingGamePtr b = NewTable("Beta");
  b->SetAutoStart(false);
  ServiceHooks().CountExpiredStartTimes = [] { return 1; };
  EXPECT_EQ(StartServer(), kExpiredStartWarning);
  EXPECT_TRUE(Globals().Running());
  EXPECT_NE(a->GameStatus(), rsClosed);
  EXPECT_EQ(b->GameStatus(), rsClosed);
  EXPECT_TRUE(EventLogged("|System|Game server started"));
  EXPECT_EQ(Calls(), (std::vector<std::string>{"resources", "sessions cleared", "game list", "tournaments",
                                               "logins", "callback"}));

  calls_.clear();
  EXPECT_EQ(StopServer(false), "");
  EXPECT_FALSE(Globals().Running());
  EXPECT_TRUE(EventLogged("|System|Game server stopped"));
  EXPECT_EQ(Calls(), (std::vector<std::string>{"stop tournaments", "stop game list", "logout all", "stop callback",
                                               "stop logins", "sessions cleared", "free resources"}));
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
        if (result.empty()) ++started;
        else EXPECT_EQ(result, kAlreadyOnline);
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
