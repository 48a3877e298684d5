#pragma once
// Connection limits for the player-facing listeners: admission against a total and a
// per-address limit for HTTP and for WebSocket ("TCP") connections, the whitelist, the
// idle sweep and the refusal counters.
//
// The address counted is the one the connection layer gives: the socket's peer address,
// or for a WebSocket that came through a trusted proxy the client address that proxy
// named. Which proxies are trusted is decided where connections are accepted.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Locks.h"

namespace zr {

class TConnectRec;
class TConnectData;

// The listener's per-connection context as far as the limits need it. It carries the
// connection's record; a connection destroys its record (ReleaseConnectRec) first when it
// ends, before its socket goes, because the sweep may call CloseConnection until then.
class TConnContext {
 public:
  virtual ~TConnContext();
  // Closes the socket and drops unread input, ignoring failures; must not wait for the
  // connection's own thread. The idle sweep calls it from the timer thread, holding the
  // tracker's lock, while the connection's own thread may still be running.
  virtual void CloseConnection() noexcept = 0;

  TConnectRec* ConnectRec() const { return rec_.get(); }
  void ReleaseConnectRec();

 private:
  friend class TConnectRec;
  std::unique_ptr<TConnectRec> rec_;
};

class TConnectRec {
 public:
  // Creates a record and attaches it to the connection, which owns it from then on (an
  // earlier record of that connection is destroyed). Console connections get unlisted
  // records this way; listed ones come from TConnectData::AddHTTP and AddTCP.
  static TConnectRec* Create(TConnContext& connection, std::string id, std::string ip,
                             std::string proxy, bool isHTTP, bool isAdmin);
  // Leaves its list (when still on it), after any sweep in progress.
  ~TConnectRec();
  TConnectRec(const TConnectRec&) = delete;
  TConnectRec& operator=(const TConnectRec&) = delete;

  TConnContext* Connection() const { return connection_; }
  // The session identifier, empty until the connection has a session.
  std::string ID() const;
  void SetID(std::string id);
  const std::string& IP() const { return ip_; }
  const std::string& Proxy() const { return proxy_; }
  uint32_t LastTick() const { return lastTick_.load(); }
  bool Killed() const { return killed_.load(); }
  bool isHTTP() const { return isHTTP_; }
  bool isAdmin() const { return isAdmin_; }

 private:
  friend class TConnectData;
  TConnectRec(TConnContext& connection, std::string id, std::string ip, std::string proxy,
              bool isHTTP, bool isAdmin);

  TConnContext* connection_;
  mutable std::mutex idLock_;
  std::string id_;
  const std::string ip_;
  const std::string proxy_;
  std::atomic<uint32_t> lastTick_;
  std::atomic<bool> killed_{false};
  const bool isHTTP_;
  const bool isAdmin_;
  TConnectData* owner_ = nullptr;  // the tracker whose list holds it
};

class TConnectData {
 public:
  TConnectData() = default;
  TConnectData(const TConnectData&) = delete;
  TConnectData& operator=(const TConnectData&) = delete;

  // 0 admitted (the record is created, attached and listed), 1 refused by the total
  // limit, 2 refused by the per-address limit; a refusal creates no record.
  int AddHTTP(TConnContext& connection, const std::string& ip);
  int AddTCP(TConnContext& connection, const std::string& id, const std::string& ip,
             const std::string& proxy);
  // The address matches a line of MaxWhitelist (lines or ", "-separated; host names are
  // resolved, so no lock may be held by the caller).
  static bool IsWhitelisted(std::string_view ip);

  // Marks the connection active while its record is listed.
  void TickHTTP(TConnContext& connection);
  void TickTCP(TConnContext& connection);
  // Closes connections idle for ConnectionSweep minutes or more; answers how many.
  int KillIdleHTTP();
  int KillIdleTCP();
  // Answer the refusals since the last call and reset the count.
  int ClearHTTPRejects();
  int ClearTCPRejects();
  void RemoveConn(TConnectRec* rec);
  // The per-minute sweep: the four calls above, each non-zero count logged as a
  // "Connect" event.
  void SweepConnections();

  int HTTPCount();
  int TCPCount();

 private:
  int Admit(std::vector<TConnectRec*>& list, int max, int maxIP, bool whitelisted,
            const std::string& ip) const;
  int KillIdle(std::vector<TConnectRec*>& list);
  void Tick(TConnContext& connection, bool http);

  TMREWSync lock_;
  std::vector<TConnectRec*> httpList_;  // oldest first; the connections own the records
  std::vector<TConnectRec*> tcpList_;
  int32_t httpRejects_ = 0;
  int32_t tcpRejects_ = 0;
};

TConnectData& ConnectData();

}  // namespace zr
