#pragma once
// Connections that have not yet completed a request or a WebSocket upgrade, counted per
// peer address. Each holds a thread, so a peer that opens many and sends slowly (or not at
// all) could hold thousands; each address may hold only so many at once, and the head
// deadline bounds how long each may take. Both limits come from the registry file, with
// defaults a browser never meets.
#include <string>

namespace zr {

struct TSlowClientLimits {
  int headMs = 10000;         // a request head, or an upgrade request, whole
  int maxPendingPerIP = 100;  // 0: no cap
};
void SetSlowClientLimits(const TSlowClientLimits& limits);
TSlowClientLimits SlowClientLimits();

// One pending connection of an address, counted while it lives or until Done.
class TPendingConnection {
 public:
  explicit TPendingConnection(std::string ip);
  ~TPendingConnection() { Done(); }
  TPendingConnection(const TPendingConnection&) = delete;
  TPendingConnection& operator=(const TPendingConnection&) = delete;

  // False when the address already held its cap: the connection is then not counted and
  // is to be closed at once (one error line per address a minute says so).
  bool Admitted() const { return admitted_; }
  // The request or the upgrade is complete: no longer counted.
  void Done() noexcept;

 private:
  std::string ip_;
  bool admitted_ = false;
  bool counted_ = false;
};

// The connections counted for an address now (tests).
int PendingConnectionsOf(const std::string& ip);

}  // namespace zr
