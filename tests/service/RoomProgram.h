#pragma once
// The real program on loopback ports for end-to-end tests: a console, player clients over
// WebSockets (as the browser drives them) and the HTTP API.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "foundation/Json.h"
#include "foundation/Text.h"
#include "foundation/TextUtils.h"
#include "net/ProgramWsClient.h"
#include "platform/RegistryKey.h"
#include "service/ProgramFixture.h"

namespace zr {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using WSClient = nettest::TProgramWsClient;
using nettest::FreeLoopbackPort;

inline std::string Field(const std::string& json, const std::string& name) {
  return ParseJSONObject(json).Values(name);
}

inline std::string PasswordHash(const std::string& password, const std::string& salt) {
  return salt + "-" + SHA256Hex(SHA256Hex(password + salt));
}

class RoomProgramTest : public ProgramFixture {
 protected:
  // The program in the background with the console's first password set.
  void StartProgram() {
    ASSERT_EQ(std::system(("printf 'letmein-now\\n' | '" + exe_ +
                           "' --set-admin-password --registry '" + registry_ + "' 2>/dev/null")
                              .c_str()),
              0);
    LaunchProgram();
  }
  std::unique_ptr<WSClient> Connect(const std::string& path) {
    std::unique_ptr<WSClient> ws;
    for (auto until = Clock::now() + 60s; !ws && Clock::now() < until;) {
      try {
        ws = std::make_unique<WSClient>(ws_, http_, path);
      } catch (const std::exception&) {
        std::this_thread::sleep_for(50ms);
      }
    }
    return ws;
  }
  // Logs the administrator in; answers the console's session ID.
  std::string ConsoleLogin(WSClient& ws) {
    const std::string stored = TRegistryKey(registry_).ReadString("AdminHash");
    ws.Send("{\"Command\":\"AdminLoginRequest\",\"UserName\":\"administrator\"}");
    const std::string salt = ws.Expect("AdminLoginSalt");
    ws.Send("{\"Command\":\"AdminLogin\",\"UserName\":\"Administrator\",\"Hash\":\"" +
            SHA256Hex("letmein-now" + stored.substr(0, 8)) + "\",\"NextHash\":\"" +
            PasswordHash("letmein-now", "0F0E0D0C") + "\"}");
    EXPECT_EQ(Field(ws.Expect("AdminLogin"), "UserName"), "Administrator");
    return Field(salt, "SessionID");
  }
  // A new account made and logged in by the client itself, as the browser does; an
  // existing account (create false) only logs in again.
  void PlayerLogin(WSClient& c, const std::string& name, const std::string& pc,
                   bool create = true) {
    c.Send({{"Response", "Session"}, {"PNum", "1"}, {"Version", "7.29"}, {"PC", pc}});
    const std::string session = c.Expect("Session");
    ASSERT_FALSE(session.empty());
    const std::string id = Field(session, "ID");
    if (create)
      c.Send({{"Response", "NewAccount"},
              {"ID", id},
              {"PNum", "2"},
              {"Player", name},
              {"RealName", name},
              {"Hash", PasswordHash("pw", "1A2B3C4D")},
              {"Email", name + "@example.com"},
              {"Avatar", "3"}});
    c.Send({{"Response", "LoginRequest"}, {"ID", id}, {"PNum", "3"}, {"Player", name}});
    const std::string salt = Field(c.Expect("LoginSalt"), "Salt");
    c.Send({{"Response", "Login"},
            {"ID", id},
            {"PNum", "4"},
            {"Player", name},
            {"Hash", SHA256Hex("pw" + salt)},
            {"NextHash", PasswordHash("pw", "99887766")}});
    const std::string login = c.Expect("Login");
    ASSERT_EQ(Field(login, "Status"), "Ok") << login;
    ids_[&c] = id;
    pnum_[&c] = 5;
  }
  // Two clients connected, then logged in from their own PCs ("pc-" and the name in lower
  // case): as new accounts, or (create false) existing ones again.
  void ConnectTwo(std::unique_ptr<WSClient>& a, const std::string& aName,
                  std::unique_ptr<WSClient>& b, const std::string& bName, bool create = true) {
    a = Connect("/");
    b = Connect("/");
    ASSERT_TRUE(a && a->upgraded && b && b->upgraded);
    PlayerLogin(*a, aName, "pc-" + AsciiLower(aName), create);
    PlayerLogin(*b, bName, "pc-" + AsciiLower(bName), create);
  }
  // An existing account's login as the client sends it on a fresh connection: a session
  // from the PC pc, then the password's answer to the salt, the next hash salted nextSalt.
  static void SendLogin(WSClient& c, const std::string& player, const std::string& password,
                        const std::string& pc, const std::string& nextSalt) {
    c.Send({{"Response", "Session"}, {"PNum", "1"}, {"Version", "7.29"}, {"PC", pc}});
    const std::string id = Field(c.Expect("Session"), "ID");
    c.Send({{"Response", "LoginRequest"}, {"ID", id}, {"PNum", "2"}, {"Player", player}});
    const std::string salt = Field(c.Expect("LoginSalt"), "Salt");
    c.Send({{"Response", "Login"},
            {"ID", id},
            {"PNum", "3"},
            {"Player", player},
            {"Hash", SHA256Hex(password + salt)},
            {"NextHash", PasswordHash(password, nextSalt)}});
  }
  void Request(WSClient& c, const std::string& name,
               std::initializer_list<std::pair<std::string, std::string>> fields = {}) {
    std::string json = "{\"Response\":" + JSONString(name) + ",\"ID\":" + JSONString(ids_[&c]) +
                       ",\"PNum\":\"" + std::to_string(pnum_[&c]++) + "\"";
    for (const auto& [n, v] : fields) json += "," + JSONString(n) + ":" + JSONString(v);
    c.Send(json + "}");
  }
  // The next packet with that command whose field has the value; empty when none comes.
  static std::string ExpectWith(WSClient& c, const std::string& command, const std::string& field,
                                const std::string& value, int limitMs = 30000) {
    for (auto until = Clock::now() + std::chrono::milliseconds(limitMs); Clock::now() < until;) {
      const std::string t = c.Next(500);
      if (Field(t, "Command") == command && Field(t, field) == value) return t;
    }
    return {};
  }
  // After a click his turn does not offer: the player's buttons come again as shown, with
  // nothing bet, folded or cleared in between.
  static void ExpectButtonsAgain(WSClient& c, const std::string& shown, const std::string& click) {
    std::string again;
    std::vector<std::string> between;
    for (auto until = Clock::now() + 20s; again.empty() && Clock::now() < until;) {
      const std::string t = c.Next(100);
      if (Field(t, "Command") == "Buttons")
        again = t;
      else if (!t.empty())
        between.push_back(Field(t, "Command"));
    }
    ASSERT_FALSE(again.empty()) << "the buttons did not come again after " << click;
    for (const char* f :
         {"Button1", "Button2", "Button3", "Button4", "Call", "MinRaise", "MaxRaise"})
      EXPECT_EQ(Field(again, f), Field(shown, f)) << f << " after " << click;
    for (const std::string& command : between)
      EXPECT_TRUE(command != "Bet" && command != "FoldCards" && command != "Clear")
          << command << " after " << click;
  }
  // The whole reply (head and body) to a GET of the target.
  std::string Get(const std::string& target) {
    nettest::TClient http(http_);
    http.Send("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    return http.ReadAll();
  }
  // The body of an API reply.
  std::string API(const std::string& query, const std::string& password = "apipw") {
    const std::string reply = Get("/api?Password=" + password + "&" + query);
    const size_t body = reply.find("\r\n\r\n");
    return body == std::string::npos ? reply : reply.substr(body + 4);
  }

  std::string Balance(const std::string& player) {
    const std::string reply = API("Command=AccountsGet&Player=" + player);
    const size_t at = reply.find("\r\nBalance=");
    return at == std::string::npos ? reply
                                   : reply.substr(at + 10, reply.find("\r\n", at + 10) - at - 10);
  }

  // Today's logs of one kind (the files whose names start with prefix) together, once they
  // hold the wanted text (the log thread writes about once a second), else what they hold
  // when the time is up.
  std::string LogsWith(const std::string& prefix, const std::string& wanted,
                       Clock::duration limit) {
    std::string log;
    for (auto until = Clock::now() + limit; Clock::now() < until;
         std::this_thread::sleep_for(50ms)) {
      log.clear();
      for (const auto& e : fs::directory_iterator(dir_ + "/data/Logs"))
        if (e.path().filename().string().rfind(prefix, 0) == 0) {
          std::ifstream in(e.path());
          std::stringstream all;
          all << in.rdbuf();
          log += all.str();
        }
      if (log.find(wanted) != std::string::npos) break;
    }
    return log;
  }

  // Console command with the session's ID and the given extra JSON members.
  void Cmd(const std::string& command, const std::string& fields = "") {
    console_->Send("{\"Command\":\"" + command + "\",\"SessionID\":\"" + sid_ + "\"" +
                   (fields.empty() ? "" : "," + fields) + "}");
  }
  // A setting changed through the console's SystemEdit; answers the console's reply.
  std::string Set(const std::string& key, const std::string& value) {
    Cmd("SystemEdit", "\"Key\":\"" + key + "\",\"Value\":" + JSONString(value));
    const std::string pushed = console_->Expect("SystemUpdate");
    EXPECT_FALSE(pushed.empty()) << key;
    return pushed;
  }
  // The program running with a console logged in (console_), the API on with the password
  // "apipw", transfers allowed and the game server offline.
  void OpenRoom() {
    StartProgram();
    console_ = Connect("/admin");
    ASSERT_TRUE(console_ && console_->upgraded);
    sid_ = ConsoleLogin(*console_);
    Set("SiteName", "Test Room");
    Set("EnableAPI", "Yes");
    Set("APIHash", PasswordHash("apipw", "5A5A5A5A"));
    Set("AllowTransfers", "Yes");
  }
  // As OpenRoom, with the game server online.
  void StartRoom() {
    OpenRoom();
    ServerOnline(true);
  }
  // The game server started or stopped through the console, once the API says so.
  void ServerOnline(bool on) {
    Cmd(on ? "ServerStart" : "ServerStop");
    for (auto until = Clock::now() + 30s; Clock::now() < until;) {
      if ((API("Command=SystemStats").rfind("Result=Ok", 0) == 0) == on) return;
      std::this_thread::sleep_for(100ms);
    }
    ADD_FAILURE() << "the game server did not go " << (on ? "online" : "offline");
  }
  // Ends the program as the service manager does; answers its exit status.
  int StopProgram() {
    kill(pid_, SIGTERM);
    int status = 0;
    EXPECT_EQ(waitpid(pid_, &status, 0), pid_);
    pid_ = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // The program again on the same folder, the console logged in (the game server offline).
  void RestartWithConsole() {
    LaunchProgram();
    console_ = Connect("/admin");
    ASSERT_TRUE(console_ && console_->upgraded);
    sid_ = ConsoleLogin(*console_);
  }
  // Runs SQL on a store of the data folder (while the program is stopped).
  void ExecStore(const std::string& sql, const std::string& file = "Accounts.db") {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir_ + "/data/" + file).c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
  }
  // The next console message holding words, its lines joined by "|"; empty when none comes.
  std::string ConsoleAnswer(const std::string& words) {
    for (auto until = Clock::now() + 20s; Clock::now() < until;) {
      const std::string t = console_->Next(500);
      if (Field(t, "Command") != "AdminMessage") continue;
      const TStringList message = ParseJSONArray(Field(t, "Message"));
      std::string lines;
      for (int i = 0; i < message.Count(); ++i) lines += (i > 0 ? "|" : "") + message[i];
      if (lines.find(words) != std::string::npos) return lines;
    }
    return {};
  }

  std::unique_ptr<WSClient> console_;
  std::string sid_;
  std::map<WSClient*, std::string> ids_;
  std::map<WSClient*, int> pnum_;
};

}  // namespace zr
