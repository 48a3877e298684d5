// A table closed at once at any pause of a scripted hand gives every player back exactly
// what the hand began with: the close refunds the stacks as they were when the hand began,
// whatever the hand had moved into pots, awards or rake by then.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "ring/RingScriptedHandSupport.h"

namespace zr::test {
namespace {

// Virtual time that reports every sleep of one table's thread before it is slept.
class TableSleepClock final : public IClock {
 public:
  explicit TableSleepClock(int64_t unixMs) : inner_(unixMs) {}
  int64_t MonotonicMs() override { return inner_.MonotonicMs(); }
  int64_t UnixMs() override { return inner_.UnixMs(); }
  bool IsVirtual() const override { return true; }
  void SleepMs(int64_t ms) override {
    {
      // Any thread may sleep on the process clock while the test arms or disarms it.
      std::lock_guard g(m_);
      if (table_ && table_->OnTableThread() && onSleep_) onSleep_(ms);
    }
    inner_.SleepMs(ms);
  }
  void Watch(const TRingGame* table, std::function<void(int64_t)> onSleep) {
    std::lock_guard g(m_);
    table_ = table;
    onSleep_ = std::move(onSleep);
  }

 private:
  VirtualClock inner_;
  std::mutex m_;
  const TRingGame* table_ = nullptr;
  std::function<void(int64_t)> onSleep_;
};

constexpr int64_t kBetweenHands = 25;  // the table thread's sleep after each hand
constexpr int kRunaway = 200000;       // sleeps: far more than one hand takes

class RingCloseAnywhereConcurrencyTest : public RingScriptedHandTest,
                                         public ::testing::WithParamInterface<std::string> {
 protected:
  // Where to close: at the table thread's sleep number N (0-based), as the hand's Nth
  // "Buttons" packet goes out (a turn or an offer waiting for its answer), or once the
  // hand is over.
  enum TAt { atSleep, atButtons, atEnd };
  struct CloseAt {
    TAt At;
    int N;
  };
  struct Run {
    std::vector<std::pair<int, int64_t>> Sleeps;  // packets sent before it, milliseconds
    int Buttons = 0;
    bool Replayed = false;           // the hand got as far as its replay
    std::vector<Currency> Balances;  // each player's balance after the close
    std::vector<std::string> History;
  };

  // Plays the hand on a new table and closes it at once where asked.
  Run Play(const std::string& id, const TScriptedHand& h, CloseAt close) {
    Run run;
    TableSleepClock clock(StartUnixMs());
    ScopedClock scoped(clock);
    TRingGamePtr t = Prepare(id, h);
    if (::testing::Test::HasFatalFailure()) return run;
    // Counted on the table thread only (StartGame sends its first packet from here).
    int packets = 0, sleeps = 0;
    bool replayed = false, stopped = false;
    auto stop = [&] {
      stopped = true;
      t->StopGameNow("Test");
    };
    OnRecord = [&](const RecordingPlayerServices::Record& r) {
      if (!t->OnTableThread()) return;
      ++packets;
      if (r.Command == "Replay") replayed = true;
      if (r.Command != "Buttons" || stopped) return;
      if (close.At == atButtons && run.Buttons == close.N) stop();
      ++run.Buttons;
    };
    clock.Watch(t.get(), [&](int64_t ms) {
      if (stopped) return;
      // A hand that never gets to the close point (a fault) still ends the run.
      if ((close.At == atEnd && ms == kBetweenHands) ||
          (close.At == atSleep && sleeps == close.N) || sleeps > kRunaway) {
        stop();
        return;
      }
      run.Sleeps.emplace_back(packets, ms);
      ++sleeps;
    });
    EXPECT_TRUE(t->StartGame("Test"));
    EXPECT_TRUE(WaitClosed(*t));
    OnRecord = nullptr;
    clock.Watch(nullptr, nullptr);
    run.Replayed = replayed;
    for (const TScriptedSeat& s : h.Seats) run.Balances.push_back(Balance(s.Player));
    run.History = CrLfLines(ReadFile(HistoryPath(*t)));
    EXPECT_TRUE(stopped) << id << ": the close was never requested";
    EXPECT_LE(sleeps, kRunaway) << id << ": the hand never got to its close point";
    return run;
  }
};

TEST_P(RingCloseAnywhereConcurrencyTest, CloseAtEveryPauseRefundsTheHandsStartingStacks) {
  const TScriptedHand& h = ScriptedHand(GetParam());
  // The whole hand once: its sleeps, and what it pays when nobody interrupts it.
  const Run full = Play("Full", h, {atEnd, 0});
  ASSERT_TRUE(full.Replayed);
  const Currency rakeOfHand = HouseAccounts().RakeBalance();
  ASSERT_GT(full.Sleeps.size(), 10u);

  // A pause: one plain sleep, or a wait's run of 10 ms steps with nothing sent in between;
  // closing at its first sleep stands for closing anywhere in it. Every "Buttons" packet
  // adds the moment a player's turn or an offer waits for its answer.
  std::vector<CloseAt> pauses;
  for (size_t i = 0; i < full.Sleeps.size(); ++i) {
    const auto& [sent, ms] = full.Sleeps[i];
    if (i == 0 || ms != 10 || full.Sleeps[i - 1] != std::make_pair(sent, ms))
      pauses.push_back({atSleep, static_cast<int>(i)});
  }
  for (int n = 0; n < full.Buttons; ++n) pauses.push_back({atButtons, n});

  Currency fundedBefore = 0;
  for (const TScriptedSeat& s : h.Seats) fundedBefore += Balance(s.Player);
  for (size_t k = 0; k < pauses.size(); ++k) {
    SCOPED_TRACE("pause " + std::to_string(k + 1) + " of " + std::to_string(pauses.size()) +
                 (pauses[k].At == atSleep ? " (sleep " : " (buttons ") +
                 std::to_string(pauses[k].N) + ")");
    const Currency rakeBefore = HouseAccounts().RakeBalance();
    std::vector<Currency> start;
    for (const TScriptedSeat& s : h.Seats) start.push_back(Balance(s.Player));

    const Run run = Play("Close " + std::to_string(k), h, pauses[k]);

    EXPECT_EQ(HouseAccounts().RingBalance(), 0);
    EXPECT_EQ(HouseAccounts().BooksTotal(true), 0);
    Currency total = 0;
    for (const Currency b : run.Balances) total += b;
    EXPECT_EQ(total + HouseAccounts().RakeBalance() - rakeBefore, fundedBefore);
    // Until the hand's end every stack comes back as it was; only the hand's very last
    // wait, after the rake is booked, closes a finished hand.
    const bool untouched = run.Balances == start;
    if (!run.Replayed) {
      EXPECT_TRUE(untouched);
    } else if (!untouched) {
      EXPECT_EQ(HouseAccounts().RakeBalance() - rakeBefore, rakeOfHand);
    }
    // Once the hand has written its first line the file is open and records the close.
    if (!run.History.empty()) {
      ASSERT_GE(run.History.size(), 2u);
      EXPECT_EQ(run.History.back(), "");
      EXPECT_EQ(run.History[run.History.size() - 2].rfind("Table closed - 2026-03-14 ", 0), 0u)
          << run.History[run.History.size() - 2];
    }
    // Back to where this case began, for the next one.
    fundedBefore = total;
  }
}

INSTANTIATE_TEST_SUITE_P(Hands, RingCloseAnywhereConcurrencyTest,
                         ::testing::Values("NoLimitHoldem", "PotLimitOmahaHiLo",
                                           "PotLimitCourchevel", "LimitStud"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
}  // namespace zr::test
