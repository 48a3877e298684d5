#include "players/Logins.h"

#include <mutex>
#include <unordered_map>

#include "accounts/Accounts.h"
#include "foundation/DateText.h"
#include "foundation/Json.h"
#include "foundation/SysSettings.h"
#include "foundation/Text.h"
#include "players/Lobby.h"
#include "players/LoopThread.h"
#include "players/Sessions.h"

namespace zr {

namespace {

constexpr uint32_t kBroadcastPeriodMs = 1000;
constexpr double kRefreshDays = 60.0 / 86400.0;

std::string Arr(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += ",";
    out += JSONString(items[i]);
  }
  return out + "]";
}

}  // namespace

std::string LoginTimeText(double loggedIn) {
  return LocalToUTCText(FormatDateTimeText(19, loggedIn).substr(0, 19), 19);
}

TLoginsManager::TLoginsManager() {
  logAllPacket_.AddPair("Command", "\"Logins\"");
  logAllPacket_.AddPair("Clear", "\"Yes\"");
  logAllPacket_.AddPair("Total", "0");
}

void TLoginsManager::NewLogin(TPlayerSession* ps) {
  if (!ps) return;
  const bool real = SysVar(vtClientRealNames).bValue();
  {
    WriteGuard g(lock_);
    ps->SetLogStage(1);
    loginQueue_.push_back({ps->Player(), real ? ps->RealName() : std::string(), ps->Location(),
                           LoginTimeText(ps->LoggedIn())});
  }
  wake_.SetEvent();
}

void TLoginsManager::NewLogout(const std::string& player) {
  if (player.empty()) return;
  {
    WriteGuard g(lock_);
    logoutQueue_.push_back(player);
  }
  wake_.SetEvent();
  if (ZRHold<TAccountData> a = GetAccount(player)) {
    a->SetLoggedIn(false);
    AccountsGUIQueue().QueueAdd("Ref", a->Player());
  }
}

bool TLoginsManager::QueueReady() {
  ReadGuard g(lock_);
  return !loginQueue_.empty() || !logoutQueue_.empty();
}

int TLoginsManager::InOutTotal() {
  ReadGuard g(lock_);
  return inOutTotal_;
}

std::string TLoginsManager::GetLoginList() {
  ReadGuard g(lock_);
  return logAllPacket_.Text();
}

TSharedText TLoginsManager::LoginListText() {
  {
    ReadGuard g(lock_);
    if (allText_) return allText_;
  }
  WriteGuard g(lock_);
  if (!allText_) allText_ = SharedPacketText(logAllPacket_);
  return allText_;
}

void TLoginsManager::BroadcastLogins() {
  WriteGuard g(lock_);
  const std::vector<ZRHold<TPlayerSession>> sessions = AllSessions();
  const bool real = SysVar(vtClientRealNames).bValue();
  std::vector<std::string> names, reals, locations, times;
  std::unordered_map<double, std::string> listed;
  for (const ZRHold<TPlayerSession>& s : sessions) {
    if (s->LogStage() <= 0 || s->Player().empty()) continue;
    names.push_back(s->Player());
    reals.push_back(real ? s->RealName() : std::string());
    locations.push_back(s->Location());
    // The time text costs a time-zone conversion: each login's is made once and kept while
    // it is listed.
    const double loggedIn = s->LoggedIn();
    auto known = timeTexts_.find(loggedIn);
    std::string text = known != timeTexts_.end() ? known->second : LoginTimeText(loggedIn);
    times.push_back(text);
    listed.emplace(loggedIn, std::move(text));
  }
  timeTexts_.swap(listed);
  logAllPacket_.Clear();
  logAllPacket_.AddPair("Command", "\"Logins\"");
  logAllPacket_.AddPair("Clear", "\"Yes\"");
  logAllPacket_.AddPair("Total", IntToStr(static_cast<int64_t>(names.size())));
  logAllPacket_.AddPair("Player", Arr(names));
  logAllPacket_.AddPair("RealName", Arr(reals));
  logAllPacket_.AddPair("Location", Arr(locations));
  logAllPacket_.AddPair("Login", Arr(times));

  ClientPacket change;
  change.AddPair("Command", "\"Logins\"");
  change.AddPair("Remove", Arr(logoutQueue_));
  inOutTotal_ -= static_cast<int>(logoutQueue_.size());
  std::vector<std::string> inNames, inReals, inLocations, inTimes;
  for (const TLoginEntry& e : loginQueue_) {
    inNames.push_back(e.player);
    inReals.push_back(e.realName);
    inLocations.push_back(e.location);
    inTimes.push_back(e.login);
  }
  inOutTotal_ += static_cast<int>(loginQueue_.size());
  change.AddPair("Total", IntToStr(inOutTotal_));
  change.AddPair("Player", Arr(inNames));
  change.AddPair("RealName", Arr(inReals));
  change.AddPair("Location", Arr(inLocations));
  change.AddPair("Login", Arr(inTimes));

  // Each text is built once and shared by the queues of every session it goes to.
  const TSharedText all = SharedPacketText(logAllPacket_), changed = SharedPacketText(change);
  allText_ = all;
  for (const ZRHold<TPlayerSession>& s : sessions) {
    const int stage = s->LogStage();
    if (stage == 1) {
      s->SetLoginsRefresh(Now());
      s->SendShared(all);
      s->SetLogStage(2);
    } else if (stage == 2) {
      s->SendShared(changed);
    }
  }
  loginQueue_.clear();
  logoutQueue_.clear();
}

void TLoginsManager::RefreshLogins(TPlayerSession* ps) {
  if (!ps) return;
  const double now = Now();
  const double last = ps->LoginsRefresh();
  if (last != 0 && now < last + kRefreshDays) return;
  ps->SetLoginsRefresh(now);
  ps->SendShared(LoginListText());
}

void TLoginsManager::ResetStamp() {
  WriteGuard g(lock_);
  stamped_ = false;
}

int64_t TLoginsManager::Round(uint32_t t) {
  if (!QueueReady()) return -1;
  uint32_t since;
  bool stamped;
  {
    ReadGuard g(lock_);
    since = t - last_;
    stamped = stamped_;
  }
  if (stamped && since < kBroadcastPeriodMs)
    return static_cast<int64_t>(kBroadcastPeriodMs - since);
  {
    WriteGuard g(lock_);
    last_ = t;
    stamped_ = true;
  }
  BroadcastLogins();
  // Whatever arrived during the broadcast waits for the next second.
  return QueueReady() ? static_cast<int64_t>(kBroadcastPeriodMs) : -1;
}

TLoginsManager& LoginsManager() {
  static TLoginsManager manager;
  return manager;
}

namespace {

TLoopThread& LoginsLoop() {
  static TLoopThread loop(
      {"ZR_Logins", "LoginsThread", "LoginsThread"}, LoginsManager().Wake(),
      [] { LoginsManager().ResetStamp(); }, [](uint32_t t) { return LoginsManager().Round(t); });
  return loop;
}

}  // namespace

void StartLoginsThread() { LoginsLoop().Start(); }

void StopLoginsThread() { LoginsLoop().Stop(); }

}  // namespace zr
