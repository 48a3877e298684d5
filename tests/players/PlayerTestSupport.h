#pragma once
// Player-session fixture: an in-memory connection standing in for a WebSocket (frames in,
// frames out, close codes), fresh account globals, a virtual clock (a step's one-second
// waits cost nothing) and an empty session registry.
#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "accounts/AccountSettings.h"
#include "accounts/Accounts.h"
#include "accounts/ConnectionLog.h"
#include "foundation/ClientLogGate.h"
#include "foundation/EventLog.h"
#include "foundation/Globals.h"
#include "foundation/Json.h"
#include "foundation/SysSettings.h"
#include "foundation/TextUtils.h"
#include "platform/Clock.h"
#include "players/PlayerHooks.h"
#include "players/Sessions.h"
#include "support/SettingOverride.h"

namespace zr::test {

// An empty data folder in the temporary directory for one test; the old folder comes back
// and the files go after.
class ScopedDataFolder {
 public:
  explicit ScopedDataFolder(const std::string& name)
      : old_(Globals().DataFolder()),
        dir_(std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    Globals().SetDataFolder(dir_.string() + "/");
  }
  ~ScopedDataFolder() {
    Globals().SetDataFolder(old_);
    std::filesystem::remove_all(dir_);
  }
  ScopedDataFolder(const ScopedDataFolder&) = delete;
  ScopedDataFolder& operator=(const ScopedDataFolder&) = delete;
  const std::filesystem::path& Path() const { return dir_; }

 private:
  std::string old_;
  std::filesystem::path dir_;
};

struct FakeNetError : std::runtime_error {
  FakeNetError() : std::runtime_error("Connection closed gracefully.") {}
};

class FakeConn : public TPlayerConnection, public TConnContext {
 public:
  explicit FakeConn(std::string peer = "10.0.0.1") : peer_(std::move(peer)) {}
  ~FakeConn() override { ReleaseConnectRec(); }

  TConnContext& Context() override { return *this; }
  bool ReadFrame(std::string& text, bool& close) override {
    std::lock_guard<std::mutex> g(m_);
    if (closed_) throw FakeNetError();
    if (in_.empty()) return false;
    text = in_.front();
    in_.pop_front();
    close = false;
    return true;
  }
  void WriteText(std::string_view text) override { WriteTexts({text}); }
  // Every call is one write, whatever the number of frames (WriteCalls).
  void WriteTexts(const std::vector<std::string_view>& texts) override {
    std::unique_lock<std::mutex> g(m_);
    ++writing_;
    released_.wait(g, [&] { return !holdWrites_; });
    --writing_;
    if (closed_ || failWrites_) throw FakeNetError();
    ++writeCalls_;
    for (std::string_view t : texts) out_.emplace_back(t);
  }
  // Off unless TakeWritesNow: then frames are taken at once, as a plain socket with room
  // does; each call is one write too.
  bool WriteTextsNow(const std::vector<std::string_view>& texts) noexcept override {
    std::lock_guard<std::mutex> g(m_);
    if (!writesNow_ || closed_) return false;
    ++writeCalls_;
    for (std::string_view t : texts) out_.emplace_back(t);
    return true;
  }
  void SendClose(uint16_t code) noexcept override {
    std::lock_guard<std::mutex> g(m_);
    closeCodes_.push_back(code);
  }
  void CloseSocket() noexcept override {
    std::lock_guard<std::mutex> g(m_);
    closed_ = true;
  }
  void CloseConnection() noexcept override { CloseSocket(); }
  bool Connected() const noexcept override {
    std::lock_guard<std::mutex> g(m_);
    return !closed_;
  }
  std::string PeerIP() const override { return peer_; }
  void Wake() noexcept override { ++wakes_; }
  bool IsNetworkError(const std::exception& e) const noexcept override {
    return dynamic_cast<const FakeNetError*>(&e) != nullptr;
  }

  void Push(std::string frame) {
    std::lock_guard<std::mutex> g(m_);
    in_.push_back(std::move(frame));
  }
  std::vector<std::string> TakeOut() {
    std::lock_guard<std::mutex> g(m_);
    std::vector<std::string> out;
    out.swap(out_);
    return out;
  }
  std::vector<uint16_t> CloseCodes() const {
    std::lock_guard<std::mutex> g(m_);
    return closeCodes_;
  }
  bool Closed() const { return !Connected(); }
  void FailWrites(bool on) {
    std::lock_guard<std::mutex> g(m_);
    failWrites_ = on;
  }
  void TakeWritesNow(bool on) {
    std::lock_guard<std::mutex> g(m_);
    writesNow_ = on;
  }
  int Wakes() const { return wakes_; }
  int WriteCalls() const {
    std::lock_guard<std::mutex> g(m_);
    return writeCalls_;
  }
  // Held: WriteText waits (a client that reads nothing) until released.
  void HoldWrites(bool on) {
    {
      std::lock_guard<std::mutex> g(m_);
      holdWrites_ = on;
    }
    released_.notify_all();
  }
  int WritesWaiting() const {
    std::lock_guard<std::mutex> g(m_);
    return writing_;
  }

 private:
  mutable std::mutex m_;
  std::string peer_;
  std::deque<std::string> in_;
  std::vector<std::string> out_;
  std::vector<uint16_t> closeCodes_;
  bool closed_ = false;
  bool failWrites_ = false;
  bool writesNow_ = false;
  int writeCalls_ = 0;
  bool holdWrites_ = false;
  int writing_ = 0;
  std::condition_variable released_;
  std::atomic<int> wakes_{0};
};

// A client on a fake connection: each Send runs one connection step.
class Client {
 public:
  explicit Client(std::string ip = "10.0.0.1", std::string proxy = "")
      : conn(std::make_shared<FakeConn>(ip)) {
    PlayerConnect(conn, ip, proxy);
  }
  ~Client() {
    if (!ended_) End();
  }
  // One request frame, built from name/value pairs (values as JSON strings).
  void Send(std::initializer_list<std::pair<std::string, std::string>> fields) {
    std::string json = "{";
    bool first = true;
    for (const auto& [n, v] : fields) {
      if (!first) json += ",";
      first = false;
      json += JSONString(n) + ":" + JSONString(v);
    }
    SendRaw(json + "}");
  }
  void SendRaw(std::string json) {
    conn->Push(std::move(json));
    Step();
  }
  void Step() { PlayerExecute(conn); }
  // A request with this client's ID and the next packet number.
  void Request(std::string response,
               std::initializer_list<std::pair<std::string, std::string>> more = {}) {
    std::string json = "{" + JSONString("Response") + ":" + JSONString(response) + "," +
                       JSONString("ID") + ":" + JSONString(id) + "," + JSONString("PNum") + ":" +
                       JSONString(std::to_string(++pnum));
    for (const auto& [n, v] : more) json += "," + JSONString(n) + ":" + JSONString(v);
    SendRaw(json + "}");
  }
  // Starts a session ("Session" with PNum 1) and keeps its ID and ReconKey.
  void Start(std::string pc = "PC-1") {
    Send({{"Response", "Session"}, {"PNum", "1"}, {"Version", kClientVersion}, {"PC", pc}});
    Step();
    for (const std::string& f : Frames()) {
      TStringList p = ParseJSONObject(f);
      if (p.Values("Command") == "Session") {
        id = p.Values("ID");
        reconKey = p.Values("ReconKey");
      }
    }
    pnum = 1;
  }
  // Frames written so far (and forgets them); a step first so queued packets go out.
  std::vector<std::string> Frames() {
    Step();
    return conn->TakeOut();
  }
  // The commands of the frames written so far.
  std::vector<std::string> Commands() {
    std::vector<std::string> c;
    for (const std::string& f : Frames()) c.push_back(ParseJSONObject(f).Values("Command"));
    return c;
  }
  // The last frame with that command, parsed; empty when none.
  TStringList Last(const std::string& command) {
    TStringList last;
    for (const std::string& f : Frames()) {
      TStringList p = ParseJSONObject(f);
      if (p.Values("Command") == command) last = p;
    }
    return last;
  }
  void End() {
    ended_ = true;
    PlayerDisconnect(conn);
  }
  ZRHold<TPlayerSession> Session() const { return GetSession(id); }

  std::shared_ptr<FakeConn> conn;
  std::string id, reconKey;
  int64_t pnum = 0;

 private:
  bool ended_ = false;
};

class PlayersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SessionList().Clear(true);
    Globals().ResetSessionID();
    oldDupes_ = std::make_unique<SettingOverride>(vtLogErrorDupes, "0");
    BindAccountServices();
    ClearCodeMailLimits();
    ResetClientLogGate();
    LogData().ClearEventLog();
    LogData().ClearErrorLog();
  }
  void TearDown() override {
    SessionList().Clear(true);
    Globals().ResetSessionID();
  }

  // An account with the password "secret" under a fixed salt.
  ZRHold<TAccountData> AddAccount(const std::string& name, const std::string& email = "") {
    auto a = std::make_shared<TAccountData>(name);
    a->SetPlayer(name);
    a->SetPasswordHash(MakePasswordHash("secret", kSalt));
    a->SetEmail(email.empty() ? name + "@example.com" : email);
    a->SetSuspend("0000-00-00 00:00");
    AccountList().AddKeyObject(name, a);
    return OpenHold(a);
  }
  static std::string Proof(const std::string& password = "secret") {
    return SHA256Hex(password + kSalt);
  }
  static std::string NextHash(const std::string& password) {
    return MakePasswordHash(password, kSalt);
  }
  // A password login; the stored hash becomes the one for "secret" again.
  static void Login(Client& c, const std::string& name, const std::string& password = "secret") {
    c.Request("Login",
              {{"Player", name}, {"Hash", Proof(password)}, {"NextHash", NextHash("secret")}});
  }
  static bool HasLine(const std::string& log, const std::string& text) {
    return log.find(text) != std::string::npos;
  }

  static constexpr const char* kSalt = "0A1B2C3D";
  VirtualClock clock_;
  ScopedClock scoped_{clock_};
  ScopedAccountsModule accounts_;
  std::unique_ptr<SettingOverride> oldDupes_;
};

}  // namespace zr::test
