#pragma once
// One seeded, scripted hand on a running table in virtual time: the table's stakes, who
// sits where with how many chips, the dealing key, and each player's answers to the
// "Buttons" packets addressed to him, in order.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "cards/testing/PRNGTesting.h"
#include "foundation/DateText.h"
#include "foundation/Globals.h"
#include "foundation/Money.h"
#include "foundation/Text.h"
#include "platform/Clock.h"
#include "ring/RingGamesTestSupport.h"
#include "support/ScriptedClick.h"

namespace zr::test {

struct TScriptedSeat {
  int Seat;
  std::string Player;
  int Chips;  // whole units
  // Answers to this player's "Buttons" packets, in order. "Fold", "Check", "Call", "Bring",
  // "Show", "Muck", "Once", "Twice", "Raise N" / "Bet N" (to N, with the offered raise
  // button), "AllIn" (the largest raise offered), "FoldAndLeave" (folds and asks to leave
  // the table in the same breath). Once they are used up, a betting turn
  // checks, calls or brings in, and any other offer goes unanswered.
  std::vector<std::string> Answers;
};

struct TScriptedHand {
  std::string Game;
  std::string Seed;  // the dealing key
  int SmallBlind = 1, BigBlind = 2;
  int SmallBet = 2, BigBet = 4;
  int Ante = 0, BringIn = 0;
  int RakePercent = 5, RakeCap = 3;  // for every count of players
  bool RunTwice = false;             // the table offers it and every player ticked the box
  std::vector<TScriptedSeat> Seats;
};

// One hand per game family; the family also names the hand's golden history file.
struct TScriptedCase {
  std::string Family;
  TScriptedHand Hand;
};

inline std::ostream& operator<<(std::ostream& os, const TScriptedCase& c) { return os << c.Family; }

inline const std::vector<TScriptedCase>& ScriptedHands() {
  static const std::vector<TScriptedCase> cases = {
      // A raise before the flop, and a fold by a player who leaves the table at once; a short
      // stack all in on the flop; a bet on the river nobody calls: refunded, the side pot
      // won without a showdown, the main pot shown down.
      {"NoLimitHoldem",
       {"No Limit Hold'em",
        "golden-1",
        1,
        2,
        2,
        4,
        0,
        0,
        5,
        3,
        false,
        {{1, "Ann", 60, {"Raise 8", "AllIn"}},
         {2, "Bob", 300, {"Call", "Call", "Call", "Fold"}},
         {3, "Cid", 300, {"FoldAndLeave"}},
         {4, "Dee", 300, {"Call", "Bet 20", "Call", "Bet 30", "Bet 50"}}}}},
      // Antes and the button blind; a bet on the flop nobody calls, the winner shows.
      {"SixPlusHoldem",
       {"No Limit 6+Hold'em",
        "golden-2",
        0,
        0,
        2,
        4,
        2,
        0,
        5,
        3,
        false,
        {{1, "Ann", 200, {"Raise 12", "Bet 20", "Show"}},
         {2, "Bob", 200, {"Fold"}},
         {3, "Cid", 200, {"Call", "Call", "Check", "Fold"}}}}},
      // The high half split two ways (the odd chip to the first winner after the button),
      // the low half to a third player.
      {"PotLimitOmahaHiLo",
       {"Pot Limit Omaha Hi-Lo",
        "hilo-39",
        1,
        2,
        2,
        4,
        0,
        0,
        5,
        3,
        false,
        {{1, "Ann", 200, {"Raise 7"}},
         {2, "Bob", 200, {"Call"}},
         {3, "Cid", 200, {"Fold"}},
         {4, "Dee", 200, {"Call"}}}}},
      // All in on the flop, run twice.
      {"PotLimitCourchevel",
       {"Pot Limit Courchevel",
        "golden-4",
        1,
        2,
        2,
        4,
        0,
        0,
        5,
        3,
        true,
        {{1, "Ann", 16, {"Call", "AllIn", "Twice"}},
         {2, "Bob", 150, {"Raise 6", "Call", "Twice"}},
         {3, "Cid", 150, {"Fold"}}}}},
      // The bring-in, its completion, bets on the later streets, folds on two streets.
      {"LimitStud",
       {"Limit Stud",
        "golden-5",
        0,
        0,
        2,
        4,
        1,
        1,
        5,
        3,
        false,
        {{1, "Ann", 100, {}},
         {2, "Bob", 100, {"Raise 2", "Bet 2", "Bet 4"}},
         {3, "Cid", 100, {"Fold"}},
         {4, "Dee", 100, {"Bring", "Call", "Call", "Fold"}}}}},
      // Nobody has a qualifying low: the whole pot goes high under the plain pot name.
      {"LimitStudHiLo",
       {"Limit Stud Hi-Lo",
        "studhl-2",
        0,
        0,
        2,
        4,
        1,
        1,
        5,
        3,
        false,
        {{1, "Ann", 100, {}}, {2, "Bob", 100, {}}, {3, "Cid", 100, {}}, {4, "Dee", 100, {}}}}},
      {"LimitRazz",
       {"Limit Razz",
        "golden-6",
        0,
        0,
        2,
        4,
        1,
        1,
        5,
        3,
        false,
        {{1, "Ann", 100, {"Raise 2"}},
         {2, "Bob", 100, {"Bring", "Call"}},
         {3, "Cid", 100, {"Fold"}}}}},
  };
  return cases;
}

inline const TScriptedHand& ScriptedHand(const std::string& family) {
  for (const TScriptedCase& c : ScriptedHands())
    if (c.Family == family) return c.Hand;
  throw std::invalid_argument("no scripted hand " + family);
}

class RingScriptedHandTest : public RingTest {
 protected:
  // The hand starts at this local time whatever the machine's zone, so the history's
  // date and time texts are the same everywhere.
  static int64_t StartUnixMs() { return LocalToUnixMs(EncodeDateTime(2026, 3, 14, 15, 9, 26)); }

  void TearDown() override {
    rec_.Listener = nullptr;
    rec_.OnButtons = nullptr;
    OnRecord = nullptr;
    table_.reset();
    RingTest::TearDown();
  }

  // A table named id for the hand, funded players seated, the deck seeded, the scripts
  // armed. The table is not started.
  TRingGamePtr Prepare(const std::string& id, const TScriptedHand& h) {
    TRingGamePtr t = NewTable(id, h.Game, 6);
    t->SetSmallBlind(C(h.SmallBlind));
    t->SetBigBlind(C(h.BigBlind));
    t->SetSmallBet(C(h.SmallBet));
    t->SetBigBet(C(h.BigBet));
    t->SetAnte(C(h.Ante));
    t->SetBringIn(C(h.BringIn));
    t->SetSmallestChip(C(1));
    t->SetBuyInMin(C(20));
    t->SetBuyInMax(C(1000));
    TRakeArray percent{}, cap{};
    percent.fill(C(h.RakePercent));
    cap.fill(C(h.RakeCap));
    t->SetRakePercent(percent);
    t->SetRakeCap(cap);
    t->SetTurnClock(20);
    t->SetTurnWarning(5);
    t->SetBankClock(0);
    t->SetDisconBank(0);
    t->SetRunItTwice(h.RunTwice);
    funded_ = 0;
    {
      std::lock_guard g(scriptMutex_);
      script_.clear();
    }
    for (const TScriptedSeat& s : h.Seats) {
      // Enough for every replay of a hand that runs to its end and moves money for good.
      if (!GetAccount(s.Player)) Fund(s.Player, C(100000));
      funded_ += Balance(s.Player);
      Sit(*t, s.Seat, s.Player, C(s.Chips));
      Engine(t).Seat[static_cast<size_t>(s.Seat)].RunTwice = h.RunTwice;
      std::lock_guard g(scriptMutex_);
      script_[s.Player].assign(s.Answers.begin(), s.Answers.end());
    }
    table_ = t;
    lastToPlayer_.clear();
    turnOpened_.clear();
    rec_.Listener = [this](const RecordingPlayerServices::Record& r) {
      if (!r.To.empty() && r.To[0] == '@') {
        std::lock_guard g(scriptMutex_);
        std::string& last = lastToPlayer_[r.To.substr(1)];
        turnOpened_[r.To.substr(1)] = r.Command == "Buttons" && last == "Clear";
        last = r.Command;
      }
      if (OnRecord) OnRecord(r);
    };
    rec_.OnButtons = [this](const std::string& player, const std::string&,
                            const TButtonsPacket& b) { Answer(player, b); };
    const std::vector<uint8_t> key(h.Seed.begin(), h.Seed.end());
    TestSeedRandomKey(key);
    return t;
  }

  // Called for every packet, on the thread that sends it.
  std::function<void(const RecordingPlayerServices::Record&)> OnRecord;

  // What the players had before they sat down: the money a close must give back.
  Currency Funded() const { return funded_; }

  Currency PlayersTotal(const TScriptedHand& h) {
    Currency total = 0;
    for (const TScriptedSeat& s : h.Seats) total += Balance(s.Player);
    return total;
  }

  // Waits for the table thread to close the table; a table that never gets there is closed
  // at once so that the test ends.
  ::testing::AssertionResult WaitClosed(TRingGame& t) {
    const bool closed = WaitUntil([&] { return t.GameStatus() == rsClosed; });
    if (!closed) t.StopGameNow("Test");
    t.WaitForThread();
    if (closed) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << t.GameID() << " did not close";
  }

  static std::string HistoryPath(TRingGame& t) {
    return Globals().DataFolder() + "HandHistory/HH" + t.HHDate() + " " + t.GameID() + ".txt";
  }

  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  // The file's lines, each ended by CR LF; a byte-order mark is cut off first.
  static std::vector<std::string> CrLfLines(std::string text) {
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
      const size_t end = text.find("\r\n", at);
      if (end == std::string::npos) {
        out.push_back("<unterminated> " + text.substr(at));
        break;
      }
      out.push_back(text.substr(at, end - at));
      at = end + 2;
    }
    return out;
  }

 private:
  void Answer(const std::string& player, const TButtonsPacket& b) {
    std::lock_guard g(scriptMutex_);
    // A turn opens with "Clear" then "Buttons"; the time-bank offer later in the same turn
    // repeats the buttons and is not a new turn.
    const bool betting = (b.Button1 == "Fold" || b.Button1 == "Bring") && turnOpened_[player];
    const bool offer = (b.Button1 == "Show" && b.Button3 == "Muck") ||
                       (b.Button1 == "Once" && b.Button3 == "Twice");
    if (!betting && !offer) return;
    std::string answer;
    auto& q = script_[player];
    if (!q.empty()) {
      answer = q.front();
      q.pop_front();
    }
    if (answer.empty() && !betting) return;
    EngineCommand c;
    if (answer.empty()) {
      c = ScriptedClick(player, b, b.Button2.empty() ? b.Button1 : b.Button2);
    } else if (answer == "FoldAndLeave") {
      table_->QueueAdd(ScriptedClick(player, b, "Fold"));
      c.Command = "UnseatPlayer";
      c.Player = player;
    } else {
      c = ScriptedClick(player, b, answer);
    }
    table_->QueueAdd(c);
  }

  std::mutex scriptMutex_;
  std::map<std::string, std::deque<std::string>> script_;
  std::map<std::string, std::string> lastToPlayer_;
  std::map<std::string, bool> turnOpened_;
  TRingGamePtr table_;
  Currency funded_ = 0;
};

}  // namespace zr::test
