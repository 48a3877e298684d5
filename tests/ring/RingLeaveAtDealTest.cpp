// Players who leave after the blinds are posted and before the cards are dealt: the table
// plays on. Too few left to deal to calls the hand off with every post given back; otherwise
// the deal goes round from the button's position, even when the button itself has left.
#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <string>
#include <vector>

#include "ring/RingScriptedHandSupport.h"

namespace zr::test {
namespace {

class RingLeaveAtDealConcurrencyTest : public RingScriptedHandTest {};

TEST_F(RingLeaveAtDealConcurrencyTest, TableSurvivesSeatsLeftBetweenTheBlindsAndTheDeal) {
  enum TLeaves { lvEveryone, lvButton };
  struct Case {
    std::string Name;
    int Players;
    TLeaves Leaves;
    bool Dealt;  // the hand goes on to its end, else it is called off
  };
  const Case cases[] = {
      {"HeadsUpBothLeave", 2, lvEveryone, false},
      {"ThreeHandedButtonLeaves", 3, lvButton, true},
  };
  const char* names[] = {"Ann", "Bob", "Cid"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    VirtualClock clock(StartUnixMs());
    ScopedClock scoped(clock);
    TScriptedHand h;
    h.Game = "No Limit Hold'em";
    h.Seed = "leave-at-deal";
    for (int i = 0; i < c.Players; ++i) h.Seats.push_back({i + 1, names[i], 100, {}});
    TRingGamePtr t = Prepare(c.Name, h);
    ASSERT_FALSE(HasFatalFailure());
    const Currency funded = Funded();
    const Currency rakeBefore = HouseAccounts().RakeBalance();

    // Counted on the table thread only.
    int button = 0, posts = 0;
    std::vector<std::string> leavers;
    std::atomic<bool> left{false}, cancelled{false}, replayed{false};
    const std::regex dealer("\"Dealer\":(\\d+)");
    OnRecord = [&](const RecordingPlayerServices::Record& r) {
      if (!t->OnTableThread()) return;
      std::smatch m;
      if (r.Command == "Dealer" && std::regex_search(r.Json, m, dealer)) button = std::stoi(m[1]);
      if (r.Command == "Replay") replayed = true;
      if (r.Json.find("Hand cancelled") != std::string::npos) cancelled = true;
      if (r.Command != "ActionChips" || r.Json.find("\"Sound\":\"Bet\"") == std::string::npos)
        return;
      // Both blinds are in: the leavers ask before the table's next wait.
      if (++posts != 2) return;
      for (const TScriptedSeat& s : h.Seats)
        if (c.Leaves == lvEveryone || s.Seat == button) leavers.push_back(s.Player);
      for (const std::string& p : leavers) {
        EngineCommand leave;
        leave.Command = "UnseatPlayer";
        leave.Player = p;
        t->QueueAdd(leave);
      }
      left = true;
    };
    ASSERT_TRUE(t->StartGame("Test"));
    EXPECT_TRUE(WaitUntil([&] { return cancelled || replayed || t->GameStatus() == rsClosed; }));
    // Still online: a hand called off leaves the table waiting for players.
    if (!c.Dealt) {
      EXPECT_TRUE(WaitUntil([&] { return t->GameStatus() != rsRunning; }));
    }
    EXPECT_NE(t->GameStatus(), rsClosed);
    EXPECT_TRUE(left);
    EXPECT_EQ(replayed.load(), c.Dealt);
    EXPECT_EQ(cancelled.load(), !c.Dealt);
    for (const std::string& e : RingCallbackTexts()) {
      EXPECT_EQ(e.find("RingGameError"), std::string::npos) << e;
    }
    t->StopGameNow("Test");
    t->WaitForThread();
    OnRecord = nullptr;

    EXPECT_EQ(HouseAccounts().RingBalance(), 0);
    EXPECT_EQ(PlayersTotal(h) + HouseAccounts().RakeBalance() - rakeBefore, funded);
    const std::string history = ReadFile(HistoryPath(*t));
    if (!c.Dealt) {
      // The blinds came back to their posters, who then left with everything they brought.
      EXPECT_EQ(HouseAccounts().RakeBalance(), rakeBefore);
      for (const TScriptedSeat& s : h.Seats) {
        EXPECT_NE(history.find(s.Player + " refunded "), std::string::npos) << history;
        EXPECT_EQ(Balance(s.Player), C(100000)) << s.Player;
      }
      EXPECT_NE(history.find("Hand cancelled"), std::string::npos) << history;
    } else {
      EXPECT_NE(history.find("** Hole Cards ** [2 players]"), std::string::npos) << history;
    }
  }
}

}  // namespace
}  // namespace zr::test
