#pragma once
// The "ZR_Service" thread's event loop after start-up: it runs the work other threads post
// to it (the control socket's messages) one at a time, and returns when a stop signal
// arrives. It idles in poll(); nothing spins.
#include <deque>
#include <functional>
#include <mutex>

namespace zr {

class TServiceLoop {
 public:
  TServiceLoop();
  ~TServiceLoop();
  TServiceLoop(const TServiceLoop&) = delete;
  TServiceLoop& operator=(const TServiceLoop&) = delete;

  // Any thread: queues work for the loop's thread.
  void Post(std::function<void()> work);
  // Runs posted work until a signal is read from signalFd (a signalfd; -1: none) or
  // Quit() is called. Answers the signal number, 0 after Quit().
  int Run(int signalFd);
  void Quit();
  // Runs what is queued now, on the calling thread.
  void RunPending();

 private:
  int wakeFd_;
  std::mutex lock_;
  std::deque<std::function<void()>> work_;
  bool quit_ = false;
};

// The loop of the service thread.
TServiceLoop& ServiceLoop();

}  // namespace zr
