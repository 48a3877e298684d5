#include "platform/DeferredWakes.h"

#include <algorithm>
#include <vector>

#include "platform/Clock.h"
#include "platform/GatheredWakes.h"

namespace zr {

namespace {

using TTargets = std::vector<std::shared_ptr<IWakeable>>;

struct TThreadWakes {
  int depth = 0;
  TTargets held;      // woken at the next pause
  TTargets gathered;  // woken once gatherDue has come
  int64_t gatherDue = -1;
};
thread_local TThreadWakes tWakes;

void Hold(TTargets& list, const std::shared_ptr<IWakeable>& target) {
  try {
    list.push_back(target);
  } catch (...) {
    target->Wake();  // no room to hold it: wake now
  }
}

// Wakes every target of the list once (a connection that got several packets is woken
// once) and empties it.
void WakeAll(TTargets& list) noexcept {
  if (list.empty()) return;
  TTargets woken;
  woken.swap(list);
  std::sort(woken.begin(), woken.end(),
            [](const auto& a, const auto& b) { return a.get() < b.get(); });
  IWakeable* last = nullptr;
  for (const auto& w : woken) {
    if (w.get() == last) continue;
    last = w.get();
    w->Wake();
  }
  // The list keeps its room for the next step.
  woken.clear();
  if (list.empty()) list.swap(woken);
}

}  // namespace

TDeferWakes::TDeferWakes() { ++tWakes.depth; }

TDeferWakes::~TDeferWakes() {
  if (--tWakes.depth == 0) WakeDeferred();
}

void WakeSoon(const std::shared_ptr<IWakeable>& target) noexcept {
  if (!target) return;
  if (tWakes.depth > 0) return Hold(tWakes.held, target);
  target->Wake();
}

void WakeGathered(const std::shared_ptr<IWakeable>& target) noexcept {
  if (!target) return;
  if (tWakes.depth == 0) return target->Wake();
  if (tWakes.gathered.empty()) tWakes.gatherDue = Clock().MonotonicMs() + kGatherMs;
  Hold(tWakes.gathered, target);
}

void WakeDeferred() noexcept {
  WakeAll(tWakes.held);
  WakeAll(tWakes.gathered);
  tWakes.gatherDue = -1;
}

int64_t WakeAtWait() noexcept {
  WakeAll(tWakes.held);
  if (tWakes.gathered.empty()) return -1;
  const int64_t due = tWakes.gatherDue;
  if (due <= Clock().MonotonicMs()) {
    WakeAll(tWakes.gathered);
    tWakes.gatherDue = -1;
    return -1;
  }
  return due;
}

}  // namespace zr
