// The director thread's state machine: putting online, runs from registration to reset,
// stops while registering and during play, a table that dies, and the command queue.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "TourneyTestSupport.h"
#include "support/Amounts.h"

namespace zr::test {
namespace {

class DirectorTest : public TourneyTest {
 protected:
  void SetUp() override {
    TourneyTest::SetUp();
    startSeconds_ = std::make_unique<ScopedSetting>(vtTourneyStartSeconds, "0");
  }
  void TearDown() override {
    FreeTournaments();
    startSeconds_.reset();
    TourneyTest::TearDown();
  }
  TTournamentPtr SitAndGo(int maxEntrants = 2) {
    TTournamentPtr t = NewTournament("SNG");
    t->SetBuyIn(C(10));
    t->SetEntryFee(C(1));
    t->SetBounty(0);
    t->SetMaxEntrants(maxEntrants);
    t->SetMinPlayers(2);
    t->SetStartFull(true);
    t->SetStartOnDemand(false);
    t->SetStartMin(0);
    t->SetResetSeconds(0);
    t->SetLateRegMinutes(0);
    t->SetNoShowMinutes(0);
    t->SetRebuyLevels(0);
    t->SetBreakTime(0);
    t->SetStartTime(std::string(kNoStartTime));
    return t;
  }
  // Waits (real time) until the condition holds; false after the limit (a machine busy with
  // other suites can be slow: the stack text of an error line takes seconds under ASan).
  static bool Eventually(const std::function<bool()>& cond, int seconds = 60) {
    for (int i = 0; i < seconds * 200; ++i) {
      if (cond()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return cond();
  }
  void Register(TTournament& t, const std::string& name, const std::string& command = "Register") {
    if (!GetAccount(name)) AddAccount(name, C(100));
    TTourneyCommand c;
    c.Command = command;
    c.Player = name;
    c.Lang = "0";
    c.Notify = "yes";
    QueueTourneyCommand(t, c);
  }
  // Busts every player but the first of PlayerList, then the winner.
  static void PlayToTheEnd(TTournament& t) {
    for (;;) {
      // Held like a table thread's step: the director's close waits for it.
      std::lock_guard<std::mutex> playing(FakeTable::PlayLock());
      TTourneyPlayer* out = nullptr;
      {
        ReadGuard g(t.Lock());
        if (t.PlayerList.empty()) return;
        out = t.PlayerList.back().get();
      }
      UnseatPlayers(t, {out});
    }
  }

  std::unique_ptr<ScopedSetting> startSeconds_;
};

TEST_F(DirectorTest, StartGameNeedsAClosedSoundTournament) {
  TTournamentPtr t = SitAndGo();
  t->SetLoadProblem("bad row");
  std::string why;
  EXPECT_FALSE(StartGame(*t, "admin", &why));
  EXPECT_EQ(why, "bad row");
  t->SetLoadProblem("");
  ASSERT_TRUE(StartGame(*t, "admin", &why));
  EXPECT_FALSE(StartGame(*t, "admin", &why));
  EXPECT_EQ(t->GameStatus(), tsRegistering);
  EXPECT_EQ(t->Tables, 1);
  EXPECT_NE(t->CrashRegFile.find("CrashProtect/TReg-P-SNG.dat"), std::string::npos);
  ShutDownDirector(*t);
  EXPECT_EQ(t->GameStatus(), tsClosed);
}

TEST_F(DirectorTest, StopWhileRegisteringRefundsAndCloses) {
  TTournamentPtr t = SitAndGo(3);
  ASSERT_TRUE(StartGame(*t, "admin"));
  Register(*t, "Ann");
  Register(*t, "Bob", "register");  // letter case ignored
  TTourneyCommand junk;
  junk.Command = "Dance";
  QueueTourneyCommand(*t, junk);
  ASSERT_TRUE(Eventually([&] { return t->WaitCount() == 2 && TourneyQueueEmpty(*t); }));
  EXPECT_EQ(HouseAccounts().TourneyBalance(), C(20));
  StopGame(*t, "admin");
  ASSERT_TRUE(Eventually([&] { return t->GameStatus() == tsClosed; }));
  EXPECT_EQ(HouseAccounts().TourneyBalance(), 0);
  EXPECT_EQ(HouseAccounts().FeeBalance(), 0);
  EXPECT_EQ(GetAccount("Ann")->Balance(), C(100));
  EXPECT_TRUE(stops_.empty()) << "no run, no results block";
  ShutDownDirector(*t);
}

TEST_F(DirectorTest, SitAndGoRunsToTheEndAndReopens) {
  TTournamentPtr t = SitAndGo();
  ASSERT_TRUE(StartGame(*t, "admin"));
  const Currency before = C(200);
  Register(*t, "Ann");
  Register(*t, "Bob");
  ASSERT_TRUE(Eventually([&] { return t->GameStatus() == tsPlaying; }));
  EXPECT_EQ(t->Level(), 1);
  EXPECT_EQ(t->TourneyNumber(), 1);
  const auto a = Announced();
  ASSERT_GE(a.size(), 2u);
  // Said to the tables, not written into their hand histories.
  EXPECT_EQ(a[a.size() - 2], "Tournament has been started by Full Count.");
  EXPECT_EQ(a.back(), "Play will begin in 0 seconds. Click your Ready button now.");
  PlayToTheEnd(*t);
  ASSERT_TRUE(Eventually([&] { return t->GameStatus() == tsRegistering && t->Entrants() == 0; }));
  ASSERT_EQ(stops_.size(), 1u);
  EXPECT_EQ(stops_[0].find("(Abort)"), std::string::npos);
  // The winner took the whole pool; the house kept the fees.
  EXPECT_EQ(HouseAccounts().TourneyBalance(), 0);
  EXPECT_EQ(HouseAccounts().FeeBalance(), C(2));
  EXPECT_EQ(HouseAccounts().PlayerBalance() + HouseAccounts().FeeBalance(), before);
  EXPECT_EQ(t->Tables, 1);
  ShutDownDirector(*t);
}

TEST_F(DirectorTest, LastRunClosesAfterItsReset) {
  TTournamentPtr t = SitAndGo();
  t->SetMaxRuns(1);
  ASSERT_TRUE(StartGame(*t, "admin"));
  Register(*t, "Ann");
  Register(*t, "Bob");
  ASSERT_TRUE(Eventually([&] { return t->GameStatus() == tsPlaying; }));
  EXPECT_TRUE(t->LastGame());
  Register(*t, "Cy");  // refused: the tournament goes offline after this run
  PlayToTheEnd(*t);
  ASSERT_TRUE(Eventually([&] { return t->GameStatus() == tsClosed; }));
  EXPECT_EQ(t->WaitCount(), 0);
  EXPECT_EQ(GetAccount("Cy")->Balance(), C(100));
  ShutDownDirector(*t);
}

TEST_F(DirectorTest, StopDuringPlayAbortsAndPaysTheRemainingPlayers) {
  TTournamentPtr t = SitAndGo(3);
  ASSERT_TRUE(StartGame(*t, "admin"));
  Register(*t, "Ann");
  Register(*t, "Bob");
  Register(*t, "Cy");
  ASSERT_TRUE(Eventually([&] { return t->GameStatus() == tsPlaying; }));
  StopGame(*t, "admin");
  ASSERT_TRUE(Eventually([&] { return t->GameStatus() == tsClosed; }));
  ASSERT_EQ(stops_.size(), 1u);
  EXPECT_NE(stops_[0].find(" (Abort)"), std::string::npos);
  EXPECT_EQ(Announced().back(), "Tournament cancelled");
  // 30 in the pool shared by three, fees back: nothing stays with the house.
  EXPECT_EQ(GetAccount("Ann")->Balance(), C(100));
  EXPECT_EQ(HouseAccounts().TourneyBalance(), 0);
  EXPECT_EQ(HouseAccounts().FeeBalance(), 0);
  ShutDownDirector(*t);
}

TEST_F(DirectorTest, ATableThatDiesEndsTheRun) {
  TTournamentPtr t = SitAndGo();
  ASSERT_TRUE(StartGame(*t, "admin"));
  Register(*t, "Ann");
  Register(*t, "Bob");
  ASSERT_TRUE(Eventually([&] { return t->GameStatus() == tsPlaying; }));
  Table(1).Closed = true;
  ASSERT_TRUE(Eventually([&] { return stops_.size() == 1; }));
  EXPECT_NE(stops_[0].find(" (Abort)"), std::string::npos);
  EXPECT_EQ(HouseAccounts().TourneyBalance(), 0);
  bool logged = false;
  for (const auto& e : Errors())
    logged = logged || e.find("stopped during play") != std::string::npos;
  EXPECT_TRUE(logged);
  ShutDownDirector(*t);
}

TEST_F(DirectorTest, PauseMovesTheClocks) {
  TTournamentPtr t = SitAndGo();
  ASSERT_TRUE(StartGame(*t, "admin"));
  Register(*t, "Ann");
  Register(*t, "Bob");
  ASSERT_TRUE(Eventually([&] { return t->GameStatus() == tsPlaying; }));
  const uint32_t levelStart = t->LevelStart();
  t->SetGameStatus(tsPaused);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  t->SetGameStatus(tsPlaying);
  ASSERT_TRUE(Eventually([&] { return t->LevelStart() != levelStart; }));
  EXPECT_GE(t->LevelStart() - levelStart, 250u);
  EXPECT_EQ(t->PauseTime(), 0u);
  StopGame(*t, "admin");
  ShutDownDirector(*t);
}

TEST_F(DirectorTest, StartRequestWhileResettingCutsThePauseShort) {
  TTournamentPtr t = SitAndGo();
  t->SetResetSeconds(3600);
  ASSERT_TRUE(StartGame(*t, "admin"));
  Register(*t, "Ann");
  Register(*t, "Bob");
  ASSERT_TRUE(Eventually([&] { return t->GameStatus() == tsPlaying; }));
  PlayToTheEnd(*t);
  ASSERT_TRUE(Eventually([&] { return t->GameStatus() == tsResetting; }));
  t->SetStopReset(true);
  ASSERT_TRUE(Eventually([&] { return t->GameStatus() == tsRegistering; }));
  ShutDownDirector(*t);
}

TEST_F(DirectorTest, AFailingDirectorRefundsItsRegistrants) {
  TTournamentPtr t = SitAndGo(10);
  t->SetSeatsPerTable(9);
  tableMaker_ = [this](TTournament& tt, int num) -> std::unique_ptr<ITourneyTable> {
    if (num == 2) return nullptr;  // the second table cannot be made
    return MakeFakeTable(tt, num);
  };
  ScopedSetting cb(vtCallbackEnable, "Yes"), cbe(vtCallbackTourneyError, "Yes");
  ASSERT_TRUE(StartGame(*t, "admin"));
  for (int i = 1; i <= 10; ++i) Register(*t, "P" + IntToStr(i));
  ASSERT_TRUE(Eventually([&] { return t->GameStatus() == tsClosed; }));
  ShutDownDirector(*t);
  EXPECT_EQ(HouseAccounts().TourneyBalance(), 0);
  EXPECT_EQ(HouseAccounts().FeeBalance(), 0);
  EXPECT_EQ(GetAccount("P10")->Balance(), C(100));
  bool logged = false;
  for (const auto& e : Errors())
    logged = logged || e.find("Tournament error for SNG") != std::string::npos;
  EXPECT_TRUE(logged);
  bool event = false;
  for (const auto& c : Callbacks()) event = event || c[0].second == "TourneyError";
  EXPECT_TRUE(event);
}

// The real tables behind the director: their threads start with the run, stop with it, and
// table 1 starts again for the next run.
TEST_F(DirectorTest, RealTablesRunTwice) {
  tableMaker_ = MakeTourneyTable;
  TTournamentPtr t = SitAndGo();
  ASSERT_TRUE(StartGame(*t, "admin"));
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    Register(*t, "Ann");
    Register(*t, "Bob");
    ASSERT_TRUE(Eventually([&] { return t->GameStatus() == tsPlaying; }));
    EXPECT_EQ(IsSeated(*t, "Ann", 0), 1);
    EXPECT_EQ(SeatedTable(*t, "bob"), "SNG - Table 1");
    PlayToTheEnd(*t);
    ASSERT_TRUE(Eventually([&] { return t->GameStatus() == tsRegistering && t->Entrants() == 0; }));
  }
  EXPECT_EQ(HouseAccounts().TourneyBalance(), 0);
  StopGame(*t, "admin");
  ShutDownDirector(*t);
  EXPECT_EQ(t->GameStatus(), tsClosed);
}

}  // namespace
}  // namespace zr::test
