#include "net/Listener.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "crash/Threads.h"
#include "platform/Clock.h"
#include "platform/ThreadCache.h"
#include "platform/net/NetErrors.h"

namespace zr {

namespace {

std::string Errno(int err) { return std::strerror(err); }

// Accept failing for lack of descriptors is logged at most this often.
constexpr int64_t kDescriptorLogMs = 60000;
constexpr int kDescriptorBackoffMs = 250;

std::string Unbracket(std::string_view text) {
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']')
    text = text.substr(1, text.size() - 2);
  return std::string(text);
}

}  // namespace

std::string AddressText(const ::sockaddr* address) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address->sa_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
    return text;
  }
  if (address->sa_family != AF_INET6) return {};
  const in6_addr& a = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
  if (IN6_IS_ADDR_V4MAPPED(&a)) {
    inet_ntop(AF_INET, &a.s6_addr[12], text, sizeof text);
    return text;
  }
  std::string out;
  for (int i = 0; i < 8; ++i) {
    char group[8];
    snprintf(group, sizeof group, "%x", (a.s6_addr[2 * i] << 8) | a.s6_addr[2 * i + 1]);
    if (i) out += ':';
    out += group;
  }
  return out;
}

bool IsPrivateOrLoopback(std::string_view ip) {
  const std::string s = Unbracket(ip);
  in_addr v4{};
  if (inet_pton(AF_INET, s.c_str(), &v4) == 1) {
    const uint32_t a = ntohl(v4.s_addr);
    return (a >> 24) == 127 || (a >> 24) == 10 || (a >> 20) == 0xAC1 || (a >> 16) == 0xC0A8 ||
           (a >> 16) == 0xA9FE;  // 127/8, 10/8, 172.16/12, 192.168/16, 169.254/16
  }
  in6_addr v6{};
  if (inet_pton(AF_INET6, s.c_str(), &v6) != 1) return false;
  if (IN6_IS_ADDR_V4MAPPED(&v6)) {
    char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &v6.s6_addr[12], text, sizeof text);
    return IsPrivateOrLoopback(text);
  }
  return IN6_IS_ADDR_LOOPBACK(&v6) || (v6.s6_addr[0] & 0xFE) == 0xFC || IN6_IS_ADDR_LINKLOCAL(&v6);
}

TListener::TListener(std::string acceptName, Factory factory, Handler handler, ErrorLog log)
    : acceptName_(std::move(acceptName)),
      factory_(std::move(factory)),
      handler_(std::move(handler)),
      log_(std::move(log)) {}

TListener::~TListener() { Deactivate(); }

void TListener::AddBinding(std::string address, uint16_t port) {
  TBinding b;
  b.address = std::move(address);
  b.port = port;
  bindings_.push_back(std::move(b));
}

namespace {

// A refused low port is the usual first stumble of a program started without root.
std::string BindErrorText(int err, uint16_t port) {
  std::string text = Errno(err);
  if (err == EACCES && port > 0 && port < 1024)
    text += "; ports below 1024 need root or CAP_NET_BIND_SERVICE";
  return text;
}

int OpenListening(const std::string& address, uint16_t port) {
  const std::string where =
      (address.empty() ? std::string("all addresses") : address) + " port " + std::to_string(port);
  auto listenOn = [&](const sockaddr* sa, socklen_t len, int family) -> int {
    const int fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -errno;
    const int one = 1, zero = 0;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (family == AF_INET6 && address.empty())
      ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof zero);
    if (::bind(fd, sa, len) != 0 || ::listen(fd, TListener::kBacklog) != 0) {
      const int err = errno;
      ::close(fd);
      return -err;
    }
    return fd;
  };
  if (address.empty()) {
    sockaddr_in6 any6{};
    any6.sin6_family = AF_INET6;
    any6.sin6_addr = in6addr_any;
    any6.sin6_port = htons(port);
    int fd = listenOn(reinterpret_cast<sockaddr*>(&any6), sizeof any6, AF_INET6);
    if (fd == -EAFNOSUPPORT || fd == -EADDRNOTAVAIL) {  // no IPv6 on this machine
      sockaddr_in any4{};
      any4.sin_family = AF_INET;
      any4.sin_addr.s_addr = htonl(INADDR_ANY);
      any4.sin_port = htons(port);
      fd = listenOn(reinterpret_cast<sockaddr*>(&any4), sizeof any4, AF_INET);
    }
    if (fd < 0)
      throw ENetError("Could not bind socket on " + where + ": " + BindErrorText(-fd, port));
    return fd;
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string host = Unbracket(address);
  const int rc = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
  if (rc != 0 || !found)
    throw ENetError("Invalid local address " + address + ": " + gai_strerror(rc));
  const int fd = listenOn(found->ai_addr, found->ai_addrlen, found->ai_family);
  ::freeaddrinfo(found);
  if (fd < 0)
    throw ENetError("Could not bind socket on " + where + ": " + BindErrorText(-fd, port));
  return fd;
}

uint16_t LocalPortOf(int fd) {
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return 0;
  if (ss.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
  return ntohs(reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port);
}

TEndpoint EndpointOf(const sockaddr_storage& ss) {
  TEndpoint e;
  e.ip = AddressText(reinterpret_cast<const sockaddr*>(&ss));
  e.port = ss.ss_family == AF_INET ? ntohs(reinterpret_cast<const sockaddr_in*>(&ss)->sin_port)
                                   : ntohs(reinterpret_cast<const sockaddr_in6*>(&ss)->sin6_port);
  return e;
}

}  // namespace

void TListener::Activate() {
  if (active_) return;
  try {
    for (TBinding& b : bindings_) {
      b.fd = OpenListening(b.address, b.port);
      b.boundPort = LocalPortOf(b.fd);
    }
  } catch (...) {
    CloseBindings();
    throw;
  }
  stopFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  {
    std::lock_guard g(liveLock_);
    stopping_ = false;
  }
  active_ = true;
  for (size_t i = 0; i < bindings_.size(); ++i) {
    TBinding* b = &bindings_[i];
    auto thread = std::make_unique<TZRThread>(acceptName_ + std::to_string(i + 1),
                                              [this, b](TZRThread&) { AcceptLoop(*b); });
    thread->Start();
    acceptThreads_.push_back(std::move(thread));
  }
}

void TListener::CloseBindings() noexcept {
  for (TBinding& b : bindings_) {
    if (b.fd >= 0) ::close(b.fd);
    b.fd = -1;
  }
}

void TListener::Deactivate() noexcept {
  if (!active_) return;
  active_ = false;
  const uint64_t one = 1;
  [[maybe_unused]] ssize_t w = ::write(stopFd_, &one, sizeof one);
  acceptThreads_.clear();  // each waits for its thread
  CloseBindings();
  std::list<TLive> all;
  {
    std::lock_guard g(liveLock_);
    stopping_ = true;
    for (TLive& l : live_) {
      if (l.connection) l.connection->Disconnect();
    }
    all.splice(all.end(), live_);
    all.splice(all.end(), finished_);
    finishedInLive_ = 0;
  }
  all.clear();  // waits for every connection thread
  ::close(stopFd_);
  stopFd_ = -1;
}

std::vector<uint16_t> TListener::BoundPorts() const {
  std::vector<uint16_t> ports;
  for (const TBinding& b : bindings_) ports.push_back(b.boundPort);
  return ports;
}

std::vector<std::string> TListener::AcceptThreadNames() const {
  std::vector<std::string> names;
  for (const auto& t : acceptThreads_) names.push_back(t->Name());
  return names;
}

size_t TListener::LiveConnections() const {
  std::lock_guard g(liveLock_);
  return live_.size() - finishedInLive_;
}

void TListener::MarkFinishedLocked(std::list<TLive>::iterator it) {
  // Both the accept thread (started) and the connection thread (done) have let go of the
  // entry: it moves to the reap list, so an accept never walks every live connection.
  if (!it->done || !it->started || stopping_) return;  // stopping: Deactivate holds them
  finished_.splice(finished_.end(), live_, it);
}

void TListener::ReapFinished() {
  std::list<TLive> finished;
  {
    std::lock_guard g(liveLock_);
    finished.splice(finished.end(), finished_);
  }
  finished.clear();  // joins threads that have already left their body
}

void TListener::AcceptLoop(TBinding& binding) {
  pollfd fds[2] = {{binding.fd, POLLIN, 0}, {stopFd_, POLLIN, 0}};
  for (;;) {
    fds[0].revents = fds[1].revents = 0;
    const int r = ::poll(fds, 2, -1);
    if (r < 0 && errno == EINTR) continue;
    if (fds[1].revents) return;
    sockaddr_storage peer{};
    socklen_t len = sizeof peer;
    const int fd = ::accept4(binding.fd, reinterpret_cast<sockaddr*>(&peer), &len,
                             SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      const int err = errno;
      if (err == EMFILE || err == ENFILE || err == ENOBUFS || err == ENOMEM) {
        const int64_t now = Clock().MonotonicMs();
        if (lastDescriptorLog_ < 0 || now - lastDescriptorLog_ >= kDescriptorLogMs) {
          lastDescriptorLog_ = now;
          if (log_)
            log_(acceptName_ + std::to_string(&binding - bindings_.data() + 1) +
                 ": cannot accept a connection (" + Errno(err) + "), waiting");
        }
        // Back off on the stop signal only: a pending connection would wake poll at once.
        pollfd stop{stopFd_, POLLIN, 0};
        if (::poll(&stop, 1, kDescriptorBackoffMs) > 0) return;
      }
      continue;  // EAGAIN, ECONNABORTED, EINTR: the next one
    }
    // Every message leaves in one send already; without this a second frame sent before
    // the client acknowledged the first waits for that acknowledgement (up to the client's
    // delayed-ACK time, about 40 ms).
    const int noDelay = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    ReapFinished();
    std::list<TLive>::iterator self;
    {
      std::lock_guard g(liveLock_);
      if (stopping_) {
        ::close(fd);
        return;
      }
      live_.emplace_back();
      self = std::prev(live_.end());
    }
    self->thread = std::make_unique<TZRThread>(
        acceptName_.substr(0, acceptName_.find(" Listening")) + " connection",
        [this, fd, self](TZRThread&) { Serve(fd, self); });
    self->thread->SetStackSize(kConnectionStack);
    try {
      self->thread->Start();
    } catch (const std::exception& e) {
      ::close(fd);
      std::lock_guard g(liveLock_);
      self->done = true;
      ++finishedInLive_;
      if (log_) log_(acceptName_ + ": " + e.what());
    }
    std::lock_guard g(liveLock_);
    self->started = true;
    if (self->done) {
      --finishedInLive_;
      MarkFinishedLocked(self);
    }
  }
}

void TListener::Serve(int fd, std::list<TLive>::iterator self) {
  DisableThreadAllocCache();
  sockaddr_storage peer{}, local{};
  socklen_t len = sizeof peer;
  ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len);
  len = sizeof local;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len);
  std::unique_ptr<TNetConnection> connection =
      factory_(MakeSocketTransport(fd), EndpointOf(peer), EndpointOf(local));
  {
    std::lock_guard g(liveLock_);
    self->connection = connection.get();
    if (stopping_) connection->Disconnect();
  }
  try {
    handler_(*connection);
  } catch (...) {
    // The handler reports what it must; the connection ends either way.
  }
  {
    std::lock_guard g(liveLock_);
    self->connection = nullptr;
  }
  connection.reset();
  std::lock_guard g(liveLock_);
  self->done = true;
  if (self->started)
    MarkFinishedLocked(self);
  else
    ++finishedInLive_;
}

bool RaiseDescriptorLimit(uint64_t wanted, std::string& note) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
    note = "cannot read the descriptor limit: " + Errno(errno);
    return false;
  }
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur >= wanted) return true;
  if (limit.rlim_cur == RLIM_INFINITY) return true;
  rlimit raised = limit;
  raised.rlim_cur = wanted;
  if (raised.rlim_max != RLIM_INFINITY && raised.rlim_max < wanted) raised.rlim_max = wanted;
  if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) return true;
  // Not permitted to raise the hard limit: take what it allows.
  raised = limit;
  raised.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &raised);
  note = "open files are limited to " + std::to_string(static_cast<uint64_t>(raised.rlim_cur)) +
         " (wanted " + std::to_string(wanted) + ")";
  return false;
}

}  // namespace zr
