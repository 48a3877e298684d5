#pragma once
// The one way the server starts a thread. The wrapper names the thread ("ZR_" + role,
// per-object threads add " (" + id + ")") in the process-wide name list and for the
// kernel, with the creating thread, the creating code address, its class name and the
// thread's stack bounds; gives the thread an alternate signal stack (so that a stack
// overflow can still be reported); removes the entry at the end; and catches anything that
// escapes the body so a failing worker is reported instead of terminating the process.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "crash/CrashServices.h"

namespace zr {

// Receives what escaped a thread body (thread name, message). Crash capture installs the
// real handler; until then the text goes to standard error.
using ThreadExceptionSink =
    std::function<void(const std::string& threadName, const std::string& what)>;
void SetThreadExceptionSink(ThreadExceptionSink sink);
void ReportThreadException(const std::string& threadName, const std::string& what);

class TZRThread {
 public:
  using Body = std::function<void(TZRThread& self)>;

  // Created suspended; Start() runs the body on a new thread.
  TZRThread(std::string name, Body body);
  ~TZRThread();  // asks the body to end and waits for it
  TZRThread(const TZRThread&) = delete;
  TZRThread& operator=(const TZRThread&) = delete;

  // Before Start: the new thread's stack size in bytes (0: the system's default). Threads
  // made in their hundreds (one per network connection) take small ones.
  void SetStackSize(size_t bytes) { stackSize_ = bytes; }
  // The caller's code address is recorded as the thread's creator.
  __attribute__((noinline)) void Start();
  // Sets the flag the body polls; the body decides when to leave.
  void Terminate() { terminated_.store(true); }
  bool Terminated() const { return terminated_.load(); }
  // Waits until the body has returned (no-op when never started or called on itself).
  void WaitFor();
  bool Running() const { return running_.load(); }
  bool Started() const { return started_; }
  const std::string& Name() const { return name_; }
  ThreadId Id() const { return tid_.load(); }

 private:
  void Run();

  std::string name_;
  Body body_;
  std::thread thread_;
  size_t stackSize_ = 0;
  unsigned long nativeThread_ = 0;  // pthread_t of a thread started with its own stack size
  bool nativeJoinable_ = false;
  std::atomic<bool> terminated_{false};
  std::atomic<bool> running_{false};
  std::atomic<ThreadId> tid_{0};
  bool started_ = false;
  ThreadId creatorId_ = 0;
  uintptr_t creatorAddr_ = 0;
};

// Names the calling thread (main thread, listener threads not started by TZRThread).
void NameCurrentThread(const std::string& name);

}  // namespace zr
