#include "platform/HostResolver.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cerrno>
#include <mutex>

namespace zr {

namespace {

std::mutex gResolverLock;
HostResolverFn gResolver;

std::string SystemResolve(std::string_view host, bool ipv6) {
  if (host.empty()) return {};
  addrinfo hints{};
  hints.ai_family = ipv6 ? AF_INET6 : AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  std::string name(host);
  int rc;
  do {
    rc = getaddrinfo(name.c_str(), nullptr, &hints, &res);
  } while (rc == EAI_SYSTEM && errno == EINTR);
  if (rc != 0 || !res) return {};
  std::string out;
  char buf[INET6_ADDRSTRLEN] = {};
  for (addrinfo* p = res; p && out.empty(); p = p->ai_next) {
    const void* addr = nullptr;
    if (p->ai_family == AF_INET)
      addr = &reinterpret_cast<sockaddr_in*>(p->ai_addr)->sin_addr;
    else if (p->ai_family == AF_INET6)
      addr = &reinterpret_cast<sockaddr_in6*>(p->ai_addr)->sin6_addr;
    if (addr && inet_ntop(p->ai_family, addr, buf, sizeof buf)) out = buf;
  }
  freeaddrinfo(res);
  return out;
}

}  // namespace

bool IsIPLiteral(std::string_view text) {
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']')
    text = text.substr(1, text.size() - 2);
  const std::string s(text);
  unsigned char buffer[sizeof(in6_addr)];
  return inet_pton(AF_INET, s.c_str(), buffer) == 1 || inet_pton(AF_INET6, s.c_str(), buffer) == 1;
}

std::string ResolveHostAddress(std::string_view host, bool ipv6) noexcept {
  try {
    HostResolverFn fn;
    {
      std::lock_guard<std::mutex> g(gResolverLock);
      fn = gResolver;
    }
    return fn ? fn(host, ipv6) : SystemResolve(host, ipv6);
  } catch (...) {
    return {};
  }
}

void SetHostResolver(HostResolverFn fn) {
  std::lock_guard<std::mutex> g(gResolverLock);
  gResolver = std::move(fn);
}

}  // namespace zr
