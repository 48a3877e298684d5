#pragma once
// Fixture for ring-table tests: the account fixture (private data folder, fresh account
// globals, recorders), a recording player-connection stand-in, recorded ring callbacks,
// and helpers that fund accounts and seat players the way a buy-in moves the money.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "accounts/AccountTestSupport.h"
#include "foundation/DateText.h"
#include "foundation/Money.h"
#include "ring/PlayerServices.h"
#include "ring/RingGameSettings.h"
#include "ring/RingGames.h"
#include "support/Amounts.h"
#include "support/RecordingPlayerServices.h"
#include "support/RingGameTestAccess.h"

namespace zr::test {

class RingTest : public AccountsTest {
 protected:
  // Polls until pred holds; the limit only guards against a hang.
  template <class Pred>
  static bool WaitUntil(Pred pred, int seconds = 60) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!pred()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  void SetUp() override {
    AccountsTest::SetUp();
    scopedServices_ = std::make_unique<ScopedPlayerServices>(rec_);
    ringConsole_ = std::make_unique<ScopedRingConsole>(noConsoles_);
  }

  void TearDown() override {
    FreeRingGames();
    std::string cmd, key;
    while (RingGamesGUIQueue().QueueNext(cmd, key)) {
    }
    ringConsole_.reset();
    scopedServices_.reset();
    // The log's writer thread would otherwise still be naming itself while a short test's
    // process exits and destroys the thread-name list; later lines are written directly.
    LogData().Stop();
    AccountsTest::TearDown();
  }

  // A table with the settings-row defaults (what the console makes), filed in RingGameList.
  TRingGamePtr NewTable(const std::string& name, const std::string& game = "No Limit Hold'em",
                        int seats = 9) {
    TRingSettings s;
    s.ResetDefaults();
    s.GameID.Value = name;
    s.GameType.Value = game;
    s.Seats.Value = IntToStr(seats);
    TRingGamePtr t = TRingGame::Create(name, "");
    s.SaveTo(*t);
    EXPECT_TRUE(RingGameList().AddKeyObject(name, t));
    return t;
  }

  // An account funded as an administrator funds one: the house Master balance pays.
  std::shared_ptr<TAccountData> Fund(const std::string& name, Currency amount,
                                     bool primary = true) {
    auto a = AddAccount(name);
    if (primary) {
      a->IncBalance(amount, "Admin");
      HouseAccounts().IncMasterBalance(-amount, "Admin");
    } else {
      a->IncBalance2(amount, "Admin");
      HouseAccounts().IncMasterBalance2(-amount, "Admin");
    }
    return a;
  }

  // Buys in as the seating does (account -> house Ring) and puts the player in the seat.
  // Only while the table thread is not running; a playing seat counts as in the hand.
  void Sit(TRingGame& t, int seat, const std::string& player, Currency chips,
           TRingSeatStatus status = ssPlaying) {
    if (chips > 0) {
      ZRHold<TAccountData> a = GetAccount(player);
      ASSERT_TRUE(a) << player;
      if (t.PrimaryCurrency()) {
        ASSERT_EQ(a->DecBalance(chips, t.GameID(), negSkip), chips);
        HouseAccounts().IncRingBalance(chips, player + " joins " + t.GameID());
      } else {
        ASSERT_EQ(a->DecBalance2(chips, t.GameID(), negSkip), chips);
        HouseAccounts().IncRingBalance2(chips, player + " joins " + t.GameID());
      }
    }
    TRingGameSeat& s = Engine(t).Seat[static_cast<size_t>(seat)];
    s.Player = player;
    s.Status = status;
    s.Chips = chips;
    s.Action = status == ssReserved ? paReserved : paNone;
    s.InHand = status == ssPlaying;  // as if the hand's seat lines were written
  }

  // The ring and account layers queue into one callback queue.
  std::vector<RingCallbackFields> RingCallbacks() { return Callbacks(); }

  static std::string Fields(const RingCallbackFields& f) {
    std::string s;
    for (const auto& [n, v] : f) s += (s.empty() ? "" : "|") + n + "=" + v;
    return s;
  }

  std::vector<std::string> RingCallbackTexts() {
    std::vector<std::string> out;
    for (const auto& f : RingCallbacks()) out.push_back(Fields(f));
    return out;
  }

  Currency Balance(const std::string& player) {
    ZRHold<TAccountData> a = GetAccount(player);
    return a ? a->Balance() : -1;
  }

  RecordingPlayerServices rec_;
  std::unique_ptr<ScopedPlayerServices> scopedServices_;
  TNullRingConsole noConsoles_;
  std::unique_ptr<ScopedRingConsole> ringConsole_;
};

}  // namespace zr::test
