#pragma once
// The binding of a seam's interface (platform/Seams.h): an abstract class the lower layer
// declares with every method required, implemented once by its owner and bound at
// start-up. Until then, and in tests that do not care about that side, a named null
// implementation answers "not found", empty or nothing. TSeamSlot keeps the bound pointer,
// TScopedSeam binds one for a scope (tests), ZR_DEFINE_SEAM defines the accessor and
// binder and registers the seam for the start-up check.
#include <atomic>

#include "platform/Seams.h"

namespace zr {

// The binding of one interface I; Null is its named null implementation.
template <class I, class Null>
class TSeamSlot {
 public:
  I& Get() const noexcept { return *bound_.load(std::memory_order_acquire); }
  // nullptr restores the null implementation. The caller keeps `impl` alive while bound.
  void Bind(I* impl) noexcept { bound_.store(impl ? impl : &null_, std::memory_order_release); }
  bool Bound() const noexcept { return bound_.load(std::memory_order_acquire) != &null_; }

 private:
  Null null_;
  std::atomic<I*> bound_{&null_};
};

// Binds `impl` through the seam's Bind function for one scope and restores what was bound
// before (tests). Get and Bind are the seam's accessor and binder.
template <class I, I& (*Get)(), void (*Bind)(I*)>
class TScopedSeam {
 public:
  explicit TScopedSeam(I& impl) : prev_(&Get()) { Bind(&impl); }
  ~TScopedSeam() { Bind(prev_); }
  TScopedSeam(const TScopedSeam&) = delete;
  TScopedSeam& operator=(const TScopedSeam&) = delete;

 private:
  I* prev_;
};

}  // namespace zr

// Defines a seam's accessor `I& Accessor()` and binder `void Binder(I*)` over a TSeamSlot, and
// registers it under the accessor's name. The slot is never destroyed: threads may still
// call through the seam while the process exits.
#define ZR_DEFINE_SEAM(I, Null, Accessor, Binder)       \
  namespace {                                           \
  ::zr::TSeamSlot<I, Null>& Accessor##Slot() {          \
    static auto* slot = new ::zr::TSeamSlot<I, Null>;   \
    return *slot;                                       \
  }                                                     \
  }                                                     \
  I& Accessor() { return Accessor##Slot().Get(); }      \
  void Binder(I* impl) { Accessor##Slot().Bind(impl); } \
  ZR_SEAM(Accessor, [] { return Accessor##Slot().Bound(); })
