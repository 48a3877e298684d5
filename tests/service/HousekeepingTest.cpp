#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "accounts/Accounts.h"
#include "accounts/CallbackQueue.h"
#include "admin/AdminPushes.h"
#include "admin/AdminTestSupport.h"
#include "foundation/DateText.h"
#include "foundation/EventLog.h"
#include "foundation/Globals.h"
#include "platform/Clock.h"
#include "platform/HttpClientTestServer.h"
#include "players/PlayerTestSupport.h"
#include "players/SessionEnd.h"
#include "ring/RingGames.h"
#include "service/Housekeeping.h"
#include "service/Status.h"
#include "support/SettingOverride.h"
#include "tournaments/Tournaments.h"

namespace zr::test {
namespace {

namespace fs = std::filesystem;

class HousekeepingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zr_housekeeping_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = std::string(tmpl) + "/";
    oldFolder_ = Globals().DataFolder();
    Globals().SetDataFolder(dir_);
    LogData().ClearEventLog();
    LogData().ClearErrorLog();
  }
  void TearDown() override {
    WaitForListing();
    SetListingService("");
    Globals().SetRunning(false);
    Globals().SetListed(false);
    Globals().SetLastRefresh(0);
    SessionList().Clear(true);
    Globals().SetDataFolder(oldFolder_);
    fs::remove_all(dir_);
  }
  static std::string Events() { return LogData().GetAllEvents(); }
  static std::string Errors() { return LogData().GetAllErrors(); }

  std::string dir_, oldFolder_;
  SettingOverride dupes_{vtLogErrorDupes, "0"};
};

// ---- the timer thread's grid ----

class TimerGridTest : public HousekeepingTest {
 protected:
  void SetUp() override {
    HousekeepingTest::SetUp();
    SetMaintenanceDate(Date());
  }
  // One pass per second from the current tick up to and including the second `until`.
  void RunUntil(TTimerState& s, uint32_t until) {
    while (now_ / 1000 < until) {
      now_ += 1000;
      clock_.Advance(1000);
      TimerPass(s, now_);
    }
  }
  VirtualClock clock_{1767225600000LL};  // a whole minute
  ScopedClock scoped_{clock_};
  SettingOverride enable_{vtCallbackEnable, "Yes"};
  SettingOverride timer_{vtCallbackTimer, "60"};
  SettingOverride traffic_{vtTrafficInterval, "0"};
  uint32_t now_ = 0;
  std::vector<uint32_t> callbacks_;  // the second of each timer callback
  // The timer thread's callbacks, as the callback manager's queue gets them.
  class TTimerCallbacks final : public ICallbackQueue {
   public:
    explicit TTimerCallbacks(TimerGridTest& t) : t_(t) {}
    void QueueAdd(const CallbackFields& e) override {
      ASSERT_EQ(e.size(), 1u);
      EXPECT_EQ(e[0].first + "=" + e[0].second, "Event=Timer");
      t_.callbacks_.push_back(t_.now_ / 1000);
    }

   private:
    TimerGridTest& t_;
  } queue_{*this};
  ScopedCallbackQueue boundQueue_{queue_};
};

TEST_F(TimerGridTest, CallbackKeepsItsGridAndRestartsWhenThePeriodChanges) {
  TTimerState s = NewTimerState(now_);
  RunUntil(s, 70);
  SysVar(vtCallbackTimer).BindValue("30");  // seen by the pass at 71: next at 101
  RunUntil(s, 165);
  SysVar(vtCallbackTimer).BindValue("0");  // off
  RunUntil(s, 300);
  EXPECT_EQ(callbacks_, (std::vector<uint32_t>{60, 101, 131, 161}));

  // CallbackEnable off: the grid runs on, nothing is queued.
  callbacks_.clear();
  SysVar(vtCallbackTimer).BindValue("10");
  SysVar(vtCallbackEnable).BindValue("No");
  RunUntil(s, 400);
  EXPECT_TRUE(callbacks_.empty());
}

// Switched off and on again, a duty counts a whole period from the switch: the time it was
// off is no backlog of runs.
TEST_F(TimerGridTest, SwitchedOffAndOnAgainEachDutyWaitsAWholePeriod) {
  auto trafficLines = [] {
    const std::string events = Events();
    int n = 0;
    for (size_t at = 0; (at = events.find("|System|Traffic - ", at)) != std::string::npos; ++at)
      ++n;
    return n;
  };
  SysVar(vtCallbackTimer).BindValue("5");
  SysVar(vtTrafficInterval).BindValue("5");
  TTimerState s = NewTimerState(now_);
  RunUntil(s, 12);
  SysVar(vtCallbackTimer).BindValue("0");
  SysVar(vtTrafficInterval).BindValue("0");
  RunUntil(s, 52);
  SysVar(vtCallbackTimer).BindValue("5");  // seen by the pass at 53
  SysVar(vtTrafficInterval).BindValue("5");
  RunUntil(s, 64);
  EXPECT_EQ(callbacks_, (std::vector<uint32_t>{5, 10, 58, 63}));
  EXPECT_EQ(trafficLines(), 4) << Events();
}

TEST_F(TimerGridTest, LatePassIsFollowedByCatchUpRunsAndTheTickMayWrap) {
  now_ = 0xFFFFF000u;  // 4096 ms before the counter wraps
  TTimerState s = NewTimerState(now_);
  now_ += 185000;  // one pass ran three minutes late
  TimerPass(s, now_);
  EXPECT_EQ(callbacks_.size(), 1u);
  TimerPass(s, now_ += 1000);
  TimerPass(s, now_ += 1000);
  EXPECT_EQ(callbacks_.size(), 3u);
  TimerPass(s, now_ += 1000);
  EXPECT_EQ(callbacks_.size(), 3u);  // back on the grid: the next one at 240 s
}

// The minute tick counts down a registering tournament's start; the sweep ends sessions
// disconnected longer than MaxDisconMinutes.
TEST_F(TimerGridTest, MinuteDutiesSweepsAndDailyMaintenance) {
  SettingOverride discon{vtMaxDisconMinutes, "0"};
  TTournamentPtr t = TTournament::Create("Daily", "");
  t->SetGameStatus(tsRegistering);
  t->SetMinPlayers(5);
  t->SetStartMinutes(10);
  ASSERT_TRUE(TournamentList().AddKeyObject("Daily", t));
  auto ticks = [&] { return 10 - t->StartMinutes(); };
  // A session whose connection has gone.
  auto goneSession = [] {
    Client c;
    c.Start();
    EXPECT_TRUE(c.Session());
    return c.id;
  };
  SetMaintenanceDate(Date() - 1);
  TTimerState s = NewTimerState(now_);
  const std::string first = goneSession();
  RunUntil(s, 10);
  EXPECT_EQ(ticks(), 1);  // the first check always runs
  EXPECT_EQ(MaintenanceDate(), Date());
  RunUntil(s, 59);
  EXPECT_TRUE(GetSession(first));
  RunUntil(s, 60);
  EXPECT_FALSE(GetSession(first));
  EXPECT_NE(Events().find("|Connect|Connection " + first + " expired"), std::string::npos)
      << Events();
  const std::string second = goneSession();
  RunUntil(s, 119);
  EXPECT_TRUE(GetSession(second));
  RunUntil(s, 125);
  EXPECT_FALSE(GetSession(second));
  EXPECT_EQ(ticks(), 3);  // new minutes at 60 and 120 s
  FreeTournaments();
}

TEST_F(TimerGridTest, TrafficLineReportsAndResetsTheTotals) {
  SettingOverride every{vtTrafficInterval, "5"};
  Globals().SetThreads(7);
  Globals().SetMemory(2048);
  Globals().SetCPUPercent(12.345);
  Globals().SumBytesIn(100);
  Globals().SumBytesOut(50);
  TTimerState s = NewTimerState(now_);
  RunUntil(s, 5);
  EXPECT_NE(
      Events().find(
          "|System|Traffic - Seconds: 5, Bytes in: 100, Bytes out: 50, Total: 150, Threads: 7, "
          "CPU: 12.3%, Memory: 2048 kb"),
      std::string::npos)
      << Events();
  EXPECT_EQ(Globals().ResetBytesIn(), 0);
}

// ---- expiry of old files ----

TEST_F(HousekeepingTest, HistoryDaysCutsOffByTheDateInTheFileName) {
  VirtualClock clock{1767225600000LL + 12 * 3600000LL};
  ScopedClock scoped{clock};
  auto day = [](int back) { return FormatDateTimeText(10, Date() - back); };
  struct Case {
    std::string name;
    bool kept;
  };
  const std::vector<Case> cases = {
      {"HH" + day(8) + " Table 1.txt", false},
      {"HH" + day(30) + " .txt", false},
      {"HH" + day(7) + " Table 1.txt", true},
      {"HH" + day(0) + " Table 1.txt", true},
      {"HH" + day(30) + ".txt", true},  // not a hand-history name
      {"Notes.txt", true},
  };
  for (const char* folder : {"HandHistory/", "TourneyResults/"})
    fs::create_directories(dir_ + folder);
  auto create = [&] {
    for (const Case& c : cases) {
      std::ofstream(dir_ + "HandHistory/" + c.name) << "x";
      std::string tr = c.name;
      if (tr.rfind("HH", 0) == 0) tr.replace(0, 2, "TR");
      std::ofstream(dir_ + "TourneyResults/" + tr) << "x";
    }
  };
  create();
  {
    SettingOverride off{vtHistoryDays, "0"};
    DeleteExpiredHistory();
    for (const Case& c : cases) EXPECT_TRUE(fs::exists(dir_ + "HandHistory/" + c.name)) << c.name;
  }
  SettingOverride history{vtHistoryDays, "7"};
  SettingOverride tourney{vtTourneyDays, "7"};
  DeleteExpiredHistory();
  DeleteExpiredTourneyResults();
  for (const Case& c : cases) {
    EXPECT_EQ(fs::exists(dir_ + "HandHistory/" + c.name), c.kept) << c.name;
    std::string tr = c.name;
    if (tr.rfind("HH", 0) == 0) tr.replace(0, 2, "TR");
    EXPECT_EQ(fs::exists(dir_ + "TourneyResults/" + tr), c.kept) << tr;
  }
}

// ---- status figures ----

TEST(StatusFiguresTest, UpTimeText) {
  const std::vector<std::pair<int64_t, std::string>> cases = {
      {86400 + 3600 + 60, "1 day  1 hr  1 min"},
      {25 * 3600 + 120, "1 day  1 hr  2 mins"},
      {59, "0 days  0 hrs  0 mins"},
      {2 * 86400 + 5 * 3600 + 61, "2 days  5 hrs  1 min"},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(UpTimeText(seconds), text) << seconds;
}

TEST(StatusFiguresTest, CpuShareStaysWithinZeroAndHundred) {
  struct Case {
    TCpuTimes before, after;
    double share;
  };
  const std::vector<Case> cases = {
      {{1000, 100}, {1800, 300}, 25.0},
      {{1000, 100}, {1000, 150}, 0.0},  // no system time passed
      {{1000, 300}, {2000, 200}, 0.0},  // a process reading that went back
      {{1000, 100}, {1100, 300}, 100.0},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(TProcessCpuUsage::Share(c.before, c.after), c.share);

  uint64_t total = 0;
  ASSERT_TRUE(ReadSystemTimes(total));
  ASSERT_TRUE(ReadProcessTimes(static_cast<int>(getpid()), total));
  GetCurrentProcessCpuUsage();
  volatile uint64_t spin = 0;
  for (auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
       std::chrono::steady_clock::now() < end;)
    spin = spin + 1;
  const double share = GetCurrentProcessCpuUsage();
  EXPECT_GE(share, 0.0);
  EXPECT_LE(share, 100.0);
  EXPECT_FALSE(ReadProcessTimes(-1, total));
}

TEST_F(HousekeepingTest, StoppedServerShowsNoGamesAndTwoRequestsMakeOneRefresh) {
  // A tournament playing with 5 players left and one still registering.
  TTournamentPtr playing = TTournament::Create("Playing", "");
  playing->SetGameStatus(tsPlaying);
  for (int i = 0; i < 5; ++i) playing->PlayerList.push_back(std::make_unique<TTourneyPlayer>());
  ASSERT_TRUE(TournamentList().AddKeyObject("Playing", playing));
  TTournamentPtr registering = TTournament::Create("Registering", "");
  registering->SetGameStatus(tsRegistering);
  ASSERT_TRUE(TournamentList().AddKeyObject("Registering", registering));
  // A refresh rewrites the up-time; the second pass finds no request left.
  Globals().SetUpTime("stale");
  RequestStatusRefresh();
  RequestStatusRefresh();
  GUIPass();
  EXPECT_EQ(Globals().UpTime(), "");
  Globals().SetUpTime("stale");
  GUIPass();
  EXPECT_EQ(Globals().UpTime(), "stale") << "two requests made one refresh";
  Globals().SetUpTime("");
  EXPECT_EQ(Globals().FilledSeats(), 0);
  EXPECT_EQ(Globals().RunningTrny(), 0);
  EXPECT_EQ(Globals().UpTime(), "");
  EXPECT_GT(Globals().Memory(), 0u);
  EXPECT_GT(Globals().Threads(), 0);

  // Running: the tournaments count, and the up-time is measured from the start.
  VirtualClock clock;
  ScopedClock scoped{clock};
  Globals().SetRunning(true);
  SetServerStartTime(UTCNow());
  clock.Advance((3600 + 61) * 1000LL);
  UpdateStatus();
  EXPECT_EQ(Globals().FilledSeats(), 5);
  EXPECT_EQ(Globals().RunningTrny(), 1);
  EXPECT_EQ(Globals().UpTime(), "0 days  1 hr  1 min");
  EXPECT_EQ(Globals().UpSeconds(), 3661);
  FreeTournaments();
}

// Each of the five update queues reaches a logged-in console's view, in queue order.
class GUIPassTest : public AdminTest {};

TEST_F(GUIPassTest, GUIPassDrainsQueuesIntoTheirBroadcasters) {
  Console admin;
  LoginAdministrator(admin);
  for (TAdminView v : {avAccounts, avAdminConnections, avConnections, avRingGames, avTournaments})
    ViewInit(*admin.Session(), v, [] {});
  GUIPass();  // the console's own login rows
  admin.Queued();
  struct Case {
    TGUIUpdate& queue;
    std::string packet;  // the console's packet for a "Del" of key "K"
  };
  const std::vector<Case> cases = {
      {AccountsGUIQueue(), R"({"Command":"AccountsUpdate","ID":"K","Action":"Del"})"},
      {AdminSessionsGUIQueue(), R"({"Command":"AdminConnectionsUpdate","ID":"K","Action":"Del"})"},
      {ConnectionsGUIQueue(), R"({"Command":"ConnectionsUpdate","ID":"K","Action":"Del"})"},
      {RingGamesGUIQueue(), R"({"Command":"RingGamesUpdate","GameID":"K","Action":"Del"})"},
      {TournamentsGUIQueue(), R"({"Command":"TournamentsUpdate","GameID":"K","Action":"Del"})"},
  };
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    c.queue.QueueAdd("Del", "K");
    expected.push_back(c.packet);
  }
  GUIPass();
  std::vector<std::string> seen;
  for (const std::string& p : admin.Queued())
    if (p.find("Update\"") != std::string::npos && p.find("StatusUpdate") == std::string::npos)
      seen.push_back(p);
  EXPECT_EQ(seen, expected);
  for (const Case& c : cases) EXPECT_EQ(c.queue.QueueCount(), 0);
}

// ---- the directory listing ----

TEST_F(HousekeepingTest, ListingPostsOnlineOfflineAndHonoursItsRules) {
  LoopbackHttpServer server;
  server.SetReplies({LoopbackHttpServer::Text(200, "OK", "Ok")});
  SettingOverride listing{vtDirListing, "Yes"};
  SettingOverride name{vtSiteName, "Room & Co"};
  Globals().SetURLDec("http://room.example/");

  UpdateListing(true);  // no directory service configured: nothing
  SetListingService(server.Url("/dir.php"));
  UpdateListing(true);  // the game server is offline: nothing
  WaitForListing();
  EXPECT_TRUE(server.Requests().empty());

  Globals().SetRunning(true);
  UpdateListing(true);
  WaitForListing();
  UpdateListing(true);  // within 30 s of the last post: nothing
  WaitForListing();
  ASSERT_EQ(server.Requests().size(), 1u);
  const TRecordedRequest online = server.Requests()[0];
  EXPECT_EQ(online.method, "POST");
  EXPECT_EQ(online.Header("User-Agent"), "Mozilla/5.0 (compatible; ZR Server)");
  EXPECT_EQ(online.body.rfind("Command=SetServer&URL=http://room.example/&TType=&Log=0&Max=", 0),
            0u)
      << online.body;
  EXPECT_NE(online.body.find("&SiteName=Room%20%26%20Co&Status=Online&URLEnc="), std::string::npos)
      << online.body;
  EXPECT_TRUE(Globals().Listed());
  EXPECT_NE(Events().find("|Listing|Update 127.0.0.1"), std::string::npos) << Events();

  // Turned off: one offline post while listed, none after.
  UpdateListing(false);
  WaitForListing();
  UpdateListing(false);
  WaitForListing();
  ASSERT_EQ(server.Requests().size(), 2u);
  EXPECT_EQ(server.Requests()[1].body,
            "Command=SetServer&URL=http://room.example/&Status=Offline&Version=7.29");
  EXPECT_FALSE(Globals().Listed());
  EXPECT_EQ(Globals().LastRefresh(), 0u);

  // A reply other than "Ok" is logged as it stands and changes nothing.
  server.SetReply(LoopbackHttpServer::Text(200, "OK", "Database busy"));
  UpdateListing(true);
  WaitForListing();
  EXPECT_FALSE(Globals().Listed());
  EXPECT_NE(Errors().find("|Database busy"), std::string::npos) << Errors();

  // DirListing off: the refresh posts nothing.
  SysVar(vtDirListing).BindValue("No");
  Globals().SetLastRefresh(0);
  UpdateListing(true);
  WaitForListing();
  EXPECT_EQ(server.Requests().size(), 3u);
}

// The service's two housekeeping threads and the game server's timer thread run while
// other threads ask for refreshes; every thread stops promptly.
TEST_F(HousekeepingTest, ConcurrentRequestsWhileTheThreadsRun) {
  // A refresh rewrites the up-time.
  Globals().SetUpTime("stale");
  StartGUIThread();
  StartAdminTimerThread();
  StartTimerThread();
  std::vector<std::thread> askers;
  for (int t = 0; t < 3; ++t)
    askers.emplace_back([] {
      for (int i = 0; i < 200; ++i) {
        RequestStatusRefresh();
        RequestDirectoryOn();
        RequestDirectoryOff();
        RingGamesGUIQueue().QueueAdd("Ref", "T" + std::to_string(i % 7));
      }
    });
  for (auto& t : askers) t.join();
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       Globals().UpTime() == "stale" && std::chrono::steady_clock::now() < end;)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const auto before = std::chrono::steady_clock::now();
  StopTimerThread();
  StopAdminTimerThread();
  StopGUIThread();
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(3));
  EXPECT_NE(Globals().UpTime(), "stale") << "no refresh";
  std::string cmd, key;
  while (RingGamesGUIQueue().QueueNext(cmd, key)) {
  }
}

}  // namespace
}  // namespace zr::test
