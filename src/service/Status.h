#pragma once
// The status figures the console and the control socket show: logins, filled seats,
// running tables and tournaments, memory, threads, processor share and up-time. Computed
// on the "ZR_GUI" thread only, so the processor sampler needs no lock of its own.
#include <cstdint>
#include <string>

#include "foundation/Types.h"

namespace zr {

// "D day(s)  H hr(s)  M min(s)" for a number of whole seconds (parts separated by two
// blanks; the singular only for exactly 1).
std::string UpTimeText(int64_t seconds);

// Seated ring players plus players still in tournaments, ring tables running or playing
// their last hand, and running tournaments; all 0 while the game server is stopped.
void CountRunningGames(int& seats, int& runningRing, int& runningTrny);

// Cumulative processor times in clock ticks, from /proc.
struct TCpuTimes {
  uint64_t system = 0;   // every processor, idle included
  uint64_t process = 0;  // user + system time of the process
};
// False when /proc cannot be read.
bool ReadSystemTimes(uint64_t& total) noexcept;
bool ReadProcessTimes(int pid, uint64_t& total) noexcept;

// The process's share of all processor time of the machine between two calls, in percent
// (100: every processor busy for the whole interval). 0 when a reading fails; the next call
// then measures from the last stored times.
class TProcessCpuUsage {
 public:
  explicit TProcessCpuUsage(int pid) : pid_(pid) {}
  double Sample() noexcept;
  // The share between two readings (tests).
  static double Share(const TCpuTimes& before, const TCpuTimes& after) noexcept;

 private:
  int pid_;
  TCpuTimes last_;
};

// The running process's share since the previous call (the first call: since program load).
double GetCurrentProcessCpuUsage() noexcept;

// The game server's last start (UTC), read by the up-time figure.
TDateTime ServerStartTime();
void SetServerStartTime(TDateTime utc);

// Refreshes every figure into the globals, then pushes the console's status packet and
// the control socket's "Status" line.
void UpdateStatus();

}  // namespace zr
