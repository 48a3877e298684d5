#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include <signal.h>

#include "crash/CrashServices.h"
#include "crash/MapFile.h"
#include "crash/Threads.h"

namespace zr {
namespace {

TEST(CrashServicesTest, ThreadNamesAndDescriptions) {
  ThreadId me = CurrentThreadId();
  EXPECT_EQ(ThreadIdText(6700), "$1a2c");
  RegisterThreadName(me, "ZR_First");
  RegisterThreadName(me, "ZR_Timer");
  EXPECT_EQ(ThreadDescriptionText(0), "ZR_Timer (" + ThreadIdText(me) + ")");
  RegisterThreadName(me, "-");
  EXPECT_EQ(ThreadNameText(me, false), "");
  EXPECT_EQ(ThreadNameText(me, true), "thread " + ThreadIdText(me));
  RegisterThreadName(me, "Жора");
  EXPECT_EQ(ThreadDescriptionText(me), "Жора (" + ThreadIdText(me) + ")");
  RegisterThreadName(me, "");
  EXPECT_EQ(ThreadDescriptionText(me), "thread " + ThreadIdText(me));
}

TEST(CrashServicesTest, ThreadsThatDoNotExistGetNoEntry) {
  const ThreadId gone = 999999999;
  RegisterThreadName(gone, "ZR_Ghost");
  EXPECT_EQ(ThreadDescriptionText(gone), "thread $3b9ac9ff");
}

TEST(CrashServicesTest, AThreadThatEndedNamedIsDroppedAtTheNextChange) {
  // Threads that name themselves and end without removing the name: each later change of
  // the list drops one of them.
  ThreadId ids[2] = {0, 0};
  for (ThreadId& id : ids) {
    std::thread t([&id] {
      id = CurrentThreadId();
      RegisterThreadName(id, "ZR_Orphan");
    });
    t.join();
  }
  const ThreadId me = CurrentThreadId();
  RegisterThreadName(me, "ZR_Changer");
  RegisterThreadName(me, "ZR_Changer2");
  for (ThreadId id : ids) EXPECT_EQ(ThreadDescriptionText(id), "thread " + ThreadIdText(id));
  RegisterThreadName(me, "");
}

TEST(CrashServicesTest, HookRecordKeepsClassAndCreatorWhenNamed) {
  ThreadId fake = CurrentThreadId();
  UpdateThreadEntry(fake, "", 42, 0x1234, "TWorker");
  EXPECT_EQ(ThreadNameText(fake, true), "thread " + ThreadIdText(fake) + " (TWorker)");
  RegisterThreadName(fake, "ZR_Worker");
  uintptr_t addr = 0;
  ThreadId creator = 0;
  EXPECT_EQ(ThreadNameText(fake, true, &addr, &creator), "ZR_Worker (" + ThreadIdText(fake) + ")");
  EXPECT_EQ(addr, 0x1234u);
  EXPECT_EQ(creator, 42u);
  UpdateThreadEntry(fake, "", 0, 0, "");
}

__attribute__((noinline)) std::string StackProbeFunction() {
  std::string text = CurrentThreadStackText();
  asm volatile("" ::: "memory");  // no tail call: this frame must stay
  return text;
}

TEST(CrashServicesTest, StackTextNamesTheCaller) {
  std::string text = StackProbeFunction();
  EXPECT_NE(text.find("StackProbeFunction"), std::string::npos) << text;
  EXPECT_NE(text.find("\r\n"), std::string::npos);
  EXPECT_NE(text.substr(text.size() - 2), "\r\n");
}

TEST(ThreadsConcurrencyTest, WrapperNamesThreadAndCatchesEscapes) {
  std::mutex m;
  std::string seenName, seenWhat, nameInside;
  SetThreadExceptionSink([&](const std::string& n, const std::string& w) {
    std::lock_guard<std::mutex> g(m);
    seenName = n;
    seenWhat = w;
  });
  {
    TZRThread t("ZR_Ring (Table 1)", [&](TZRThread&) {
      {
        std::lock_guard<std::mutex> g(m);
        nameInside = ThreadDescriptionText(0);
      }
      throw std::runtime_error("boom");
    });
    t.Start();
    t.WaitFor();
    EXPECT_EQ(ThreadDescriptionText(t.Id()), "thread " + ThreadIdText(t.Id()))
        << "the name is removed when the thread ends";
  }
  SetThreadExceptionSink(nullptr);
  EXPECT_EQ(nameInside.rfind("ZR_Ring (Table 1) ($", 0), 0u) << nameInside;
  EXPECT_EQ(seenName, "ZR_Ring (Table 1)");
  EXPECT_EQ(seenWhat, "boom");
}

TEST(ThreadsConcurrencyTest, WrapperRecordsCreatorStackAndSignalStack) {
  uintptr_t creatorAddr = 0, low = 0, high = 0, local = 0;
  ThreadId creator = 0;
  bool bounds = false, altStack = false;
  TZRThread t("ZR_Probe", [&](TZRThread& self) {
    ThreadNameText(self.Id(), true, &creatorAddr, &creator);
    bounds = ThreadStackBounds(self.Id(), low, high);
    local = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    stack_t st{};
    altStack = sigaltstack(nullptr, &st) == 0 && !(st.ss_flags & SS_DISABLE) && st.ss_size > 0;
  });
  t.Start();
  t.WaitFor();
  EXPECT_EQ(creator, CurrentThreadId());
  TAddressSymbol info;
  ASSERT_TRUE(AddressSymbolInfo(creatorAddr, info));
  EXPECT_NE(info.function.find("WrapperRecordsCreatorStackAndSignalStack"), std::string::npos)
      << info.function;
  EXPECT_TRUE(bounds);
  EXPECT_LT(low, local);
  EXPECT_GT(high, local);
  EXPECT_TRUE(altStack) << "a stack overflow needs a signal stack to be reported";
  EXPECT_FALSE(ThreadStackBounds(t.Id(), low, high)) << "the entry goes with the thread";
}

TEST(ThreadsConcurrencyTest, TerminateAndWait) {
  std::atomic<int> loops{0};
  TZRThread t("ZR_Loop", [&](TZRThread& self) {
    while (!self.Terminated()) ++loops;
  });
  t.Start();
  while (loops.load() == 0) {
  }
  t.Terminate();
  t.WaitFor();
  EXPECT_FALSE(t.Running());
}

TEST(CrashServicesTest, BugReportListsNamedThreads) {
  std::atomic<bool> stop{false}, up{false};
  TZRThread t("ZR_Sleeper", [&](TZRThread&) {
    up = true;
    while (!stop) std::this_thread::yield();
  });
  t.Start();
  while (!up) std::this_thread::yield();
  std::string a = BuildBugReportText();
  std::string b = BuildBugReportText();
  stop = true;
  t.WaitFor();
  EXPECT_NE(a.find("ZR_Sleeper ("), std::string::npos) << a;
  EXPECT_NE(a, b) << "each report has its own number";
}

}  // namespace
}  // namespace zr
