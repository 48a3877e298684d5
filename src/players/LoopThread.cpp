#include "players/LoopThread.h"

#include <stdexcept>
#include <utility>

#include "crash/Threads.h"
#include "foundation/EventLog.h"
#include "foundation/StackTraceLog.h"
#include "platform/DeferredWakes.h"

namespace zr {

namespace {

constexpr int64_t kRetryMs = 25;  // after a round that raised

}  // namespace

TLoopThread::TLoopThread(Names names, TEvent& wake, std::function<void()> reset, Round round)
    : names_(std::move(names)), wake_(wake), reset_(std::move(reset)), round_(std::move(round)) {}

TLoopThread::~TLoopThread() { Stop(); }

void TLoopThread::Start() {
  std::lock_guard<std::mutex> g(lock_);
  if (thread_) return;
  thread_ = std::make_unique<TZRThread>(names_.thread, [this](TZRThread& self) { Body(self); });
  thread_->Start();
}

void TLoopThread::Stop() {
  std::unique_ptr<TZRThread> t;
  {
    std::lock_guard<std::mutex> g(lock_);
    t = std::move(thread_);
  }
  if (!t) return;
  t->Terminate();
  wake_.SetEvent();
  t->WaitFor();
}

bool TLoopThread::Running() {
  std::lock_guard<std::mutex> g(lock_);
  return thread_ != nullptr;
}

void TLoopThread::Body(TZRThread& self) {
  reset_();
  while (!self.Terminated()) {
    int64_t wait = -1;
    try {
      // A round's packets for a session leave in one write, when the round is done.
      TDeferWakes together;
      wait = round_(GetTickCount());
    } catch (const std::exception& e) {
      LogData().AddError(names_.routine + " error: " + e.what());
      LogStackTrace(names_.traceRoutine);
      wait = kRetryMs;
    }
    if (self.Terminated()) break;
    wake_.WaitFor(wait);
  }
}

}  // namespace zr
