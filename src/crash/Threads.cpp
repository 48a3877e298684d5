#include "crash/Threads.h"

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <exception>
#include <mutex>
#include <system_error>

#include "crash/HoldSafeMutex.h"

namespace zr {

namespace {
THoldSafeMutex gSinkMutex;
ThreadExceptionSink gSink;
// An alternate signal stack for the life of one thread, unless the thread already has one
// (the sanitizers give every thread their own).
class TAltSignalStack {
 public:
  TAltSignalStack() {
    stack_t old{};
    if (sigaltstack(nullptr, &old) != 0 || !(old.ss_flags & SS_DISABLE)) return;
    void* memory = mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return;
    stack_t st{};
    st.ss_sp = memory;
    st.ss_size = kSize;
    if (sigaltstack(&st, nullptr) != 0) {
      munmap(memory, kSize);
      return;
    }
    memory_ = memory;
  }
  ~TAltSignalStack() {
    if (!memory_) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
    munmap(memory_, kSize);
  }
  TAltSignalStack(const TAltSignalStack&) = delete;
  TAltSignalStack& operator=(const TAltSignalStack&) = delete;

 private:
  static constexpr size_t kSize = 128 * 1024;
  void* memory_ = nullptr;
};

void RecordOwnStack(ThreadId id) {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return;
  void* addr = nullptr;
  size_t size = 0;
  if (pthread_attr_getstack(&attr, &addr, &size) == 0)
    RecordThreadStack(id, reinterpret_cast<uintptr_t>(addr),
                      reinterpret_cast<uintptr_t>(addr) + size);
  pthread_attr_destroy(&attr);
}

}  // namespace

void SetThreadExceptionSink(ThreadExceptionSink sink) {
  std::lock_guard<THoldSafeMutex> g(gSinkMutex);
  gSink = std::move(sink);
}

void ReportThreadException(const std::string& threadName, const std::string& what) {
  ThreadExceptionSink sink;
  {
    std::lock_guard<THoldSafeMutex> g(gSinkMutex);
    sink = gSink;
  }
  if (sink) {
    try {
      sink(threadName, what);
      return;
    } catch (...) {
    }
  }
  fprintf(stderr, "%s error: %s\n", threadName.c_str(), what.c_str());
}

void NameCurrentThread(const std::string& name) {
  RegisterThreadName(CurrentThreadId(), name);
  // The kernel keeps 15 bytes of a thread name.
  std::string shortName = name.substr(0, 15);
  pthread_setname_np(pthread_self(), shortName.c_str());
}

TZRThread::TZRThread(std::string name, Body body)
    : name_(std::move(name)), body_(std::move(body)) {}

TZRThread::~TZRThread() {
  Terminate();
  WaitFor();
}

namespace {
// Sanitizer builds grow every frame (redzones, shadow bookkeeping); a stack sized for the
// optimised build would overflow there first.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr size_t kSanitizerStackFactor = 4;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr size_t kSanitizerStackFactor = 4;
#else
constexpr size_t kSanitizerStackFactor = 1;
#endif
#else
constexpr size_t kSanitizerStackFactor = 1;
#endif
}  // namespace

void TZRThread::Start() {
  if (started_) return;
  started_ = true;
  running_ = true;
  creatorId_ = CurrentThreadId();
  creatorAddr_ = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
  if (stackSize_ == 0) {
    thread_ = std::thread([this] { Run(); });
    return;
  }
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(
      &attr, std::max<size_t>(stackSize_ * kSanitizerStackFactor, PTHREAD_STACK_MIN));
  pthread_t id;
  const int rc = pthread_create(
      &id, &attr,
      [](void* self) -> void* {
        static_cast<TZRThread*>(self)->Run();
        return nullptr;
      },
      this);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    running_ = false;
    throw std::system_error(rc, std::generic_category(), "Cannot start thread " + name_);
  }
  static_assert(sizeof(pthread_t) <= sizeof(nativeThread_));
  nativeThread_ = static_cast<unsigned long>(id);
  nativeJoinable_ = true;
}

void TZRThread::WaitFor() {
  if (nativeJoinable_) {
    const pthread_t id = static_cast<pthread_t>(nativeThread_);
    if (pthread_equal(id, pthread_self())) return;
    pthread_join(id, nullptr);
    nativeJoinable_ = false;
    return;
  }
  if (!thread_.joinable()) return;
  if (thread_.get_id() == std::this_thread::get_id()) return;
  thread_.join();
}

void TZRThread::Run() {
  tid_ = CurrentThreadId();
  TAltSignalStack altStack;
  UpdateThreadEntry(tid_, std::string(), creatorId_, creatorAddr_, "TZRThread");
  NameCurrentThread(name_);
  RecordOwnStack(tid_);
  try {
    body_(*this);
  } catch (const std::exception& e) {
    ReportThreadException(name_, e.what());
  } catch (...) {
    ReportThreadException(name_, "unknown exception");
  }
  RegisterThreadName(tid_, std::string());
  running_ = false;
}

}  // namespace zr
