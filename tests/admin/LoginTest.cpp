// Login, reconnect, rights and the access helpers.
#include <sys/stat.h>
#include <fstream>
#include <functional>
#include <memory>

#include "admin/AdminTestSupport.h"
#include "platform/RegistryKey.h"

namespace zr::test {
namespace {

TEST_F(AdminTest, AdministratorLoginRotatesTheHashAndWritesTheRegistryFile) {
  Console c;
  c.Cmd("AdminLoginRequest", "\"UserName\":\" ADMINISTRATOR \"");
  const std::string salt = Field(c.Last(), "Salt");
  EXPECT_EQ(salt, "0A1B2C3D");
  const std::string hash = SHA256Hex("secret" + salt);
  const std::string next = StoredHash("secret", "aabbccdd");
  c.Cmd("AdminLogin", "\"UserName\":\"ADMINISTRATOR\",\"Hash\":\"" + hash + "\",\"NextHash\":\"" +
                          next.substr(0, 9) + LowerCase(next.substr(9)) + "\"");
  const std::string reply = c.Last();
  EXPECT_EQ(Field(reply, "Command"), "AdminLogin");
  EXPECT_EQ(Field(reply, "UserName"), "Administrator");
  EXPECT_EQ(Field(reply, "Token").size(), 32u);
  EXPECT_EQ(c.Session()->UserName(), "Administrator");
  // Salt as sent, hash part upper-cased.
  EXPECT_EQ(SysVar(vtAdminHash).sValue(), next);
  TRegistryKey key(dir_ + "registry.conf");
  EXPECT_EQ(key.ReadString("AdminHash"), next);
  struct stat st {};
  ASSERT_EQ(stat((dir_ + "registry.conf").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Nothing secret in the logs.
  EXPECT_EQ(LogData().GetAllEvents().find(hash), std::string::npos);
  EXPECT_EQ(LogData().GetAllEvents().find(next.substr(9)), std::string::npos);

  // The same proof again is refused: the stored hash moved on.
  Console d;
  d.Cmd("AdminLogin", "\"UserName\":\"Administrator\",\"Hash\":\"" + hash + "\",\"NextHash\":\"" +
                          StoredHash("secret", "01010101") + "\"");
  EXPECT_EQ(Field(d.Last(), "Message"), "[\"Password is incorrect\"]");
  EXPECT_EQ(d.Session()->UserName(), "");
}

TEST_F(AdminTest, LoginRefusals) {
  AddProfileAccount("Nobody", "", "");
  AddProfileAccount("Suspended", "Ops", "{}");
  AccountList().GetKey<TAccountData>("Suspended")->SetSuspend("9999-99-99 99:99");
  AddProfileAccount("Later", "Ops", "{}");
  AccountList().GetKey<TAccountData>("Later")->SetSuspend("2999-01-01 00:00");
  AddProfileAccount("Lapsed", "Ops", "{}");
  AccountList().GetKey<TAccountData>("Lapsed")->SetSuspend("2001-01-01 00:00");
  struct Case {
    const char* name;
    std::string fields;
    std::string reply;  // "" = no answer
    bool loggedIn = false;
  };
  const std::string good = SHA256Hex("secret0A1B2C3D");
  const std::vector<Case> cases = {
      {"request without name", "\"Command\":\"AdminLoginRequest\",\"UserName\":\" \"",
       "[\"No user name specified\"]"},
      {"unknown user", "\"Command\":\"AdminLoginRequest\",\"UserName\":\"Ghost\"",
       "[\"User name Ghost not found\"]"},
      {"no profile", "\"Command\":\"AdminLoginRequest\",\"UserName\":\"Nobody\"",
       "[\"Nobody is not authorized for admin access.\"]"},
      {"suspended for good", "\"Command\":\"AdminLoginRequest\",\"UserName\":\"Suspended\"",
       "[\"Suspended is suspended.\"]"},
      {"suspended until later", "\"Command\":\"AdminLoginRequest\",\"UserName\":\"Later\"",
       "[\"Later is suspended.\"]"},
      {"empty hash",
       "\"Command\":\"AdminLogin\",\"UserName\":\"Administrator\",\"Hash\":\"\",\"NextHash\":\"x\"",
       "[\"Invalid password hash\"]"},
      {"malformed next hash",
       "\"Command\":\"AdminLogin\",\"UserName\":\"Administrator\",\"Hash\":\"" + good +
           "\",\"NextHash\":\"1234-ABCD\"",
       "[\"Invalid password hash\"]"},
      {"next hash with a non-hex salt",
       "\"Command\":\"AdminLogin\",\"UserName\":\"Administrator\",\"Hash\":\"" + good +
           "\",\"NextHash\":\"zzzzzzzz" + StoredHash("secret", "00000000").substr(8) + "\"",
       "[\"Invalid password hash\"]"},
      {"unknown account login",
       "\"Command\":\"AdminLogin\",\"UserName\":\"Ghost\",\"Hash\":\"" + good +
           "\",\"NextHash\":\"" + StoredHash("x", "00000000") + "\"",
       ""},
      {"wrong password",
       "\"Command\":\"AdminLogin\",\"UserName\":\"Administrator\",\"Hash\":\"" +
           SHA256Hex("wrong0A1B2C3D") + "\",\"NextHash\":\"" + StoredHash("x", "00000000") + "\"",
       "[\"Password is incorrect\"]"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Console c;
    c.Send("{" + k.fields + "}");
    const std::string last = c.Last();
    EXPECT_EQ(k.reply.empty() ? last : Field(last, "Message"), k.reply);
    EXPECT_EQ(c.Session()->UserName(), "");
  }
  // The malformed NextHash left the stored hash alone.
  EXPECT_EQ(SysVar(vtAdminHash).sValue(), StoredHash("secret", "0A1B2C3D"));
  // A suspension that has passed no longer refuses.
  Console c;
  c.Cmd("AdminLoginRequest", "\"UserName\":\"lapsed\"");
  EXPECT_EQ(Field(c.Last(), "UserName"), "Lapsed");
}

TEST_F(AdminTest, DisabledAdministratorAndBadPasswordMaximum) {
  {
    SettingOverride off(vtAdminHash, "");
    Console c;
    c.Cmd("AdminLoginRequest", "\"UserName\":\"Administrator\"");
    EXPECT_EQ(Field(c.Last(), "Message"), "[\"Administrator account is currently disabled\"]");
  }
  SettingOverride max(vtBadPasswordMax, "2");
  Console c("198.51.100.77");
  for (int i = 0; i < 2; ++i) {
    c.Cmd("AdminLogin", "\"UserName\":\"Administrator\",\"Hash\":\"" + SHA256Hex("bad") +
                            "\",\"NextHash\":\"" + StoredHash("x", "00000000") + "\"");
    EXPECT_EQ(Field(c.Last(), "Message"), "[\"Password is incorrect\"]");
  }
  LoginAdministrator(c);  // the right password, but the address is blocked
  EXPECT_EQ(c.Session()->UserName(), "");
  c.Cmd("AdminLogin", "\"UserName\":\"Administrator\"");
  EXPECT_EQ(Field(c.Last(), "Message"),
            "[\"Bad password maximum reached. Try again after 5 minutes.\"]");
}

TEST_F(AdminTest, WhitelistForms) {
  SettingOverride list(vtAdminWhitelist, "192.0.2.*, 10.1.1.1\n2001:db8:0:0:0:0:0:5");
  const std::vector<std::pair<std::string, bool>> cases = {
      {"127.0.0.1", true},
      {"127.3.4.5", true},
      {"::1", true},
      {"0:0:0:0:0:0:0:1", true},
      {"[::1]", true},
      {"::ffff:127.0.0.1", true},
      {"192.0.2.44", true},
      {"::ffff:192.0.2.44", true},
      {"10.1.1.1", true},
      {"2001:db8:0:0:0:0:0:5", true},
      {"10.1.1.2", false},
      {"203.0.113.9", false},
      {"127.0.0.1.evil", false},
      {"::2", false},
  };
  for (const auto& [ip, allowed] : cases) EXPECT_EQ(AdminAddressAllowed(ip), allowed) << ip;

  Console outside("203.0.113.9");
  outside.Cmd("AdminLoginRequest", "\"UserName\":\"Administrator\"");
  EXPECT_EQ(Field(outside.Last(), "Message"),
            "[\"Your IP (203.0.113.9) is not whitelisted for admin console access\"]");
  LoginAdministrator(outside);  // AdminLogin is checked as well
  EXPECT_EQ(outside.Session()->UserName(), "");
  Console loop("::ffff:127.0.0.1");
  LoginAdministrator(loop);
  EXPECT_EQ(loop.Session()->UserName(), "Administrator");
}

TEST_F(AdminTest, ReconnectTakesTheTokenNotTheStoredHash) {
  Console c;
  std::string salt = "0A1B2C3D";
  const std::string next = StoredHash("secret", "55667788");
  c.Cmd("AdminLogin", "\"UserName\":\"Administrator\",\"Hash\":\"" + SHA256Hex("secret" + salt) +
                          "\",\"NextHash\":\"" + next + "\"");
  const std::string token = Field(c.Last(), "Token");
  ASSERT_FALSE(token.empty());

  for (const std::string& refused :
       {next, next.substr(9), std::string(), std::string("X") + token.substr(1)}) {
    Console r;
    r.Send("{\"Command\":\"AdminReconnect\",\"UserName\":\"Administrator\",\"Hash\":\"" + refused +
           "\"}");
    EXPECT_TRUE(r.Queued().empty());
    EXPECT_EQ(r.Session()->UserName(), "");
  }
  for (int i = 0; i < 2; ++i) {  // repeatable until the next login
    Console r;
    r.Session()->QueueAdd("{\"stale\":1}");
    r.Send("{\"Command\":\"AdminReconnect\",\"UserName\":\"administrator\",\"Hash\":\"" + token +
           "\"}");
    auto q = r.Queued();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0], "{\"Command\":\"AdminReconnect\",\"SessionID\":\"" + r.id +
                        "\",\"UserName\":\"Administrator\"}");
    EXPECT_EQ(r.Session()->UserName(), "Administrator");
    EXPECT_EQ(r.Session()->LoggedIn(), 0.0);
    for (int v = 0; v < kAdminViewCount; ++v)
      EXPECT_TRUE(r.Session()->ViewOk(static_cast<TAdminView>(v)));
    EXPECT_EQ(SysVar(vtAdminHash).sValue(), next) << "a reconnect does not rotate";
  }
  // A new login replaces the token.
  Console d;
  LoginAdministrator(d, "99999999");
  Console r;
  r.Send("{\"Command\":\"AdminReconnect\",\"UserName\":\"Administrator\",\"Hash\":\"" + token +
         "\"}");
  EXPECT_EQ(r.Session()->UserName(), "");
}

// A token brings back a console whose connection broke, never one whose session ended on
// the server: each way of ending it, for a console that logged in and for one that came
// back by reconnecting.
TEST_F(AdminTest, ReconnectTokenEndsWithItsSession) {
  AddProfileAccount("Olga", "Ops", "{\"aconnTerminateButton\":\"ReadWrite\"}");
  SettingOverride timeout(vtAdminTimeout, "5");
  auto reconnect = [](Console& r, const std::string& token) {
    r.Send("{\"Command\":\"AdminReconnect\",\"UserName\":\"Administrator\",\"Hash\":\"" + token +
           "\"}");
    r.Queued();
    return r.Session()->UserName() == "Administrator";
  };
  struct Case {
    const char* name;
    std::function<void(Console& held)> end;
    bool comesBack;
  };
  const std::vector<Case> cases = {
      {"connection broke", [](Console&) {}, true},
      {"terminated from another console",
       [&](Console& held) {
         Console ops;
         LoginAccount(ops, "Olga");
         ops.Cmd("AdminConnectionsTerminate", "\"Connections\":\"" + held.id + "\"");
       },
       false},
      {"idle logout",
       [&](Console&) {
         vclock_.Advance(5 * 60 * 1000 + 1000);
         LogoutIdleAdmins();
       },
       false},
      {"another user logs in on the session", [&](Console& held) { LoginAccount(held, "Olga"); },
       false},
  };
  for (const bool viaReconnect : {false, true}) {
    for (const Case& k : cases) {
      SCOPED_TRACE(std::string(k.name) + (viaReconnect ? ", after a reconnect" : ""));
      auto first = std::make_unique<Console>();
      std::string salt, hash;
      SplitSaltHash(SysVar(vtAdminHash).sValue(), salt, hash);
      first->Cmd("AdminLogin", "\"UserName\":\"Administrator\",\"Hash\":\"" +
                                   SHA256Hex(password_ + salt) + "\",\"NextHash\":\"" +
                                   StoredHash(password_, "11223344") + "\"");
      const std::string token = Field(first->Last(), "Token");
      ASSERT_FALSE(token.empty());
      std::unique_ptr<Console> held = std::move(first);
      if (viaReconnect) {
        auto back = std::make_unique<Console>();
        ASSERT_TRUE(reconnect(*back, token));
        held = std::move(back);
      }
      k.end(*held);
      Console r;
      EXPECT_EQ(reconnect(r, token), k.comesBack);
    }
  }
}

TEST_F(AdminTest, DuplicateLoginLogsTheOlderConsoleOut) {
  Console a, b;
  LoginAdministrator(a, "12121212");
  password_ = "secret";
  LoginAdministrator(b, "34343434");
  EXPECT_EQ(b.Session()->UserName(), "Administrator");
  EXPECT_EQ(a.Session()->UserName(), "");
  EXPECT_NE(a.Last().find(
                "Another user with this ID (Administrator) has logged in from another location."),
            std::string::npos);
}

TEST_F(AdminTest, ProfileLoginStoresTheNextHashAndLoadsRights) {
  auto acct = AddProfileAccount("Olga", "Ops",
                                "{\"sysAdminButton\":\"Read\",\"acctNonCreator\":\"ReadWrite\"}");
  Console c;
  LoginAccount(c, "olga");
  const std::string reply = c.Last();
  EXPECT_EQ(Field(reply, "UserName"), "Olga");
  EXPECT_EQ(acct->PasswordHash(), StoredHash("pw", "DEADBEEF"));
  const std::string token = Field(reply, "Token");
  auto s = c.Session();
  EXPECT_TRUE(s->AdminRead("SYSADMINBUTTON"));
  EXPECT_FALSE(s->AdminWrite("sysAdminButton"));
  EXPECT_TRUE(s->AdminWrite("acctNonCreator"));
  // Suspended meanwhile: the token no longer brings the console back, silently.
  acct->SetSuspend("9999-99-99 99:99");
  Console r;
  r.Send("{\"Command\":\"AdminReconnect\",\"UserName\":\"Olga\",\"Hash\":\"" + token + "\"}");
  EXPECT_TRUE(r.Queued().empty());
  EXPECT_EQ(r.Session()->UserName(), "");
}

TEST_F(AdminTest, RightsTable) {
  AddProfileAccount(
      "Pat", "Mixed",
      "{\"none\":\"\",\"ro\":\"ReadOnly\",\"rw\":\"ReadWrite\",\"lower\":\"readwrite\","
      "\"ringNonCreator\":\"ReadOnly\"}");
  Console c;
  LoginAccount(c, "Pat");
  auto s = c.Session();
  struct Case {
    const char* key;
    bool read, write;
  } cases[] = {{"none", false, false},
               {"ro", true, false},
               {"RW", true, true},
               {"lower", true, false},
               {"absent", false, false}};
  for (const Case& k : cases) {
    EXPECT_EQ(s->AdminRead(k.key), k.read) << k.key;
    EXPECT_EQ(s->AdminWrite(k.key), k.write) << k.key;
  }
  // Creator rules: own objects always; others through the NonCreator key.
  EXPECT_TRUE(s->CanWriteRing("Pat"));
  EXPECT_FALSE(s->CanWriteRing("pat")) << "the creator compares exactly";
  EXPECT_TRUE(s->CanReadRing("Else"));
  EXPECT_FALSE(s->CanWriteRing("Else"));
  EXPECT_FALSE(s->CanReadAcct("Else"));
  EXPECT_TRUE(s->CanReadTrny("Pat"));
  // The Administrator may do everything.
  Console a;
  LoginAdministrator(a);
  EXPECT_TRUE(a.Session()->AdminWrite("anything"));
  EXPECT_TRUE(a.Session()->CanWriteAcct("Else"));
}

TEST_F(AdminTest, RightsEditorRefusesOnceAfterTheProfileListOpened) {
  AddProfileAccount("Rita", "Viewer", "{\"sysAdminButton\":\"Read\"}");
  Console c;
  LoginAccount(c, "Rita");
  c.Queued();
  c.Cmd("AdminRightsProfiles");
  const std::string list = c.Last();
  ASSERT_EQ(Field(list, "Profiles"), "[\"Viewer\"]");
  EXPECT_EQ(Field(list, "Rights0"), "{\"sysAdminButton\":\"Read\"}");
  c.Cmd("AdminRightsSet", "\"Profile\":\"Viewer\",\"Rights\":{\"x\":\"ReadWrite\"}");
  EXPECT_EQ(Field(c.Last(), "Message"), "[\"You do not have write access to the Admin feature\"]");
  c.Cmd("AdminRightsSet", "\"Profile\":\"Viewer\",\"Rights\":{\"x\":\"ReadWrite\"}");
  EXPECT_TRUE(c.Queued().empty());
  EXPECT_EQ(AdminRights().GetRights("Viewer"), "{\"sysAdminButton\":\"Read\"}");

  // A writer's rights are stored as a flat object of texts.
  Console a;
  LoginAdministrator(a);
  a.Cmd("AdminRightsSet", "\"Profile\":\"Viewer\",\"Rights\":{\"k/ey\":\"ReadWrite\",\"n\":5}");
  EXPECT_EQ(AdminRights().GetRights("Viewer"), "{\"k\\/ey\":\"ReadWrite\",\"n\":\"5\"}");
  a.Cmd("AdminRightsSet", "\"Profile\":\"Viewer\",\"Rights\":\"\"");
  EXPECT_FALSE(AdminRights().ProfileExists("Viewer"));
}

TEST_F(AdminTest, IdleTimeoutLogsOutOnTheServer) {
  SettingOverride timeout(vtAdminTimeout, "5");
  Console c;
  LoginAdministrator(c);
  vclock_.Advance(5 * 60 * 1000);
  LogoutIdleAdmins();
  EXPECT_TRUE(c.Queued().empty());
  vclock_.Advance(1000);
  LogoutIdleAdmins();
  EXPECT_EQ(c.Last(),
            "{\"Command\":\"AdminLogout\",\"Message\":\"Session exceeded idle timeout limit\"}");
  EXPECT_EQ(c.Session()->UserName(), "");
  LogoutIdleAdmins();
  EXPECT_EQ(c.Queued().size(), 1u) << "repeats every second until the console closes";
}

TEST_F(AdminTest, StoredHashForm) {
  const std::string hash = SHA256Hex(SHA256Hex("a0a1B2c3D"));  // upper case
  const std::string lower = AsciiLower(hash);
  struct Case {
    std::string sent, stored;  // stored empty: refused
  } cases[] = {
      {"0a1B2c3D-" + hash, "0a1B2c3D-" + hash},
      // The salt is hashed as sent; only the hash part is brought to upper case.
      {"0a1B2c3D-" + lower, "0a1B2c3D-" + hash},
      {"", ""},
      {"0a1B2c3D-" + hash + "0", ""},
      {"0a1B2c3D+" + hash, ""},
      {"0a1B2c3G-" + hash, ""},
      {"0a1B2c3D-" + hash.substr(1) + "g", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(StoredHashValue(c.sent), c.stored) << c.sent;
  const std::string h = MakeAdminStoredHash("pw");
  EXPECT_EQ(StoredHashValue(h), h);
  EXPECT_EQ(h.substr(9), SHA256Hex(SHA256Hex("pw" + h.substr(0, 8))));
}

}  // namespace
}  // namespace zr::test
