#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <future>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "foundation/Text.h"
#include "foundation/ZRObject.h"

namespace zr {
namespace {

// Counts destructions so tests can see a record destroyed exactly once.
struct Rec : ZRObject {
  explicit Rec(std::atomic<int>* d) : destroyed(d) {}
  ~Rec() override { ++*destroyed; }
  std::atomic<int>* destroyed;
};

TEST(ZRObjectTest, RegistryEdgeCases) {
  std::atomic<int> destroyed{0};
  ZRObjectList list;
  auto a = std::make_shared<Rec>(&destroyed);
  ASSERT_TRUE(list.AddKeyObject("Alice", a));
  EXPECT_FALSE(list.AddKeyObject("ALICE", std::make_shared<Rec>(&destroyed)));
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.GetKeyObject("alice").get(), a.get());
  EXPECT_EQ(a->GetAccessCount(), 0) << "a temporary holder releases at once";

  EXPECT_FALSE(list.GetIndexObject(-1));
  EXPECT_FALSE(list.GetIndexObject(1));
  EXPECT_TRUE(list.GetIndexObject(0));

  Rec unfiled(&destroyed);
  EXPECT_TRUE(list.ResortObject(&unfiled, "X"));
  EXPECT_EQ(list.GetKeyList(), "Alice\r\n");
  EXPECT_FALSE(list.RemoveObject(nullptr));
  EXPECT_FALSE(list.RemoveKey("nobody"));

  ASSERT_TRUE(list.AddKeyObject("bob", std::make_shared<Rec>(&destroyed)));
  EXPECT_TRUE(list.ResortObject(a.get(), "Zed"));
  EXPECT_EQ(list.GetKeyList(), "bob\r\nZed\r\n");
  EXPECT_FALSE(list.ResortObject(a.get(), "BOB")) << "a key another record holds";
  EXPECT_EQ(list.GetKeyList(), "bob\r\nZed\r\n");
  EXPECT_TRUE(list.ResortObject(a.get(), "zED")) << "its own key in other case";
  EXPECT_EQ(list.GetKeyList(), "bob\r\nzED\r\n");
}

TEST(ZRObjectTest, RemovedWhileHeldIsDestroyedOnceByLastHolder) {
  std::atomic<int> destroyed{0};
  ZRObjectList list;
  list.AddKeyObject("T1", std::make_shared<Rec>(&destroyed));
  {
    ZRHold<Rec> h = list.GetKey<Rec>("t1");
    ASSERT_TRUE(h);
    EXPECT_EQ(h->GetAccessCount(), 1);
    EXPECT_TRUE(list.RemoveKey("T1"));
    EXPECT_FALSE(list.GetKeyObject("T1")) << "a removed record cannot be opened";
    EXPECT_EQ(destroyed, 0) << "never destroyed while held";
    EXPECT_TRUE(h->Killed());
  }
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(destroyed, 1);
}

TEST(ZRObjectTest, RemovedWhileUnheldIsDestroyedAtOnce) {
  std::atomic<int> destroyed{0};
  ZRObjectList list;
  list.AddKeyObject("T1", std::make_shared<Rec>(&destroyed));
  EXPECT_TRUE(list.RemoveKey("t1"));
  EXPECT_EQ(destroyed, 1);
}

TEST(ZRObjectTest, ClearKeepsHeldRecordsAliveWhetherForcedOrNot) {
  for (bool force : {false, true}) {
    std::atomic<int> destroyed{0};
    ZRObjectList list;
    for (const char* k : {"a", "b", "c"}) list.AddKeyObject(k, std::make_shared<Rec>(&destroyed));
    ZRHold<Rec> held = list.GetKey<Rec>("b");
    list.Clear(force);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(destroyed, 2) << "force=" << force;
    held.Release();
    EXPECT_EQ(destroyed, 3) << "force=" << force;
  }
}

// Look-ups go through a hash of the ASCII keys; whatever the list went through, they must
// answer what a search of the whole list ignoring case answers.
TEST(ZRObjectTest, LookupsAgreeWithAFullSearch) {
  const std::vector<std::string> names = {"Ann",
                                          "ANN",
                                          "ann",
                                          "Bob",
                                          "bob2",
                                          "\xC3\x84rger",
                                          "\xC3\xA4RGER",
                                          "Zoe",
                                          "zoe",
                                          "J\xC3\xBCrgen",
                                          "x",
                                          "key",
                                          "\xE2\x84\xAA"
                                          "ey"};  // Kelvin sign: "key" ignoring case
  std::atomic<int> destroyed{0};
  ZRObjectList list;
  std::vector<std::shared_ptr<Rec>> filed;  // the records the list holds, by key
  std::vector<std::string> keys;
  std::mt19937 rng(26);
  auto find = [&](const std::string& key) -> ZRObject* {
    for (size_t i = 0; i < keys.size(); ++i)
      if (SameText(keys[i], key)) return filed[i].get();
    return nullptr;
  };
  for (int step = 0; step < 4000; ++step) {
    const std::string key = names[rng() % names.size()];
    switch (rng() % 6) {
      case 0:
      case 1: {
        auto r = std::make_shared<Rec>(&destroyed);
        const bool added = list.AddKeyObject(key, r);
        EXPECT_EQ(added, find(key) == nullptr) << key;
        if (added) {
          filed.push_back(r);
          keys.push_back(key);
        }
        break;
      }
      case 2: {
        const bool removed = list.RemoveKey(key);
        EXPECT_EQ(removed, find(key) != nullptr) << key;
        for (size_t i = 0; i < keys.size(); ++i)
          if (SameText(keys[i], key)) {
            keys.erase(keys.begin() + static_cast<long>(i));
            filed.erase(filed.begin() + static_cast<long>(i));
            break;
          }
        break;
      }
      case 3: {
        if (keys.empty()) break;
        const size_t i = rng() % keys.size();
        ZRObject* other = find(key);
        const bool renamed = list.ResortObject(filed[i].get(), key);
        EXPECT_EQ(renamed, other == nullptr || other == filed[i].get()) << keys[i] << " -> " << key;
        if (renamed) keys[i] = key;
        break;
      }
      case 4:
        if (!keys.empty() && rng() % 50 == 0) {
          list.Clear(false);
          keys.clear();
          filed.clear();
        }
        break;
      default:
        break;
    }
    for (const std::string& n : names) {
      EXPECT_EQ(list.GetKeyObject(n).get(), find(n)) << n << " at step " << step;
      EXPECT_EQ(list.IsObject(n), find(n) != nullptr) << n << " at step " << step;
    }
    ASSERT_EQ(list.Count(), static_cast<int>(keys.size()));
  }
}

// A walk sees what was filed when it began, may call the list itself, passes over records
// removed before it reaches them and records of another type, and opens one at a time.
TEST(ZRObjectTest, SnapshotWalksWithoutHoldingTheList) {
  struct Other : ZRObject {};
  std::atomic<int> destroyed{0};
  ZRObjectList list;
  std::vector<std::shared_ptr<Rec>> recs;
  for (const char* key : {"a", "b", "c", "d"}) {
    recs.push_back(std::make_shared<Rec>(&destroyed));
    ASSERT_TRUE(list.AddKeyObject(key, recs.back()));
  }
  ASSERT_TRUE(list.AddKeyObject("bb", std::make_shared<Other>()));
  std::vector<Rec*> seen;
  ZRHold<Rec> kept;
  for (ZRHold<Rec>& r : list.Snapshot<Rec>()) {
    seen.push_back(r.get());
    EXPECT_EQ(r->GetAccessCount(), 1) << "only the record reached is open";
    if (r.get() == recs[0].get()) {
      EXPECT_TRUE(list.RemoveKey("c")) << "the walk does not hold the list";
      EXPECT_TRUE(list.AddKeyObject("aa", std::make_shared<Rec>(&destroyed)));
      kept = std::move(r);
    }
  }
  EXPECT_EQ(seen, (std::vector<Rec*>{recs[0].get(), recs[1].get(), recs[3].get()}));
  EXPECT_EQ(recs[0]->GetAccessCount(), 1) << "a hold moved out of the walk stays open";
  EXPECT_EQ(recs[1]->GetAccessCount(), 0);
  EXPECT_EQ(recs[3]->GetAccessCount(), 0);
  EXPECT_EQ(list.Count(), 5);
}

TEST(ZRObjectTest, GUIUpdateCoalescesRef) {
  TGUIUpdate q;
  q.QueueAdd("Ref", "Alice");
  q.QueueAdd("Ref", "ALICE");
  q.QueueAdd("ref", "alice");
  q.QueueAdd("Add", "k=v");
  q.QueueAdd("Add", "k=v");
  EXPECT_EQ(q.QueueCount(), 4);
  std::string c, k;
  std::vector<std::pair<std::string, std::string>> got;
  while (q.QueueNext(c, k)) got.emplace_back(c, k);
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{
                     {"Ref", "Alice"}, {"ref", "alice"}, {"Add", "k=v"}, {"Add", "k=v"}}));
  EXPECT_FALSE(q.QueueNext(c, k));
  EXPECT_EQ(c, "");
  EXPECT_EQ(k, "");
  // Once taken, a key's "Ref" queues again.
  q.QueueAdd("Ref", "Alice");
  q.QueueAdd("Ref", "Bob");
  ASSERT_TRUE(q.QueueNext(c, k));
  q.QueueAdd("Ref", "alice");
  q.QueueAdd("Ref", "BOB");
  EXPECT_EQ(q.QueueCount(), 2);
  // Letters beyond ASCII fold too.
  q.QueueAdd("Ref", "\xC3\x84rger");  // "Ärger"
  q.QueueAdd("Ref", "\xC3\xA4RGER");  // "äRGER"
  EXPECT_EQ(q.QueueCount(), 3);
  while (q.QueueNext(c, k)) {
  }
  q.QueueAdd("Ref", "\xC3\xA4rger");
  EXPECT_EQ(q.QueueCount(), 1) << "taking the key frees it in any case";
}

// A record's flagged "Ref": its changes skip the queue while the flag is set, and only
// taking the "Ref" that carries the flag clears it.
TEST(ZRObjectTest, GUIUpdateRefWaitingFlag) {
  auto queueRef = [](TGUIUpdate& q, const std::string& key, const TRefWaiting& w) {
    if (!w->exchange(true)) q.QueueRef(key, w);
  };
  std::string c, k;
  {
    TGUIUpdate q;
    auto w = std::make_shared<std::atomic<bool>>(false);
    queueRef(q, "Ann", w);
    queueRef(q, "Ann", w);
    EXPECT_EQ(q.QueueCount(), 1);
    EXPECT_TRUE(w->load());
    ASSERT_TRUE(q.QueueNext(c, k));
    EXPECT_EQ(c + ":" + k, "Ref:Ann");
    EXPECT_FALSE(w->load()) << "taking the Ref clears the flag";
    queueRef(q, "Ann", w);
    EXPECT_EQ(q.QueueCount(), 1) << "a change after the take queues again";
  }
  {
    // A plain "Ref" of the key waits: it takes the flag, and clears it when taken.
    TGUIUpdate q;
    auto w = std::make_shared<std::atomic<bool>>(false);
    q.QueueAdd("Ref", "ann");
    queueRef(q, "Ann", w);
    EXPECT_EQ(q.QueueCount(), 1);
    EXPECT_TRUE(w->load());
    ASSERT_TRUE(q.QueueNext(c, k));
    EXPECT_FALSE(w->load());
  }
  {
    // The waiting "Ref" carries another record's flag (the name deleted and created again):
    // the new record's flag stays clear, so its next change is not lost.
    TGUIUpdate q;
    auto old = std::make_shared<std::atomic<bool>>(false);
    auto now = std::make_shared<std::atomic<bool>>(false);
    queueRef(q, "Ann", old);
    queueRef(q, "ANN", now);
    EXPECT_EQ(q.QueueCount(), 1);
    EXPECT_FALSE(now->load());
    queueRef(q, "Ann", now);
    EXPECT_FALSE(now->load());
    ASSERT_TRUE(q.QueueNext(c, k));
    EXPECT_FALSE(old->load());
    queueRef(q, "Ann", now);
    EXPECT_EQ(q.QueueCount(), 1);
    EXPECT_TRUE(now->load());
  }
}

TEST(ZRObjectConcurrencyTest, OpenReleaseRemoveAddStress) {
  std::atomic<int> created{0}, destroyed{0};
  {
    ZRObjectList list;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
      threads.emplace_back([&, t] {
        std::mt19937 rng(static_cast<unsigned>(t));
        for (int i = 0; i < 3000; ++i) {
          std::string key = "k" + std::to_string(rng() % 16);
          switch (rng() % 4) {
            case 0:
              ++created;  // a refused record is destroyed at once, so count every one made
              list.AddKeyObject(key, std::make_shared<Rec>(&destroyed));
              break;
            case 1:
              list.RemoveKey(key);
              break;
            default: {
              ZRHold<Rec> h = list.GetKey<Rec>(key);
              if (h) {
                WriteGuard w(h->Lock());
                ReadGuard r(h->Lock());
              }
              break;
            }
          }
        }
      });
    }
    for (auto& th : threads) th.join();
  }
  EXPECT_EQ(created.load(), destroyed.load());
}

// Look-ups share the registry with each other but never with a change: records that stay
// filed are found by every look-up and walk while others are renamed, added and removed
// around them, and a walk always sees the keys in order.
TEST(ZRObjectConcurrencyTest, ReadersRaceRenamesAndRemovals) {
  std::atomic<int> destroyed{0};
  ZRObjectList list;
  std::vector<std::shared_ptr<Rec>> stable;
  for (const char* k : {"Anna", "carl", "Mia", "zoe"}) {
    stable.push_back(std::make_shared<Rec>(&destroyed));
    ASSERT_TRUE(list.AddKeyObject(k, stable.back()));
  }
  auto moving = std::make_shared<Rec>(&destroyed);
  ASSERT_TRUE(list.AddKeyObject("Bert", moving));
  std::atomic<bool> stop{false};
  std::atomic<int> missed{0}, unordered{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&] {
      while (!stop.load()) {
        for (const char* k : {"anna", "CARL", "mia", "Zoe"})
          if (!list.GetKeyObject(k)) ++missed;
        {
          const ZRObjectList::TReadHold hold(list);
          const auto& entries = hold.Entries();
          for (size_t i = 1; i < entries.size(); ++i)
            if (CompareText(entries[i - 1].key, entries[i].key) >= 0) ++unordered;
        }
        // Readers overlapping without a gap would keep the writer out (the shared mutex
        // prefers readers) and stretch the writer's 4,000 changes to minutes on two cores.
        std::this_thread::yield();
      }
    });
  }
  std::thread writer([&] {
    const char* names[] = {"Bert", "Yann", "bob", "Nina"};
    for (int i = 0; i < 4000; ++i) {
      list.ResortObject(moving.get(), names[i % 4]);
      const std::string key = "tmp" + std::to_string(i % 7);
      if (i % 2 == 0)
        list.AddKeyObject(key, std::make_shared<Rec>(&destroyed));
      else
        list.RemoveKey(key);
    }
  });
  writer.join();
  stop = true;
  for (auto& th : readers) th.join();
  EXPECT_EQ(missed.load(), 0);
  EXPECT_EQ(unordered.load(), 0);
}

// A test and the change it decides act as one under TChangeHold: the cap holds however
// many threads race for the last places.
TEST(ZRObjectConcurrencyTest, CountThenAddUnderChangeHoldKeepsTheCap) {
  constexpr int kCap = 50;
  std::atomic<int> destroyed{0}, filed{0};
  ZRObjectList list;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 40; ++i) {
        ZRObjectList::TChangeHold hold(list);
        if (hold.Count() >= kCap) continue;
        if (hold.AddKeyObject("s" + std::to_string(t) + "-" + std::to_string(i),
                              std::make_shared<Rec>(&destroyed)))
          ++filed;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(list.Count(), kCap);
  EXPECT_EQ(filed.load(), kCap);
}

TEST(LocksConcurrencyTest, WriterReentersWriteAndRead) {
  TMREWSync l;
  l.BeginWrite();
  l.BeginWrite();
  l.BeginRead();
  EXPECT_TRUE(l.IsWriter());
  l.EndRead();
  l.EndWrite();
  l.EndWrite();
  EXPECT_FALSE(l.IsWriter());
  // Another thread can now write.
  std::thread([&] { WriteGuard w(l); }).join();
}

TEST(LocksConcurrencyTest, ReaderReentersWhileWriterWaits) {
  TMREWSync l;
  std::atomic<bool> writerIn{false};
  l.BeginRead();
  std::thread writer([&] {
    WriteGuard w(l);
    writerIn = true;
  });
  // Give the writer time to queue; a nested read must not wait behind it.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  l.BeginRead();
  EXPECT_FALSE(writerIn.load());
  l.EndRead();
  l.EndRead();
  writer.join();
  EXPECT_TRUE(writerIn.load());
}

TEST(LocksConcurrencyTest, ReaderUpgradesOnceTheOtherReaderLeaves) {
  // Static: should the upgrade hang, the stuck thread is left behind with a live lock.
  static TMREWSync l;
  std::atomic<bool> reading{false};
  std::promise<void> wrote;
  std::future<void> done = wrote.get_future();
  l.BeginRead();
  std::thread upgrader([&] {
    l.BeginRead();
    reading = true;
    l.BeginWrite();  // waits until its own read hold is the only one left
    l.EndWrite();
    l.EndRead();
    wrote.set_value();
  });
  while (!reading) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  l.EndRead();
  if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    upgrader.detach();
    FAIL() << "the upgrading reader was never woken";
  }
  upgrader.join();
}

// Readers that must wait (a writer holds or waits) and writers that must wait (readers
// hold) take the slow path; no reader may ever see half of a write.
TEST(LocksConcurrencyTest, ReadersNeverSeeAHalfWrite) {
  TMREWSync l;
  int64_t a = 0, b = 0;
  std::atomic<int> torn{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      while (!stop.load()) {
        ReadGuard r(l);
        ReadGuard again(l);  // re-entered reads never wait
        if (a != b) ++torn;
      }
    });
  }
  std::vector<std::thread> writers;
  for (int t = 0; t < 3; ++t) {
    writers.emplace_back([&] {
      for (int i = 0; i < 3000; ++i) {
        WriteGuard w(l);
        ++a;
        ReadGuard r(l);  // the writer's own read
        ++b;
      }
    });
  }
  for (auto& th : writers) th.join();
  stop = true;
  for (auto& th : threads) th.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(a, 9000);
  EXPECT_EQ(b, 9000);
  std::thread([&] { WriteGuard w(l); }).join();  // nothing left held
}

TEST(LocksConcurrencyTest, ExclusiveWritersCountExactly) {
  TMREWSync l;
  int64_t counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        if (i % 3 == 0) {
          ReadGuard r(l);
          volatile int64_t seen = counter;
          (void)seen;
        } else {
          WriteGuard w(l);
          ReadGuard r(l);
          ++counter;
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  int64_t expected = 8 * (2000 - (2000 + 2) / 3);
  EXPECT_EQ(counter, expected);
}

}  // namespace
}  // namespace zr

namespace zr {
namespace {

TEST(StringList2Test, ReadsByteOrderMarkedFiles) {
  std::string dir = ::testing::TempDir();
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"utf8bom.txt",
       "\xEF\xBB\xBF"
       "a=\xC3\xA4\r\nb"},
      {"utf16le.txt", std::string("\xFF\xFE"
                                  "a\0=\0\xE4\0\r\0\n\0b\0",
                                  14)},
      {"utf16be.txt", std::string("\xFE\xFF\0a\0=\0\xE4\0\r\0\n\0b", 14)},
      {"plain.txt", "a=\xC3\xA4\nb\n"},
  };
  for (const auto& c : cases) {
    std::string path = dir + "/" + c.name;
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    fwrite(c.bytes.data(), 1, c.bytes.size(), f);
    fclose(f);
    TStringList2 l;
    l.LoadFromFile(path);
    EXPECT_EQ(l.Text(), "a=\xC3\xA4\r\nb\r\n") << c.name;
  }
  TStringList2 missing;
  EXPECT_THROW(missing.LoadFromFile(dir + "/does-not-exist.txt"), std::runtime_error);
}

}  // namespace
}  // namespace zr
