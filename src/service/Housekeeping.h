#pragma once
// The threads that keep the room tidy:
//   "ZR_GUI"        service start to stop: drains the console's update queues, refreshes
//                   the status and the directory listing when asked, logs out idle
//                   administrators; once a second.
//   "ZR_AdminTimer" service start to stop: asks for a status refresh every ten seconds.
//   "ZR_Timer"      while the game server runs: timer callback, traffic line, per-minute
//                   tournament duties and the daily maintenance, per-minute session and
//                   connection sweeps, three-minute listing refresh.
//   "ZR_Listing"    one post of the server's entry to the directory service at a time.
// Periodic duties compare 32-bit ticks by unsigned difference (the wrap is harmless) and
// advance their last run by exactly their period, so they keep their grid and catch up.
#include <cstdint>
#include <string>

#include "foundation/Types.h"

namespace zr {

// Requests to the GUI thread; any thread may set them, two of a kind before the thread
// acts make one.
void RequestStatusRefresh();
void RequestDirectoryOn();
void RequestDirectoryOff();

// One pass of the GUI thread (tests call it directly).
void GUIPass();

// The date (local, date part only) of the last daily maintenance.
TDateTime MaintenanceDate();
void SetMaintenanceDate(TDateTime date);

// The "ZR_Timer" thread's last runs and periods.
struct TTimerState {
  uint32_t callbackLast = 0, trafficLast = 0, minuteLast = 0, sweepLast = 0, listingLast = 0;
  uint32_t callbackPeriod = 0, trafficPeriod = 0;  // milliseconds, as last read
  int lastMinute = 60;  // no minute has it: the first minute check always runs
};
TTimerState NewTimerState(uint32_t nowTick);
// One pass at tick now (tests call it directly, on a virtual clock).
void TimerPass(TTimerState& state, uint32_t now);

// Service start-up creates these two in this order; shut-down stops them one by one (each
// notices within a second).
void StartGUIThread();
void StartAdminTimerThread();
void StopAdminTimerThread() noexcept;
void StopGUIThread() noexcept;
// The game server's timer thread.
void StartTimerThread();
void StopTimerThread() noexcept;

// The directory service (the registry file's ListingURL; empty: nothing is ever posted).
void SetListingService(std::string url);
// Posts the directory entry in the background when due; one post runs at a time, and a
// request made while one runs is posted after it.
void UpdateListing(bool show);
// Waits for a post in progress (game-server stop, service stop, tests).
void WaitForListing();
// The form of one post, its fields joined by "&".
std::string ListingForm(bool show);

void LogTraffic();
void SweepConnections();
void DeleteExpiredHistory();
void DeleteExpiredTourneyResults();
// The two above, then the expired log, callback and chat files and old transactions.
void DailyMaintenance();

}  // namespace zr
