#include "foundation/Locks.h"

#include <vector>

namespace zr {

// Per-thread bookkeeping: how many read holds this thread has on each lock, split into
// holds counted in the lock's reader count and holds taken while this thread was the
// writer (uncounted).
struct TMREWSync::Holds {
  const TMREWSync* lock;
  int counted;
  int uncounted;
};

namespace {

// Few locks are held at once by one thread, so a short vector searched linearly is enough.
thread_local std::vector<TMREWSync::Holds> tlsHolds;

// This thread's entry for lock, if it holds it for reading; nothing is added.
TMREWSync::Holds* HeldFor(const TMREWSync* lock) {
  for (TMREWSync::Holds& h : tlsHolds)
    if (h.lock == lock) return &h;
  return nullptr;
}

// This thread's entry for lock, added when it has none.
TMREWSync::Holds& FindHolds(const TMREWSync* lock) {
  if (TMREWSync::Holds* h = HeldFor(lock)) return *h;
  if (tlsHolds.capacity() == 0) tlsHolds.reserve(16);
  tlsHolds.push_back(TMREWSync::Holds{lock, 0, 0});
  return tlsHolds.back();
}

// Holds are short (a field, a queue push). A thread that finds the lock taken retries for a
// moment before it sleeps, and a free lock is taken even while others sleep on it: handing
// it only to a sleeper would make every hold wait for a wake-up, and under many threads
// the lock would pass no faster than threads can be woken.
constexpr int kSpinTries = 64;

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// Forgets the entry once it holds nothing.
void DropIfEmpty(TMREWSync::Holds& h) {
  if (h.counted != 0 || h.uncounted != 0) return;
  h = tlsHolds.back();
  tlsHolds.pop_back();
}

}  // namespace

void TMREWSync::Wake() {
  // Taking the mutex orders this wake after a waiter's test of state_ (made under it).
  std::lock_guard<std::mutex> g(m_);
  const uint64_t s = state_.load();
  if (s & kWriterWaitMask) {
    // One writer at a time can take the lock: waking them all would only have the rest
    // queue on the mutex and sleep again, which under many threads is a storm of wake-ups.
    // A waiting upgrade needs a particular count of readers, so then all of them look.
    if (upgrading_ > 0)
      writeCv_.notify_all();
    else
      writeCv_.notify_one();
  } else if (s & kReaderWaitMask) {
    readCv_.notify_all();
  }
}

void TMREWSync::BeginRead() {
  Holds& h = FindHolds(this);
  // Only this thread ever stores its own id, so a relaxed read answers "am I the writer".
  const std::thread::id writer = writer_.load(std::memory_order_relaxed);
  if (writer != std::thread::id() && writer == std::this_thread::get_id()) {
    ++h.uncounted;
    return;
  }
  if (h.counted > 0) {
    // A thread that already reads never waits (no writer can hold the lock meanwhile).
    state_.fetch_add(1);
    ++h.counted;
    return;
  }
  // New readers give way to a writer and to waiting writers.
  uint64_t s = state_.load(std::memory_order_relaxed);
  for (int tries = 0; tries < kSpinTries; ++tries) {
    while ((s & (kWriterBit | kWriterWaitMask)) == 0) {
      if (state_.compare_exchange_weak(s, s + 1)) {
        ++h.counted;
        return;
      }
    }
    CpuRelax();
    s = state_.load(std::memory_order_relaxed);
  }
  std::unique_lock<std::mutex> g(m_);
  state_.fetch_add(kReaderWaitOne);
  for (;;) {
    s = state_.load();
    if ((s & (kWriterBit | kWriterWaitMask)) == 0) {
      if (state_.compare_exchange_weak(s, s + 1 - kReaderWaitOne)) break;
      continue;
    }
    readCv_.wait(g);
  }
  ++h.counted;
}

void TMREWSync::EndRead() {
  Holds& h = FindHolds(this);
  if (h.uncounted > 0) {
    --h.uncounted;
  } else if (h.counted > 0) {
    --h.counted;
    // Only writers wait on a reader leaving; an upgrading reader waits for its own holds
    // to be the only ones, so any drop may be the one it needs.
    if (state_.fetch_sub(1) & kWriterWaitMask) Wake();
  }
  DropIfEmpty(h);
}

void TMREWSync::BeginWrite() {
  const std::thread::id me = std::this_thread::get_id();
  if (writer_.load(std::memory_order_relaxed) == me) {
    ++writeDepth_;
    return;
  }
  // A reader upgrading waits until only its own read holds remain. Most writers read
  // nothing: they look the entry up without adding one.
  const Holds* h = HeldFor(this);
  const uint64_t own = h ? static_cast<uint64_t>(h->counted) : 0;
  uint64_t s = state_.load(std::memory_order_relaxed);
  bool got = false;
  for (int tries = 0; tries < kSpinTries && !got; ++tries) {
    while ((s & (kWriterBit | kReaderMask)) == own) {
      if (state_.compare_exchange_weak(s, s | kWriterBit)) {
        got = true;
        break;
      }
    }
    if (got) break;
    CpuRelax();
    s = state_.load(std::memory_order_relaxed);
  }
  if (!got) {
    std::unique_lock<std::mutex> g(m_);
    state_.fetch_add(kWriterWaitOne);
    if (own > 0) ++upgrading_;
    for (;;) {
      s = state_.load();
      if ((s & kWriterBit) == 0 && (s & kReaderMask) == own) {
        if (state_.compare_exchange_weak(s, (s - kWriterWaitOne) | kWriterBit)) break;
        continue;
      }
      writeCv_.wait(g);
    }
    if (own > 0) --upgrading_;
  }
  writer_.store(me, std::memory_order_relaxed);
  writeDepth_ = 1;
}

void TMREWSync::EndWrite() {
  if (writer_.load(std::memory_order_relaxed) != std::this_thread::get_id()) return;
  if (--writeDepth_ > 0) return;
  writer_.store(std::thread::id(), std::memory_order_relaxed);
  if (state_.fetch_and(~kWriterBit) & (kWriterWaitMask | kReaderWaitMask)) Wake();
}

bool TMREWSync::IsWriter() const {
  return writer_.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

TCriticalSection& MailLock() {
  static TCriticalSection* lock = new TCriticalSection;
  return *lock;
}

}  // namespace zr
