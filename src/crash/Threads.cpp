#include "crash/Threads.h"

#include <pthread.h>

#include <cstdio>
#include <exception>
#include <mutex>

namespace zr {

namespace {
std::mutex gSinkMutex;
ThreadExceptionSink gSink;
}  // namespace

void SetThreadExceptionSink(ThreadExceptionSink sink) {
  std::lock_guard<std::mutex> g(gSinkMutex);
  gSink = std::move(sink);
}

void ReportThreadException(const std::string& threadName, const std::string& what) {
  ThreadExceptionSink sink;
  {
    std::lock_guard<std::mutex> g(gSinkMutex);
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

TZRThread::TZRThread(std::string name, Body body) : name_(std::move(name)), body_(std::move(body)) {}

TZRThread::~TZRThread() {
  Terminate();
  WaitFor();
}

void TZRThread::Start() {
  if (started_) return;
  started_ = true;
  running_ = true;
  thread_ = std::thread([this] { Run(); });
}

void TZRThread::WaitFor() {
  if (!thread_.joinable()) return;
  if (thread_.get_id() == std::this_thread::get_id()) return;
  thread_.join();
}

void TZRThread::Run() {
  tid_ = CurrentThreadId();
  NameCurrentThread(name_);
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
