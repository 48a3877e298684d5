#pragma once
// The thread behind a broadcast register (the lobby lists, the login list): it runs the
// register's rounds and sleeps on the register's event between them, so it never polls.
// A round that raises writes the thread's two error lines and the next round follows
// 25 ms later. Start and Stop may be called from any thread; the rounds run on the loop's
// own thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/Clock.h"

namespace zr {

class TZRThread;

class TLoopThread {
 public:
  struct Names {
    std::string thread;        // the thread's name ("ZR_...")
    std::string routine;       // heads the error line: routine + " error: " + message
    std::string traceRoutine;  // heads the stack-trace line that follows it
  };
  // One round at tick t: does what is due and answers the milliseconds until the next
  // round is needed (-1: not before the event is set).
  using Round = std::function<int64_t(uint32_t t)>;

  // wake: the register's event, set at every change; reset: run once as the thread starts.
  TLoopThread(Names names, TEvent& wake, std::function<void()> reset, Round round);
  ~TLoopThread();
  TLoopThread(const TLoopThread&) = delete;
  TLoopThread& operator=(const TLoopThread&) = delete;

  // Starts the thread; nothing when it runs already.
  void Start();
  // Ends the thread and waits for it; nothing when it does not run.
  void Stop();
  bool Running();

 private:
  void Body(TZRThread& self);

  const Names names_;
  TEvent& wake_;
  const std::function<void()> reset_;
  const Round round_;
  std::mutex lock_;
  std::unique_ptr<TZRThread> thread_;
};

}  // namespace zr
