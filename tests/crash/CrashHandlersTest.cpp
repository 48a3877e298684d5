#include <poll.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "CrashTestSupport.h"
#include "crash/BugReport.h"
#include "crash/BugReportFile.h"
#include "crash/CrashCapture.h"
#include "crash/CrashHandlers.h"
#include "crash/Threads.h"

extern "C" __attribute__((noinline)) void ZrHeldCounter(std::atomic<long>* n,
                                                        std::atomic<bool>* stop) {
  while (!stop->load()) {
    n->fetch_add(1);
    poll(nullptr, 0, 1);
  }
  asm volatile("");
}

namespace zr {
namespace {

using crashtest::ReadFile;
using crashtest::TempDir;
using namespace std::chrono_literals;

// A main loop as the service thread runs one: posted functions run in order on its thread;
// Block() stops it from taking any until Unblock().
class FakeMainLoop {
 public:
  FakeMainLoop() {
    thread_ = std::thread([this] { Run(); });
    while (!tid_.load()) std::this_thread::yield();
    SetMainThreadPoster([this](std::function<void()> fn) { return Post(std::move(fn)); },
                        tid_.load());
  }
  ~FakeMainLoop() {
    SetMainThreadPoster(nullptr, 0);
    {
      std::lock_guard<std::mutex> g(m_);
      stop_ = true;
      blocked_ = false;
    }
    cv_.notify_all();
    thread_.join();
  }
  bool Post(std::function<void()> fn) {
    std::lock_guard<std::mutex> g(m_);
    queue_.push_back(std::move(fn));
    cv_.notify_all();
    return true;
  }
  void Block() {
    std::lock_guard<std::mutex> g(m_);
    blocked_ = true;
  }
  void Unblock() {
    std::lock_guard<std::mutex> g(m_);
    blocked_ = false;
    cv_.notify_all();
  }
  ThreadId Tid() const { return tid_.load(); }

 private:
  void Run() {
    tid_ = CurrentThreadId();
    std::unique_lock<std::mutex> g(m_);
    while (!stop_) {
      cv_.wait(g, [&] { return stop_ || (!blocked_ && !queue_.empty()); });
      if (stop_) break;
      auto fn = std::move(queue_.front());
      queue_.pop_front();
      g.unlock();
      fn();
      g.lock();
    }
  }
  std::thread thread_;
  std::atomic<ThreadId> tid_{0};
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  bool blocked_ = false, stop_ = false;
};

std::unique_ptr<TIVXException> NewReport(TExceptType type = etNormal) {
  std::exception_ptr e;
  try {
    throw std::runtime_error("boom");
  } catch (...) {
    e = std::current_exception();
  }
  auto r = std::make_unique<TIVXException>(type, e, 0, esManual, 0);
  r->SetSampleTimeoutMs(100);
  return r;
}

class CrashHandlersTest : public ::testing::Test {
 protected:
  void TearDown() override {
    ClearHandlerLists();
    ClearExceptionTimes();
    SetReportDeliverer(nullptr);
  }
};

// Which handlers a pass calls, and what the handled flag is afterwards.
TEST_F(CrashHandlersTest, ExceptionHandlersStopEarlyOnlyBeforePostProcessing) {
  struct Case {
    TExceptPhase phase;
    const char* calls;
    bool handledAfter;
  } cases[] = {
      {epQuickFiltering, "o1 o2", true},  // o2 handles: the plain list does not run
      {epMainPhase, "o1 o2", true},
      // Late phases: the whole object list runs, the plain one only while not handled, and
      // the flag goes back afterwards.
      {epPostProcessing, "o1 o2 o3", false},
      {epCompleteReport, "o1 o2 o3", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phase);
    ClearHandlerLists();
    std::string calls;
    auto add = [&](const char* name, bool handles, bool objectList) {
      RegisterExceptionHandler(
          [&calls, name, handles](TIVXException&, bool& handled) {
            calls += std::string(calls.empty() ? "" : " ") + name;
            if (handles) handled = true;
          },
          stDontSync, c.phase, objectList);
    };
    add("p1", false, false);
    add("o1", false, true);
    add("o2", true, true);
    add("o3", false, true);
    RegisterExceptionHandler([&calls](TIVXException&, bool&) { calls += " other-phase"; },
                             stDontSync, c.phase == epMainPhase ? epQuickFiltering : epMainPhase,
                             true);
    auto report = NewReport();
    report->SetPhase(c.phase);
    bool handled = false;
    RunExceptionHandlers(hkException, eaContinueApplication, handled, *report);
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(handled, c.handledAfter);
  }
}

TEST_F(CrashHandlersTest, ActionHandlersAndTheFollowUpAction) {
  std::vector<std::string> calls;
  RegisterActionHandler(
      [&](TExceptAction a, TIVXException&, bool& handled) {
        calls.push_back("plain " + std::to_string(a));
        if (a == eaSaveBugReport) handled = true;
      },
      stDontSync);
  RegisterActionHandler([&](TExceptAction a, TIVXException&,
                            bool&) { calls.push_back("object " + std::to_string(a)); },
                        stDontSync, true);
  auto report = NewReport();
  bool handled = false;
  RunExceptionHandlers(hkAction, eaSendBugReport, handled, *report);
  // Not handled: the follow-up action runs straight after (there is no assistant to show).
  EXPECT_EQ(calls, (std::vector<std::string>{"object 0", "plain 0", "object 3", "plain 3"}));
  calls.clear();
  handled = false;
  RunExceptionHandlers(hkAction, eaSaveBugReport, handled, *report);
  EXPECT_TRUE(handled);
  EXPECT_EQ(calls, (std::vector<std::string>{"object 1", "plain 1"}));
  // A report that calls no handlers runs none.
  calls.clear();
  report->SetCallHandlers(false);
  handled = false;
  RunExceptionHandlers(hkAction, eaSendBugReport, handled, *report);
  EXPECT_TRUE(calls.empty());
}

TEST_F(CrashHandlersTest, SynchronizedHandlersRunOnTheMainLoopOrOnlyAlwaysOnesWhenItIsFrozen) {
  FakeMainLoop loop;
  ThreadId onSuccessRanOn = 0, alwaysRanOn = 0;
  RegisterExceptionHandler([&](TIVXException&, bool&) { onSuccessRanOn = CurrentThreadId(); },
                           stTrySyncCallOnSuccess, epPostProcessing);
  RegisterExceptionHandler([&](TIVXException&, bool&) { alwaysRanOn = CurrentThreadId(); },
                           stTrySyncCallAlways, epPostProcessing);
  auto report = NewReport();
  report->SetPhase(epPostProcessing);
  bool handled = false;
  RunExceptionHandlers(hkException, eaContinueApplication, handled, *report);
  EXPECT_EQ(onSuccessRanOn, loop.Tid());
  EXPECT_EQ(alwaysRanOn, loop.Tid());

  onSuccessRanOn = alwaysRanOn = 0;
  loop.Block();
  const auto start = std::chrono::steady_clock::now();
  RunExceptionHandlers(hkException, eaContinueApplication, handled, *report);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 1400ms) << "the probe waits 1.5 s";
  EXPECT_EQ(onSuccessRanOn, 0u);
  EXPECT_EQ(alwaysRanOn, CurrentThreadId());
  loop.Unblock();

  // A frozen report does not even try the main loop.
  alwaysRanOn = 0;
  auto frozen = NewReport(etFrozen);
  frozen->SetPhase(epPostProcessing);
  RunExceptionHandlers(hkException, eaContinueApplication, handled, *frozen);
  EXPECT_EQ(alwaysRanOn, CurrentThreadId());
}

// The follow-up action of an unhandled send, save or print has its synchronized pass too,
// on the main loop; a synchronized handler that handles the action stops the follow-up.
TEST_F(CrashHandlersTest, TheFollowUpActionsSynchronizedHandlersRunOnTheMainLoop) {
  FakeMainLoop loop;
  std::vector<std::pair<TExceptAction, ThreadId>> calls;
  std::mutex m;
  RegisterActionHandler(
      [&](TExceptAction a, TIVXException&, bool& handled) {
        std::lock_guard<std::mutex> g(m);
        calls.emplace_back(a, CurrentThreadId());
        if (a == eaPrintBugReport) handled = true;
      },
      stTrySyncCallOnSuccess);
  auto report = NewReport();
  struct Case {
    TExceptAction action;
    std::vector<TExceptAction> expected;
    bool handled;
  } cases[] = {
      {eaSendBugReport, {eaSendBugReport, eaSendBugReport2}, false},
      {eaSaveBugReport, {eaSaveBugReport, eaSaveBugReport2}, false},
      {eaPrintBugReport, {eaPrintBugReport}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    calls.clear();
    bool handled = false;
    RunExceptionHandlers(hkAction, c.action, handled, *report);
    EXPECT_EQ(handled, c.handled);
    ASSERT_EQ(calls.size(), c.expected.size());
    for (size_t k = 0; k < calls.size(); ++k) {
      EXPECT_EQ(calls[k].first, c.expected[k]);
      EXPECT_EQ(calls[k].second, loop.Tid());
    }
  }
}

TEST_F(CrashHandlersTest, HeldThreadsStopAndStillAnswerStackProbes) {
  std::atomic<bool> stop{false};
  std::atomic<long> a{0}, b{0};
  TZRThread ta("ZR_HoldA", [&](TZRThread&) { ZrHeldCounter(&a, &stop); });
  TZRThread tb("ZR_HoldB", [&](TZRThread&) { ZrHeldCounter(&b, &stop); });
  ta.Start();
  tb.Start();
  while (a.load() == 0 || b.load() == 0) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(IsInstrumentedThread(ta.Id()));
  EXPECT_FALSE(IsInstrumentedThread(CurrentThreadId()));

  HoldOtherThreads(true, tb.Id());  // b is the one not to hold
  for (int i = 0; i < 2000 && HeldThreadCount() < 1; ++i) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(HeldThreadCount(), 1);
  const long heldAt = a.load(), bAt = b.load();
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(a.load(), heldAt) << "a is parked";
  EXPECT_GT(b.load(), bAt) << "b runs on";
  auto report = NewReport();
  // A parked thread answers the probe from inside its handler; on a loaded machine that can
  // take longer than the fixture's short limit, which is a bound, not what is tested here.
  report->SetSampleTimeoutMs(20000);
  const std::string text = report->GetBugReport(true);
  EXPECT_EQ(text.find(">> stack not accessible"), std::string::npos) << text;
  EXPECT_NE(text.find("ZrHeldCounter"), std::string::npos);

  HoldOtherThreads(false, 0);
  for (int i = 0; i < 2000 && a.load() == heldAt; ++i) std::this_thread::sleep_for(1ms);
  EXPECT_GT(a.load(), heldAt) << "released";
  EXPECT_EQ(HeldThreadCount(), 0);
  stop = true;
  ta.WaitFor();
  tb.WaitFor();
}

TEST_F(CrashHandlersTest, FreezeWatchCountsUnansweredProbesAndBacksOff) {
  FakeMainLoop loop;
  std::atomic<int> frozen{0};
  ASSERT_TRUE(StartFreezeWatch(400, [&] { frozen.fetch_add(1); }));
  auto waitFor = [](auto pred) {
    for (int i = 0; i < 5000 && !pred(); ++i) std::this_thread::sleep_for(1ms);
    return pred();
  };
  EXPECT_EQ(FreezeWatchState().intervalMs, 40);
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(frozen.load(), 0) << "an answering loop is never reported";

  loop.Block();
  ASSERT_TRUE(waitFor([&] { return frozen.load() == 1; }));
  EXPECT_EQ(FreezeWatchState().intervalMs, 60);
  ASSERT_TRUE(waitFor([&] { return frozen.load() == 2; }));
  EXPECT_EQ(FreezeWatchState().intervalMs, 90);
  loop.Unblock();
  EXPECT_TRUE(waitFor([&] { return FreezeWatchState().intervalMs == 40; }))
      << "one answer resets it";

  // Without a loop to probe nothing counts as frozen.
  {
    SetMainThreadPoster(nullptr, 0);
    std::this_thread::sleep_for(600ms);
    EXPECT_EQ(frozen.load(), 2);
    SetMainThreadPoster([&loop](std::function<void()> fn) { return loop.Post(std::move(fn)); },
                        loop.Tid());
  }
  // Two pauses need two resumes.
  PauseFreezeWatch(true);
  PauseFreezeWatch(true);
  PauseFreezeWatch(false);
  EXPECT_TRUE(FreezeWatchState().paused);
  loop.Block();
  std::this_thread::sleep_for(600ms);
  EXPECT_EQ(frozen.load(), 2) << "no report while paused";
  PauseFreezeWatch(false);
  EXPECT_FALSE(FreezeWatchState().paused);
  EXPECT_TRUE(waitFor([&] { return frozen.load() == 3; }));
  loop.Unblock();
  StopFreezeWatch();
  EXPECT_FALSE(FreezeWatchState().running);
}

TEST_F(CrashHandlersTest, AutoActionDueCountsTenReportsWithinTheWindow) {
  const int64_t now = static_cast<int64_t>(time(nullptr)) + 11644473600LL;
  struct Case {
    int setting;
    int recent;  // reports within the last second
    int old;     // reports ten seconds ago, pushed first
    bool due;
  } cases[] = {
      {0, 10, 0, false}, {1, 0, 0, true},  {3, 10, 0, true},
      {3, 9, 0, false},  {3, 9, 1, false}, {30, 9, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting * 100 + c.recent * 10 + c.old);
    ClearExceptionTimes();
    for (int i = 0; i < c.old; ++i) PushExceptionTime(now - 10);
    for (int i = 0; i < c.recent; ++i) PushExceptionTime(now);
    EXPECT_EQ(AutoActionDue(c.setting), c.due);
  }
}

TEST_F(CrashHandlersTest, InnerExceptionsGetSectionsOfTheirOwn) {
  std::exception_ptr e;
  try {
    try {
      try {
        throw std::invalid_argument("bad seat");
      } catch (...) {
        std::throw_with_nested(std::logic_error("seating failed"));
      }
    } catch (...) {
      std::throw_with_nested(std::runtime_error("table stopped"));
    }
  } catch (...) {
    e = std::current_exception();
  }
  const std::vector<TInnerException> chain = InnerExceptionChain(e);
  ASSERT_EQ(chain.size(), 2u);
  EXPECT_EQ(chain[0].exceptMessage, "seating failed.");
  EXPECT_EQ(chain[1].exceptClass, "std::invalid_argument");
  TIVXException report(etNormal, e, 0, esManual, 0);
  report.SetSampleTimeoutMs(100);
  report.SetInner(chain);
  const std::string text = report.GetBugReport(true);
  const std::string name = "\r\n\r\n" + ThreadNameText(CurrentThreadId(), true);
  const size_t outer = text.find(name + ":\r\n");
  const size_t level1 = text.find(name + ", inner exception level 1:\r\n>> ");
  const size_t level2 =
      text.find(name + ", inner exception level 2:\r\n>> std::invalid_argument, bad seat.");
  ASSERT_NE(outer, std::string::npos) << text.substr(0, 3000);
  ASSERT_NE(level1, std::string::npos) << text.substr(0, 3000);
  ASSERT_NE(level2, std::string::npos) << text.substr(0, 3000);
  EXPECT_LT(outer, level1);
  EXPECT_LT(level1, level2);
  EXPECT_NE(text.find("seating failed.", level1), std::string::npos);
}

TEST_F(CrashHandlersTest, ReportCallbacksHearOfChangesAndCompletion) {
  auto report = NewReport();
  std::vector<std::pair<bool, size_t>> heard;
  const int id = report->RegisterBugReportCallback(
      [&](bool complete, const std::string& text, TIVXException&) {
        heard.emplace_back(complete, text.size());
      },
      false);
  ASSERT_EQ(heard.size(), 1u) << "called at once";
  EXPECT_FALSE(heard[0].first);
  EXPECT_FALSE(report->CriticalBugReportCallbackExists());
  const std::string full = report->GetBugReport(true);
  ASSERT_FALSE(heard.empty());
  EXPECT_TRUE(heard.back().first);
  EXPECT_EQ(heard.back().second, full.size());
  const size_t before = heard.size();
  report->GetBugReportHeader().SetContent("ticket", "T-1");
  EXPECT_EQ(heard.size(), before + 1) << "a change is told";
  report->UnregisterBugReportCallback(id);
  report->GetBugReportHeader().SetContent("ticket", "T-2");
  EXPECT_EQ(heard.size(), before + 1);
  report->RegisterBugReportCallback([](bool, const std::string&, TIVXException&) {}, true);
  EXPECT_TRUE(report->CriticalBugReportCallbackExists());
}

// The worker's path: phases in order, the report saved once, sent once when asked.
TEST_F(CrashHandlersTest, ProcessReportRunsThePhasesSavesOnceAndSends) {
  TempDir dir;
  SetBugReportFolder(dir.Path());
  std::vector<TExceptPhase> phases;
  for (TExceptPhase p : {epQuickFiltering, epMainPhase, epPostProcessing})
    RegisterExceptionHandler([&phases](TIVXException& r, bool&) { phases.push_back(r.GetPhase()); },
                             stDontSync, p);
  std::vector<std::string> sent;
  SetReportDeliverer([&](TIVXException&, const std::string& text) { sent.push_back(text); });
  auto report = NewReport();
  report->SetBool("AutoSend", true);
  EXPECT_EQ(ProcessReport(*report), roContinue);
  EXPECT_EQ(phases, (std::vector<TExceptPhase>{epQuickFiltering, epMainPhase, epPostProcessing}));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_NE(sent[0].find("\r\nexception message : boom."), std::string::npos)
      << sent[0].substr(0, 2000);
  const std::string file = ReadFile(dir.File("bugreport.txt"));
  EXPECT_EQ(ReportHeaderValue(file, "exception message"), "boom.");
  ProcessReport(*report);
  EXPECT_EQ(ReadFile(dir.File("bugreport.txt")), file) << "one automatic save per exception";
  EXPECT_EQ(sent.size(), 1u);

  // A handler that takes the exception in the main phase leaves nothing to save.
  TempDir other;
  SetBugReportFolder(other.Path());
  RegisterExceptionHandler([](TIVXException&, bool& handled) { handled = true; }, stDontSync,
                           epMainPhase, true);
  auto taken = NewReport();
  EXPECT_EQ(ProcessReport(*taken), roContinue);
  EXPECT_TRUE(ReadFile(other.File("bugreport.txt")).empty());

  // A report that cannot continue asks for the end.
  ClearHandlerLists();
  auto fatal = NewReport();
  fatal->SetCanContinue(false);
  EXPECT_EQ(ProcessReport(*fatal), roClose);
  EXPECT_FALSE(ReadFile(other.File("bugreport.txt")).empty());

  // AutoClose: 1 closes every time; above 1 it closes for good once this report is the tenth
  // within that many seconds (a crash loop), whether or not the program could go on.
  const int64_t now = static_cast<int64_t>(time(nullptr)) + 11644473600LL;
  const struct {
    int autoClose;
    bool canContinue;
    int before;  // reports just before this one
    TReportOutcome outcome;
  } cases[] = {
      {1, true, 0, roClose},         {1, false, 9, roClose},    {60, true, 9, roStopForGood},
      {60, false, 9, roStopForGood}, {60, true, 8, roContinue}, {60, false, 8, roClose},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.autoClose) + (c.canContinue ? " can go on " : " cannot ") +
                 std::to_string(c.before));
    ClearExceptionTimes();
    for (int i = 0; i < c.before; ++i) PushExceptionTime(now);
    auto r = NewReport();
    r->SetInt("AutoClose", c.autoClose);
    r->SetCanContinue(c.canContinue);
    EXPECT_EQ(ProcessReport(*r), c.outcome);
    EXPECT_EQ(StopForGoodSeconds(*r), c.outcome == roStopForGood ? c.autoClose : 0);
  }
  ClearExceptionTimes();
  EXPECT_EQ(StopForGoodText(60),
            "Stopped for good: ten exceptions within 60 seconds (CrashAutoClose)");
  SetBugReportFolder("");
}

}  // namespace
}  // namespace zr
