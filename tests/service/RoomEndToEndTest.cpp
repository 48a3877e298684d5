// The room as two players and an operator meet it: the real program, a console and two
// player clients over loopback WebSockets, the HTTP API for the table.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

#include "foundation/Json.h"
#include "foundation/SQLite3Wrap.h"
#include "foundation/TextUtils.h"
#include "net/ProgramWsClient.h"
#include "platform/RegistryKey.h"

namespace zr {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using WSClient = nettest::TProgramWsClient;
using nettest::FreeLoopbackPort;

std::string Field(const std::string& json, const std::string& name) { return ParseJSONObject(json).Values(name); }

std::string PasswordHash(const std::string& password, const std::string& salt) {
  return salt + "-" + SHA256Hex(SHA256Hex(password + salt));
}

class RoomEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    exe_ = (fs::path(ZR_BINARY_DIR) / "src/service/main/pokercorvane7").string();
    char tmpl[] = "/tmp/zr_room_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    registry_ = dir_ + "/registry.conf";
    http_ = FreeLoopbackPort();
    ws_ = FreeLoopbackPort();
    std::ofstream(registry_) << "DataFolder=" << dir_ << "/data\nHTTPPort=" << http_ << "\nWSPort=" << ws_
                             << "\nLocalIP=127.0.0.1\n";
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    fs::remove_all(dir_);
  }

  // The program in the background with the console's first password set.
  void StartProgram() {
    ASSERT_EQ(std::system(("printf 'letmein\\n' | '" + exe_ + "' --set-admin-password --registry '" + registry_ +
                           "' 2>/dev/null")
                              .c_str()),
              0);
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      int o = open((dir_ + "/stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(o, 1);
      dup2(o, 2);
      execl(exe_.c_str(), exe_.c_str(), "--registry", registry_.c_str(), "ManualStart", nullptr);
      _exit(127);
    }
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
            SHA256Hex("letmein" + stored.substr(0, 8)) + "\",\"NextHash\":\"" + PasswordHash("letmein", "0F0E0D0C") +
            "\"}");
    EXPECT_EQ(Field(ws.Expect("AdminLogin"), "UserName"), "Administrator");
    return Field(salt, "SessionID");
  }
  // A new account made and logged in by the client itself, as the browser does; an
  // existing account (create false) only logs in again.
  void PlayerLogin(WSClient& c, const std::string& name, const std::string& pc, bool create = true) {
    c.Send({{"Response", "Session"}, {"PNum", "1"}, {"Version", "7.29"}, {"PC", pc}});
    const std::string session = c.Expect("Session");
    ASSERT_FALSE(session.empty());
    const std::string id = Field(session, "ID");
    if (create)
      c.Send({{"Response", "NewAccount"}, {"ID", id}, {"PNum", "2"}, {"Player", name}, {"RealName", name},
              {"Hash", PasswordHash("pw", "1A2B3C4D")}, {"Email", name + "@example.com"}, {"Avatar", "3"}});
    c.Send({{"Response", "LoginRequest"}, {"ID", id}, {"PNum", "3"}, {"Player", name}});
    const std::string salt = Field(c.Expect("LoginSalt"), "Salt");
    c.Send({{"Response", "Login"}, {"ID", id}, {"PNum", "4"}, {"Player", name}, {"Hash", SHA256Hex("pw" + salt)},
            {"NextHash", PasswordHash("pw", "99887766")}});
    const std::string login = c.Expect("Login");
    ASSERT_EQ(Field(login, "Status"), "Ok") << login;
    ids_[&c] = id;
    pnum_[&c] = 5;
  }
  void Request(WSClient& c, const std::string& name,
               std::initializer_list<std::pair<std::string, std::string>> fields = {}) {
    std::string json = "{\"Response\":" + JSONString(name) + ",\"ID\":" + JSONString(ids_[&c]) +
                       ",\"PNum\":\"" + std::to_string(pnum_[&c]++) + "\"";
    for (const auto& [n, v] : fields) json += "," + JSONString(n) + ":" + JSONString(v);
    c.Send(json + "}");
  }
  std::string API(const std::string& query) {
    nettest::TClient http(http_);
    http.Send("GET /api?Password=apipw&" + query + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    const std::string reply = http.ReadAll();
    const size_t body = reply.find("\r\n\r\n");
    return body == std::string::npos ? reply : reply.substr(body + 4);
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
  // The console logged in, the API open and the game server online.
  std::function<void(const std::string&, const std::string&)> StartRoom(std::unique_ptr<WSClient>& console) {
    StartProgram();
    console = Connect("/admin");
    EXPECT_TRUE(console && console->upgraded);
    const std::string sid = ConsoleLogin(*console);
    WSClient* c = console.get();
    auto cmd = [c, sid](const std::string& command, const std::string& fields) {
      c->Send("{\"Command\":\"" + command + "\",\"SessionID\":\"" + sid + "\"" +
              (fields.empty() ? "" : "," + fields) + "}");
    };
    for (const auto& [key, value] :
         {std::pair<std::string, std::string>{"SiteName", "Test Room"}, {"EnableAPI", "Yes"},
          {"APIHash", PasswordHash("apipw", "5A5A5A5A")}}) {
      cmd("SystemEdit", "\"Key\":\"" + key + "\",\"Value\":" + JSONString(value));
      EXPECT_FALSE(c->Expect("SystemUpdate").empty()) << key;
    }
    cmd("ServerStart", "");
    for (auto until = Clock::now() + 30s; Clock::now() < until;) {
      if (API("Command=SystemStats").rfind("Result=Ok", 0) == 0) break;
      std::this_thread::sleep_for(100ms);
    }
    return cmd;
  }

  std::string Balance(const std::string& player) {
    const std::string reply = API("Command=AccountsGet&Player=" + player);
    const size_t at = reply.find("\r\nBalance=");
    return at == std::string::npos ? reply : reply.substr(at + 10, reply.find("\r\n", at + 10) - at - 10);
  }

  std::string exe_, dir_, registry_;
  uint16_t http_ = 0, ws_ = 0;
  pid_t pid_ = 0;
  std::map<WSClient*, std::string> ids_;
  std::map<WSClient*, int> pnum_;
};

TEST_F(RoomEndToEndTest, TwoPlayersChatTransferSeeATableAndAreLoggedOutAtStop) {
  StartProgram();
  auto console = Connect("/admin");
  ASSERT_TRUE(console && console->upgraded);
  const std::string sid = ConsoleLogin(*console);
  auto cmd = [&](const std::string& command, const std::string& fields = "") {
    console->Send("{\"Command\":\"" + command + "\",\"SessionID\":\"" + sid + "\"" +
                  (fields.empty() ? "" : "," + fields) + "}");
  };
  auto set = [&](const std::string& key, const std::string& value) {
    cmd("SystemEdit", "\"Key\":\"" + key + "\",\"Value\":" + JSONString(value));
    const std::string pushed = console->Expect("SystemUpdate");
    EXPECT_FALSE(pushed.empty()) << key;
  };
  set("SiteName", "Test Room");
  set("EnableAPI", "Yes");
  set("APIHash", PasswordHash("apipw", "5A5A5A5A"));
  set("AllowTransfers", "Yes");
  cmd("ServerStart");
  for (auto until = Clock::now() + 30s; Clock::now() < until;) {
    if (API("Command=SystemStats").rfind("Result=Ok", 0) == 0) break;
    std::this_thread::sleep_for(100ms);
  }

  auto ann = Connect("/");
  auto bob = Connect("/");
  ASSERT_TRUE(ann && ann->upgraded && bob && bob->upgraded);
  PlayerLogin(*ann, "Ann", "pc-ann");
  PlayerLogin(*bob, "Bob", "pc-bob");
  ASSERT_EQ(API("Command=AccountsIncBalance&Player=Ann&Amount=100"), "Result=Ok\r\nBalance=100\r\n");

  // Lobby chat reaches the other player and the day's chat log gains its line.
  const auto sent = Clock::now();
  Request(*ann, "LobbyChat", {{"Text", "hello room"}});
  const std::string chat = bob->Expect("LobbyChat");
  const auto took = Clock::now() - sent;
  EXPECT_EQ(Field(chat, "Text"), "hello room") << chat;
  RecordProperty("lobby_chat_ms", static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
  // The log writer may hold the line a moment.
  std::string log;
  for (auto until = Clock::now() + 5s; log.find("hello room") == std::string::npos && Clock::now() < until;) {
    std::this_thread::sleep_for(50ms);
    for (const auto& e : fs::directory_iterator(dir_ + "/data/Logs"))
      if (e.path().filename().string().rfind("LobbyChat", 0) == 0) {
        std::ifstream in(e.path());
        std::stringstream all;
        all << in.rdbuf();
        log = all.str();
      }
  }
  EXPECT_NE(log.find("hello room"), std::string::npos) << log;

  // A transfer moves the chips once and shows in both transaction lists.
  Request(*ann, "Transfer", {{"Action", "Finish"}, {"Primary", "Yes"}, {"Amount", "30"}, {"Recipient", "bob"}});
  for (auto until = Clock::now() + 5s; Clock::now() < until;) {
    if (Balance("Bob") == "30") break;
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(Balance("Bob"), "30");
  EXPECT_EQ(Balance("Ann"), "70");
  for (WSClient* c : {ann.get(), bob.get()}) {
    Request(*c, "Transactions", {{"Days", "1"}});
    const std::string list = c->Expect("Transactions");
    EXPECT_NE(list.find(c == ann.get() ? "Transfer to Bob" : "Transfer from Ann"), std::string::npos) << list;
  }

  // A table put online appears in both lobbies (the list broadcaster sends about once a second).
  ASSERT_EQ(API("Command=RingGamesAdd&Name=Table%201&Seats=6&SmallBlind=1&BigBlind=2&BuyInMin=20&BuyInMax=200&BuyInDef=100"),
            "Result=Ok");
  ASSERT_EQ(API("Command=RingGamesOnline&Name=Table%201"), "Result=Ok");
  for (WSClient* c : {ann.get(), bob.get()}) {
    const auto until = Clock::now() + 5s;
    std::string row;
    while (row.empty() && Clock::now() < until) {
      const std::string t = c->Next(200);
      if (Field(t, "Command") == "RingGameLobby" && t.find("Table 1") != std::string::npos) row = t;
    }
    EXPECT_FALSE(row.empty()) << (c == ann.get() ? "Ann" : "Bob");
  }

  // Stopping the game server logs both players out with the terminated message.
  cmd("ServerStop");
  for (WSClient* c : {ann.get(), bob.get()}) {
    const std::string message = c->Expect("Message", 10000);
    EXPECT_NE(message.find("terminated"), std::string::npos) << message;
  }

  kill(pid_, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(pid_, &status, 0), pid_);
  pid_ = 0;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  // The console's setting changes reached System.db.
  TSQLite3Database db;
  db.Open(dir_ + "/data/System.db");
  auto st = db.Prepare("SELECT Value FROM Settings WHERE Property = ?");
  for (const char* key : {"SiteName", "EnableAPI", "AllowTransfers"}) {
    st->BindText(1, key);
    ASSERT_EQ(st->Step(), kSQLiteRow) << key;
    EXPECT_EQ(st->ColumnText(0), std::string(key) == "SiteName" ? "Test Room" : "Yes") << key;
    st->Reset();
  }
}

// The places where one layer reaches another, met as the console, the API and players do.
TEST_F(RoomEndToEndTest, ConsoleAndAPIReachEachOther) {
  std::unique_ptr<WSClient> console;
  auto cmd = StartRoom(console);
  ASSERT_TRUE(console);

  // An API setting change reaches the open console.
  ASSERT_EQ(API("Command=SystemSet&Property=SiteName&Value=Seam%20Room"), "Result=Ok");
  const std::string update = ExpectWith(*console, "SystemUpdate", "Key", "SiteName");
  EXPECT_EQ(Field(update, "Value"), "Seam Room") << update;

  // The console's ring view follows the table's player list after its first snapshot.
  ASSERT_EQ(API("Command=RingGamesAdd&Name=Table%201&Seats=6&SmallBlind=1&BigBlind=2&BuyInMin=20&BuyInMax=200&BuyInDef=100"),
            "Result=Ok");
  ASSERT_EQ(API("Command=RingGamesOnline&Name=Table%201"), "Result=Ok");
  cmd("RingGamesView", "\"Action\":\"Open\",\"Table\":\"Table 1\"");
  EXPECT_EQ(Field(console->Expect("RingGamesPlaying", 20000), "Count"), "0");
  auto ann = Connect("/");
  ASSERT_TRUE(ann && ann->upgraded);
  PlayerLogin(*ann, "Ann", "pc-ann");
  ASSERT_EQ(API("Command=AccountsIncBalance&Player=Ann&Amount=100"), "Result=Ok\r\nBalance=100\r\n");
  Request(*ann, "RequestSeat", {{"Table", "Table 1"}, {"Type", "R"}, {"Seat", "2"}});
  Request(*ann, "RSVP", {{"Table", "Table 1"}, {"Type", "R"}, {"BuyIn", "50"}, {"AutoRebuy", "No"}});
  const std::string playing = ExpectWith(*console, "RingGamesPlaying", "Count", "1");
  EXPECT_NE(playing.find("Ann"), std::string::npos) << playing;
}

TEST_F(RoomEndToEndTest, TournamentTablesKeepTheirRightsTextsHistoryAndPlayers) {
  std::unique_ptr<WSClient> console;
  StartRoom(console);
  ASSERT_TRUE(console);
  ASSERT_EQ(API("Command=TournamentsAdd&Name=Cup&Seats=2&MaxEntrants=2&MinPlayers=2&StartFull=Yes&BuyIn=10&EntryFee=0"
                "&PermObserverChat=VIP"),
            "Result=Ok");
  ASSERT_EQ(API("Command=TournamentsOnline&Name=Cup"), "Result=Ok");
  auto ann = Connect("/");
  auto bob = Connect("/");
  auto cid = Connect("/");
  ASSERT_TRUE(ann && ann->upgraded && bob && bob->upgraded && cid && cid->upgraded);
  PlayerLogin(*ann, "Ann", "pc-ann");
  PlayerLogin(*bob, "Bob", "pc-bob");
  PlayerLogin(*cid, "Cid", "pc-cid");
  for (const char* p : {"Ann", "Bob"}) {
    ASSERT_EQ(API(std::string("Command=AccountsIncBalance&Player=") + p + "&Amount=100"), "Result=Ok\r\nBalance=100\r\n");
  }
  const std::string table = "Cup - Table 1";
  for (WSClient* c : {ann.get(), bob.get()}) Request(*c, "Register", {{"Table", "Cup"}, {"Type", "T"}});
  for (WSClient* c : {ann.get(), bob.get()}) ASSERT_FALSE(ExpectWith(*c, "OpenTable", "Table", table).empty());

  // An observer sees the table's banners and the invitation to register.
  Request(*cid, "OpenTable", {{"Table", table}, {"Type", "T"}});
  const std::string banners = ExpectWith(*cid, "TableBanners", "Table", table);
  EXPECT_FALSE(Field(banners, "Left").empty()) << banners;
  EXPECT_EQ(Field(ExpectWith(*cid, "TableMessage", "Table", table), "Text"), "Register for tournament in lobby window");

  // Without the observer chat right he is refused with the table's text; a player speaks,
  // and the line is in the table's hand history.
  Request(*cid, "Chat", {{"Table", table}, {"Type", "T"}, {"Text", "psst"}});
  EXPECT_EQ(Field(ExpectWith(*cid, "Message", "Table", table), "Text"),
            "You do not have the required observer chat permission at this table");
  Request(*ann, "Chat", {{"Table", table}, {"Type", "T"}, {"Text", "good luck"}});
  const std::string heard = ExpectWith(*bob, "Chat", "Player", "Ann");
  EXPECT_EQ(Field(heard, "Text"), "good luck") << heard;
  std::string found;
  for (auto until = Clock::now() + 10s; found.empty() && Clock::now() < until;) {
    for (const auto& e : fs::recursive_directory_iterator(dir_ + "/data"))
      if (e.is_regular_file() && e.path().string().find("HandHistory") != std::string::npos) {
        std::ifstream in(e.path());
        std::stringstream all;
        all << in.rdbuf();
        if (all.str().find("Ann: \"good luck\"") != std::string::npos) found = e.path().string();
      }
    if (found.empty()) std::this_thread::sleep_for(50ms);
  }
  EXPECT_NE(found.find("Cup"), std::string::npos) << "no hand history holds the line";

  // A seated player who logs in again is back at his table.
  auto again = Connect("/");
  ASSERT_TRUE(again && again->upgraded);
  PlayerLogin(*again, "Ann", "pc-ann", false);
  const std::string reopened = ExpectWith(*again, "OpenTable", "Table", table);
  EXPECT_EQ(Field(reopened, "Game"), "holdem") << reopened;
}

}  // namespace
}  // namespace zr
