#include "foundation/Locks.h"

#include <algorithm>
#include <vector>

namespace zr {

// Per-thread bookkeeping: how many read holds this thread has on each lock, split into
// holds counted in readers_ and holds taken while this thread was the writer (uncounted).
struct TMREWSync::Holds {
  const TMREWSync* lock;
  int counted;
  int uncounted;
};

namespace {
// Few locks are held at once by one thread, so a short vector searched linearly is enough.
thread_local std::vector<TMREWSync::Holds> tlsHolds;
}  // namespace

TMREWSync::Holds& TMREWSync::MyHolds() {
  for (Holds& h : tlsHolds)
    if (h.lock == this) return h;
  if (tlsHolds.capacity() == 0) tlsHolds.reserve(16);
  tlsHolds.push_back(Holds{this, 0, 0});
  return tlsHolds.back();
}

void TMREWSync::DropHolds() {
  for (size_t i = 0; i < tlsHolds.size(); ++i) {
    if (tlsHolds[i].lock == this) {
      if (tlsHolds[i].counted == 0 && tlsHolds[i].uncounted == 0) {
        tlsHolds[i] = tlsHolds.back();
        tlsHolds.pop_back();
      }
      return;
    }
  }
}

void TMREWSync::BeginRead() {
  Holds& h = MyHolds();
  std::unique_lock<std::mutex> g(m_);
  if (writer_ == std::this_thread::get_id()) {
    ++h.uncounted;
    return;
  }
  if (h.counted == 0) {
    // New readers give way to waiting writers; a thread that already reads never waits.
    cv_.wait(g, [&] { return writer_ == std::thread::id() && waitingWriters_ == 0; });
  }
  ++readers_;
  ++h.counted;
}

void TMREWSync::EndRead() {
  Holds& h = MyHolds();
  {
    std::lock_guard<std::mutex> g(m_);
    if (h.uncounted > 0) {
      --h.uncounted;
    } else if (h.counted > 0) {
      --h.counted;
      // Only writers wait on a reader leaving; an upgrading reader waits for its own holds
      // to be the only ones, so any drop may be the one it needs.
      --readers_;
      if (waitingWriters_ > 0) cv_.notify_all();
    }
  }
  DropHolds();
}

void TMREWSync::BeginWrite() {
  std::thread::id me = std::this_thread::get_id();
  Holds& h = MyHolds();
  std::unique_lock<std::mutex> g(m_);
  if (writer_ == me) {
    ++writeDepth_;
    return;
  }
  ++waitingWriters_;
  // A reader upgrading waits until only its own read holds remain.
  cv_.wait(g, [&] { return writer_ == std::thread::id() && readers_ == h.counted; });
  --waitingWriters_;
  writer_ = me;
  writeDepth_ = 1;
  g.unlock();
  DropHolds();
}

void TMREWSync::EndWrite() {
  std::lock_guard<std::mutex> g(m_);
  if (writer_ != std::this_thread::get_id()) return;
  if (--writeDepth_ == 0) {
    writer_ = std::thread::id();
    cv_.notify_all();
  }
}

bool TMREWSync::IsWriter() const {
  std::lock_guard<std::mutex> g(m_);
  return writer_ == std::this_thread::get_id();
}

TCriticalSection& MailLock() {
  static TCriticalSection* lock = new TCriticalSection;
  return *lock;
}

}  // namespace zr
