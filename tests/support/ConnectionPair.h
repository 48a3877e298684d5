#pragma once
// A connection over one end of a non-blocking socket pair, and the peer's end, for the
// connection tests.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/net/Connection.h"

namespace zr {

using Steady = std::chrono::steady_clock;

struct ConnectionPair {
  std::unique_ptr<TNetConnection> conn;
  int peer = -1;
  // sendBuffer > 0: the connection's socket gets that send buffer (a slow reader's socket).
  explicit ConnectionPair(int sendBuffer = 0) {
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds), 0);
    if (sendBuffer > 0) ::setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
    conn = std::make_unique<TNetConnection>(MakeSocketTransport(fds[0]), TEndpoint{}, TEndpoint{});
    peer = fds[1];
  }
  ~ConnectionPair() {
    if (peer >= 0) ::close(peer);
  }
  ConnectionPair(const ConnectionPair&) = delete;
  ConnectionPair& operator=(const ConnectionPair&) = delete;
  // Everything the peer can read now.
  std::string Drain() {
    std::string all;
    char b[65536];
    for (ssize_t n; (n = ::read(peer, b, sizeof b)) > 0;) all.append(b, static_cast<size_t>(n));
    return all;
  }
};

inline int64_t MsSince(Steady::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - t).count();
}

}  // namespace zr
