#include "platform/DeferredWakes.h"

#include <algorithm>
#include <vector>

namespace zr {

namespace {

struct TThreadWakes {
  int depth = 0;
  std::vector<std::shared_ptr<IWakeable>> held;
};
thread_local TThreadWakes tWakes;

}  // namespace

TDeferWakes::TDeferWakes() { ++tWakes.depth; }

TDeferWakes::~TDeferWakes() {
  if (--tWakes.depth == 0) WakeDeferred();
}

void WakeSoon(const std::shared_ptr<IWakeable>& target) noexcept {
  if (!target) return;
  if (tWakes.depth > 0) {
    try {
      tWakes.held.push_back(target);
      return;
    } catch (...) {
      // no room to hold it: wake now
    }
  }
  target->Wake();
}

void WakeDeferred() noexcept {
  if (tWakes.held.empty()) return;
  std::vector<std::shared_ptr<IWakeable>> held;
  held.swap(tWakes.held);
  // A connection that got several packets is woken once.
  std::sort(held.begin(), held.end(), [](const auto& a, const auto& b) { return a.get() < b.get(); });
  IWakeable* last = nullptr;
  for (const auto& w : held) {
    if (w.get() == last) continue;
    last = w.get();
    w->Wake();
  }
  // The list keeps its room for the next step.
  held.clear();
  if (tWakes.held.empty()) tWakes.held.swap(held);
}

}  // namespace zr
