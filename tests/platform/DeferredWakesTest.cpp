// Wake-ups a thread defers until its next pause.
#include "platform/DeferredWakes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/Clock.h"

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
