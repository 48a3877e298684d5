#pragma once
// A text value many threads read and few change (settings, process-wide names), read
// without writing anything another thread touches.
//
// Each thread keeps its own copy of every value it reads, with the version it copied. A
// read loads the value's version (one atomic load of a line that only changes with the
// value) and answers its copy when that is still current; otherwise it copies the value
// again under the writers' mutex. A change bumps the version under that mutex, so a read
// that starts after Set returns answers the new text (or a later one).
//
// Reads stay safe while the process ends: once the thread's copies are freed (its
// thread_local objects are destroyed before the static objects whose destructors may still
// read), a read takes the mutex and copies the value directly.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace zr {

class TReadMostlyText {
 public:
  explicit TReadMostlyText(std::string value = {});
  TReadMostlyText(const TReadMostlyText&) = delete;
  TReadMostlyText& operator=(const TReadMostlyText&) = delete;

  std::string Get() const;
  void Set(std::string value);

  // Tests: reads the value as a thread without copies does (under the mutex).
  std::string GetUncached() const;

 private:
  // The index of this value in every thread's copies; never given to another value, so a
  // copy left by a destroyed value is never answered for a new one.
  const uint32_t slot_;
  // Starts above a fresh copy's 0, so the first read of each thread copies.
  std::atomic<uint64_t> version_{1};
  mutable std::mutex m_;  // value_, and the version's changes
  std::string value_;
};

}  // namespace zr
