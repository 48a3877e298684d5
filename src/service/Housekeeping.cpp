#include "service/Housekeeping.h"

#include <dirent.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>

#include "accounts/Accounts.h"
#include "accounts/CallbackQueue.h"
#include "accounts/ConnectionLog.h"
#include "accounts/PData.h"
#include "admin/AdminAccess.h"
#include "admin/AdminPushes.h"
#include "admin/AdminSession.h"
#include "crash/Threads.h"
#include "foundation/ClientLogGate.h"
#include "foundation/DateText.h"
#include "foundation/EventLog.h"
#include "foundation/GameTypes.h"
#include "foundation/Globals.h"
#include "foundation/StackTraceLog.h"
#include "foundation/SysSettings.h"
#include "foundation/Text.h"
#include "foundation/TextUtils.h"
#include "foundation/Version.h"
#include "platform/Clock.h"
#include "platform/HttpClient.h"
#include "platform/UrlParser.h"
#include "players/PlayerLookups.h"
#include "players/SessionEnd.h"
#include "players/Sessions.h"
#include "ring/RingGames.h"
#include "service/Status.h"
#include "tournaments/Tournaments.h"
#include "tournaments/TourneyServer.h"

namespace zr {

namespace {

std::atomic<bool> gRefreshStatus{false};
std::atomic<bool> gRefreshDirectoryOn{false};
std::atomic<bool> gRefreshDirectoryOff{false};
std::atomic<double> gMaintenanceDate{0};

void LogLoopError(const char* loop, const std::exception* e) {
  LogData().AddError(std::string(loop) + " error: " + (e ? e->what() : "unknown exception"));
  LogStackTrace(loop);
}

// A housekeeping thread: its body sleeps on real time and wakes at once when stopped.
class THousekeeper {
 public:
  THousekeeper(std::string name, void (THousekeeper::*body)()) : body_(body) {
    thread_ =
        std::make_unique<TZRThread>(std::move(name), [this](TZRThread&) { (this->*body_)(); });
  }
  ~THousekeeper() { Stop(); }
  void Start() { thread_->Start(); }
  void Stop() {
    {
      std::lock_guard<std::mutex> g(lock_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_->Terminate();
    thread_->WaitFor();
  }
  // False once stopped.
  bool Sleep(int ms) {
    std::unique_lock<std::mutex> g(lock_);
    return !wake_.wait_for(g, std::chrono::milliseconds(ms), [this] { return stop_; });
  }

  void GUIBody() {
    do {
      try {
        GUIPass();
      } catch (const std::exception& e) {
        // The rest of the pass is skipped, but not its second: a pass that keeps failing
        // must not spin.
        LogLoopError("GUIThread", &e);
      } catch (...) {
        LogLoopError("GUIThread", nullptr);
      }
    } while (Sleep(1000));
  }

  void AdminTimerBody() {
    uint32_t start = GetTickCount();
    while (Sleep(1000)) {
      try {
        if (GetTickCount() - start >= 10000) {
          RequestStatusRefresh();
          start += 10000;
        }
      } catch (const std::exception& e) {
        LogLoopError("AdminTimerThread", &e);
      }
    }
  }

  void TimerBody() {
    TTimerState state = NewTimerState(GetTickCount());
    while (Sleep(1000)) {
      try {
        TimerPass(state, GetTickCount());
      } catch (const std::exception& e) {
        LogLoopError("TimerThread", &e);
      } catch (...) {
        LogLoopError("TimerThread", nullptr);
      }
    }
  }

 private:
  void (THousekeeper::*body_)();
  std::mutex lock_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::unique_ptr<TZRThread> thread_;
};

std::unique_ptr<THousekeeper> gGUIThread, gAdminTimerThread, gTimerThread;
std::mutex gThreadsLock;  // guards the three pointers

void StartKeeper(std::unique_ptr<THousekeeper>& slot, const char* name,
                 void (THousekeeper::*body)()) {
  std::lock_guard<std::mutex> g(gThreadsLock);
  if (slot) return;
  slot = std::make_unique<THousekeeper>(name, body);
  slot->Start();
}

void StopKeeper(std::unique_ptr<THousekeeper>& slot) noexcept {
  std::unique_ptr<THousekeeper> keeper;
  {
    std::lock_guard<std::mutex> g(gThreadsLock);
    keeper.swap(slot);
  }
  keeper.reset();  // stops and waits
}

// Each queue entry (command, key) goes to the consoles through its view's broadcaster.
void DrainQueue(TGUIUpdate& queue,
                void (*broadcast)(const std::string& key, const std::string& action)) {
  std::string command, key;
  while (queue.QueueNext(command, key)) broadcast(key, command);
}

// One periodic duty: due when its period has passed since its last run, which then
// advances by exactly the period. A changed period restarts it from now, a change to or
// from 0 (off) too: switched on again, it counts a whole period before its first run.
bool DutyDue(uint32_t now, uint32_t& last, uint32_t& period, uint32_t fresh) {
  if (fresh != period) {
    last = now;
    period = fresh;
  }
  if (period == 0 || now - last < period) return false;
  last += period;
  return true;
}

uint32_t SecondsSetting(TVarType vt) {
  const int s = SysVar(vt).iValue();
  return s > 0 && s <= 4000000 ? static_cast<uint32_t>(s) * 1000u : 0u;
}

// Deletes the files "<prefix>yyyy-mm-dd <name>.txt" of a data sub-folder dated before
// today minus days.
void DeleteExpiredFiles(const char* folder, const char* prefix, TVarType daysSetting,
                        const char* what) {
  const int days = SysVar(daysSetting).iValue();
  if (days == 0) return;
  const std::string dir = Globals().DataFolder() + folder;
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) return;
  try {
    const std::string cutoff = prefix + FormatDateTimeText(10, Date() - days);
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      const std::string name = entry.path().filename().string();
      // "PP????-??-?? *.txt"
      const bool matches = name.size() >= 17 && name.compare(0, 2, prefix) == 0 && name[6] == '-' &&
                           name[9] == '-' && name[12] == ' ' &&
                           name.compare(name.size() - 4, 4, ".txt") == 0;
      if (matches && name.compare(cutoff) <= 0) std::filesystem::remove(entry.path());
    }
  } catch (const std::exception& e) {
    LogData().AddError(std::string(what) + " error: " + e.what());
  }
}

// ---- the directory listing ----

std::mutex gListingLock;  // guards everything below
std::string gListingURL;
std::unique_ptr<TZRThread> gListingThread;
bool gListingBusy = false;
int gListingPending = -1;  // -1 none, else the Show of the next post
std::condition_variable gListingIdle;

std::string ListingName(const std::string& url) {
  std::string host = UrlHostPart(url);
  return host.empty() ? url : host;
}

void PostListing(bool show) {
  std::string url;
  {
    std::lock_guard<std::mutex> g(gListingLock);
    url = gListingURL;
  }
  const std::string name = ListingName(url);
  THttpOptions o;
  o.userAgent = kServerUserAgent;
  o.followRedirects = true;
  o.timeoutMs = 30000;
  o.maxBodyBytes = 64 * 1024;
  const THttpResult r = HttpPost(url, ListingForm(show), "application/x-www-form-urlencoded", o);
  const std::string reply =
      r.ok ? r.body : "Error updating " + name + " database (" + r.error + ")";
  if (reply == "Ok") {
    LogData().AddEvent("Listing", "Update " + name);
    Globals().SetListed(show);
  } else {
    LogData().AddError(reply);
  }
  Globals().SetLastRefresh(show ? GetTickCount() : 0);
}

void ListingBody(bool show) {
  for (;;) {
    try {
      PostListing(show);
    } catch (const std::exception& e) {
      LogLoopError("ListingThread", &e);
    }
    std::lock_guard<std::mutex> g(gListingLock);
    if (gListingPending < 0) {
      gListingBusy = false;
      gListingIdle.notify_all();
      return;
    }
    show = gListingPending == 1;
    gListingPending = -1;
  }
}

}  // namespace

void RequestStatusRefresh() { gRefreshStatus = true; }
void RequestDirectoryOn() { gRefreshDirectoryOn = true; }
void RequestDirectoryOff() { gRefreshDirectoryOff = true; }

void GUIPass() {
  DrainQueue(AccountsGUIQueue(), BroadcastAccountsUpdate);
  DrainQueue(AdminSessionsGUIQueue(), BroadcastAdminConnectionsUpdate);
  DrainQueue(ConnectionsGUIQueue(), BroadcastConnectionsUpdate);
  DrainQueue(RingGamesGUIQueue(), BroadcastRingGamesUpdate);
  DrainQueue(TournamentsGUIQueue(), BroadcastTournamentsUpdate);
  if (gRefreshDirectoryOn.exchange(false)) UpdateListing(true);
  if (gRefreshDirectoryOff.exchange(false)) UpdateListing(false);
  if (gRefreshStatus.exchange(false)) UpdateStatus();
  if (SysVar(vtAdminTimeout).iValue() > 0) LogoutIdleAdmins();
}

TDateTime MaintenanceDate() { return gMaintenanceDate.load(); }
void SetMaintenanceDate(TDateTime date) { gMaintenanceDate.store(date); }

TTimerState NewTimerState(uint32_t now) {
  TTimerState s;
  s.callbackLast = s.trafficLast = s.minuteLast = s.sweepLast = s.listingLast = now;
  s.callbackPeriod = SecondsSetting(vtCallbackTimer);
  s.trafficPeriod = SecondsSetting(vtTrafficInterval);
  return s;
}

void TimerPass(TTimerState& s, uint32_t now) {
  if (DutyDue(now, s.callbackLast, s.callbackPeriod, SecondsSetting(vtCallbackTimer)) &&
      SysVar(vtCallbackEnable).bValue())
    CallbackQueue().QueueAdd({{"Event", "Timer"}});
  if (DutyDue(now, s.trafficLast, s.trafficPeriod, SecondsSetting(vtTrafficInterval))) LogTraffic();
  uint32_t minutePeriod = 10000, sweepPeriod = 60000, listingPeriod = 180000;
  if (DutyDue(now, s.minuteLast, minutePeriod, 10000)) {
    const int minute = DecodeDateTime(Now()).minute;
    if (minute != s.lastMinute) {
      s.lastMinute = minute;
      TourneyMinuteTick();
      const TDateTime today = Date();
      if (today != MaintenanceDate()) {
        DailyMaintenance();
        SetMaintenanceDate(today);
      }
    }
  }
  if (DutyDue(now, s.sweepLast, sweepPeriod, 60000)) {
    KillInactiveSessions();
    SweepConnections();
  }
  if (DutyDue(now, s.listingLast, listingPeriod, 180000)) UpdateListing(true);
}

void StartGUIThread() { StartKeeper(gGUIThread, "ZR_GUI", &THousekeeper::GUIBody); }
void StartAdminTimerThread() {
  StartKeeper(gAdminTimerThread, "ZR_AdminTimer", &THousekeeper::AdminTimerBody);
}
void StopAdminTimerThread() noexcept { StopKeeper(gAdminTimerThread); }
void StopGUIThread() noexcept { StopKeeper(gGUIThread); }
void StartTimerThread() { StartKeeper(gTimerThread, "ZR_Timer", &THousekeeper::TimerBody); }
void StopTimerThread() noexcept { StopKeeper(gTimerThread); }

void SetListingService(std::string url) {
  std::lock_guard<std::mutex> g(gListingLock);
  gListingURL = Trim(url);
}

void UpdateListing(bool show) {
  TGlobalVar& g = Globals();
  if (show && g.LastRefresh() != 0 && GetTickCount() - g.LastRefresh() < 30000) return;
  if (!g.Running()) return;
  if (show && !SysVar(vtDirListing).bValue()) return;
  if (!show && !g.Listed()) return;
  std::unique_ptr<TZRThread> finished;
  {
    std::lock_guard<std::mutex> lock(gListingLock);
    if (gListingURL.empty()) return;
    if (gListingBusy) {
      gListingPending = show ? 1 : 0;
      return;
    }
    finished.swap(gListingThread);  // its body has returned, or is about to
    gListingBusy = true;
    gListingThread =
        std::make_unique<TZRThread>("ZR_Listing", [show](TZRThread&) { ListingBody(show); });
    gListingThread->Start();
  }
  if (finished) finished->WaitFor();
}

void WaitForListing() {
  std::unique_ptr<TZRThread> thread;
  {
    std::unique_lock<std::mutex> lock(gListingLock);
    gListingIdle.wait(lock, [] { return !gListingBusy; });
    thread.swap(gListingThread);
  }
  if (thread) thread->WaitFor();
}

std::string ListingForm(bool show) {
  const TGlobalVar& g = Globals();
  std::string form = "Command=SetServer&URL=" + g.URLDec();
  if (show) {
    int ringNo = 0, ringPw = 0, trnyNo = 0, trnyPw = 0;
    CountRingGames(ringNo, ringPw);
    CountTournaments(trnyNo, trnyPw);
    const bool ring = ringNo + ringPw > 0, trny = trnyNo + trnyPw > 0;
    const char* type = ring && trny ? "Both" : ring ? "Ring" : trny ? "Tourney" : "";
    form += std::string("&TType=") + type;
    form += "&Log=" + std::to_string(CountLoggedInSessions());
    form += "&Max=" + SysVar(vtMaxSessions).sValue();
    form += std::string("&PW=") + (SysVar(vtSitePassword).sValue().empty() ? "No" : "Yes");
    form += "&Server=" + URLEncode("Poker Corvane 7 server " + std::string(ServerVersion));
    form += "&SiteInfo=" + URLEncode(SysVar(vtSiteDescription).sValue());
    form += "&SiteName=" + URLEncode(SysVar(vtSiteName).sValue());
    form +=
        "&Status=Online&URLEnc=" + g.URLEnc() + "&URLSalt=" + g.URLSalt() + "&URLCRC=" + g.URLCRC();
  } else {
    form += "&Status=Offline";
  }
  return form + "&Version=" + std::string(ServerVersion);
}

void LogTraffic() {
  TGlobalVar& g = Globals();
  const int64_t in = g.ResetBytesIn(), out = g.ResetBytesOut();
  char cpu[32];
  std::snprintf(cpu, sizeof cpu, "%.1f", g.CPUPercent());
  LogData().AddEvent("System", "Traffic - Seconds: " + SysVar(vtTrafficInterval).sValue() +
                                   ", Bytes in: " + std::to_string(in) + ", Bytes out: " +
                                   std::to_string(out) + ", Total: " + std::to_string(in + out) +
                                   ", Threads: " + std::to_string(g.Threads()) + ", CPU: " + cpu +
                                   "%, Memory: " + std::to_string(g.Memory()) + " kb");
}

void SweepConnections() {
  ConnectData().SweepConnections();
  ReportClientLogGate();
}

void DeleteExpiredHistory() {
  DeleteExpiredFiles("HandHistory/", "HH", vtHistoryDays, "DeleteExpiredHistory");
}

void DeleteExpiredTourneyResults() {
  DeleteExpiredFiles("TourneyResults/", "TR", vtTourneyDays, "DeleteExpiredTourneyResults");
}

void DailyMaintenance() {
  DeleteExpiredHistory();
  DeleteExpiredTourneyResults();
  LogData().DeleteExpiredLogs();
  LogData().DeleteExpiredCallbacks();
  LogData().DeleteExpiredChat();
  PlayerData().ExpireTransactions();
}

}  // namespace zr
