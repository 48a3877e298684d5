// Wake-ups a thread defers until its next pause.
#include "platform/DeferredWakes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/Clock.h"
#include "platform/GatheredWakes.h"

namespace zr {
namespace {

struct TCounter final : IWakeable {
  void Wake() noexcept override { ++wakes; }
  std::atomic<int> wakes{0};
};

// Each case runs on a fresh thread (the defer state is the thread's own): it wakes a and b
// as told and answers nothing; the expected counts are read after each step.
TEST(DeferredWakesTest, WakesWaitForThePauseAndEachTargetIsWokenOnce) {
  struct TCase {
    const char* name;
    std::function<void(const std::shared_ptr<TCounter>&, const std::shared_ptr<TCounter>&)> run;
  } cases[] = {
      {"without a scope every wake goes at once",
       [](auto& a, auto& b) {
         WakeSoon(a);
         WakeSoon(a);
         WakeSoon(b);
         EXPECT_EQ(a->wakes, 2);
         EXPECT_EQ(b->wakes, 1);
       }},
      {"a sleep is the pause; repeats are woken once",
       [](auto& a, auto& b) {
         TDeferWakes defer;
         for (int i = 0; i < 5; ++i) {
           WakeSoon(a);
           WakeSoon(b);
         }
         EXPECT_EQ(a->wakes + b->wakes, 0);
         SleepMs(1);
         EXPECT_EQ(a->wakes, 1);
         EXPECT_EQ(b->wakes, 1);
         SleepMs(1);  // nothing held: nothing again
         EXPECT_EQ(a->wakes, 1);
       }},
      {"an event wait is the pause, signalled or not",
       [](auto& a, auto&) {
         TDeferWakes defer;
         TEvent e(false, true);
         WakeSoon(a);
         EXPECT_TRUE(e.WaitFor(0));
         EXPECT_EQ(a->wakes, 1);
       }},
      {"the end of the outermost scope wakes what is held",
       [](auto& a, auto& b) {
         {
           TDeferWakes outer;
           {
             TDeferWakes inner;
             WakeSoon(a);
           }
           EXPECT_EQ(a->wakes, 0);
           WakeSoon(b);
         }
         EXPECT_EQ(a->wakes, 1);
         EXPECT_EQ(b->wakes, 1);
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto a = std::make_shared<TCounter>(), b = std::make_shared<TCounter>();
    std::thread t([&] { c.run(a, b); });
    t.join();
  }
}

// Gathered wakes in virtual time: each target notes the clock when woken (-1: not yet), so
// a case reads as a timeline from a start at 0.
TEST(DeferredWakesTest, GatheredWakesWaitForTheStepsThatFollowButNoLongerThanTheWindow) {
  struct TTimed final : IWakeable {
    void Wake() noexcept override {
      ++wakes;
      at = Clock().MonotonicMs() - start;
      if (onWake) onWake();
    }
    int64_t start = 0, at = -1;
    int wakes = 0;
    std::function<void()> onWake;
  };
  struct TCase {
    const char* name;
    std::function<void(TTimed& a, TTimed& b, const std::shared_ptr<TTimed>& pa,
                       const std::shared_ptr<TTimed>& pb)>
        run;
  } cases[] = {
      {"without a scope a gathered wake goes at once",
       [](TTimed& a, TTimed&, auto& pa, auto&) {
         WakeGathered(pa);
         EXPECT_EQ(a.at, 0);
       }},
      {"a sleep wakes them as it starts",
       [](TTimed& a, TTimed&, auto& pa, auto&) {
         TDeferWakes defer;
         WakeGathered(pa);
         WakeGathered(pa);
         SleepMs(100);
         EXPECT_EQ(a.wakes, 1);
         EXPECT_EQ(a.at, 0);
       }},
      {"an event wait that starts once they are due wakes them first",
       [](TTimed& a, TTimed&, auto& pa, auto&) {
         TDeferWakes defer;
         WakeGathered(pa);
         Clock().SleepMs(kGatherMs);  // a busy step, no pause
         TEvent signalled(false, true);
         EXPECT_TRUE(signalled.WaitFor(100));
         EXPECT_EQ(a.at, kGatherMs);
       }},
      {"an event wait goes out for them when they fall due and then waits on; a plain wake "
       "goes at the pause",
       [](TTimed& a, TTimed& b, auto& pa, auto& pb) {
         TDeferWakes defer;
         WakeGathered(pa);
         WakeSoon(pb);
         TEvent e;
         EXPECT_FALSE(e.WaitFor(100));
         EXPECT_EQ(b.at, 0);
         EXPECT_EQ(a.at, kGatherMs);
         EXPECT_EQ(Clock().MonotonicMs() - a.start, 100);
       }},
      {"a wait without limit is cut short for them too",
       [](TTimed& a, TTimed&, auto& pa, auto&) {
         TDeferWakes defer;
         TEvent e;
         a.onWake = [&e] { e.SetEvent(); };
         WakeGathered(pa);
         EXPECT_TRUE(e.WaitFor(-1));
         EXPECT_EQ(a.at, kGatherMs);
       }},
      {"a wait that input ends first leaves them held; a wait shorter than the window too",
       [](TTimed& a, TTimed&, auto& pa, auto&) {
         TDeferWakes defer;
         TEvent signalled(false, true), quiet;
         WakeGathered(pa);
         EXPECT_TRUE(signalled.WaitFor(100));
         EXPECT_FALSE(quiet.WaitFor(kGatherMs - 1));
         EXPECT_EQ(a.wakes, 0);
         EXPECT_FALSE(quiet.WaitFor(100));
         EXPECT_EQ(a.at, kGatherMs);
       }},
      {"the end of the scope wakes them at once",
       [](TTimed& a, TTimed& b, auto& pa, auto& pb) {
         {
           TDeferWakes defer;
           WakeGathered(pa);
           WakeGathered(pb);
           WakeGathered(pa);
         }
         EXPECT_EQ(a.wakes, 1);
         EXPECT_EQ(b.at, 0);
       }},
  };
  VirtualClock clock;
  ScopedClock scoped(clock);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto a = std::make_shared<TTimed>(), b = std::make_shared<TTimed>();
    a->start = b->start = clock.MonotonicMs();
    std::thread t([&] { c.run(*a, *b, a, b); });
    t.join();
  }
}

// A held target stays alive until it is woken, whoever else lets go of it meanwhile.
TEST(DeferredWakesTest, AHeldTargetOutlivesItsOtherOwners) {
  std::weak_ptr<TCounter> watch;
  std::thread t([&] {
    TDeferWakes defer;
    auto a = std::make_shared<TCounter>();
    watch = a;
    WakeSoon(a);
    a.reset();
    EXPECT_FALSE(watch.expired());
    SleepMs(1);
    EXPECT_TRUE(watch.expired());
  });
  t.join();
}

}  // namespace
}  // namespace zr
