#pragma once
// Console test fixture: a private data folder and registry file, fresh account globals, a
// virtual clock, and fake connections whose bytes the tests write and read.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "accounts/AccountSettings.h"
#include "accounts/Accounts.h"
#include "accounts/AdminRights.h"
#include "admin/AdminAccess.h"
#include "admin/AdminCommands.h"
#include "admin/AdminData.h"
#include "admin/AdminSession.h"
#include "foundation/EventLog.h"
#include "foundation/Globals.h"
#include "foundation/Json.h"
#include "foundation/SysSettings.h"
#include "foundation/Text.h"
#include "foundation/TextUtils.h"
#include "platform/Clock.h"
#include "support/SettingOverride.h"

namespace zr::test {

// A field of a console answer (a JSON object).
inline std::string Field(const std::string& json, const std::string& name) {
  return ParseJSONObject(json).Values(name);
}
// A field holding a JSON array, its items joined with "|".
inline std::string Items(const std::string& json, const std::string& name) {
  TStringList l = ParseJSONArray(Field(json, name));
  std::string out;
  for (int i = 0; i < l.Count(); ++i) out += (i ? "|" : "") + l[i];
  return out;
}
// The lines of an answer's message, joined with "|".
inline std::string Lines(const std::string& json) { return Items(json, "Message"); }
inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream b;
  b << in.rdbuf();
  return b.str();
}

// A connection whose input the test fills and whose output it reads.
class FakeLink : public TAdminLink, public TConnContext {
 public:
  std::string in;
  size_t pos = 0;
  std::string out;
  bool closed = false;
  bool failWrites = false;

  TConnContext& Context() override { return *this; }
  bool DataWaiting() override { return pos < in.size(); }
  void ReadExact(uint8_t* buffer, size_t n) override {
    if (in.size() - pos < n) throw ENetTimeout();
    std::copy(in.begin() + static_cast<long>(pos), in.begin() + static_cast<long>(pos + n), buffer);
    pos += n;
  }
  void Write(std::string_view bytes) override {
    if (failWrites) throw EConnClosed();
    out.append(bytes);
  }
  void CloseConnection() noexcept override { closed = true; }
  void Close() noexcept override { closed = true; }

  // The texts of the server frames written so far (and forgets them).
  std::vector<std::string> Texts() {
    std::vector<std::string> texts;
    size_t i = 0;
    while (i + 2 <= out.size()) {
      uint64_t len = static_cast<uint8_t>(out[i + 1]);
      size_t head = 2;
      if (len == 126) {
        len = (uint64_t(uint8_t(out[i + 2])) << 8) | uint8_t(out[i + 3]);
        head = 4;
      } else if (len == 127) {
        len = 0;
        for (int k = 0; k < 8; ++k) len = (len << 8) | uint8_t(out[i + 2 + k]);
        head = 10;
      }
      texts.push_back(out.substr(i + head, len));
      i += head + len;
    }
    out.clear();
    return texts;
  }
};

// A client frame: FIN + opcode, masked, the shortest or the requested length form.
inline std::string ClientFrame(std::string_view payload, int opcode = 1, bool masked = true,
                               int lengthForm = 0) {
  std::string f;
  f += static_cast<char>(0x80 | opcode);
  const uint64_t n = payload.size();
  const char m = masked ? static_cast<char>(0x80) : 0;
  const int form = lengthForm ? lengthForm : (n <= 125 ? 7 : n <= 65535 ? 16 : 64);
  if (form == 7) {
    f += static_cast<char>(m | n);
  } else if (form == 16) {
    f += static_cast<char>(m | 126);
    f += static_cast<char>(n >> 8);
    f += static_cast<char>(n & 0xFF);
  } else {
    f += static_cast<char>(m | 127);
    for (int i = 7; i >= 0; --i) f += static_cast<char>((n >> (8 * i)) & 0xFF);
  }
  const uint8_t key[4] = {0x12, 0x34, 0x56, 0x78};
  if (masked) f.append(reinterpret_cast<const char*>(key), 4);
  for (size_t i = 0; i < payload.size(); ++i)
    f += masked ? static_cast<char>(payload[i] ^ key[i % 4]) : payload[i];
  return f;
}

// A console connected through AdminConnect.
struct Console {
  FakeLink link;
  std::string id;

  explicit Console(const std::string& ip = "203.0.113.5") {
    AdminConnect(link, ip, "");
    id = link.ConnectRec()->ID();
  }
  ~Console() { AdminDisconnect(link); }

  ZRHold<TAdminSession> Session() { return FindAdminSession(id); }
  // Dispatches a message as the loop would (SessionID added unless given).
  void Send(std::string json) { ProcessPacket(*Session(), ParseJSONObject(json)); }
  void Cmd(const std::string& command, const std::string& fields = "") {
    Send("{\"Command\":\"" + command + "\",\"SessionID\":\"" + id + "\"" +
         (fields.empty() ? "" : "," + fields) + "}");
  }
  // Everything queued for the console, oldest first (and forgets it).
  std::vector<std::string> Queued() {
    std::vector<std::string> texts;
    std::string t;
    while (Session()->QueueNext(t)) texts.push_back(t);
    return texts;
  }
  std::string Last() {
    auto q = Queued();
    return q.empty() ? std::string() : q.back();
  }
  // Logs in as a user with a known proof of password.
  TStringList LoginPacket(const std::string& user, const std::string& password,
                          const std::string& salt, const std::string& nextSalt) {
    TStringList p;
    p.Add("Hash=" + SHA256Hex(password + salt));
    p.Add("NextHash=" + nextSalt + "-" + SHA256Hex(SHA256Hex(password + nextSalt)));
    (void)user;
    return p;
  }
};

inline std::string StoredHash(const std::string& password, const std::string& salt) {
  return salt + "-" + SHA256Hex(SHA256Hex(password + salt));
}

class AdminTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zr_admin_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = std::string(tmpl) + "/";
    oldFolder_ = Globals().DataFolder();
    Globals().SetDataFolder(dir_);
    module_ = std::make_unique<ScopedAccountsModule>();
    clock_ = std::make_unique<ScopedClock>(vclock_);
    settings_.push_back(std::make_unique<SettingOverride>(vtLogErrorDupes, "0"));
    settings_.push_back(
        std::make_unique<SettingOverride>(vtAdminHash, StoredHash("secret", "0A1B2C3D")));
    settings_.push_back(std::make_unique<SettingOverride>(vtAdminWhitelist, ""));
    settings_.push_back(std::make_unique<SettingOverride>(vtAdminTimeout, "0"));
    settings_.push_back(std::make_unique<SettingOverride>(vtBadPasswordMax, "0"));
    SetAdminRegistryFile(dir_ + "registry.conf");
    ClearReconnectTokens();
    LogData().ClearEventLog();
    LogData().ClearErrorLog();
  }
  void TearDown() override {
    for (const std::string& p : SplitString(AdminRights().GetProfiles(), '|'))
      if (!p.empty()) AdminRights().SetRights(p, "");
    AdminSessionList().Clear(true);
    std::string a, k;
    while (AdminSessionsGUIQueue().QueueNext(a, k)) {
    }
    AdminData().CloseDB();
    settings_.clear();
    clock_.reset();
    module_.reset();
    Globals().SetDataFolder(oldFolder_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // Logs the console in as Administrator (password "secret") and forgets the replies.
  void LoginAdministrator(Console& c, const std::string& nextSalt = "11223344") {
    std::string salt, hash;
    SplitSaltHash(SysVar(vtAdminHash).sValue(), salt, hash);
    c.Cmd("AdminLogin", "\"UserName\":\"administrator\",\"Hash\":\"" + SHA256Hex(password_ + salt) +
                            "\",\"NextHash\":\"" + StoredHash(password_, nextSalt) + "\"");
    c.Queued();
  }

  // A profile account with the password "pw".
  std::shared_ptr<TAccountData> AddProfileAccount(const std::string& name,
                                                  const std::string& profile,
                                                  const std::string& rights) {
    auto a = std::make_shared<TAccountData>(name);
    a->SetAdminProfile(profile);
    a->SetPasswordHash(StoredHash("pw", "CAFEBABE"));
    EXPECT_TRUE(AccountList().AddKeyObject(name, a));
    if (!profile.empty()) AdminRights().SetRights(profile, rights);
    return a;
  }
  void LoginAccount(Console& c, const std::string& name, const std::string& pw = "pw") {
    ZRHold<TAccountData> a = AccountList().GetKey<TAccountData>(name);
    std::string salt, hash;
    SplitSaltHash(a->PasswordHash(), salt, hash);
    c.Cmd("AdminLogin", "\"UserName\":\"" + name + "\",\"Hash\":\"" + SHA256Hex(pw + salt) +
                            "\",\"NextHash\":\"" + StoredHash(pw, "DEADBEEF") + "\"");
  }

  std::string dir_, oldFolder_;
  std::string password_ = "secret";
  VirtualClock vclock_;
  std::unique_ptr<ScopedClock> clock_;
  std::unique_ptr<ScopedAccountsModule> module_;
  std::vector<std::unique_ptr<SettingOverride>> settings_;
};

}  // namespace zr::test
