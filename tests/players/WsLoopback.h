#pragma once
// Real WebSocket connections over loopback for player-side tests: a small server that
// upgrades each accepted socket and runs the player entries' steps on its own thread (as
// the listener does), and a blocking test client that speaks masked text frames.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <list>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "accounts/ConnectionLog.h"
#include "foundation/Globals.h"
#include "foundation/Json.h"
#include "foundation/SysSettings.h"
#include "foundation/TextUtils.h"
#include "net/ConnectionEntries.h"
#include "net/Listeners.h"
#include "platform/Clock.h"
#include "platform/net/NetErrors.h"
#include "players/PlayerEntries.h"
#include "support/SettingOverride.h"

namespace zr::test {

// The service's own WebSocket listener on a free loopback port, routing to the player
// side; the game server counts as running (player upgrades are refused offline).
class WsTestServer {
 public:
  WsTestServer() {
    Globals().SetRunning(true);
    BindPlayerEntries(&PlayerSideEntries());
    StartListeners();
    const auto ports = ListenerPorts(lkWSServer);
    if (ports.empty()) throw std::runtime_error("the WebSocket listener did not start");
    port_ = ports[0];
  }
  ~WsTestServer() {
    FreeListeners();
    BindPlayerEntries(nullptr);
    Globals().SetRunning(false);
  }
  uint16_t Port() const { return port_; }
  // WebSocket connections still open.
  int Active() const { return ConnectData().TCPCount(); }

 private:
  SettingOverride localIP_{vtLocalIP, "127.0.0.1"};
  SettingOverride httpPort_{vtHTTPPort, "0"};
  SettingOverride wsPort_{vtWSPort, "0"};
  SettingOverride ssl_{vtSSL, "No"};
  SettingOverride originPolicy_{vtSameOriginPolicy, "No"};
  uint16_t port_ = 0;
};

// A blocking WebSocket client; every wait is bounded in real time.
class WsTestClient {
 public:
  explicit WsTestClient(uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
      throw std::runtime_error("connect failed");
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    SendAll(
        "GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    std::string head;
    while (head.find("\r\n\r\n") == std::string::npos) {
      char ch;
      if (!RecvExact(&ch, 1, 5000)) throw std::runtime_error("no upgrade answer");
      head += ch;
    }
    if (head.rfind("HTTP/1.1 101", 0) != 0) throw std::runtime_error("upgrade refused: " + head);
  }
  ~WsTestClient() { Close(); }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  void SendText(const std::string& text) {
    std::string f;
    f += static_cast<char>(0x81);
    const uint8_t mask[4] = {0x12, 0x34, 0x56, 0x78};
    if (text.size() < 126) {
      f += static_cast<char>(0x80 | text.size());
    } else {
      f += static_cast<char>(0x80 | 126);
      f += static_cast<char>(text.size() >> 8);
      f += static_cast<char>(text.size() & 0xFF);
    }
    f.append(reinterpret_cast<const char*>(mask), 4);
    for (size_t i = 0; i < text.size(); ++i) f += static_cast<char>(text[i] ^ mask[i % 4]);
    SendAll(f);
  }
  // A frame as it stands: first byte, masked payload (lengths below 126).
  void SendFrame(uint8_t first, const std::string& payload) {
    std::string f(1, static_cast<char>(first));
    f += static_cast<char>(0x80 | payload.size());
    const uint8_t mask[4] = {0x12, 0x34, 0x56, 0x78};
    f.append(reinterpret_cast<const char*>(mask), 4);
    for (size_t i = 0; i < payload.size(); ++i) f += static_cast<char>(payload[i] ^ mask[i % 4]);
    SendAll(f);
  }
  // A request from name/value pairs, each value a JSON string.
  void Send(std::initializer_list<std::pair<std::string, std::string>> fields) {
    std::string json = "{";
    for (const auto& [n, v] : fields)
      json += (json.size() > 1 ? "," : "") + JSONString(n) + ":" + JSONString(v);
    SendText(json + "}");
  }

  struct Frame {
    int opcode = -1;  // -1: nothing within the wait; -2: the connection ended
    std::string text;
    uint16_t closeCode = 0;
  };
  Frame Read(int waitMs = 5000) {
    Frame fr;
    uint8_t h[2];
    if (!RecvExact(reinterpret_cast<char*>(h), 2, waitMs)) {
      fr.opcode = ended_ ? -2 : -1;
      return fr;
    }
    fr.opcode = h[0] & 0x0F;
    uint64_t len = h[1] & 0x7F;
    if (len == 126) {
      uint8_t b[2];
      RecvExact(reinterpret_cast<char*>(b), 2, 5000);
      len = (b[0] << 8) | b[1];
    } else if (len == 127) {
      uint8_t b[8];
      RecvExact(reinterpret_cast<char*>(b), 8, 5000);
      len = 0;
      for (uint8_t x : b) len = (len << 8) | x;
    }
    std::string payload(len, '\0');
    if (len) RecvExact(payload.data(), len, 5000);
    if (fr.opcode == 8 && len >= 2)
      fr.closeCode = static_cast<uint16_t>((uint8_t(payload[0]) << 8) | uint8_t(payload[1]));
    else
      fr.text = payload;
    return fr;
  }
  // The next text frame whose command is not a ping; empty when none comes in time.
  TStringList Next(int waitMs = 5000) {
    // Under a virtual clock idle connections ping often: the wait bounds the whole search.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
      int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      end - std::chrono::steady_clock::now())
                                      .count());
      if (left <= 0) return {};
      Frame f = Read(left);
      if (f.opcode != 1) return {};
      TStringList p = ParseJSONObject(f.text);
      if (p.Values("Command") != "Ping") return p;
    }
  }
  // Reads frames until one with that command (skipping others); empty on time-out.
  TStringList Until(const std::string& command, std::vector<std::string>* seen = nullptr) {
    for (;;) {
      TStringList p = Next();
      if (p.Count() == 0) return p;
      if (seen) seen->push_back(p.Values("Command"));
      if (p.Values("Command") == command) return p;
    }
  }
  // True when the server closed the connection within the wait.
  bool Ended(int waitMs = 5000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
      int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      end - std::chrono::steady_clock::now())
                                      .count());
      if (left <= 0) return false;
      Frame f = Read(left);
      if (f.opcode == -2) return true;
      if (f.opcode == -1) return false;
    }
  }

 private:
  void SendAll(const std::string& s) {
    size_t off = 0;
    while (off < s.size()) {
      ssize_t n = ::send(fd_, s.data() + off, s.size() - off, MSG_NOSIGNAL);
      if (n <= 0) throw std::runtime_error("send failed");
      off += static_cast<size_t>(n);
    }
  }
  bool RecvExact(char* p, size_t n, int waitMs) {
    size_t got = 0;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (got < n) {
      int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      end - std::chrono::steady_clock::now())
                                      .count());
      if (left <= 0) return false;
      pollfd pf{fd_, POLLIN, 0};
      if (::poll(&pf, 1, left) <= 0) continue;
      ssize_t r = ::recv(fd_, p + got, n - got, 0);
      if (r <= 0) {
        ended_ = true;
        return false;
      }
      got += static_cast<size_t>(r);
    }
    return true;
  }

  int fd_ = -1;
  bool ended_ = false;
};

}  // namespace zr::test
