#include "crash/ThreadHelpers.h"

#include <poll.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <stdexcept>
#include <thread>

#include "crash/MapFile.h"
#include "crash/StackTrace.h"
#include "crash/Threads.h"
#include "platform/Clock.h"

namespace zr {
namespace {

struct EMine : std::runtime_error {
  using std::runtime_error::runtime_error;
};

__attribute__((noinline)) void ThrowMine() {
  asm volatile("" ::: "memory");
  throw EMine("\tbad\x01 thing  \r\n");
}

TEST(ThreadHelpersTest, ThreadsAndTheCallingThreadsState) {
  std::vector<ThreadId> ids = ThreadIdList();
  EXPECT_NE(std::find(ids.begin(), ids.end(), CurrentThreadId()), ids.end());
  EXPECT_FALSE(ThreadIsSuspended(CurrentThreadId()));
  TThreadState state;
  ASSERT_TRUE(ReadThreadState(0, state));
  EXPECT_GT(state.stackTop, state.stackPointer);
  EXPECT_NE(state.instructionPointer, 0u);
  EXPECT_FALSE(ReadThreadState(CurrentThreadId() + 1000000, state));
}

TEST(ThreadHelpersTest, ExceptionClassesAndMessages) {
  std::exception_ptr e;
  TCurrentException info;
  try {
    ThrowMine();
  } catch (...) {
    e = std::current_exception();
    ASSERT_TRUE(CurrentExceptionInfo(info));
  }
  EXPECT_FALSE(CurrentExceptionInfo(info)) << "outside a handler";
  EXPECT_NE(ExceptionClassName(e).find("EMine"), std::string::npos) << ExceptionClassName(e);
  struct Case {
    const char* name;
    bool is;
  };
  const Case cases[] = {{"EMine", true},     {"runtime_error", true}, {"std::runtime_error", true},
                        {"Exception", true}, {"logic_error", false},  {"emine", false}};
  for (const Case& c : cases) EXPECT_EQ(ObjectIsClass(e, c.name), c.is) << c.name;
  EXPECT_EQ(ExceptionMessageText(e), "bad thing");

  std::exception_ptr number = std::make_exception_ptr(42);
  EXPECT_EQ(ExceptionClassName(number), "int");
  EXPECT_EQ(ExceptionMessageText(number), "int");
  EXPECT_FALSE(ObjectIsClass(number, "Exception"));
  EXPECT_EQ(ExceptionClassName(nullptr), "Unknown");
  EXPECT_EQ(ExceptionMessageText(nullptr), "Unknown");
  EXPECT_EQ(ExceptionMessageText(std::make_exception_ptr(std::runtime_error(" \t "))), "Unknown");
}

TEST(ThreadHelpersTest, TheHandledExceptionsThrowSite) {
  try {
    ThrowMine();
  } catch (...) {
    TCurrentException info;
    ASSERT_TRUE(CurrentExceptionInfo(info));
    ASSERT_FALSE(info.preparedStack.empty());
    TAddressSymbol symbol;
    ASSERT_TRUE(AddressSymbolInfo(info.address, symbol));
    EXPECT_NE(symbol.function.find("ThrowMine"), std::string::npos) << symbol.function;
    ForgetLastException();
    ASSERT_TRUE(CurrentExceptionInfo(info));
    EXPECT_TRUE(info.preparedStack.empty());
    EXPECT_EQ(info.address, 0u);
  }
}

TEST(ThreadHelpersTest, TextHelpers) {
  EXPECT_EQ(PunctuateMessage("Failed!!"), "Failed.");
  EXPECT_EQ(PunctuateMessage("Done."), "Done.");
  EXPECT_EQ(PunctuateMessage(""), ".");
  EXPECT_FALSE(NeedsUnicode("plain"));
  EXPECT_FALSE(NeedsUnicode("Ünïcödé"));
  EXPECT_TRUE(NeedsUnicode("Жора"));
}

}  // namespace
}  // namespace zr

namespace zr {
namespace {

__attribute__((noinline)) void SampledSleeper(std::atomic<bool>& up, int64_t& sleptMs) {
  up = true;
  SystemClock clock;
  int64_t start = clock.MonotonicMs();
  clock.SleepMs(300);
  sleptMs = clock.MonotonicMs() - start;
  asm volatile("" ::: "memory");
}

// A sleeping thread is sampled without being woken early: sleeps retry on EINTR.
TEST(StackSampleConcurrencyTest, SamplesAnotherThreadsStack) {
  std::atomic<bool> up{false};
  int64_t slept = 0;
  TZRThread t("ZR_Sampled", [&](TZRThread&) { SampledSleeper(up, slept); });
  t.Start();
  while (!up) std::this_thread::yield();
  timespec settle{0, 20 * 1000000};
  nanosleep(&settle, nullptr);
  std::vector<uintptr_t> frames, first;
  int answered = 0;
  for (int i = 0; i < 10; ++i) {
    if (SampleThreadStack(t.Id(), frames, 1000)) {
      ++answered;
      if (first.empty()) first = frames;
    }
  }
  t.WaitFor();
  std::string text = TraceStack(first, true, TStackTraceOptions()).text;
  EXPECT_EQ(answered, 10);
  EXPECT_NE(text.find("SampledSleeper"), std::string::npos) << text;
  EXPECT_GE(slept, 300) << "the sleep went on after each sample";
  EXPECT_FALSE(SampleThreadStack(CurrentThreadId(), frames));
}

// A thread asked to hold while it changes the thread list parks only once it has let the
// list go: the report that holds it reads names and stack bounds from that list.
TEST(StackSampleConcurrencyTest, AThreadHeldWhileItChangesTheThreadListLetsItGoFirst) {
  std::atomic<bool> stop{false};
  std::atomic<int> rounds{0};
  TZRThread renamer("ZR_Renamer", [&](TZRThread& self) {
    while (!stop) {
      RegisterThreadName(self.Id(), "ZR_Renamer");
      ++rounds;
    }
  });
  renamer.Start();
  while (rounds.load() < 100) poll(nullptr, 0, 1);
  const std::string name = "ZR_Renamer (" + ThreadIdText(renamer.Id()) + ")";
  const int holds = 20;
  int named = 0, bounded = 0;
  for (int i = 0; i < holds; ++i) {
    SetHeldThreads({renamer.Id()});
    while (ParkedThreadCount() == 0) poll(nullptr, 0, 1);
    // Names give up on a busy list; the stack bounds a sample reads wait for it, so they are
    // asked only when the list is free.
    const bool listFree = ThreadNameText(renamer.Id(), true) == name;
    named += listFree;
    uintptr_t low = 0, high = 0;
    if (listFree && ThreadStackBounds(renamer.Id(), low, high) && low < high) ++bounded;
    SetHeldThreads({});
    while (ParkedThreadCount() != 0) poll(nullptr, 0, 1);
  }
  stop = true;
  renamer.WaitFor();
  EXPECT_EQ(named, holds) << "held with the list's lock";
  EXPECT_EQ(bounded, holds);
}

std::atomic<bool> gProbedRelease{false};
__attribute__((noinline)) int ProbedDeep(int depth) {
  volatile int keep = depth;
  if (depth > 0) return ProbedDeep(depth - 1) + keep;
  while (!gProbedRelease.load()) poll(nullptr, 0, 5);
  return keep;
}
__attribute__((noinline)) void ProbedShallow() {
  while (!gProbedRelease.load()) poll(nullptr, 0, 5);
  asm volatile("" ::: "memory");
}

// A deep stack answers after its request was given up, while a shallow one is asked next:
// the shallow one's answer never holds the deep one's frames.
TEST(StackSampleConcurrencyTest, ALateAnswerIsNeverMixedIn) {
  std::atomic<int> up{0};
  TZRThread deep("ZR_Deep", [&](TZRThread&) {
    ++up;
    ProbedDeep(120);
  });
  TZRThread shallow("ZR_Shallow", [&](TZRThread&) {
    ++up;
    ProbedShallow();
  });
  deep.Start();
  shallow.Start();
  while (up.load() < 2) std::this_thread::yield();
  std::vector<uintptr_t> deepFrames, frames;
  // The return address inside the recursion: the one that repeats in the deep stack.
  uintptr_t recursion = 0;
  for (int i = 0; i < 100 && recursion == 0; ++i) {
    if (!SampleThreadStack(deep.Id(), deepFrames, 1000)) continue;
    for (size_t k = 1; k < deepFrames.size() && recursion == 0; ++k)
      if (deepFrames[k] == deepFrames[k - 1]) recursion = deepFrames[k];
    if (recursion == 0) poll(nullptr, 0, 5);  // not yet deep enough
  }
  ASSERT_NE(recursion, 0u);
  int shallowAnswers = 0, mixed = 0;
  for (int i = 0; i < 1000; ++i) {
    SampleThreadStack(deep.Id(), deepFrames, 0);  // mostly given up before the answer
    if (!SampleThreadStack(shallow.Id(), frames, 5000)) continue;
    ++shallowAnswers;
    if (frames.size() > 40 || std::find(frames.begin(), frames.end(), recursion) != frames.end())
      ++mixed;
  }
  gProbedRelease = true;
  deep.WaitFor();
  shallow.WaitFor();
  EXPECT_EQ(mixed, 0) << "of " << shallowAnswers << " answers";
  EXPECT_EQ(shallowAnswers, 1000) << "a late answer must not hide the next one";
}

#if defined(__x86_64__)
// Waits for the flag inside a routine without unwind tables whose frame pointer leads nowhere
// meanwhile: a sample's unwinder stops there.
extern "C" void zr_spin_without_unwind_info(const volatile int* flag);
asm(R"(
  .text
  .globl zr_spin_without_unwind_info
  .type zr_spin_without_unwind_info, @function
zr_spin_without_unwind_info:
  push %rbp
  mov %rsp, %rbp
  mov $0x1000, %rbp
1:
  pause
  cmpl $0, (%rdi)
  je 1b
  mov %rsp, %rbp
  pop %rbp
  ret
  .size zr_spin_without_unwind_info, .-zr_spin_without_unwind_info
)");

volatile int gSpinRelease = 0;
std::atomic<bool> gSpinning{false};
__attribute__((noinline)) void SpinMiddle() {
  gSpinning = true;
  zr_spin_without_unwind_info(&gSpinRelease);
  asm volatile("" ::: "memory");
}
__attribute__((noinline)) void SpinOuter() {
  SpinMiddle();
  asm volatile("" ::: "memory");
}

// A sampled thread whose unwinder stops early still shows its callers: the handler copies
// its stack, and the words give the chain.
TEST(StackSampleTest, ASampleWhoseUnwinderStopsEarlyIsScanned) {
  gSpinRelease = 0;
  TZRThread t("ZR_Spinning", [](TZRThread&) { SpinOuter(); });
  t.Start();
  while (!gSpinning) std::this_thread::yield();
  timespec settle{0, 20 * 1000000};
  nanosleep(&settle, nullptr);
  std::vector<uintptr_t> frames;
  const bool sampled = SampleThreadStack(t.Id(), frames, 5000);
  gSpinRelease = 1;
  t.WaitFor();
  ASSERT_TRUE(sampled);
  const std::string text = TraceStack(frames, true, TStackTraceOptions()).text;
  const size_t spin = text.find("zr_spin_without_unwind_info"), middle = text.find("SpinMiddle"),
               outer = text.find("SpinOuter");
  ASSERT_NE(spin, std::string::npos) << text;
  ASSERT_NE(middle, std::string::npos) << text;
  ASSERT_NE(outer, std::string::npos) << text;
  EXPECT_LT(spin, middle) << text;
  EXPECT_LT(middle, outer) << text;
}
#endif

}  // namespace
}  // namespace zr
