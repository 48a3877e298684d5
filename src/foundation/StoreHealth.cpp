#include "foundation/StoreHealth.h"

#include <map>
#include <mutex>

#include "foundation/EventLog.h"

namespace zr {

namespace {

std::mutex gLock;
std::map<std::string, std::string, std::less<>>& Failing() {
  static auto* failing =
      new std::map<std::string, std::string, std::less<>>;  // lives to program end
  return *failing;
}

}  // namespace

void NoteStoreWrite(std::string_view file, std::string_view reason, bool logged) noexcept {
  try {
    bool first = false;
    {
      std::lock_guard g(gLock);
      auto it = Failing().find(file);
      if (reason.empty()) {
        if (it != Failing().end()) Failing().erase(it);
        return;
      }
      first = it == Failing().end();
      Failing()[std::string(file)] = std::string(reason);
    }
    if (first && !logged)
      LogData().AddError(std::string(file) + " cannot be written: " + std::string(reason));
  } catch (...) {
    // Out of memory: the failure itself was already answered to the writer.
  }
}

std::string StoreWriteProblems() {
  std::lock_guard g(gLock);
  std::string out;
  for (const auto& [file, reason] : Failing())
    out += (out.empty() ? "" : "\r\n") + file + ": " + reason;
  return out;
}

}  // namespace zr
