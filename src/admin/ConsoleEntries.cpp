// The console's entry points as the network layer calls them.
#include <map>
#include <memory>
#include <mutex>

#include "admin/AdminCommands.h"
#include "admin/AdminPushes.h"
#include "admin/HTMLAdmin.h"
#include "foundation/EventLog.h"
#include "net/ConnectionEntries.h"
#include "net/WebConnection.h"
#include "platform/Resources.h"

namespace zr {

// The console's embedded files (resources/admin/Resources.cmake).
const TResourceTable& AdminResources();

namespace {

// A network connection as a console session uses it.
class TWebAdminLink final : public TAdminLink {
 public:
  explicit TWebAdminLink(TWebConnection& c) : c_(c) {}
  TConnContext& Context() override { return c_; }
  bool DataWaiting() override { return !c_.InputBufferEmpty() || c_.CheckForDataOnSource(0); }
  void ReadExact(uint8_t* buffer, size_t n) override {
    const std::string bytes = c_.ReadBytes(n);
    std::copy(bytes.begin(), bytes.end(), buffer);
  }
  void Write(std::string_view bytes) override {
    c_.OpenWriteBuffer();
    try {
      c_.Write(bytes);
      c_.CloseWriteBuffer();
    } catch (...) {
      c_.CancelWriteBuffer();
      throw;
    }
  }
  void Close() noexcept override {
    c_.Disconnect();
    c_.DiscardInput();
  }
  void WakeWriter() noexcept override { c_.Wake(); }
  void RequestStepBy(int64_t dueMs) override { c_.RequestStepBy(dueMs); }

 private:
  TWebConnection& c_;
};

std::mutex gLinksLock;
std::map<const TWebConnection*, std::unique_ptr<TWebAdminLink>>& Links() {
  static auto* links = new std::map<const TWebConnection*, std::unique_ptr<TWebAdminLink>>();
  return *links;
}

TWebAdminLink* LinkOf(TWebConnection& c, bool create) {
  std::lock_guard g(gLinksLock);
  auto it = Links().find(&c);
  if (it != Links().end()) return it->second.get();
  if (!create) return nullptr;
  return (Links()[&c] = std::make_unique<TWebAdminLink>(c)).get();
}

class TConsoleEntries final : public IConsoleEntries {
 public:
  void AdminCommandGet(TWebConnection& connection, THttpRequest& request, THttpResponse& response,
                       bool isLocal) override {
    zr::AdminCommandGet(connection, request, response, isLocal);
  }
  void AdminConnect(TWebConnection& connection, const std::string& ip,
                    const std::string& proxy) override {
    zr::AdminConnect(*LinkOf(connection, true), ip, proxy);
  }
  void AdminExecute(TWebConnection& connection) override {
    if (TWebAdminLink* link = LinkOf(connection, false)) zr::AdminExecute(*link);
  }
  void AdminDisconnect(TWebConnection& connection) override {
    TWebAdminLink* link = LinkOf(connection, false);
    if (!link) return;
    zr::AdminDisconnect(*link);  // detaches the session from the link first
    std::lock_guard g(gLinksLock);
    Links().erase(&connection);
  }
};

TConsoleEntries gEntries;

class TConsoleLogBroadcast final : public ILogBroadcast {
 public:
  void EventLine(const std::string& line) override { BroadcastEventLogAdd(line); }
  void ErrorLine(const std::string& line) override { BroadcastErrorLogAdd(line); }
};

}  // namespace

void BindAdminConsole() {
  LoadAdminResources([](std::string_view name) -> std::span<const uint8_t> {
    const TResource* r = AdminResources().Find(name);
    return r ? r->bytes : std::span<const uint8_t>();
  });
  static TConsoleLogBroadcast logBroadcast;
  BindLogBroadcast(&logBroadcast);
  BindConsoleEntries(&gEntries);
}

}  // namespace zr
