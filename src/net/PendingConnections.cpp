#include "net/PendingConnections.h"

#include <atomic>
#include <mutex>
#include <unordered_map>

#include "foundation/EventLog.h"
#include "platform/Clock.h"

namespace zr {

namespace {

constexpr int64_t kRefusalLogMs = 60000;

std::atomic<int> gHeadMs{TSlowClientLimits{}.headMs};
std::atomic<int> gMaxPending{TSlowClientLimits{}.maxPendingPerIP};

std::mutex gLock;
std::unordered_map<std::string, int> gPending;
// When each address's last refusal was logged; pruned as it grows.
std::unordered_map<std::string, int64_t> gLogged;

// Under gLock: true when a refusal of this address is to be logged now.
bool RefusalLogDue(const std::string& ip) {
  const int64_t now = Clock().MonotonicMs();
  if (gLogged.size() >= 10000)
    std::erase_if(gLogged, [now](const auto& e) { return now - e.second >= kRefusalLogMs; });
  auto [it, added] = gLogged.try_emplace(ip, now);
  if (added) return true;
  if (now - it->second < kRefusalLogMs) return false;
  it->second = now;
  return true;
}

}  // namespace

void SetSlowClientLimits(const TSlowClientLimits& limits) {
  gHeadMs.store(limits.headMs);
  gMaxPending.store(limits.maxPendingPerIP);
}

TSlowClientLimits SlowClientLimits() { return {gHeadMs.load(), gMaxPending.load()}; }

TPendingConnection::TPendingConnection(std::string ip) : ip_(std::move(ip)) {
  const int cap = gMaxPending.load();
  bool log = false;
  {
    std::lock_guard g(gLock);
    int& n = gPending[ip_];
    if (cap <= 0 || n < cap) {
      ++n;
      admitted_ = counted_ = true;
    } else {
      log = RefusalLogDue(ip_);
    }
  }
  if (log) {
    LogData().AddError("Connections from " + ip_ + " closed: " + std::to_string(cap) +
                       " are open without a complete request (MaxPendingConnectionsIP)");
  }
}

void TPendingConnection::Done() noexcept {
  if (!counted_) return;
  counted_ = false;
  std::lock_guard g(gLock);
  auto it = gPending.find(ip_);
  if (it != gPending.end() && --it->second <= 0) gPending.erase(it);
}

int PendingConnectionsOf(const std::string& ip) {
  std::lock_guard g(gLock);
  auto it = gPending.find(ip);
  return it == gPending.end() ? 0 : it->second;
}

}  // namespace zr
