#include "crash/CrashServices.h"

#include "crash/BugReport.h"
#include "crash/CrashHandlers.h"
#include "crash/HoldSafeMutex.h"
#include "crash/StackTrace.h"

#include <dirent.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace zr {

namespace {

struct ThreadEntry {
  std::string name;
  std::string className;
  uintptr_t creatorAddr = 0;
  ThreadId creatorId = 0;
  uintptr_t stackLow = 0, stackHigh = 0;
};

// Never destroyed: threads may still name or unname themselves while the process exits.
THoldSafeMutex& ListMutex() {
  static auto* m = new THoldSafeMutex;
  return *m;
}
std::map<ThreadId, ThreadEntry>& List() {
  static auto* l = new std::map<ThreadId, ThreadEntry>;
  return *l;
}

bool ThreadAlive(ThreadId id) {
  char path[64];
  snprintf(path, sizeof path, "/proc/self/task/%u", id);
  return access(path, F_OK) == 0;
}

// Ended threads are known without asking /proc for every entry (which made each change
// of the list cost a path lookup per live thread, thousands with one thread per
// connection): a thread that made its own entry marks it at its exit; entries made for
// another thread ("foreign") are few and still checked through /proc.
std::set<ThreadId>& Ended() {
  static auto* s = new std::set<ThreadId>;
  return *s;
}
std::set<ThreadId>& Foreign() {
  static auto* s = new std::set<ThreadId>;
  return *s;
}

// Set in a forked child, whose other threads are all gone without marking their exit:
// there the sweep asks /proc for every entry again.
std::atomic<bool> gForkedChild{false};

struct TExitMark {
  ThreadId id = 0;
  ~TExitMark() {
    if (!id) return;
    std::lock_guard<THoldSafeMutex> g(ListMutex());
    if (List().count(id)) Ended().insert(id);
  }
};
thread_local TExitMark tExitMark;

}  // namespace

namespace {
// A forked child's only thread has a new id; the cache of the parent's thread is dropped.
std::atomic<uint32_t> gForkGeneration{1};
const int gForkHook = pthread_atfork(nullptr, nullptr, [] {
  gForkGeneration.fetch_add(1);
  gForkedChild.store(true);
});
}  // namespace

ThreadId CurrentThreadId() {
  // Asked many times a hand by every table thread; a thread's id never changes but in a
  // forked child.
  thread_local uint32_t generation = 0;
  thread_local ThreadId id = 0;
  const uint32_t now = gForkGeneration.load(std::memory_order_relaxed);
  if (generation != now) {
    id = static_cast<ThreadId>(syscall(SYS_gettid));
    generation = now;
  }
  return id;
}

std::string ThreadIdText(ThreadId id) {
  char buf[16];
  snprintf(buf, sizeof buf, "$%x", id);
  return buf;
}

void UpdateThreadEntry(ThreadId id, const std::string& name, ThreadId creatorId,
                       uintptr_t creatorAddr, const std::string& className) {
  const bool self = id == CurrentThreadId();
  std::lock_guard<THoldSafeMutex> g(ListMutex());
  auto& list = List();
  bool stays = !name.empty() || creatorAddr != 0;
  auto it = list.find(id);
  if (!stays) {
    if (it != list.end()) list.erase(it);
    Ended().erase(id);
    Foreign().erase(id);
  } else if (it == list.end() && !self && !ThreadAlive(id)) {
    // A thread that does not exist (any more) gets no entry.
  } else {
    ThreadEntry e;
    if (it != list.end()) e = it->second;
    if (!name.empty()) e.name = name;
    if (!className.empty()) e.className = className;
    if (creatorAddr) e.creatorAddr = creatorAddr;
    if (creatorId) e.creatorId = creatorId;
    list[id] = e;
    if (self) {
      // Alive now: a reused id's old mark goes, and the exit marks the entry.
      Ended().erase(id);
      Foreign().erase(id);
      tExitMark.id = id;
    } else if (it == list.end()) {
      Foreign().insert(id);
    }
  }
  // Drop at most one entry whose thread has ended, as each change of the list does: the
  // first in list order.
  if (gForkedChild.load()) {
    for (auto i = list.begin(); i != list.end(); ++i) {
      if (i->first != id && !ThreadAlive(i->first)) {
        Ended().erase(i->first);
        Foreign().erase(i->first);
        list.erase(i);
        break;
      }
    }
    return;
  }
  ThreadId gone = 0;
  for (ThreadId e : Ended())
    if (e != id) {
      gone = e;
      break;
    }
  for (ThreadId f : Foreign()) {
    if (gone && f > gone) break;
    if (f != id && !ThreadAlive(f)) {
      gone = f;
      break;
    }
  }
  if (gone) {
    list.erase(gone);
    Ended().erase(gone);
    Foreign().erase(gone);
  }
}

void RegisterThreadName(ThreadId id, const std::string& name) {
  if (name.empty()) {
    UpdateThreadEntry(id, std::string(), 0, 0, std::string());
    return;
  }
  UpdateThreadEntry(id, name, 0, 0, std::string());
}

std::string ThreadNameText(ThreadId id, bool showAll, uintptr_t* creatorAddr, ThreadId* creatorId,
                           bool showCaptureThreads) {
  if (creatorAddr) *creatorAddr = 0;
  if (creatorId) *creatorId = 0;
  ThreadEntry e;
  {
    std::unique_lock<THoldSafeMutex> g(ListMutex(), std::defer_lock);
    // Readers never wait long: a busy list answers the plain text.
    bool locked = false;
    for (int i = 0; i < 50 && !(locked = g.try_lock()); ++i) usleep(1000);
    if (!locked) return "thread " + ThreadIdText(id);
    auto it = List().find(id);
    if (it != List().end()) e = it->second;
  }
  if (creatorAddr) *creatorAddr = e.creatorAddr;
  if (creatorId) *creatorId = e.creatorId;
  const bool captureThread =
      e.name == "vexExcept - AntiFreezeThread" || e.name == "vexExcept - HandleExceptionThread";
  if (!showAll && (e.name == "-" || e.name == "vexExcept - TraceProcessThread" ||
                   (captureThread && !showCaptureThreads)))
    return std::string();
  if (!e.name.empty() && e.name != "-") return e.name + " (" + ThreadIdText(id) + ")";
  std::string text = "thread " + ThreadIdText(id);
  if (!e.className.empty()) text += " (" + e.className + ")";
  return text;
}

void RecordThreadStack(ThreadId id, uintptr_t low, uintptr_t high) {
  std::lock_guard<THoldSafeMutex> g(ListMutex());
  auto it = List().find(id);
  if (it == List().end()) return;
  it->second.stackLow = low;
  it->second.stackHigh = high;
}

bool ThreadStackBounds(ThreadId id, uintptr_t& low, uintptr_t& high) {
  std::lock_guard<THoldSafeMutex> g(ListMutex());
  auto it = List().find(id);
  if (it == List().end() || it->second.stackHigh == 0) return false;
  low = it->second.stackLow;
  high = it->second.stackHigh;
  return true;
}

std::string ThreadDescriptionText(ThreadId id) {
  if (id == 0) id = CurrentThreadId();
  return ThreadNameText(id, true);
}

__attribute__((noinline)) std::string BuildBugReportText() {
  const ThreadId mainLoop = BoundMainThread();
  TIVXException report(etFrozen, nullptr, 0, esManual,
                       mainLoop ? mainLoop : static_cast<ThreadId>(getpid()));
  report.SetShowPleaseWaitBox(false);
  report.SetBool("ListThreads", true);
  report.SetListCaptureThreads(true);
  report.SetCanContinue(true);
  // The calling thread's section starts here, not inside the report's own machinery.
  uintptr_t frames[256];
  const size_t n = CaptureReturnAddresses(frames, 256, 0);
  report.SetPreparedStack(std::vector<uintptr_t>(frames, frames + n), false);
  return report.GetBugReport(true);
}

}  // namespace zr
