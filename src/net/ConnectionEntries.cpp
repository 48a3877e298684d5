#include "net/ConnectionEntries.h"
#include "platform/Seams.h"

#include <atomic>

namespace zr {

namespace {

// The console until it is built: no pages, and its WebSockets end after the upgrade.
class TConsoleStandIn final : public IConsoleEntries {
 public:
  void AdminCommandGet(TWebConnection&, THttpRequest&, THttpResponse& response, bool) override {
    response.SetStatus(404);
  }
  void AdminConnect(TWebConnection& connection, const std::string& ip, const std::string& proxy) override {
    TConnectRec::Create(connection, "", ip, proxy, false, true);
  }
  void AdminExecute(TWebConnection& connection) override { connection.Disconnect(); }
  void AdminDisconnect(TWebConnection&) override {}
};

// The player side until it is built: 404 for every page, WebSockets closed.
class TPlayerStandIn final : public IPlayerEntries {
 public:
  void PlayerCommandGet(TWebConnection&, THttpRequest&, THttpResponse& response, bool) override {
    response.SetStatus(404);
  }
  void PlayerConnect(TWebConnection& connection, const std::string&, const std::string&) override {
    connection.Disconnect();
  }
  void PlayerExecute(TWebConnection& connection) override { connection.Disconnect(); }
  void PlayerDisconnect(TWebConnection&) override {}
};

TConsoleStandIn gConsoleStandIn;
TPlayerStandIn gPlayerStandIn;
std::atomic<IConsoleEntries*> gConsole{nullptr};
std::atomic<IPlayerEntries*> gPlayer{nullptr};

}  // namespace

void BindConsoleEntries(IConsoleEntries* entries) { gConsole.store(entries); }
void BindPlayerEntries(IPlayerEntries* entries) { gPlayer.store(entries); }

IConsoleEntries& ConsoleEntries() {
  IConsoleEntries* e = gConsole.load();
  return e ? *e : gConsoleStandIn;
}

IPlayerEntries& PlayerEntries() {
  IPlayerEntries* e = gPlayer.load();
  return e ? *e : gPlayerStandIn;
}

ZR_SEAM(ConsoleEntries, [] { return gConsole.load() != nullptr; });
ZR_SEAM(PlayerEntries, [] { return gPlayer.load() != nullptr; });

}  // namespace zr
