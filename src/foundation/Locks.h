#pragma once
// The two lock kinds the whole server uses.
//
// TCriticalSection: a recursive mutex (the owning thread may enter again), adaptive: it
// spins briefly before it sleeps.
// TMREWSync: multi-reader/single-writer lock that is re-entrant in every direction the
// server relies on: a writer may take the write side again and the read side while it
// writes; a reader may take the read side again even while a writer waits. std::shared_mutex
// deadlocks in those cases, hence this small lock of our own.
#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace zr {

class TCriticalSection {
 public:
  TCriticalSection() = default;
  TCriticalSection(const TCriticalSection&) = delete;
  TCriticalSection& operator=(const TCriticalSection&) = delete;

  void Enter() {
    const std::thread::id me = std::this_thread::get_id();
    // Only the owner stores its own id, so a relaxed read answers "do I hold it".
    if (owner_.load(std::memory_order_relaxed) == me) {
      ++depth_;
      return;
    }
    pthread_mutex_lock(&m_);
    owner_.store(me, std::memory_order_relaxed);
    depth_ = 1;
  }
  void Leave() {
    if (--depth_ > 0) return;
    owner_.store(std::thread::id(), std::memory_order_relaxed);
    pthread_mutex_unlock(&m_);
  }
  bool TryEnter() {
    const std::thread::id me = std::this_thread::get_id();
    if (owner_.load(std::memory_order_relaxed) == me) {
      ++depth_;
      return true;
    }
    if (pthread_mutex_trylock(&m_) != 0) return false;
    owner_.store(me, std::memory_order_relaxed);
    depth_ = 1;
    return true;
  }
  // BasicLockable, for std::lock_guard / std::unique_lock.
  void lock() { Enter(); }
  void unlock() { Leave(); }
  bool try_lock() { return TryEnter(); }

 private:
  // An adaptive mutex: a thread that finds it taken spins briefly before it sleeps, so the
  // short holds of locks many tables share do not each cost a sleep and a wake-up.
  pthread_mutex_t m_ = PTHREAD_ADAPTIVE_MUTEX_INITIALIZER_NP;
  std::atomic<std::thread::id> owner_{};
  int depth_ = 0;  // the owner's own count
};

using CSGuard = std::lock_guard<TCriticalSection>;

class TMREWSync {
 public:
  TMREWSync() = default;
  TMREWSync(const TMREWSync&) = delete;
  TMREWSync& operator=(const TMREWSync&) = delete;

  void BeginRead();
  void EndRead();
  void BeginWrite();
  void EndWrite();
  // True when the calling thread holds the write side.
  bool IsWriter() const;

  struct Holds;  // the calling thread's holds of this lock (internal)

 private:
  // Getters take the read side many times a hand on every table: an uncontended read or
  // write is one atomic operation on state_; only a thread that has to wait, or one that
  // leaves while others wait, takes the mutex.
  static constexpr uint64_t kReaderMask = (uint64_t{1} << 24) - 1;  // counted read holds
  static constexpr uint64_t kWriterWaitOne = uint64_t{1} << 24;     // 20 bits: writers waiting
  static constexpr uint64_t kWriterWaitMask = ((uint64_t{1} << 20) - 1) << 24;
  static constexpr uint64_t kReaderWaitOne = uint64_t{1} << 44;  // 19 bits: readers waiting
  static constexpr uint64_t kReaderWaitMask = ((uint64_t{1} << 19) - 1) << 44;
  static constexpr uint64_t kWriterBit = uint64_t{1} << 63;

  void Wake();

  std::atomic<uint64_t> state_{0};
  std::atomic<std::thread::id> writer_{};  // default id: no writer
  int writeDepth_ = 0;                     // the writer's own count
  std::mutex m_;                           // waits only
  std::condition_variable readCv_;         // readers waiting
  std::condition_variable writeCv_;        // writers waiting, upgrading readers among them
  int upgrading_ = 0;                      // under m_: waiting writers that hold reads
};

class ReadGuard {
 public:
  explicit ReadGuard(TMREWSync& l) : l_(l) { l_.BeginRead(); }
  ~ReadGuard() { l_.EndRead(); }
  ReadGuard(const ReadGuard&) = delete;
  ReadGuard& operator=(const ReadGuard&) = delete;

 private:
  TMREWSync& l_;
};

class WriteGuard {
 public:
  explicit WriteGuard(TMREWSync& l) : l_(l) { l_.BeginWrite(); }
  ~WriteGuard() { l_.EndWrite(); }
  WriteGuard(const WriteGuard&) = delete;
  WriteGuard& operator=(const WriteGuard&) = delete;

 private:
  TMREWSync& l_;
};

// Serialises all outgoing mail: a mail holds it for its whole SMTP exchange. Created by
// service start-up (first use) and never destroyed, so a mail still sending at shut-down
// never finds it gone.
TCriticalSection& MailLock();

}  // namespace zr
