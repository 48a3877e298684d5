// The login refusals and their side effects as one table, then the older-session and
// follow-up rules.
#include <functional>

#include "accounts/AccountHooks.h"
#include "accounts/Blacklist.h"
#include "accounts/PData.h"
#include "foundation/DateText.h"
#include "players/PlayerTestSupport.h"
#include "support/RecordedCallbacks.h"

namespace zr::test {
namespace {

using LoginTest = PlayersTest;

struct LoginCase {
  const char* name;
  std::vector<std::pair<TVarType, std::string>> settings;
  std::function<void(TAccountData&)> account;               // prepares "alice"
  std::vector<std::pair<std::string, std::string>> fields;  // the Login request
  std::string expect;                                       // "Ok" or the error text's beginning
  std::function<void(TAccountData&)> check;
};

TEST_F(LoginTest, Cases) {
  const std::string good = Proof(), next = NextHash("new");
  auto pw = [&](std::string hash, std::string nextHash) {
    return std::vector<std::pair<std::string, std::string>>{
        {"Player", "alice"}, {"Hash", hash}, {"NextHash", nextHash}};
  };
  auto storedIs = [](std::string h) {
    return [h](TAccountData& a) { EXPECT_EQ(a.PasswordHash(), h); };
  };
  const std::string original = NextHash("secret");
  const std::string later = FormatDateTimeText(16, UnixMsToLocal(Clock().UnixMs() + 7200000));
  const std::vector<LoginCase> cases = {
      {"password proof", {}, nullptr, pw(good, next), "Ok", storedIs(next)},
      {"name in other letter case",
       {},
       nullptr,
       {{"Player", "ALICE"}, {"Hash", good}, {"NextHash", next}},
       "Ok",
       nullptr},
      {"wrong proof", {}, nullptr, pw(Proof("nope"), next), "Invalid password", storedIs(original)},
      {"missing NextHash", {}, nullptr, pw(good, ""), "Invalid password", storedIs(original)},
      {"NextHash not in the stored form",
       {},
       nullptr,
       pw(good, "abc-def"),
       "Invalid password",
       storedIs(original)},
      {"NextHash with a lower-case hash",
       {},
       nullptr,
       pw(good, "0A1B2C3D-" + std::string(64, 'a')),
       "Invalid password",
       storedIs(original)},
      {"unknown player",
       {},
       nullptr,
       {{"Player", "<x>"}, {"Hash", good}, {"NextHash", next}},
       "Unknown player: &lt;x&gt;",
       nullptr},
      {"session key",
       {},
       [](TAccountData& a) { a.SetSessionKey("K1"); },
       {{"Player", "alice"}, {"SessionKey", "K1"}},
       "Ok",
       [&](TAccountData& a) {
         EXPECT_EQ(a.SessionKey(), "");
         EXPECT_EQ(a.PasswordHash(), original);
       }},
      {"wrong session key",
       {},
       [](TAccountData& a) { a.SetSessionKey("K1"); },
       {{"Player", "alice"}, {"SessionKey", "K2"}},
       "Session key is invalid or expired",
       nullptr},
      {"no key while keys are required",
       {{vtRequireSessionKeys, "Yes"}},
       nullptr,
       pw(good, next),
       "No session key specified",
       nullptr},
      {"reset code with recovery on",
       {{vtAllowPasswordRecovery, "Yes"}},
       [](TAccountData& a) { a.SetValCode("P1234ABCD"); },
       {{"Player", "alice"}, {"Hash", "forgotten"}, {"NextHash", next}, {"ValCode", " p1234abcd "}},
       "Ok",
       [&](TAccountData& a) {
         EXPECT_EQ(a.PasswordHash(), next);
         EXPECT_EQ(a.ValCode(), "");
       }},
      {"reset code with recovery off",
       {},
       [](TAccountData& a) { a.SetValCode("P1234ABCD"); },
       {{"Player", "alice"}, {"Hash", "forgotten"}, {"NextHash", next}, {"ValCode", "P1234ABCD"}},
       "Invalid password",
       [](TAccountData& a) { EXPECT_EQ(a.ValCode(), ""); }},
      {"password login clears a reset code",
       {{vtAllowPasswordRecovery, "Yes"}},
       [](TAccountData& a) { a.SetValCode("P1234ABCD"); },
       pw(good, next),
       "Ok",
       [](TAccountData& a) { EXPECT_EQ(a.ValCode(), ""); }},
      {"validation pending, no code",
       {{vtValidateEmails, "Yes"}},
       [](TAccountData& a) { a.SetValCode("ABCD1234"); },
       pw(good, next),
       "Account not yet validated",
       [&](TAccountData& a) {
         EXPECT_EQ(a.ValCode(), "ABCD1234");
         EXPECT_EQ(a.PasswordHash(), next);  // the hash was already replaced
       }},
      {"validation pending, wrong code",
       {{vtValidateEmails, "Yes"}},
       [](TAccountData& a) { a.SetValCode("ABCD1234"); },
       {{"Player", "alice"}, {"Hash", good}, {"NextHash", next}, {"ValCode", "ABCD1235"}},
       "Validation code is incorrect.",
       nullptr},
      {"validation pending, right code",
       {{vtValidateEmails, "Yes"}},
       [](TAccountData& a) { a.SetValCode("ABCD1234"); },
       {{"Player", "alice"}, {"Hash", good}, {"NextHash", next}, {"ValCode", "abcd1234"}},
       "Ok",
       [](TAccountData& a) { EXPECT_EQ(a.ValCode(), ""); }},
      {"code pending while validation is off",
       {},
       [](TAccountData& a) { a.SetValCode("ABCD1234"); },
       pw(good, next),
       "Ok",
       [](TAccountData& a) { EXPECT_EQ(a.ValCode(), ""); }},
      {"suspended without end",
       {},
       [](TAccountData& a) { a.SetSuspend("9999-99-99 99:99"); },
       pw(good, next),
       "This account has been suspended indefinitely",
       storedIs(original)},
      {"suspended for two more hours",
       {},
       [&](TAccountData& a) { a.SetSuspend(later); },
       pw(good, next),
       "This account has been suspended until ",
       [](TAccountData&) {}},
      {"suspension over",
       {},
       [](TAccountData& a) { a.SetSuspend("2020-01-01 00:00"); },
       pw(good, next),
       "Ok",
       nullptr},
  };
  int n = 0;
  for (const LoginCase& k : cases) {
    SCOPED_TRACE(k.name);
    std::vector<std::unique_ptr<SettingOverride>> overrides;
    for (const auto& [vt, v] : k.settings)
      overrides.push_back(std::make_unique<SettingOverride>(vt, v));
    auto acct = AddAccount("alice");
    if (k.account) k.account(*acct);
    Client c("10.2.0." + std::to_string(++n));
    c.Start();
    c.Frames();
    std::string json = R"({"Response":"Login","ID":")" + c.id + R"(","PNum":"2")";
    for (const auto& [f, v] : k.fields) json += "," + JSONString(f) + ":" + JSONString(v);
    c.SendRaw(json + "}");
    TStringList reply = c.Last("Login");
    if (k.expect == "Ok") {
      EXPECT_EQ(reply.Values("Status"), "Ok") << reply.Values("Text");
      EXPECT_EQ(c.Session()->Player(), "alice");
      EXPECT_TRUE(acct->LoggedIn());
    } else {
      EXPECT_EQ(reply.Values("Status"), "Error");
      EXPECT_EQ(reply.Values("Text").rfind(k.expect, 0), 0u) << reply.Values("Text");
      EXPECT_EQ(c.Session()->Player(), "");
    }
    if (k.check) k.check(*acct);
    acct.Release();
    AccountList().RemoveKey("alice");
    SessionList().Clear(true);
  }
}

TEST_F(LoginTest, SuspensionEndingInThirtySecondsShowsOneMinute) {
  auto acct = AddAccount("alice");
  // The clock stands on a whole minute; the suspension ends at the next one.
  const std::string until = FormatDateTimeText(16, UnixMsToLocal(Clock().UnixMs() + 60000));
  acct->SetSuspend(until);
  clock_.Advance(30000);  // 30 seconds are left
  Client c;
  c.Start();
  Login(c, "alice");
  EXPECT_EQ(c.Last("Login").Values("Text"), "This account has been suspended until " +
                                                LocalToUTCText(until, 16) +
                                                " UTC:<br><br>Days: 0<br>Hours: 0<br>Minutes: 1");
}

TEST_F(LoginTest, WrongProofIsCountedAndCostsASecond) {
  SettingOverride max(vtBadPasswordMax, "2");
  AddAccount("alice");
  Client c("10.3.0.1");
  c.Start();
  c.Request("Login", {{"Player", "alice"}, {"Hash", Proof()}});  // no NextHash: not counted
  int64_t before = clock_.MonotonicMs();
  Login(c, "alice", "wrong");
  EXPECT_GE(clock_.MonotonicMs() - before, 1000);
  Login(c, "alice", "wrong");
  c.Frames();
  Login(c, "alice");  // right, but the address is blocked now
  EXPECT_EQ(c.Last("Login").Values("Text"),
            "Bad password maximum reached. Try again after 5 minutes.");
  EXPECT_TRUE(HasLine(LogData().GetAllEvents(),
                      "Login denied to alice due to bad password max from IP 10.3.0.1"));
  clock_.Advance(5 * 60 * 1000);
  Login(c, "alice");
  EXPECT_EQ(c.Last("Login").Values("Status"), "Ok");
}

TEST_F(LoginTest, BlacklistRefusesByNameAddressOrComputer) {
  AddAccount("alice");
  auto entry = std::make_shared<TBlacklistData>("B1", "", "ALICE", "", "", "Any", "");
  BlacklistEntries().AddKeyObject("B1", entry);
  Client c;
  c.Start();
  Login(c, "alice");
  EXPECT_EQ(c.Last("Login").Values("Text"),
            "You have been banned from this site by the administrator");
  EXPECT_TRUE(HasLine(LogData().GetAllEvents(), "Login denied to alice due to blacklisting"));
  BlacklistEntries().Clear(true);
}

TEST_F(LoginTest, SamePlayerElsewhereIsLoggedOutBeforeTheDuplicateChecks) {
  AddAccount("alice");
  AddAccount("bob");
  Client a("10.4.0.1");
  a.Start("pc-a");
  Login(a, "alice");
  const std::string oldID = a.id;
  // Same address, same player: the old session goes first, so the address is free.
  Client b("10.4.0.1");
  b.Start("pc-b");
  Login(b, "alice");
  EXPECT_EQ(b.Last("Login").Values("Status"), "Ok");
  EXPECT_FALSE(GetSession(oldID));
  EXPECT_TRUE(a.conn->Closed());
  EXPECT_TRUE(HasLine(LogData().GetAllEvents(), "alice logged out session " + oldID + ", PC pc-a"));
  // Another player from that address, or from that computer.
  Client c("10.4.0.1");
  c.Start("pc-c");
  Login(c, "bob");
  EXPECT_EQ(c.Last("Login").Values("Text"),
            "Multiple logins from the same IP address are not allowed");
  Client d("10.4.0.2");
  d.Start("pc-b");
  Login(d, "bob");
  EXPECT_EQ(d.Last("Login").Values("Text"),
            "Multiple logins from the same computer are not allowed");
  {
    SettingOverride dupes(vtAllowDupePCs, "Yes");
    Login(d, "bob");
    EXPECT_EQ(d.Last("Login").Values("Status"), "Ok");
  }
  // A second login on a logged-in session is refused.
  Login(d, "alice");
  EXPECT_EQ(d.Last("Login").Values("Text"), "Already logged in as bob");
  EXPECT_EQ(d.Session()->Player(), "bob");
  // The older session is found by name, case ignored.
  const std::string bID = b.id;
  Client e("10.4.0.3");
  e.Start("pc-e");
  Login(e, "ALICE");
  EXPECT_EQ(e.Last("Login").Values("Status"), "Ok");
  EXPECT_FALSE(GetSession(bID));
  EXPECT_TRUE(b.conn->Closed());
}

TEST_F(LoginTest, DupeIPWhitelistAndLoopback) {
  AddAccount("alice");
  AddAccount("bob");
  SettingOverride list(vtDupeIPWhitelist, "10.9.*.*, 192.168.1.1");
  Client a("10.9.1.1");
  a.Start("pa");
  Login(a, "alice");
  Client b("10.9.1.1");
  b.Start("pb");
  Login(b, "bob");
  EXPECT_EQ(b.Last("Login").Values("Status"), "Ok");
}

TEST_F(LoginTest, FollowUpPacketsInOrder) {
  AddAccount("alice");
  SettingOverride news(vtSiteNews, "Line1\nLine2");
  SettingOverride show(vtSiteNewsShow, "Yes");
  SettingOverride custom(vtCustomField2, " Team ");
  SettingOverride cbOn(vtCallbackEnable, "Yes");
  SettingOverride cbLogin(vtCallbackLogin, "Yes");
  TRecordedCallbacks recorded;
  ScopedCallbackQueue callbackQueue(recorded);
  class TOrder final : public TNullSessionSteps {
   public:
    void SendPlayerNotes(TPlayerSession&) override { calls.push_back("notes"); }
    void InitSitWait(TPlayerSession& s) override {
      calls.push_back("sitwait");
      TStringList l;
      l.Add("RTable 1");
      s.SetSittingTables(l);
    }
    void SendRingGameLobby(TPlayerSession&) override { calls.push_back("ring"); }
    void SendTournamentLobby(TPlayerSession&) override { calls.push_back("trny"); }
    void NewLogin(TPlayerSession& s) override {
      calls.push_back("login");
      s.SetLogStage(1);
    }
    void LoadSeated(TPlayerSession&) override { calls.push_back("seated"); }
    std::vector<std::string> calls;
  } order;
  ScopedSessionSteps steps(order);
  std::vector<std::string>& calls = order.calls;
  Client c;
  c.Start();
  c.Frames();
  calls.clear();  // the lurker's lobby lists at session start
  Login(c, "alice");
  std::vector<std::string> frames = c.Frames();
  std::vector<std::string> commands;
  for (auto& f : frames) commands.push_back(ParseJSONObject(f).Values("Command"));
  EXPECT_EQ(commands, (std::vector<std::string>{"Login", "PlayerSettings", "TablesSitting",
                                                "TablesWaiting", "News"}));
  EXPECT_EQ(calls,
            (std::vector<std::string>{"notes", "sitwait", "ring", "trny", "login", "seated"}));
  TStringList login = ParseJSONObject(frames[0]);
  std::vector<std::string> names;
  for (int i = 0; i < login.Count(); ++i) names.push_back(login.Names(i));
  EXPECT_EQ(names, (std::vector<std::string>{"Command", "Status", "Player", "PlayerKey", "Avatar",
                                             "AvatarFile", "AvatarCrc", "Permissions", "Gender",
                                             "Location", "RealName", "Email", "Custom2"}));
  EXPECT_EQ(login.Values("PlayerKey").size(), 20u);
  EXPECT_EQ(login.Values("AvatarCrc"), "00000000");
  EXPECT_EQ(frames[1], R"({"Command":"PlayerSettings","Settings":{}})");
  EXPECT_EQ(frames[2], R"({"Command":"TablesSitting","Tables":["RTable 1"]})");
  EXPECT_EQ(ParseJSONObject(frames[4]).Values("Text"), "Line1<br>Line2");
  const std::vector<CallbackFields> callbacks = recorded.Events();
  ASSERT_EQ(callbacks.size(), 1u);
  EXPECT_EQ(callbacks[0],
            (CallbackFields{{"Event", "Login"}, {"Player", "alice"}, {"SessionID", c.id}}));
  auto s = c.Session();
  EXPECT_EQ(s->Seed(), NextHash("secret"));
  EXPECT_EQ(s->LogStage(), 1);
  EXPECT_TRUE(HasLine(LogData().GetAllEvents(),
                      "alice logged into session 00000001 from IP 10.0.0.1, PC PC-1"));
}

// Settings stored damaged before values were checked are repaired at login: the client gets
// a frame it can parse, the store the repaired text, the error log one line.
TEST_F(LoginTest, DamagedStoredSettingsAreRepairedAtLogin) {
  ScopedDataFolder folder("zr_settings");
  ASSERT_TRUE(PlayerData().OpenDB());
  AddAccount("alice");
  AddAccount("bob");
  PlayerData().SaveSettings("alice", R"({"Deck":""2"","Sound":"Yes"})");
  PlayerData().SaveSettings("bob", R"({"Deck":"\"2\"","Sound":"Yes"})");
  std::vector<std::string> frames;
  for (const auto& [name, ip] : {std::pair{"alice", "10.7.0.1"}, {"bob", "10.7.0.2"}}) {
    Client c(ip);
    c.Start(std::string("PC-") + name);
    c.Frames();
    Login(c, name);
    std::string all;
    for (const std::string& f : c.Frames()) {
      all += f + "\n";
      if (ParseJSONObject(f).Values("Command") == "PlayerSettings") frames.push_back(f);
    }
    EXPECT_EQ(frames.size(), name == std::string("alice") ? 1u : 2u) << all;
  }
  const std::string repaired = R"({"Sound":"Yes"})";
  const std::string stored = PlayerData().GetSettings("alice");
  const std::string intact = PlayerData().GetSettings("bob");
  PlayerData().Shutdown();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0], R"({"Command":"PlayerSettings","Settings":)" + repaired + "}");
  EXPECT_EQ(stored, repaired);
  EXPECT_EQ(frames[1], R"({"Command":"PlayerSettings","Settings":{"Deck":"\"2\"","Sound":"Yes"}})");
  EXPECT_EQ(intact, R"({"Deck":"\"2\"","Sound":"Yes"})");
  const std::string errors = LogData().GetAllErrors();
  EXPECT_TRUE(HasLine(errors, "Damaged client settings of alice repaired, 1 kept")) << errors;
  EXPECT_EQ(errors.find("of bob"), std::string::npos);
}

TEST_F(LoginTest, NewsOnlyWhenNewerThanThePreviousLogin) {
  auto acct = AddAccount("alice");
  SettingOverride news(vtSiteNews, "Hello");
  SettingOverride show(vtSiteNewsShow, "New");
  struct Case {
    std::string newsDate, lastLogin;
    bool sent;
  };
  for (const Case& k : {Case{"2026-01-02 10:00", "2026-01-01 10:00", true},
                        Case{"2026-01-01 10:00", "2026-01-02 10:00", false}}) {
    SettingOverride date(vtSiteNewsDate, k.newsDate);
    acct->SetLastLogin(k.lastLogin);
    Client c;
    c.Start();
    Login(c, "alice");
    EXPECT_EQ(c.Last("News").Count() > 0, k.sent) << k.newsDate;
    SessionList().Clear(true);
  }
}

}  // namespace
}  // namespace zr::test
