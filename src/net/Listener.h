#pragma once
// A TCP listener that runs one thread per connection: one accept thread per binding, and
// for every accepted socket a thread that makes the connection object (the factory) and
// runs the handler on it until it returns. Deactivate closes every live connection and
// waits for all threads.
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/net/Connection.h"

struct sockaddr;

namespace zr {

class TZRThread;

class TListener {
 public:
  static constexpr int kBacklog = 511;
  static constexpr size_t kConnectionStack = 256 * 1024;

  using Factory = std::function<std::unique_ptr<TNetConnection>(
      std::unique_ptr<ITransport> transport, TEndpoint peer, TEndpoint local)>;
  using Handler = std::function<void(TNetConnection& connection)>;
  using ErrorLog = std::function<void(const std::string& text)>;

  // acceptName: the accept threads' name, their number from 1 appended ("HTTP Listening #").
  TListener(std::string acceptName, Factory factory, Handler handler, ErrorLog log);
  ~TListener();  // deactivates
  TListener(const TListener&) = delete;
  TListener& operator=(const TListener&) = delete;

  // address empty: every local address (IPv6 and IPv4). Port 0 takes a free port.
  void AddBinding(std::string address, uint16_t port);
  // Binds and listens on every binding, then starts the accept threads. Raises ENetError
  // naming the address and the reason; bindings opened before the failure are closed.
  void Activate();
  void Deactivate() noexcept;
  bool Active() const { return active_; }

  // The port each binding listens on (after Activate), in binding order.
  std::vector<uint16_t> BoundPorts() const;
  // The accept threads' names, in binding order.
  std::vector<std::string> AcceptThreadNames() const;
  size_t LiveConnections() const;

 private:
  struct TBinding {
    std::string address;
    uint16_t port = 0;
    int fd = -1;
    uint16_t boundPort = 0;
  };
  struct TLive {
    std::unique_ptr<TZRThread> thread;
    TNetConnection* connection = nullptr;  // while the handler runs
    bool started = false;                  // Start() has returned: the thread object is complete
    bool done = false;
  };

  void AcceptLoop(TBinding& binding);
  void Serve(int fd, std::list<TLive>::iterator self);
  void ReapFinished();
  void MarkFinishedLocked(std::list<TLive>::iterator it);
  void CloseBindings() noexcept;

  std::string acceptName_;
  Factory factory_;
  Handler handler_;
  ErrorLog log_;
  std::vector<TBinding> bindings_;
  std::vector<std::unique_ptr<TZRThread>> acceptThreads_;
  int stopFd_ = -1;  // eventfd: wakes the accept threads to stop
  bool active_ = false;
  mutable std::mutex liveLock_;
  std::list<TLive> live_;
  std::list<TLive> finished_;  // ended and started: waiting to be joined
  size_t finishedInLive_ = 0;  // entries of live_ that are done but not yet started
  bool stopping_ = false;
  int64_t lastDescriptorLog_ = -1;
};

// The text form of a socket address: IPv4 dotted, IPv4-mapped IPv6 as IPv4, other IPv6 as
// eight hexadecimal groups without leading zeros ("0:0:0:0:0:0:0:1"), the form address
// patterns are written in.
std::string AddressText(const ::sockaddr* address);
// Loopback, private (10/8, 172.16/12, 192.168/16, fc00::/7) and link-local addresses.
bool IsPrivateOrLoopback(std::string_view ip);

}  // namespace zr

namespace zr {
// Raises the soft (and when permitted the hard) limit of open descriptors to at least
// wanted; false with the cap in note when it could not.
bool RaiseDescriptorLimit(uint64_t wanted, std::string& note);
}  // namespace zr
