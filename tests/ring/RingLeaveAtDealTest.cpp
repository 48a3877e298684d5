// Players who leave after the blinds are posted and before the cards are dealt: the table
// plays on. Too few left to deal to calls the hand off with every post given back; otherwise
// the deal goes round from the button's position, even when the button itself has left, and
// a poster who left is written in the summary as folded, his post lost to the pot.
#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <string>
#include <vector>

#include "ring/RingScriptedHandSupport.h"
#include "ring/testing/RingHistoryAudit.h"

namespace zr::test {
namespace {

class RingLeaveAtDealConcurrencyTest : public RingScriptedHandTest {};

TEST_F(RingLeaveAtDealConcurrencyTest, TableSurvivesSeatsLeftBetweenTheBlindsAndTheDeal) {
  // lvPoster: the seat of the post that sends the leavers on their way.
  enum TLeaves { lvEveryone, lvButton, lvPoster };
  struct Case {
    std::string Name;
    std::string Game;
    int Players;
    int Posts;  // the leavers ask once this many posts have a "Bet" sound
    TLeaves Leaves;
    bool Dealt;  // the hand goes on to its end, else it is called off
    // The leaver's summary line after "Seat N: Name", when he posted and was not dealt in.
    std::string Summary;
    // Everyone dealt in folds when asked; the line that gives the pot, when the case
    // checks one.
    bool Folds = false;
    std::string Won = "";
  };
  const Case cases[] = {
      {"HeadsUpBothLeave", "No Limit Hold'em", 2, 2, lvEveryone, false, ""},
      {"ThreeHandedButtonLeaves", "No Limit Hold'em", 3, 2, lvButton, true, ""},
      {"BigBlindLeaves", "No Limit Hold'em", 3, 2, lvPoster, true, " (-2) [] Folded on PreFlop"},
      // The small blind plays for the whole dead big blind: nothing of it comes back.
      {"BigBlindLeavesButtonFolds", "No Limit Hold'em", 3, 2, lvPoster, true,
       " (-2) [] Folded on PreFlop", true, " wins Pot (3)"},
      // Only the first ante sounds; every ante is in before the table's next wait.
      {"StudAnteLeaves", "Limit Stud", 3, 1, lvPoster, true, " (-1) [] Folded on 3rd Street"},
  };
  const char* names[] = {"Ann", "Bob", "Cid"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    VirtualClock clock(StartUnixMs());
    ScopedClock scoped(clock);
    TScriptedHand h;
    h.Game = c.Game;
    h.Seed = "leave-at-deal";
    h.Ante = h.BringIn = c.Game == "Limit Stud" ? 1 : 0;
    for (int i = 0; i < c.Players; ++i)
      h.Seats.push_back({i + 1, names[i], 100,
                         c.Folds ? std::vector<std::string>{"Fold"} : std::vector<std::string>{}});
    TRingGamePtr t = Prepare(c.Name, h);
    ASSERT_FALSE(HasFatalFailure());
    const Currency funded = Funded();
    const Currency rakeBefore = HouseAccounts().RakeBalance();

    // Counted on the table thread only.
    int button = 0, posts = 0, poster = 0;
    std::vector<std::string> leavers;
    std::string replay;
    std::atomic<bool> left{false}, cancelled{false}, replayed{false};
    const std::regex dealer("\"Dealer\":(\\d+)"), seat("\"Seat\":(\\d+)");
    OnRecord = [&](const RecordingPlayerServices::Record& r) {
      if (!t->OnTableThread()) return;
      std::smatch m;
      if (r.Command == "Dealer" && std::regex_search(r.Json, m, dealer)) button = std::stoi(m[1]);
      // The first hand's: the table may start the next hand before it is stopped.
      if (r.Command == "Replay" && !replayed) {
        replay = r.Json;
        replayed = true;
      }
      if (r.Json.find("Hand cancelled") != std::string::npos) cancelled = true;
      if (r.Command != "ActionChips" || r.Json.find("\"Sound\":\"Bet\"") == std::string::npos)
        return;
      // The posts are in: the leavers ask before the table's next wait.
      if (++posts != c.Posts) return;
      if (std::regex_search(r.Json, m, seat)) poster = std::stoi(m[1]);
      for (const TScriptedSeat& s : h.Seats)
        if (c.Leaves == lvEveryone || s.Seat == (c.Leaves == lvButton ? button : poster))
          leavers.push_back(s.Player);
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
      EXPECT_NE(history.find("Players: 2,"), std::string::npos) << history;
      EXPECT_EQ(CheckHandHistory(history), "") << history;
    }
    if (!c.Won.empty()) {
      EXPECT_NE(history.find(c.Won), std::string::npos) << history;
      EXPECT_EQ(history.find(" refunded "), std::string::npos) << history;
    }
    if (!c.Summary.empty()) {
      ASSERT_EQ(leavers.size(), 1u);
      const std::string line =
          "Seat " + std::to_string(poster) + ": " + leavers[0] + c.Summary + "\r\n";
      EXPECT_NE(history.find(line), std::string::npos) << history;
      // The replay shows him as it shows a seat left during the hand.
      const std::string action = c.Summary.substr(1, c.Summary.find(" []") - 1) +
                                 c.Summary.substr(c.Summary.find(" []") + 3);
      EXPECT_NE(replay.find("\"" + leavers[0] + "\""), std::string::npos) << replay;
      EXPECT_NE(replay.find("\"" + action + "\""), std::string::npos) << replay;
    }
  }
}

}  // namespace
}  // namespace zr::test
