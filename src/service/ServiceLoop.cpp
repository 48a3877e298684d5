#include "service/ServiceLoop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <stdexcept>

#include "foundation/EventLog.h"

namespace zr {

TServiceLoop::TServiceLoop() : wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (wakeFd_ < 0) throw std::runtime_error("Cannot create the service loop's event");
}

TServiceLoop::~TServiceLoop() { ::close(wakeFd_); }

void TServiceLoop::Post(std::function<void()> work) {
  {
    std::lock_guard<std::mutex> g(lock_);
    work_.push_back(std::move(work));
  }
  const uint64_t one = 1;
  while (::write(wakeFd_, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

void TServiceLoop::Quit() {
  {
    std::lock_guard<std::mutex> g(lock_);
    quit_ = true;
  }
  Post([] {});
}

void TServiceLoop::RunPending() {
  std::deque<std::function<void()>> work;
  {
    std::lock_guard<std::mutex> g(lock_);
    work.swap(work_);
  }
  for (auto& w : work) {
    try {
      w();
    } catch (const std::exception& e) {
      LogData().AddError(std::string("Service loop error: ") + e.what());
    }
  }
}

int TServiceLoop::Run(int signalFd) {
  for (;;) {
    pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {signalFd, POLLIN, 0}};
    const int n = ::poll(fds, signalFd >= 0 ? 2 : 1, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("Service loop cannot wait");
    }
    if (fds[0].revents & POLLIN) {
      uint64_t count;
      while (::read(wakeFd_, &count, sizeof count) < 0 && errno == EINTR) {
      }
      RunPending();
      std::lock_guard<std::mutex> g(lock_);
      if (quit_) {
        quit_ = false;
        return 0;
      }
    }
    if (signalFd >= 0 && (fds[1].revents & POLLIN)) {
      signalfd_siginfo info{};
      ssize_t r;
      do r = ::read(signalFd, &info, sizeof info);
      while (r < 0 && errno == EINTR);
      if (r == static_cast<ssize_t>(sizeof info)) return static_cast<int>(info.ssi_signo);
    }
  }
}

TServiceLoop& ServiceLoop() {
  static TServiceLoop loop;
  return loop;
}

}  // namespace zr
