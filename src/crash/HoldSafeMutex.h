#pragma once
// The locks of crash capture itself. A report holds the program's other threads wherever they
// are (SuspendThreads) and then takes these locks on its own way: a thread held while it has
// one would stop the report for ever. A thread asked to hold while it has one of them, or
// waits for one, goes on until it lets the last go and only then parks.
#include <atomic>
#include <mutex>

namespace zr {

// Nested calls count: true on taking a lock, false on letting it go (the last false parks the
// thread if a hold came meanwhile).
void DeferThreadHold(bool enter);

class THoldSafeMutex {
 public:
  void lock() {
    DeferThreadHold(true);
    m_.lock();
  }
  bool try_lock() {
    DeferThreadHold(true);
    if (m_.try_lock()) return true;
    DeferThreadHold(false);
    return false;
  }
  void unlock() {
    m_.unlock();
    DeferThreadHold(false);
  }

 private:
  std::mutex m_;
};

// A hold-deferring span without a lock (code that may take the C library's own locks).
struct THoldDeferred {
  THoldDeferred() { DeferThreadHold(true); }
  ~THoldDeferred() { DeferThreadHold(false); }
  THoldDeferred(const THoldDeferred&) = delete;
  THoldDeferred& operator=(const THoldDeferred&) = delete;
};

// The next definition of a run-time routine this program wraps (dlsym RTLD_NEXT), looked up
// once into slot. No function-local static: a thread held inside its guard would stop every
// other caller, the report's own catches among them.
void* NextDefinition(std::atomic<void*>& slot, const char* name);

}  // namespace zr
