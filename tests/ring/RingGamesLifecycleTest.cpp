// Opening, pausing, closing and refunding tables on their own threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <regex>
#include <thread>

#include "accounts/BalanceBound.h"
#include "crash/CrashServices.h"
#include "foundation/SQLiteTestDir.h"
#include "ring/RingGamesTestSupport.h"

namespace zr::test {
namespace {

class RingGameConcurrencyTest : public RingTest {
 protected:
  void CloseNowAndWait(TRingGame& t) {
    t.StopGameNow("Admin");
    t.WaitForThread();
    ASSERT_EQ(t.GameStatus(), rsClosed);
  }

  std::vector<std::string> Chat() {
    std::vector<std::string> out;
    for (const auto& r : rec_.Records())
      if (r.Command == "Chat") out.push_back(TStringList(ParseJSONObject(r.Json)).Values("Text"));
    return out;
  }
};

TEST_F(RingGameConcurrencyTest, OpensOnItsOwnNamedThreadAndClosesNow) {
  ScopedSetting cb(vtCallbackEnable, "Yes");
  ScopedSetting leave(vtCallbackRingGameLeave, "Yes");
  ScopedSetting wait(vtCallbackRingGameWait, "Yes");
  TRingGamePtr t = NewTable("T1");
  Fund("Ann", C(1000));
  Fund("Bob", C(500));
  Sit(*t, 2, "Ann", C(300));
  Sit(*t, 5, "Bob", C(200));
  Engine(t).Seat[5].Net = -C(25);
  Engine(t).Waiting.Add("Cid=10.0.0.9|2");
  ASSERT_EQ(HouseAccounts().RingBalance(), C(500));
  std::atomic<bool> named{false};
  rec_.Listener = [&](const RecordingPlayerServices::Record&) {
    if (t->OnTableThread() && ThreadNameText(CurrentThreadId(), true).rfind("ZR_Ring (T1)", 0) == 0)
      named = true;
  };

  std::string error;
  ASSERT_TRUE(t->StartGame("Admin", &error));
  EXPECT_EQ(error, "");
  EXPECT_EQ(t->GameStatus(), rsRunning);
  const size_t eventCount = Events().size();
  EXPECT_FALSE(t->StartGame("Admin")) << "an open table does not open again";
  EXPECT_EQ(Events().size(), eventCount) << "nor logs anything";
  EXPECT_EQ(Engine(t).CrashFile, dir_ + "CrashProtect/Ring-P-T1.dat");
  EXPECT_TRUE(std::filesystem::is_directory(dir_ + "CrashProtect"));
  EXPECT_EQ(Engine(t).MinChip, t->SmallestChip());
  EXPECT_EQ(Engine(t).MixCap, 9);
  ASSERT_TRUE(WaitUntil([&] { return named.load(); })) << "the thread serves under its name";
  CloseNowAndWait(*t);
  rec_.Listener = nullptr;

  EXPECT_EQ(Balance("Ann"), C(1000));
  EXPECT_EQ(Balance("Bob"), C(500));
  EXPECT_EQ(HouseAccounts().RingBalance(), 0);
  EXPECT_EQ(HouseAccounts().BooksTotal(true), 0);
  EXPECT_EQ(t->Players(), 0);
  EXPECT_EQ(t->GetWaiting(), "");
  EXPECT_EQ(t->GetPlayerInfo(), "Count=0\r\n");
  EXPECT_EQ(t->GetBalancePacket(), "");

  const std::vector<std::string> events = Events();
  EXPECT_NE(std::find(events.begin(), events.end(), "Table|T1 opened (Admin)"), events.end());
  EXPECT_NE(std::find(events.begin(), events.end(), "Table|T1 CloseNow (Admin)"), events.end());
  // The waiting player leaves the list at the close, or earlier when the table thread
  // offered him a free seat (his reservation then ends with the close).
  std::vector<std::string> cid, others;
  for (const std::string& e : RingCallbackTexts())
    (e.find("|Player=Cid|") != std::string::npos ? cid : others).push_back(e);
  ASSERT_FALSE(cid.empty());
  EXPECT_TRUE(cid[0] == "Event=RingGameWait|Name=T1|Player=Cid|Action=Leave" ||
              cid[0] == "Event=RingGameWait|Name=T1|Player=Cid|Action=Leave+")
      << cid[0];
  EXPECT_EQ(others, (std::vector<std::string>{
                        "Event=RingGameLeave|Name=T1|Player=Ann|Amount=300|Net=0|Expired=No",
                        "Event=RingGameLeave|Name=T1|Player=Bob|Amount=200|Net=-25|Expired=No"}));
  EXPECT_EQ(Chat(), (std::vector<std::string>{"Hand cancelled", "This table is closed"}));
  EXPECT_EQ(rec_.Lines("TablesWaiting"),
            std::vector<std::string>{"@Cid {\"Command\":\"TablesWaiting\",\"Tables\":[]}"});
  EXPECT_EQ(rec_.Lines("TablesSitting").size(), 2u);
  EXPECT_EQ(rec_.Count("RefreshRingGameList"), 1);
  const std::vector<std::string> tables = rec_.Lines("Table");
  ASSERT_GE(tables.size(), 2u);
  EXPECT_NE(tables.front().find("\"Closed\":\"No\""), std::string::npos);
  EXPECT_NE(tables.back().find("\"Closed\":\"Yes\""), std::string::npos);
  std::string cmd, key, refs;
  while (RingGamesGUIQueue().QueueNext(cmd, key)) refs += cmd + ":" + key + " ";
  EXPECT_NE(refs.find("Ref:T1"), std::string::npos);

  // Opened again, it runs on a new thread.
  ASSERT_TRUE(t->StartGame("API"));
  CloseNowAndWait(*t);
}

TEST_F(RingGameConcurrencyTest, StopAfterHandOnAnIdleTableClosesAtOnce) {
  TRingGamePtr t = NewTable("T1");
  t->StopGameAfterHand("Admin");  // closed: nothing
  t->StopGameNow("Admin");
  EXPECT_EQ(t->GameStatus(), rsClosed);
  EXPECT_TRUE(Events().empty());
  ASSERT_TRUE(t->StartGame("Admin"));
  t->StopGameAfterHand("Admin");
  t->WaitForThread();
  EXPECT_EQ(t->GameStatus(), rsClosed);
  const std::vector<std::string> events = Events();
  EXPECT_NE(std::find(events.begin(), events.end(), "Table|T1 CloseAfterHand (Admin)"),
            events.end());
  EXPECT_EQ(Chat(), std::vector<std::string>{"This table is closed"})
      << "no hand to cancel after a close at the end of the hand";
}

TEST_F(RingGameConcurrencyTest, SeatCountOutsideTwoToTenRefusesToOpen) {
  for (int seats : {0, 1, 11, -3}) {
    SCOPED_TRACE(seats);
    TRingGamePtr t = TRingGame::Create("Bad", "");
    t->SetSeats(seats);
    std::string error;
    EXPECT_FALSE(t->StartGame("Admin", &error));
    EXPECT_EQ(error, "Ring game Bad cannot open: its seat count (" + IntToStr(seats) +
                         ") must be from 2 to 10");
    EXPECT_EQ(t->GameStatus(), rsClosed);
    EXPECT_FALSE(t->OnTableThread());
    EXPECT_EQ(Errors().back(), error);
  }
}

TEST_F(RingGameConcurrencyTest, PauseAndResume) {
  TRingGamePtr t = NewTable("T1");
  EXPECT_FALSE(t->PauseNow()) << "a closed table cannot pause";
  EXPECT_FALSE(t->Resume());
  ASSERT_TRUE(t->StartGame("Admin"));
  EXPECT_TRUE(t->PauseNow());
  EXPECT_EQ(t->GameStatus(), rsPaused);
  EXPECT_FALSE(t->PauseNow());
  EXPECT_TRUE(t->Resume());
  EXPECT_EQ(t->GameStatus(), rsRunning);
  EXPECT_FALSE(t->Resume());

  // Pause after the hand: the table pauses when the next hand would start.
  t->SetPauseAfter(true);
  // The status changes before the announcement goes out.
  ASSERT_TRUE(WaitUntil([&] {
    return t->GameStatus() == rsPaused && Chat().size() >= 3 && rec_.Count("TableBanners") >= 3;
  }));
  EXPECT_FALSE(t->PauseAfter());
  // The table thread announces the pause just after it takes it.
  ASSERT_TRUE(WaitUntil([&] { return rec_.Count("TableBanners") >= 3; }));
  EXPECT_EQ(Chat(), (std::vector<std::string>{"Game has been paused by the Administrator",
                                              "Game has been restarted by the Administrator",
                                              "Game has been paused by the Administrator"}));
  // Pause, restart, pause; and one more when the empty running table turned to waiting
  // before the pause request reached its loop.
  EXPECT_GE(rec_.Count("TableBanners"), 3);
  EXPECT_LE(rec_.Count("TableBanners"), 4);

  // A paused table still closes at once.
  CloseNowAndWait(*t);
}

// The refunds of a table closed in the middle of a hand, in both currencies: everyone gets
// back what he brought, and the house Ring balance returns to 0.
TEST_F(RingGameConcurrencyTest, CloseInTheMiddleOfAHandRefundsEverything) {
  for (bool primary : {true, false}) {
    SCOPED_TRACE(primary ? "primary" : "secondary");
    TRingGamePtr t = NewTable(primary ? "P" : "S");
    t->SetPrimaryCurrency(primary);
    Fund("Ann" + t->GameID(), C(1000), primary);
    Fund("Bob" + t->GameID(), C(1000), primary);
    Fund("Cid" + t->GameID(), C(1000), primary);
    const std::string ann = "Ann" + t->GameID(), bob = "Bob" + t->GameID(),
                      cid = "Cid" + t->GameID();
    Sit(*t, 1, ann, C(300));
    Sit(*t, 2, bob, C(200));
    Sit(*t, 3, cid, C(150));
    auto ring = [&] {
      return primary ? HouseAccounts().RingBalance() : HouseAccounts().RingBalance2();
    };
    auto bal = [&](const std::string& p) {
      ZRHold<TAccountData> a = GetAccount(p);
      return primary ? a->Balance() : a->Balance2();
    };
    // The hand: everyone was dealt in with his stack.
    for (int s = 1; s <= 3; ++s) {
      Engine(t).Seat[static_cast<size_t>(s)].LastChips =
          Engine(t).Seat[static_cast<size_t>(s)].Chips;
      Engine(t).Seat[static_cast<size_t>(s)].DealtIn = true;
    }
    // Ann put 50 into the pot, then bought 100 more.
    Engine(t).Seat[1].Chips -= C(50);
    Engine(t).Seat[1].PotChips[1][1] = C(50);
    {
      ZRHold<TAccountData> a = GetAccount(ann);
      primary ? a->DecBalance(C(100), t->GameID(), negSkip)
              : a->DecBalance2(C(100), t->GameID(), negSkip);
    }
    primary ? HouseAccounts().IncRingBalance(C(100), "adds")
            : HouseAccounts().IncRingBalance2(C(100), "adds");
    Engine(t).Seat[1].Chips += C(100);
    Engine(t).Seat[1].Added = C(100);
    // Bob has 30 in front of him, not yet gathered.
    Engine(t).Seat[2].Chips -= C(30);
    Engine(t).Seat[2].Bet = C(30);
    // Cid put 40 into the pot, folded and left: his remaining 110 were paid out.
    {
      ZRHold<TAccountData> a = GetAccount(cid);
      primary ? a->IncBalance(C(110), t->GameID()) : a->IncBalance2(C(110), t->GameID());
    }
    primary ? HouseAccounts().IncRingBalance(-C(110), "leaves")
            : HouseAccounts().IncRingBalance2(-C(110), "leaves");
    Engine(t).Vacated[3].DealtIn = true;
    Engine(t).Vacated[3].Player = cid;
    Engine(t).Vacated[3].Stack = C(150);
    Engine(t).Vacated[3].PotChips[1][1] = C(40);
    Engine(t).ResetSeat(3);
    Engine(t).Pot[1][1] = C(85);
    Engine(t).Raked[1][1] = C(5);
    ASSERT_EQ(ring(), C(640));

    // Nothing is paid while the table's lock is held.
    std::atomic<int> underLock{0};
    rec_.Listener = [&](const RecordingPlayerServices::Record&) {
      if (t->OnTableThread() && t->Lock().IsWriter()) ++underLock;
    };
    class TUnderLock final : public TNullAccountRecords {
     public:
      TUnderLock(TRingGame& t, std::atomic<int>& n) : t_(t), n_(n) {}
      void AddTransaction(const std::string&, const std::string&, const std::string&,
                          const std::string&, const std::string&) override {
        if (t_.OnTableThread() && t_.Lock().IsWriter()) ++n_;
      }

     private:
      TRingGame& t_;
      std::atomic<int>& n_;
    } records(*t, underLock);
    std::optional<ScopedAccountRecords> recordsBound(std::in_place, records);

    ASSERT_TRUE(t->StartGame("Admin"));
    CloseNowAndWait(*t);
    rec_.Listener = nullptr;
    recordsBound.reset();

    EXPECT_EQ(underLock.load(), 0);
    EXPECT_EQ(bal(ann), C(1000));
    EXPECT_EQ(bal(bob), C(1000));
    EXPECT_EQ(bal(cid), C(1000));
    EXPECT_EQ(ring(), 0);
    EXPECT_EQ(HouseAccounts().BooksTotal(primary), 0);
    EXPECT_EQ(Engine(t).Vacated[3].Player, "") << "the close clears the hand";
    EXPECT_EQ(Engine(t).Pot[1][1], 0);
  }
}

// A seat whose account is gone, or whose balance the cash-out would take past the bound, is
// paid to the house Master balance, so the Ring balance still ends at 0 and the seat is
// cleared.
TEST_F(RingGameConcurrencyTest, SeatWithoutAccountPaysTheHouseMaster) {
  ScopedSetting cb(vtCallbackEnable, "Yes");
  ScopedSetting leave(vtCallbackRingGameLeave, "Yes");
  struct Case {
    const char* name;
    bool account;  // Ghost has an account, at the bound
    const char* error;
  } cases[] = {
      {"no account", false, "no account Ghost to pay 70"},
      {"at the bound", true,
       "Account Ghost cannot take 70 from T1: no balance may go beyond +/-100,000,000,000,000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogData().ClearErrorLog();
    TRingGamePtr t = NewTable("T1");
    Fund("Ann", C(100));
    Sit(*t, 1, "Ann", C(100));
    if (c.account) Fund("Ghost", kBalanceBound);
    Engine(t).Seat[2].Player = "Ghost";
    Engine(t).Seat[2].Status = ssPlaying;
    Engine(t).Seat[2].Chips = C(70);
    HouseAccounts().IncRingBalance(C(70), "Ghost joins T1");
    const Currency master = HouseAccounts().MasterBalance();
    ASSERT_TRUE(t->StartGame("Admin"));
    CloseNowAndWait(*t);
    EXPECT_EQ(Balance("Ann"), C(100));
    EXPECT_EQ(Balance("Ghost"), c.account ? kBalanceBound : -1);
    EXPECT_EQ(HouseAccounts().RingBalance(), 0);
    EXPECT_EQ(HouseAccounts().MasterBalance(), master + C(70)) << "his chips stay with the house";
    bool logged = false;
    for (int i = 0; i < LogData().ErrorCount(); ++i)
      logged = logged || LogData().GetError(i).find(c.error) != std::string::npos;
    EXPECT_TRUE(logged);
    const std::vector<std::string> leaves = RingCallbackTexts();
    EXPECT_EQ(std::count(leaves.begin(), leaves.end(),
                         "Event=RingGameLeave|Name=T1|Player=Ann|Amount=100|Net=0|Expired=No"),
              1);
    EXPECT_EQ(t->Players(), 0);
    ClearRecorders();
    FreeRingGames();
    AccountList().Clear(true);
    HouseAccounts().SetMasterBalance(0, "test");
    HouseAccounts().SetPlayerBalance(0);
  }
}

TEST_F(RingGameConcurrencyTest, LoopFailureIsLoggedAndTheTableStillRefunds) {
  ScopedSetting cb(vtCallbackEnable, "Yes");
  ScopedSetting err(vtCallbackRingGameError, "Yes");
  TRingGamePtr t = NewTable("T1");
  Fund("Ann", C(100));
  Sit(*t, 4, "Ann", C(60));
  std::atomic<bool> thrown{false};
  rec_.Listener = [&](const RecordingPlayerServices::Record& r) {
    if (r.Command == "UpdateRingGame" && t->OnTableThread() && !thrown.exchange(true))
      throw std::runtime_error("boom");
  };
  ASSERT_TRUE(t->StartGame("Admin"));
  // Joined even when the close is late: the thread's listener holds this test's locals.
  EXPECT_TRUE(WaitUntil([&] { return t->GameStatus() == rsClosed; }));
  t->WaitForThread();
  rec_.Listener = nullptr;
  const std::vector<std::string> errors = Errors();
  ASSERT_GE(errors.size(), 2u);
  EXPECT_EQ(errors[0], "Ring game error for T1: boom");
  EXPECT_EQ(errors[1].rfind("Ring game error stack trace 7.29: ", 0), 0u);
  EXPECT_EQ(errors[1].find('\n'), std::string::npos);
  EXPECT_EQ(RingCallbackTexts(),
            std::vector<std::string>{"Event=RingGameError|Name=T1|Error=boom"});
  EXPECT_EQ(Balance("Ann"), C(100));
  EXPECT_EQ(HouseAccounts().RingBalance(), 0);
}

TEST_F(RingGameConcurrencyTest, CloseNowWritesTheClosingLineToAnOpenHandHistory) {
  ScopedSetting save(vtHistorySave, "Yes");
  TRingGamePtr t = NewTable("A/B");
  ASSERT_TRUE(t->StartGame("Admin"));
  t->HandHistory("Hand #1-1");
  EXPECT_TRUE(Engine(t).HandHistoryOpen());
  CloseNowAndWait(*t);
  EXPECT_FALSE(Engine(t).HandHistoryOpen());
  const std::string file = dir_ + "HandHistory/HH" + t->HHDate() + " A%2FB.txt";
  const std::string text = ReadBytes(file);
  EXPECT_TRUE(
      std::regex_match(text, std::regex("\xEF\xBB\xBFHand #1-1\r\nTable closed - "
                                        "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\r\n\r\n")))
      << text;
}

// Readers on other threads while the table thread changes its seats and rebuilds its
// packets; meant for the thread sanitizer.
TEST_F(RingGameConcurrencyTest, QueriesAndPacketsWhileTheTableThreadChangesSeats) {
  TRingGamePtr t = NewTable("T1", "No Limit Hold'em", 6);
  std::atomic<int> flips{0};
  std::atomic<bool> stop{false};
  rec_.Listener = [&](const RecordingPlayerServices::Record& r) {
    if (r.Command != "UpdateRingGame" || !t->OnTableThread() || stop) return;
    // The table thread owns the seats: change a few between rebuilds.
    const int n = ++flips;
    TRingGameSeat& s = Engine(t).Seat[static_cast<size_t>(n % 6 + 1)];
    if (s.HasPlayer()) {
      Engine(t).ResetSeat(n % 6 + 1);
    } else {
      s.Player = "P" + IntToStr(n);
      // Sitting out, so the hand loop deals no hand to seats that change under it.
      s.Status = n % 2 ? ssSitOut : ssReserved;
      s.Action = n % 2 ? paSit : paReserved;
      s.IP = "10.0.0." + IntToStr(n % 5);
      s.Straddle = n % 3 == 0;
      s.Chips = C(n);
    }
  };
  ASSERT_TRUE(t->StartGame("Admin"));
  std::vector<std::thread> readers;
  for (int k = 0; k < 3; ++k)
    readers.emplace_back([&, k] {
      while (!stop) {
        (void)t->Players();
        (void)t->PlayersReady();
        (void)t->FullTable();
        (void)t->PlayerToSeat("P7");
        (void)t->IsPlayerStraddled("P3");
        (void)t->IsDupeIP("10.0.0.1");
        (void)t->GetTablePacket();
        (void)t->GetPlayerInfo();
        (void)t->GetBalancePacket();
        (void)t->GetLobbyPacket(k);
        (void)t->CurrentGame();
        EngineCommand c;
        c.Command = "Straddle";  // for nobody seated: consumed without effect
        c.Player = "R" + IntToStr(k);
        t->QueueAdd(c);
        t->UpdatePackets();  // left to the table thread while it runs
        // Paced: an unpaced flood outgrows the table's serve passes (each runs only the
        // commands waiting when it began), and the seats would stop changing.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
  ASSERT_TRUE(WaitUntil([&] { return flips.load() >= 50; }));
  stop = true;
  for (auto& r : readers) r.join();
  CloseNowAndWait(*t);
  rec_.Listener = nullptr;
  EXPECT_EQ(t->Players(), 0);
  EXPECT_EQ(t->QueueCount(), 0) << "commands left at the close are dropped";
}

}  // namespace
}  // namespace zr::test
