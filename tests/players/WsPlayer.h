#pragma once
// A player in a real browser's place over one loopback WebSocket: its session ID, the
// numbers of the packets it sends, and the client's own steps to a session and a login.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "accounts/AccountSettings.h"
#include "foundation/Json.h"
#include "foundation/TextUtils.h"
#include "players/Sessions.h"
#include "players/WsLoopback.h"

namespace zr::test {

struct WsPlayer {
  std::unique_ptr<WsTestClient> ws;
  std::string id;
  int pnum = 1;

  void Send(const std::string& response,
            std::vector<std::pair<std::string, std::string>> more = {}) {
    std::string json = "{" + JSONString("Response") + ":" + JSONString(response) + "," +
                       JSONString("ID") + ":" + JSONString(id) + "," + JSONString("PNum") + ":" +
                       JSONString(std::to_string(++pnum));
    for (const auto& [n, v] : more) json += "," + JSONString(n) + ":" + JSONString(v);
    ws->SendText(json + "}");
  }
  // Connects to port and opens a session from the PC pc.
  void OpenSession(uint16_t port, const std::string& pc) {
    ws = std::make_unique<WsTestClient>(port);
    ws->Send({{"Response", "Session"}, {"PNum", "1"}, {"Version", kClientVersion}, {"PC", pc}});
    id = ws->Until("Session").Values("ID");
    ASSERT_FALSE(id.empty());
  }
  // A new account of that name with the password "pw", made and logged in.
  void CreateAndLogIn(const std::string& name) {
    Send("NewAccount", {{"Player", name},
                        {"Hash", MakePasswordHash("pw", "1A2B3C4D")},
                        {"Email", name + "@example.com"},
                        {"Avatar", "1"}});
    ASSERT_EQ(ws->Until("Message").Values("Text"), "New account has been created for " + name);
    Send("LoginRequest", {{"Player", name}});
    const std::string salt = ws->Until("LoginSalt").Values("Salt");
    Send("Login", {{"Player", name},
                   {"Hash", SHA256Hex("pw" + salt)},
                   {"NextHash", MakePasswordHash("pw", "99887766")}});
    ASSERT_EQ(ws->Until("Login").Values("Status"), "Ok");
  }
};

}  // namespace zr::test
