// The account dialogs' requests: refusal order and texts, the codes and their mails.
#include <chrono>
#include <optional>
#include <regex>
#include <thread>

#include "accounts/AccountsStore.h"
#include "accounts/PData.h"
#include "foundation/SQLite3Wrap.h"

#include "players/FakeSmtpServer.h"
#include "players/Mail.h"
#include "players/PlayerTestSupport.h"
#include "support/PlayerDataNotSaving.h"
#include "support/StoreNotSaving.h"

namespace zr::test {
namespace {

class AccountRequestsTest : public PlayersTest {
 protected:
  void SetUp() override {
    PlayersTest::SetUp();
    smtpHost_ = std::make_unique<SettingOverride>(vtSMTPHost, "127.0.0.1");
    smtpPort_ = std::make_unique<SettingOverride>(vtSMTPPort, std::to_string(smtp_.Port()));
  }
  // A started client (each test uses its own address).
  std::unique_ptr<Client> Started(const std::string& ip) {
    auto c = std::make_unique<Client>(ip);
    c->Start();
    c->Frames();
    return c;
  }
  static void NewAccount(Client& c, const std::string& name, const std::string& email,
                         const std::string& hash = MakePasswordHash("pw", "11223344"),
                         const std::string& realName = "") {
    c.Request("NewAccount", {{"Player", name},
                             {"Hash", hash},
                             {"Email", email},
                             {"RealName", realName},
                             {"Avatar", "x"}});
  }
  // The text of every "Message" and login error the client got, in order.
  static std::vector<std::string> Texts(Client& c) {
    std::vector<std::string> texts;
    for (const std::string& f : c.Frames()) {
      TStringList p = ParseJSONObject(f);
      std::string cmd = p.Values("Command");
      if (cmd == "Message" || cmd == "Login") texts.push_back(p.Values("Text"));
      if (cmd == "ValidateAccount") texts.push_back("[ValidateAccount]");
    }
    return texts;
  }
  // The 8-digit code in the last mail's body.
  std::string MailedCode() {
    auto mails = smtp_.Mails();
    if (mails.empty()) return {};
    std::smatch m;
    std::regex_search(mails.back().data, m, std::regex("code (P?[0-9A-F]{8})"));
    return m.size() > 1 ? m[1].str() : "";
  }

  FakeSmtpServer smtp_;
  SettingOverride from_{vtSMTPFrom, "site@example.com"};
  SettingOverride site_{vtSiteName, "Club"};
  std::unique_ptr<SettingOverride> smtpHost_, smtpPort_;
};

TEST_F(AccountRequestsTest, NewAccountRefusals) {
  AddAccount("taken", "used@example.com");
  SettingOverride filter(vtChatFilter, "darn");
  struct Case {
    const char* name;
    std::string player, email, hash, realName;
    std::string expect;
  };
  const std::string hash = MakePasswordHash("pw", "11223344");
  const std::vector<Case> cases = {
      {"name too short", "ab", "a@example.com", hash, "", "Player name must from"},
      {"no e-mail address", "carol", "", hash, "", "Email address is invalid or incomplete"},
      {"two addresses", "carol", "a@example.com,b@example.com", hash, "",
       "Email address is invalid or incomplete"},
      {"address with a header", "carol", "a@example.com>\rBcc:x@y.z", hash, "",
       "Email address is invalid or incomplete"},
      {"no hash", "carol", "a@example.com", "", "", "Password cannot be blank"},
      {"hash not in the stored form", "carol", "a@example.com", "plain", "", "Invalid password"},
      {"profane name", "darnit", "a@example.com", hash, "", "Player name contains a term"},
      {"profane real name", "carol", "a@example.com", hash, "Darn Smith",
       "Real Name contains a term"},
      {"address of another account", "carol", "USED@example.com", hash, "",
       "Email address USED@example.com is already associated with another account."},
      {"name taken in other letter case", "TAKEN", "new@example.com", hash, "",
       "Player name already taken: TAKEN"},
  };
  int n = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto c = Started("10.5.0." + std::to_string(++n));
    NewAccount(*c, k.player, k.email, k.hash, k.realName);
    std::vector<std::string> texts = Texts(*c);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].rfind(k.expect, 0), 0u) << texts[0];
    EXPECT_EQ(AccountList().Count(), 1);
  }
  {
    SettingOverride off(vtAllowNewAccounts, "No");
    auto c = Started("10.5.1.1");
    NewAccount(*c, "carol", "c@example.com");
    EXPECT_EQ(Texts(*c),
              std::vector<std::string>{"This site is not currently accepting new players"});
  }
}

TEST_F(AccountRequestsTest, NewAccountWithValidation) {
  SettingOverride validate(vtValidateEmails, "Yes");
  auto c = Started("10.5.2.1");
  NewAccount(*c, "carol", "carol@example.com", MakePasswordHash("pw", "11223344"), " Carol C ");
  EXPECT_EQ(Texts(*c), (std::vector<std::string>{
                           "[ValidateAccount]", "New account has been created for carol",
                           "A validation code has been sent and must be entered in the login "
                           "dialog to validate your account."}));
  auto acct = GetAccount("carol");
  ASSERT_TRUE(acct);
  EXPECT_EQ(acct->RealName(), "Carol C");
  EXPECT_EQ(acct->Avatar(), -1);
  EXPECT_EQ(acct->Email(), "carol@example.com");
  EXPECT_TRUE(std::regex_match(acct->ValCode(), std::regex("[0-9A-F]{8}")));
  EXPECT_EQ(MailedCode(), acct->ValCode());
  ASSERT_EQ(smtp_.Mails().size(), 1u);
  EXPECT_EQ(smtp_.Mails()[0].rcpts, std::vector<std::string>{"<carol@example.com>"});
  EXPECT_NE(smtp_.Mails()[0].data.find(EncodeHeaderWord("Club - carol Account Validation")),
            std::string::npos);
  EXPECT_TRUE(
      HasLine(LogData().GetAllEvents(), "Validation code emailed to carol at carol@example.com"));
  // A login needs the code now.
  Client l("10.5.2.2");
  l.Start();
  l.Request("Login", {{"Player", "carol"},
                      {"Hash", SHA256Hex("pw11223344")},
                      {"NextHash", MakePasswordHash("pw", "11223344")}});
  EXPECT_EQ(l.Last("Login").Values("Text").rfind("Account not yet validated", 0), 0u);
}

TEST_F(AccountRequestsTest, MailFailureKeepsTheCode) {
  SettingOverride validate(vtValidateEmails, "Yes");
  SettingOverride port(vtSMTPPort, "1");  // nothing listens there
  auto c = Started("10.5.3.1");
  NewAccount(*c, "dave", "dave@example.com");
  std::vector<std::string> texts = Texts(*c);
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[2], "An error occurred attempting to send the validation code");
  EXPECT_TRUE(
      HasLine(LogData().GetAllErrors(), ") sending validation code to dave at dave@example.com"));
  EXPECT_FALSE(GetAccount("dave")->ValCode().empty());
}

TEST_F(AccountRequestsTest, ChangeAccount) {
  SettingOverride validate(vtValidateEmails, "Yes");
  auto acct = AddAccount("alice", "alice@example.com");
  const std::string hash = acct->PasswordHash();
  auto c = Started("10.5.4.1");
  Login(*c, "alice");
  c->Frames();
  // Without a hash the password stays; an address differing only in case sends no code.
  c->Request("ChangeAccount", {{"RealName", std::string(60, 'r')},
                               {"Email", "ALICE@example.com"},
                               {"Avatar", "7"},
                               {"Gender", ""}});
  EXPECT_EQ(Texts(*c), (std::vector<std::string>{"[ValidateAccount]",
                                                 "Your account information has been updated and "
                                                 "will take effect on your next login."}));
  EXPECT_EQ(acct->PasswordHash(), NextHash("secret"));
  EXPECT_EQ(acct->RealName(), std::string(50, 'r'));
  EXPECT_EQ(acct->Gender(), "Unspecified");
  EXPECT_EQ(acct->Avatar(), 7);
  EXPECT_EQ(acct->ValCode(), "");
  EXPECT_TRUE(smtp_.Mails().empty());
  // A new address: a new code to it.
  c->Request("ChangeAccount", {{"Email", "new@example.com"}});
  EXPECT_EQ(Texts(*c).back(),
            "Because your email address has changed, a new validation code has been sent to "
            "new@example.com");
  EXPECT_EQ(acct->Email(), "new@example.com");
  EXPECT_EQ(MailedCode(), acct->ValCode());
  // Refusals come as messages and store nothing.
  c->Request("ChangeAccount", {{"Email", "bad"}, {"RealName", "Zed"}});
  EXPECT_EQ(Texts(*c), std::vector<std::string>{"Email address is invalid or incomplete"});
  EXPECT_EQ(acct->RealName(), "");  // the request before had no real name
  EXPECT_EQ(acct->Email(), "new@example.com");
  (void)hash;
}

// Control characters typed into the account form become blanks, at sign-up and on change.
TEST_F(AccountRequestsTest, AccountTextFieldsHaveControlsBlanked) {
  SettingOverride locationOn(vtLocationEnable, "Yes");
  SettingOverride customOn(vtCustomField1, "Club");
  const std::string realName = "Ann\r\nB", location = "\tTown\x7F", custom1 = "a\nb\x01";
  auto check = [](TAccountData& a, const std::string& when) {
    EXPECT_EQ(a.RealName(), "Ann  B") << when;
    EXPECT_EQ(a.Location(), "Town") << when;
    EXPECT_EQ(a.Custom(1), "a b ") << when;
  };
  auto c = Started("10.5.6.1");
  c->Request("NewAccount", {{"Player", "nora"},
                            {"Hash", MakePasswordHash("pw", "11223344")},
                            {"Email", "nora@example.com"},
                            {"RealName", realName},
                            {"Location", location},
                            {"Custom1", custom1}});
  auto made = GetAccount("nora");
  ASSERT_TRUE(made);
  check(*made, "NewAccount");
  auto acct = AddAccount("alice", "alice@example.com");
  auto d = Started("10.5.6.2");
  Login(*d, "alice");
  d->Request("ChangeAccount", {{"RealName", realName},
                               {"Location", location},
                               {"Custom1", custom1},
                               {"Email", "alice@example.com"}});
  check(*acct, "ChangeAccount");
}

TEST_F(AccountRequestsTest, ResendValCode) {
  auto acct = AddAccount("alice", "alice@example.com");
  auto c = Started("10.5.5.1");
  c->Request("ResendValCode", {{"Player", "alice"}});
  EXPECT_EQ(Texts(*c), std::vector<std::string>{"Account validation is currently disabled"});
  SettingOverride validate(vtValidateEmails, "Yes");
  c->Request("ResendValCode", {{"Player", "<z>"}});
  c->Request("ResendValCode", {{"Player", "alice"}});
  EXPECT_EQ(Texts(*c), (std::vector<std::string>{"Unknown player: &lt;z&gt;",
                                                 "No validation is pending for this account."}));
  // A pending reset code goes out as it is, with the activation text.
  acct->SetValCode("P0000ABCD");
  c->Request("ResendValCode", {{"Player", "ALICE"}});
  EXPECT_EQ(Texts(*c).back().rfind("A validation code has been sent", 0), 0u);
  EXPECT_EQ(MailedCode(), "P0000ABCD");
  EXPECT_NE(smtp_.Mails().back().data.find("to activate your account"), std::string::npos);
  EXPECT_EQ(acct->ValCode(), "P0000ABCD");
}

TEST_F(AccountRequestsTest, ResetPassword) {
  auto acct = AddAccount("alice", "alice@example.com");
  auto c = Started("10.5.6.1");
  {
    // Validation alone does not allow resets.
    SettingOverride validate(vtValidateEmails, "Yes");
    c->Request("ResetPassword", {{"Player", "alice"}});
    EXPECT_EQ(Texts(*c), std::vector<std::string>{"Password resets are currently disabled"});
  }
  SettingOverride recovery(vtAllowPasswordRecovery, "Yes");
  SettingOverride validate(vtValidateEmails, "Yes");
  // A pending validation code is replaced by a reset code, which validates the address too.
  acct->SetValCode("0000ABCD");
  c->Request("ResetPassword", {{"Player", "alice"}});
  EXPECT_EQ(Texts(*c).back(),
            "A validation code has been sent and must be entered in the login "
            "dialog to change your password.");
  EXPECT_TRUE(std::regex_match(acct->ValCode(), std::regex("P[0-9A-F]{8}")));
  EXPECT_EQ(MailedCode(), acct->ValCode());
  EXPECT_NE(smtp_.Mails().back().data.find(EncodeHeaderWord("Club - Password Reset")),
            std::string::npos);
  // One code mail a minute per account.
  const std::string code = acct->ValCode();
  const size_t mails = smtp_.Mails().size();
  c->Request("ResetPassword", {{"Player", "alice"}});
  EXPECT_EQ(Texts(*c).back(), "An error occurred attempting to send the validation code");
  EXPECT_EQ(acct->ValCode(), code);
  EXPECT_EQ(smtp_.Mails().size(), mails);
  // The code replaces the password proof once.
  Client l("10.5.6.2");
  l.Start();
  l.Request(
      "Login",
      {{"Player", "alice"}, {"Hash", "?"}, {"NextHash", NextHash("fresh")}, {"ValCode", code}});
  EXPECT_EQ(l.Last("Login").Values("Status"), "Ok");
  EXPECT_EQ(acct->PasswordHash(), NextHash("fresh"));
  EXPECT_EQ(acct->ValCode(), "");
}

TEST_F(AccountRequestsTest, LoginRequestGivesTheSalt) {
  auto acct = AddAccount("alice");
  auto c = Started("10.5.7.1");
  c->Request("LoginRequest", {{"Player", "Alice"}});
  EXPECT_EQ(c->Last("LoginSalt").Values("Salt"), "0A1B2C3D");
  acct->SetPasswordHash("nodash");
  c->Request("LoginRequest", {{"Player", "alice"}});
  EXPECT_EQ(c->Last("LoginSalt").Values("Salt"), "");
  c->Request("LoginRequest", {{"Player", "a&b"}});
  EXPECT_EQ(c->Last("Login").Values("Text"), "Unknown player: a&amp;b");
}

// Once Accounts.db has stopped saving, every change the account dialogs and the account
// menu ask is refused with its text before anything changes (no code is mailed); a login
// still works.
TEST_F(AccountRequestsTest, AccountChangesRefusedWhileTheStoreCannotSave) {
  ScopedDataFolder folder("zr_account_refusals");
  std::optional<ScopedAccountsModule> restarted;
  LoadAccountsNotSaving(Globals().DataFolder(), [&] {
    restarted.emplace();
    BindAccountServices();
  });
  SettingOverride recovery(vtAllowPasswordRecovery, "Yes");
  SettingOverride suspend(vtAllowSuspend, "Yes");
  auto acct = AddAccount("alice", "alice@example.com");
  const std::string hash = acct->PasswordHash();
  auto c = Started("10.5.4.9");
  Login(*c, "alice");
  ASSERT_TRUE(c->Session());
  ASSERT_EQ(c->Session()->Player(), "alice") << "logins go on";
  c->Frames();
  struct Case {
    std::string request;
    std::vector<std::pair<std::string, std::string>> fields;
  };
  const Case cases[] = {
      {"ChangeAccount", {{"Hash", NextHash("leaked")}, {"Email", "alice@example.com"}}},
      {"ChangeAccount", {{"RealName", "Alice"}, {"Email", "new@example.com"}}},
      {"Suspend", {{"Minutes", "60"}}},
      {"ResetPassword", {{"Player", "alice"}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.request);
    std::string json = "{\"Response\":" + JSONString(k.request) + ",\"ID\":" + JSONString(c->id) +
                       ",\"PNum\":" + JSONString(std::to_string(++c->pnum));
    for (const auto& [n, v] : k.fields) json += "," + JSONString(n) + ":" + JSONString(v);
    c->SendRaw(json + "}");
    EXPECT_EQ(Texts(*c), std::vector<std::string>{kAccountNotSavedText});
    EXPECT_EQ(acct->PasswordHash(), hash);
    EXPECT_EQ(acct->RealName(), "");
    EXPECT_EQ(acct->Email(), "alice@example.com");
    EXPECT_EQ(acct->Suspend(), "0000-00-00 00:00");
    EXPECT_EQ(acct->ValCode(), "");
  }
  EXPECT_TRUE(smtp_.Mails().empty());
  auto d = Started("10.5.4.10");
  NewAccount(*d, "bobby", "bobby@example.com");
  EXPECT_EQ(Texts(*d), std::vector<std::string>{kAccountNotSavedText});
  EXPECT_FALSE(GetAccount("bobby"));
}

// Once PlayerData.db has stopped saving, a note or the client's settings are refused with
// its text and nothing is queued that would be dropped unseen.
TEST_F(AccountRequestsTest, NotesAndSettingsRefusedWhilePlayerDataCannotSave) {
  ScopedDataFolder folder("zr_playerdata_refusals");
  ASSERT_NO_FATAL_FAILURE(OpenPlayerDataNotSaving(Globals().DataFolder()));
  const int queued = PlayerData().QueueCount();
  AddAccount("alice");
  AddAccount("bob");
  auto c = Started("10.5.4.11");
  Login(*c, "alice");
  c->Frames();
  c->Request("PlayerNote", {{"Subject", "bob"}, {"Color", "3"}, {"Note", "bluffs"}});
  EXPECT_EQ(Texts(*c), std::vector<std::string>{kPlayerDataNotSavedText});
  c->Request("PlayerSettings", {{"Settings", "{\"Theme\":\"dark\"}"}});
  EXPECT_EQ(Texts(*c), std::vector<std::string>{kPlayerDataNotSavedText});
  EXPECT_EQ(PlayerData().QueueCount(), queued);
  EXPECT_EQ(c->Session()->ClientSettings().Count(), 0);
  PlayerData().Shutdown();
}

}  // namespace
}  // namespace zr::test
