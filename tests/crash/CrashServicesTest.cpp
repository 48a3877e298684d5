#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>

#include "crash/CrashServices.h"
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

__attribute__((noinline)) std::string StackProbeFunction() { return CurrentThreadStackText(); }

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
