#pragma once
// A WebSocket on the running program as a browser page holds it (the console under "/admin",
// a player client elsewhere), for tests that start the program itself.
#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "foundation/Json.h"
#include "net/NetTestClient.h"

namespace zr::nettest {

class TProgramWsClient {
 public:
  // pagePort: the HTTP port of the page the Origin header names (the listener checks it).
  TProgramWsClient(uint16_t port, uint16_t pagePort, const std::string& path = "/admin")
      : c_(port) {
    c_.Send("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
            "\r\nOrigin: http://127.0.0.1:" + std::to_string(pagePort) +
            "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    std::string head;
    while (head.find("\r\n\r\n") == std::string::npos) {
      const std::string more = c_.Read(1, 5000);
      if (more.empty()) break;
      head += more;
    }
    upgraded = head.rfind("HTTP/1.1 101", 0) == 0;
  }
  void Send(const std::string& json) { c_.Send(MaskedTextFrame(json)); }
  void SendRaw(const std::string& bytes) { c_.Send(bytes); }
  // A request from name/value pairs, each value a JSON string.
  void Send(std::initializer_list<std::pair<std::string, std::string>> fields) {
    std::string json = "{";
    for (const auto& [n, v] : fields)
      json += (json.size() > 1 ? "," : "") + JSONString(n) + ":" + JSONString(v);
    Send(json + "}");
  }
  // The next text frame, pings skipped; empty after the limit or at the end. A close frame
  // reads as "close".
  std::string Next(int limitMs) {
    for (;;) {
      const std::string h = c_.Read(2, limitMs);
      if (h.size() < 2) return {};
      uint64_t len = static_cast<uint8_t>(h[1]) & 0x7F;
      if (len == 126) {
        const std::string l = c_.Read(2, limitMs);
        len = (uint64_t(uint8_t(l[0])) << 8) | uint8_t(l[1]);
      } else if (len == 127) {
        const std::string l = c_.Read(8, limitMs);
        len = 0;
        for (char b : l) len = (len << 8) | uint8_t(b);
      }
      const std::string text = len ? c_.Read(len, limitMs) : std::string();
      if ((h[0] & 0x0F) == 8) {
        if (text.size() >= 2)
          closeCode = static_cast<uint16_t>((uint8_t(text[0]) << 8) | uint8_t(text[1]));
        return "close";
      }
      if (ParseJSONObject(text).Values("Command") != "Ping") return text;
    }
  }
  // The next frame with that command (others skipped, and kept when asked); empty when none
  // comes in time.
  std::string Expect(const std::string& command, int limitMs = 5000,
                     std::vector<std::string>* skipped = nullptr) {
    using Clock = std::chrono::steady_clock;
    const auto until = Clock::now() + std::chrono::milliseconds(limitMs);
    while (Clock::now() < until) {
      const int left = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
      const std::string t = Next(std::max(left, 1));
      if (t.empty()) return {};
      if (ParseJSONObject(t).Values("Command") == command) return t;
      if (skipped) skipped->push_back(t);
    }
    return {};
  }
  bool upgraded = false;
  uint16_t closeCode = 0;  // of the last close frame Next read

 private:
  TClient c_;
};

}  // namespace zr::nettest
