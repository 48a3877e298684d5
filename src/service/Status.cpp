#include "service/Status.h"

#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "admin/AdminPushes.h"
#include "foundation/DateText.h"
#include "foundation/Globals.h"
#include "foundation/TextUtils.h"
#include "players/PlayerLookups.h"
#include "ring/RingGames.h"
#include "service/ControlSocket.h"
#include "tournaments/Tournaments.h"

namespace zr {

namespace {

std::string Plural(int64_t n, const char* word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

std::mutex gStartLock;
TDateTime gServerStartTime = 0;

// The sampler of this process, first read at program load.
TProcessCpuUsage& CurrentSampler() {
  static TProcessCpuUsage sampler(static_cast<int>(::getpid()));
  return sampler;
}
[[maybe_unused]] const bool kSampledAtLoad = (CurrentSampler().Sample(), true);

}  // namespace

std::string UpTimeText(int64_t seconds) {
  if (seconds < 0) seconds = 0;
  const int64_t d = seconds / 86400, h = seconds / 3600 % 24, m = seconds / 60 % 60;
  return Plural(d, "day") + "  " + Plural(h, "hr") + "  " + Plural(m, "min");
}

void CountRunningGames(int& seats, int& runningRing, int& runningTrny) {
  seats = runningRing = runningTrny = 0;
  if (!Globals().Running()) return;
  for (ZRHold<TRingGame>& table : RingGameList().Snapshot<TRingGame>()) {
    seats += table->Players();
    const TRingStatus s = table->GameStatus();
    if (s == rsRunning || s == rsCloseHand) ++runningRing;
  }
  for (ZRHold<TTournament>& t : TournamentList().Snapshot<TTournament>()) {
    seats += t->PlayersRemaining();
    const TTrnyStatus s = t->GameStatus();
    if (s == tsStarting || s == tsSync || s == tsBreak || s == tsPlaying) ++runningTrny;
  }
}

bool ReadSystemTimes(uint64_t& total) noexcept {
  FILE* f = std::fopen("/proc/stat", "re");
  if (!f) return false;
  char line[512];
  const bool ok = std::fgets(line, sizeof line, f) != nullptr && std::strncmp(line, "cpu ", 4) == 0;
  std::fclose(f);
  if (!ok) return false;
  total = 0;
  const char* p = line + 4;
  // user nice system idle iowait irq softirq steal: guest time is already in user.
  for (int i = 0; i < 8; ++i) {
    char* end = nullptr;
    const unsigned long long v = std::strtoull(p, &end, 10);
    if (end == p) break;
    total += v;
    p = end;
  }
  return total > 0;
}

bool ReadProcessTimes(int pid, uint64_t& total) noexcept {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
  FILE* f = std::fopen(path, "re");
  if (!f) return false;
  char buf[1024];
  const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  buf[n] = '\0';
  // The command name may hold blanks and parentheses: the fields follow the last ")".
  const char* p = std::strrchr(buf, ')');
  if (!p) return false;
  ++p;
  // Fields 3.. follow; utime and stime are fields 14 and 15.
  unsigned long long utime = 0, stime = 0;
  for (int field = 3; field <= 15; ++field) {
    char* end = nullptr;
    while (*p == ' ') ++p;
    if (field == 3) {  // the state letter
      if (!*p) return false;
      ++p;
      continue;
    }
    const unsigned long long v = std::strtoull(p, &end, 10);
    if (end == p) return false;
    if (field == 14) utime = v;
    if (field == 15) stime = v;
    p = end;
  }
  total = utime + stime;
  return true;
}

double TProcessCpuUsage::Share(const TCpuTimes& before, const TCpuTimes& after) noexcept {
  const int64_t total = static_cast<int64_t>(after.system - before.system);
  if (total <= 0) return 0;
  const int64_t used = static_cast<int64_t>(after.process - before.process);
  if (used <= 0) return 0;
  const double share = static_cast<double>(used) / static_cast<double>(total) * 100.0;
  return share > 100.0 ? 100.0 : share;  // the two files are not read at the same instant
}

double TProcessCpuUsage::Sample() noexcept {
  TCpuTimes now = last_;
  if (!ReadSystemTimes(now.system)) return 0;
  TCpuTimes before = last_;
  last_.system = now.system;  // kept even when the process cannot be read
  if (!ReadProcessTimes(pid_, now.process)) return 0;
  last_.process = now.process;
  if (before.system == 0) before.process = now.process;  // the very first reading
  return Share(before, now);
}

double GetCurrentProcessCpuUsage() noexcept { return CurrentSampler().Sample(); }

TDateTime ServerStartTime() {
  std::lock_guard<std::mutex> g(gStartLock);
  return gServerStartTime;
}

void SetServerStartTime(TDateTime utc) {
  std::lock_guard<std::mutex> g(gStartLock);
  gServerStartTime = utc;
}

void UpdateStatus() {
  TGlobalVar& g = Globals();
  g.SetLogins(CountLoggedInSessions());
  int seats = 0, ring = 0, trny = 0;
  CountRunningGames(seats, ring, trny);
  g.SetFilledSeats(seats);
  g.SetRunningRing(ring);
  g.SetRunningTrny(trny);
  g.SetMemory(static_cast<uint32_t>(ProcessMemoryUsage() >> 10));
  g.SetThreads(ProcessThreadCount());
  g.SetCPUPercent(GetCurrentProcessCpuUsage());
  if (g.Running()) {
    TDateTime now = UTCNow();
    TDateTime start = ServerStartTime();
    if (now < start) {  // the clock was set back
      SetServerStartTime(now);
      start = now;
    }
    const int64_t seconds = (DateTimeToUnixMs(now) - DateTimeToUnixMs(start)) / 1000;
    g.SetUpSeconds(static_cast<int32_t>(seconds > INT32_MAX ? INT32_MAX : seconds));
    g.SetUpTime(UpTimeText(seconds));
  } else {
    g.SetUpTime("");
  }
  BroadcastStatusUpdate();
  BroadcastStatus();
}

}  // namespace zr
