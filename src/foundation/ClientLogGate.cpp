#include "foundation/ClientLogGate.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include "foundation/EventLog.h"
#include "platform/Clock.h"

namespace zr {

namespace {

constexpr int64_t kWindowMs = 60 * 1000;
// Keys whose minute has passed are dropped as lines come; past this many live keys a new
// key is refused outright, so a flood of addresses cannot grow the table either.
constexpr size_t kMaxKeys = 4096;

struct TBudget {
  int64_t start = 0;
  int used = 0;
  int held = 0;  // lines refused in this window
};

std::mutex gLock;
int64_t gOverflowStart = 0;
int gOverflow = 0;  // lines refused because the table was full
std::map<std::string, TBudget, std::less<>>& Budgets() {
  static auto* budgets = new std::map<std::string, TBudget, std::less<>>();
  return *budgets;
}

// Ends the windows that have run out; their counts become lines for the caller to write.
void Expire(int64_t now, std::vector<std::string>& counts) {
  auto& budgets = Budgets();
  for (auto it = budgets.begin(); it != budgets.end();) {
    if (now - it->second.start < kWindowMs) {
      ++it;
      continue;
    }
    if (it->second.held > 0)
      counts.push_back(std::to_string(it->second.held) + " log lines from " + it->first +
                       " suppressed (not logged in)");
    it = budgets.erase(it);
  }
  if (gOverflow > 0 && now - gOverflowStart >= kWindowMs) {
    counts.push_back(std::to_string(gOverflow) +
                     " log lines from other clients suppressed (not logged in)");
    gOverflow = 0;
  }
}

TBudget* Find(const std::string& key, int64_t now) {
  auto& budgets = Budgets();
  auto it = budgets.find(key);
  if (it != budgets.end()) return &it->second;
  if (budgets.size() >= kMaxKeys) return nullptr;
  TBudget& b = budgets[key];
  b.start = now;
  return &b;
}

}  // namespace

std::string ClientLogText(std::string_view text) {
  std::string out;
  out.reserve(std::min(text.size(), kClientLogTextChars * 4 + 3));
  size_t chars = 0, i = 0;
  while (i < text.size()) {
    if (chars == kClientLogTextChars) return out + "\xE2\x80\xA6";
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t len = lead < 0x80             ? 1
                       : (lead & 0xE0) == 0xC0 ? 2
                       : (lead & 0xF0) == 0xE0 ? 3
                       : (lead & 0xF8) == 0xF0 ? 4
                                               : 0;
    bool whole = len > 0 && i + len <= text.size() && !(len > 1 && lead < 0xC2);
    for (size_t k = 1; whole && k < len; ++k)
      whole = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    // C0 controls, DEL and the C1 controls (U+0080 to U+009F, lead byte C2).
    const bool control =
        lead < 0x20 || lead == 0x7F ||
        (whole && len == 2 && lead == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0);
    if (!whole || control) {
      out += '?';
      i += whole ? len : 1;
    } else {
      out.append(text.substr(i, len));
      i += len;
    }
    ++chars;
  }
  return out;
}

void AddClientError(std::string_view connection, std::string_view address, std::string_view text) {
  std::vector<std::string> counts;
  bool write = false;
  {
    std::lock_guard g(gLock);
    const int64_t now = GetTickCount64();
    Expire(now, counts);
    TBudget* conn = Find("connection " + std::string(connection), now);
    TBudget* addr = Find("IP " + std::string(address), now);
    if (!conn || !addr) {
      // The table is full of live keys: nothing more is logged until a minute passes.
      if (gOverflow++ == 0) gOverflowStart = now;
    } else if (conn->used >= kClientLogLinesPerConnection) {
      ++conn->held;
    } else if (addr->used >= kClientLogLinesPerAddress) {
      ++addr->held;
    } else {
      ++conn->used;
      ++addr->used;
      write = true;
    }
  }
  // Logged after the gate's lock is released: the log may push to consoles.
  for (const std::string& c : counts) LogData().AddError(c);
  if (write) LogData().AddError(text);
}

void ReportClientLogGate() {
  std::vector<std::string> counts;
  {
    std::lock_guard g(gLock);
    Expire(GetTickCount64(), counts);
  }
  for (const std::string& c : counts) LogData().AddError(c);
}

void ResetClientLogGate() {
  std::lock_guard g(gLock);
  Budgets().clear();
  gOverflow = 0;
}

}  // namespace zr
