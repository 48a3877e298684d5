#include "accounts/ConnectionLog.h"

#include <algorithm>
#include <utility>

#include "foundation/EventLog.h"
#include "foundation/StringList.h"
#include "foundation/SysSettings.h"
#include "foundation/Text.h"
#include "foundation/TextUtils.h"
#include "platform/Clock.h"

namespace zr {

TConnContext::~TConnContext() = default;

void TConnContext::ReleaseConnectRec() { rec_.reset(); }

TConnectRec::TConnectRec(TConnContext& connection, std::string id, std::string ip,
                         std::string proxy, bool isHTTP, bool isAdmin)
    : connection_(&connection),
      id_(std::move(id)),
      ip_(std::move(ip)),
      proxy_(std::move(proxy)),
      lastTick_(GetTickCount()),
      isHTTP_(isHTTP),
      isAdmin_(isAdmin) {}

TConnectRec* TConnectRec::Create(TConnContext& connection, std::string id, std::string ip,
                                 std::string proxy, bool isHTTP, bool isAdmin) {
  std::unique_ptr<TConnectRec> rec(
      new TConnectRec(connection, std::move(id), std::move(ip), std::move(proxy), isHTTP, isAdmin));
  TConnectRec* raw = rec.get();
  connection.rec_ = std::move(rec);
  return raw;
}

TConnectRec::~TConnectRec() {
  // Also a swept record goes through the lock: the sweep may still be closing this very
  // connection, and the record must not vanish under it.
  if (!isAdmin_ && owner_) owner_->RemoveConn(this);
}

std::string TConnectRec::ID() const {
  std::lock_guard g(idLock_);
  return id_;
}

void TConnectRec::SetID(std::string id) {
  std::lock_guard g(idLock_);
  id_ = std::move(id);
}

bool TConnectData::IsWhitelisted(std::string_view ip) {
  TStringList lines(StringReplace(SysVar(vtMaxWhitelist).sValue(), ", ", "\r\n"));
  for (const std::string& pattern : lines) {
    if (IPMatches(ip, pattern)) return true;
  }
  return false;
}

int TConnectData::Admit(std::vector<TConnectRec*>& list, int max, int maxIP, bool whitelisted,
                        const std::string& ip) const {
  if (whitelisted) return 0;
  if (max > 0 && static_cast<int64_t>(list.size()) >= max) return 1;
  if (maxIP > 0) {
    const auto same =
        std::count_if(list.begin(), list.end(), [&](const TConnectRec* r) { return r->ip_ == ip; });
    if (same >= maxIP) return 2;
  }
  return 0;
}

int TConnectData::AddHTTP(TConnContext& connection, const std::string& ip) {
  const bool whitelisted = IsWhitelisted(ip);  // may resolve host names: before locking
  WriteGuard g(lock_);
  const int result = Admit(httpList_, SysVar(vtMaxHTTPConnections).iValue(),
                           SysVar(vtMaxHTTPConnectionsIP).iValue(), whitelisted, ip);
  if (result != 0) {
    ++httpRejects_;
    return result;
  }
  TConnectRec* rec = TConnectRec::Create(connection, "", ip, "", true, false);
  rec->owner_ = this;
  httpList_.push_back(rec);
  return 0;
}

int TConnectData::AddTCP(TConnContext& connection, const std::string& id, const std::string& ip,
                         const std::string& proxy) {
  const bool whitelisted = IsWhitelisted(ip);
  WriteGuard g(lock_);
  const int result = Admit(tcpList_, SysVar(vtMaxWSConnections).iValue(),
                           SysVar(vtMaxWSConnectionsIP).iValue(), whitelisted, ip);
  if (result != 0) {
    ++tcpRejects_;
    return result;
  }
  TConnectRec* rec = TConnectRec::Create(connection, id, ip, proxy, false, false);
  rec->owner_ = this;
  tcpList_.push_back(rec);
  return 0;
}

void TConnectData::Tick(TConnContext& connection, bool http) {
  // A listed record is one admitted here and neither swept nor destroyed; the connection's
  // own thread is the only one that destroys it, so no lock is needed to find it.
  TConnectRec* rec = connection.ConnectRec();
  if (!rec || rec->isAdmin_ || rec->isHTTP_ != http || rec->owner_ != this || rec->killed_.load()) {
    return;
  }
  rec->lastTick_.store(GetTickCount());
}

void TConnectData::TickHTTP(TConnContext& connection) { Tick(connection, true); }
void TConnectData::TickTCP(TConnContext& connection) { Tick(connection, false); }

int TConnectData::KillIdle(std::vector<TConnectRec*>& list) {
  const int64_t minutes = SysVar(vtConnectionSweep).iValue();
  if (minutes <= 0) return 0;
  const uint64_t idleMs = static_cast<uint64_t>(minutes) * 60000;
  WriteGuard g(lock_);
  const uint32_t now = GetTickCount();
  int killed = 0;
  for (size_t i = list.size(); i-- > 0;) {
    TConnectRec* rec = list[i];
    const uint32_t age = now - rec->lastTick_.load();  // wraps with the 32-bit tick
    if (age < idleMs) continue;
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
    rec->killed_.store(true);
    rec->connection_->CloseConnection();
    ++killed;
  }
  return killed;
}

int TConnectData::KillIdleHTTP() { return KillIdle(httpList_); }
int TConnectData::KillIdleTCP() { return KillIdle(tcpList_); }

int TConnectData::ClearHTTPRejects() {
  WriteGuard g(lock_);
  return std::exchange(httpRejects_, 0);
}

int TConnectData::ClearTCPRejects() {
  WriteGuard g(lock_);
  return std::exchange(tcpRejects_, 0);
}

void TConnectData::RemoveConn(TConnectRec* rec) {
  WriteGuard g(lock_);
  auto& list = rec->isHTTP_ ? httpList_ : tcpList_;
  auto it = std::find(list.begin(), list.end(), rec);
  if (it != list.end()) list.erase(it);
}

void TConnectData::SweepConnections() {
  const struct {
    int count;
    const char* text;
  } results[] = {
      {KillIdleHTTP(), "HTTP port sweeps: "},
      {KillIdleTCP(), "WS port sweeps: "},
      {ClearHTTPRejects(), "HTTP port rejections: "},
      {ClearTCPRejects(), "WS port rejections: "},
  };
  for (const auto& r : results) {
    if (r.count != 0) LogData().AddEvent("Connect", r.text + std::to_string(r.count));
  }
}

int TConnectData::HTTPCount() {
  WriteGuard g(lock_);
  return static_cast<int>(httpList_.size());
}

int TConnectData::TCPCount() {
  WriteGuard g(lock_);
  return static_cast<int>(tcpList_.size());
}

TConnectData& ConnectData() {
  static TConnectData* data = new TConnectData;  // outlives every connection record
  return *data;
}

}  // namespace zr
