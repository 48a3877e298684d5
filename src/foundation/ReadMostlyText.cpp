#include "foundation/ReadMostlyText.h"

#include <memory>
#include <utility>
#include <vector>

namespace zr {

namespace {

std::atomic<uint32_t> nextSlot{0};

struct TCopy {
  uint64_t version = 0;  // 0: never copied
  std::string value;
};

// Indexed by slot; a thread's vector reaches only the highest slot it read, and holds a
// copy only for the values it read (thousands of connection threads each have one).
using TCopies = std::vector<std::unique_ptr<TCopy>>;

// Trivially destructible, so it stays readable after the thread's thread_local objects are
// gone: null before the first read and after the guard freed the copies.
thread_local TCopies* tlsCopies = nullptr;
thread_local bool tlsCopiesGone = false;

struct TCopiesGuard {
  ~TCopiesGuard() {
    delete tlsCopies;
    tlsCopies = nullptr;
    tlsCopiesGone = true;
  }
};

// The thread's copies, made at its first read; null once they were freed, so reads from
// later destructors go to the value itself and never make copies nobody would free.
TCopies* ThreadCopies() {
  if (tlsCopies || tlsCopiesGone) return tlsCopies;
  static thread_local TCopiesGuard guard;
  (void)guard;
  tlsCopies = new TCopies;
  return tlsCopies;
}

}  // namespace

TReadMostlyText::TReadMostlyText(std::string value)
    : slot_(nextSlot.fetch_add(1, std::memory_order_relaxed)), value_(std::move(value)) {}

std::string TReadMostlyText::Get() const {
  TCopies* copies = ThreadCopies();
  if (!copies) return GetUncached();
  if (copies->size() <= slot_) copies->resize(slot_ + 1);
  std::unique_ptr<TCopy>& copy = (*copies)[slot_];
  if (!copy) copy = std::make_unique<TCopy>();
  // Relaxed is enough: the text itself passes through the mutex, and a load that happens
  // after a Set sees that Set's version or a later one.
  if (copy->version != version_.load(std::memory_order_relaxed)) {
    std::lock_guard<std::mutex> g(m_);
    copy->value = value_;
    copy->version = version_.load(std::memory_order_relaxed);
  }
  return copy->value;
}

std::string TReadMostlyText::GetUncached() const {
  std::lock_guard<std::mutex> g(m_);
  return value_;
}

void TReadMostlyText::Set(std::string value) {
  std::lock_guard<std::mutex> g(m_);
  value_ = std::move(value);
  version_.store(version_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

}  // namespace zr
