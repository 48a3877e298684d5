#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/Globals.h"
#include "foundation/ReadMostlyText.h"
#include "foundation/SysSettings.h"

namespace zr {
namespace {

// Reads at process exit, after the main thread's thread_local objects are gone (they are
// destroyed before static objects): a read that used the freed per-thread copies would be
// a use-after-free under AddressSanitizer.
struct TReadAtExit {
  TReadMostlyText text{"at exit"};
  ~TReadAtExit() {
    (void)SysVar(vtSiteName).sValue();
    (void)Globals().DataFolder();
    if (text.Get() != "at exit") std::abort();
  }
} readAtExit;

TEST(ReadMostlyTextTest, ReadsFollowChanges) {
  TReadMostlyText a("one");
  TReadMostlyText b;
  EXPECT_EQ(a.Get(), "one");
  EXPECT_EQ(b.Get(), "");
  a.Set("two");
  EXPECT_EQ(a.Get(), "two");
  EXPECT_EQ(b.Get(), "");  // each value has its own copy
  b.Set(std::string(1000, 'x'));
  EXPECT_EQ(b.Get(), std::string(1000, 'x'));
  EXPECT_EQ(a.GetUncached(), "two");
  EXPECT_EQ(readAtExit.text.Get(), "at exit");  // this thread's copies outlive the test
}

TEST(ReadMostlyTextTest, ANewValueNeverAnswersWithADestroyedOnesCopy) {
  // Both start at the same version: only distinct slots tell their copies apart.
  for (int i = 0; i < 3; ++i) {
    auto old = std::make_unique<TReadMostlyText>("old " + std::to_string(i));
    EXPECT_EQ(old->Get(), "old " + std::to_string(i));
    old.reset();
    TReadMostlyText fresh("fresh");
    EXPECT_EQ(fresh.Get(), "fresh");
  }
}

// A change made on another thread is seen by this thread's next read, although this thread
// already holds a copy of the old text.
TEST(ReadMostlyTextConcurrencyTest, ChangesFromAnotherThreadReplaceThisThreadsCopy) {
  TGlobalVar g;
  struct Case {
    const char* name;
    std::function<std::string()> read;
    std::function<void(std::string)> write;
  } cases[] = {
      {"sValue", [] { return SysVar(vtSiteName).sValue(); },
       [](std::string v) { SysVar(vtSiteName).BindValue(std::move(v)); }},
      {"DataFolder", [&] { return g.DataFolder(); },
       [&](std::string v) { g.SetDataFolder(std::move(v)); }},
      {"TableID", [&] { return g.TableID(); }, [&](std::string v) { g.SetTableID(std::move(v)); }},
      {"TableFinalID", [&] { return g.TableFinalID(); },
       [&](std::string v) { g.SetTableFinalID(std::move(v)); }},
      {"UpTime", [&] { return g.UpTime(); }, [&](std::string v) { g.SetUpTime(std::move(v)); }},
  };
  const std::string siteName = SysVar(vtSiteName).sValue();
  for (const Case& c : cases) {
    c.write("before");
    EXPECT_EQ(c.read(), "before") << c.name;
    std::thread([&] { c.write("after"); }).join();
    EXPECT_EQ(c.read(), "after") << c.name;
  }
  SysVar(vtSiteName).BindValue(siteName);
}

std::string Written(int i) {
  // Long enough to live on the heap, and each differs from its neighbours in every byte.
  return std::to_string(i) + ":" + std::string(40 + i % 17, static_cast<char>('a' + i % 26));
}

std::optional<int> WhichWritten(const std::string& s) {
  const size_t colon = s.find(':');
  if (colon == std::string::npos || colon == 0) return std::nullopt;
  const int i = std::atoi(s.substr(0, colon).c_str());
  if (s != Written(i)) return std::nullopt;
  return i;
}

TEST(ReadMostlyTextConcurrencyTest, ReadersSeeWholeValuesNeverOlderThanAnnounced) {
  constexpr int kReaders = 6, kChanges = 3000;
  TReadMostlyText text(Written(0));
  std::atomic<int> announced{0};  // the writer's last change that has returned
  std::atomic<bool> done{false};
  std::atomic<int> reading{0};  // readers past their first read: a loaded machine may start
                                // one only after the writer would have finished
  std::vector<std::string> faults(kReaders);
  std::vector<long> reads(kReaders, 0);
  std::vector<std::thread> readers;
  for (int r = 0; r < kReaders; ++r)
    readers.emplace_back([&, r] {
      int last = 0;
      while (!done.load(std::memory_order_acquire) && faults[r].empty()) {
        const int floor = announced.load(std::memory_order_acquire);
        const std::string s = text.Get();
        const std::optional<int> i = WhichWritten(s);
        ++reads[r];
        if (!i)
          faults[r] = "torn value: " + s;
        else if (*i < floor)
          faults[r] = "read " + std::to_string(*i) + " after " + std::to_string(floor) + " was set";
        else if (*i < last)
          faults[r] = "went back from " + std::to_string(last) + " to " + std::to_string(*i);
        else
          last = *i;
        if (reads[r] == 1) reading.fetch_add(1);
      }
    });
  while (reading.load() < kReaders) std::this_thread::yield();
  for (int i = 1; i <= kChanges; ++i) {
    text.Set(Written(i));
    announced.store(i, std::memory_order_release);
    if (i % 64 == 0) std::this_thread::yield();  // let readers catch up with recent values
  }
  done.store(true, std::memory_order_release);
  for (auto& t : readers) t.join();
  for (int r = 0; r < kReaders; ++r) {
    EXPECT_EQ(faults[r], "") << "reader " << r;
    EXPECT_GT(reads[r], 0) << "reader " << r;
  }
  EXPECT_EQ(text.Get(), Written(kChanges));
}

// Reads from a thread's own thread_local destructors: one that runs while the thread's
// copies still exist and one that runs after they were freed, which must neither touch the
// freed copies nor make new ones nobody frees (AddressSanitizer's leak check).
TEST(ReadMostlyTextConcurrencyTest, ThreadsThatEndFreeTheirCopiesAndLaterThreadsStartAfresh) {
  TReadMostlyText text("first");
  std::string readEarly, readLate;
  struct TReadWhenDestroyed {
    const TReadMostlyText* text = nullptr;
    std::string* into = nullptr;
    ~TReadWhenDestroyed() {
      if (text) *into = text->Get();
    }
  };
  std::thread([&] {
    // Made before the copies: destroyed after them.
    thread_local TReadWhenDestroyed late;
    late.text = &text;
    late.into = &readLate;
    EXPECT_EQ(text.Get(), "first");
    // Made after the copies: destroyed before them.
    thread_local TReadWhenDestroyed early;
    early.text = &text;
    early.into = &readEarly;
    text.Set("second");
  }).join();
  EXPECT_EQ(readEarly, "second");
  EXPECT_EQ(readLate, "second");

  text.Set("third");
  for (int i = 0; i < 3; ++i) {
    std::string seen;
    std::thread([&] { seen = text.Get(); }).join();
    EXPECT_EQ(seen, "third");
  }
}

}  // namespace
}  // namespace zr
