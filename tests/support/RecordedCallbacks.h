#pragma once
// A callback queue that keeps the events queued, from any thread, for tests to read.
#include <mutex>
#include <vector>

#include "accounts/CallbackQueue.h"

namespace zr::test {

class TRecordedCallbacks final : public ICallbackQueue {
 public:
  void QueueAdd(const CallbackFields& event) override {
    std::lock_guard g(m_);
    events_.push_back(event);
  }
  std::vector<CallbackFields> Events() {
    std::lock_guard g(m_);
    return events_;
  }
  void Clear() {
    std::lock_guard g(m_);
    events_.clear();
  }

 private:
  std::mutex m_;
  std::vector<CallbackFields> events_;
};

}  // namespace zr::test
