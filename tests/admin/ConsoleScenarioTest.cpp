// A scripted console session from an empty server: an account created and credited, a
// ring table made in the editor and taken online, a tournament defined, taken online and
// two accounts registered; then Accounts.db must balance.
#include <sqlite3.h>

#include <chrono>
#include <functional>
#include <map>
#include <thread>

#include "admin/AdminPushes.h"
#include "admin/AdminTestSupport.h"
#include "admin/GameFamilies.h"
#include "admin/TournamentControl.h"
#include "foundation/Money.h"
#include "tournaments/TournamentSettings.h"
#include "tournaments/TourneyDirector.h"

namespace zr::test {
namespace {

// The editor's answer sent back with some values replaced.
std::string EditFrom(const std::string& request, const std::map<std::string, std::string>& values) {
  const TStringList keys = ParseJSONArray(Field(request, "Key"));
  TStringList vals = ParseJSONArray(Field(request, "Val"));
  for (int i = 0; i < keys.Count(); ++i) {
    auto it = values.find(keys[i]);
    if (it != values.end()) vals.SetString(i, it->second);
  }
  return "\"Keys\":" + JSONArray(keys, true) + ",\"Values\":" + JSONArray(vals, true);
}

// Drains a view queue into its broadcaster, as the GUI thread does.
void Pump(TGUIUpdate& q, void (*broadcast)(const std::string&, const std::string&)) {
  std::string a, k;
  while (q.QueueNext(a, k)) broadcast(k, a);
}

std::vector<std::string> CommandsOf(const std::vector<std::string>& texts) {
  std::vector<std::string> out;
  for (const std::string& t : texts) out.push_back(Field(t, "Command"));
  return out;
}

// Waits (real time) for the director thread; false after the limit.
bool Eventually(const std::function<bool()>& cond) {
  for (int i = 0; i < 60 * 200; ++i) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return cond();
}

class ConsoleScenarioTest : public AdminTest {
 protected:
  void SetUp() override {
    AdminTest::SetUp();
    wasRunning_ = Globals().Running();
    settings_.push_back(std::make_unique<SettingOverride>(vtBalanceStarting, "0"));
    settings_.push_back(std::make_unique<SettingOverride>(vtBalanceStarting2, "0"));
    ASSERT_TRUE(AccountsManager().LoadAccounts());
  }
  void TearDown() override {
    FreeRingGames();
    FreeTournaments();
    BindTournamentControl(nullptr);
    Globals().SetRunning(wasRunning_);
    AdminTest::TearDown();
  }
  std::vector<std::vector<std::string>> Query(const std::string& sql) {
    sqlite3* db = nullptr;
    std::vector<std::vector<std::string>> rows;
    EXPECT_EQ(sqlite3_open_v2((dir_ + "Accounts.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    while (st && sqlite3_step(st) == SQLITE_ROW) {
      std::vector<std::string> r;
      for (int i = 0; i < sqlite3_column_count(st); ++i) {
        auto p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
        r.push_back(p ? p : "");
      }
      rows.push_back(std::move(r));
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
  }
  bool wasRunning_ = false;
};

TEST_F(ConsoleScenarioTest, FromAccountToRegisteredTournament) {
  Globals().SetRunning(true);
  // A director that opens registration and registers without taking the buy-in.
  struct Director final : TNullTournamentControl {
    bool HasDirector() override { return true; }
    bool StartGame(TTournament& t, const std::string&) override {
      t.SetGameStatus(tsRegistering);
      return true;
    }
    void QueueCommand(TTournament& t, const std::string& cmd, const std::string& player) override {
      if (cmd != "Register") return;
      WriteGuard g(t.Lock());
      t.Waiting.Add(player + "=Yes|0");
    }
    bool CanBuyIn(TTournament& t, const std::string& player, bool negativeAllowed) override {
      return zr::CanBuyIn(t, player, negativeAllowed);
    }
  } director;
  ScopedTournamentControl bound(director);
  Console a;
  LoginAdministrator(a);
  a.Cmd("AccountsInit");
  a.Cmd("RingGamesInit");
  a.Cmd("TournamentsInit");
  EXPECT_EQ(CommandsOf(a.Queued()),
            (std::vector<std::string>{"AccountsInit", "RingGamesInit", "TournamentsInit"}));

  // Two accounts through the editor, then credited.
  for (const char* name : {"Ann", "Bob"}) {
    a.Cmd("AccountsEditRequest", R"("Action":"Add")");
    const std::string req = a.Last();
    a.Cmd("AccountsEdit",
          R"("Action":"Add",)" + EditFrom(req, {{"Player", name},
                                                {"PasswordHash", StoredHash("pw", "0badf00d")},
                                                {"Email", std::string(name) + "@example.com"}}));
    EXPECT_EQ(Field(a.Last(), "Command"), "AccountsEditOk");
  }
  a.Cmd("AccountsBalance", R"("Accounts":["Ann","Bob"],"Action":"Inc","Amount":"100")");
  EXPECT_EQ(Lines(a.Last()), "Accounts updated: 2");
  Pump(AccountsGUIQueue(), BroadcastAccountsUpdate);
  bool sawBalance = false;
  for (const std::string& t : a.Queued()) {
    EXPECT_EQ(Field(t, "Command"), "AccountsUpdate");
    if (Field(t, "ID") == "Ann" && ParseJSONObject(Field(t, "Values")).Values("Balance") == "100")
      sawBalance = true;
  }
  EXPECT_TRUE(sawBalance);

  // A ring table from the editor, taken online.
  a.Cmd("RingGamesEditRequest", R"("Action":"Add")");
  const std::string ringReq = a.Last();
  a.Cmd("RingGamesEdit", R"("Action":"Add",)" + EditFrom(ringReq, {}));
  EXPECT_EQ(Field(a.Last(), "Command"), "RingGamesEditOk");
  a.Cmd("RingGamesAction", R"("Action":"Online","Tables":["Ring Game #01"])");
  EXPECT_TRUE(a.Queued().empty());  // nothing refused
  {
    ZRHold<TRingGame> t = RingGameList().GetKey<TRingGame>("Ring Game #01");
    ASSERT_TRUE(t);
    EXPECT_NE(t->GameStatus(), rsClosed);
  }
  Pump(RingGamesGUIQueue(), BroadcastRingGamesUpdate);
  const auto ringPushes = a.Queued();
  ASSERT_FALSE(ringPushes.empty());
  EXPECT_EQ(Field(ringPushes.back(), "Command"), "RingGamesUpdate");

  // A tournament defined, taken online, two accounts registered.
  a.Cmd("TournamentsEditRequest", R"("Action":"Add")");
  const std::string trnyReq = a.Last();
  a.Cmd("TournamentsEdit", R"("Action":"Add",)" + EditFrom(trnyReq, {{"BuyIn", "10"}}));
  EXPECT_EQ(Field(a.Last(), "Command"), "TournamentsEditOk");
  a.Cmd("TournamentsAction", R"("Action":"Online","Tables":["Tournament #01"])");
  EXPECT_TRUE(a.Queued().empty());
  a.Cmd("TournamentsRegister", R"("Tournament":"Tournament #01","Accounts":["ann","bob"])");
  EXPECT_EQ(Lines(a.Last()), "Players registered: 2");
  Pump(TournamentsGUIQueue(), BroadcastTournamentsUpdate);
  const auto trnyPushes = a.Queued();
  ASSERT_FALSE(trnyPushes.empty());
  EXPECT_EQ(Field(trnyPushes.back(), "Command"), "TournamentsUpdate");
  EXPECT_FALSE(Field(trnyPushes.back(), "Values").empty());

  // Accounts.db: the players' balances and the house rows add up to nothing.
  ASSERT_TRUE(AccountsManager().Flush());
  Currency total = 0;
  for (const auto& r : Query("SELECT Balance FROM Players")) total += ParseAmount(r[0], 0);
  EXPECT_EQ(total, 200 * kCurrencyUnit);
  for (const auto& r :
       Query("SELECT Value FROM House WHERE Name IN ('MasterAccount','RingAccount','RakeAccount',"
             "'TourneyAccount','EntryFeeAccount')"))
    total += ParseAmount(r[0], 0);
  EXPECT_EQ(total, 0);
}

// The console's tournament actions against the real director: online, registration with
// its payment, unregistration with its refund, the registration file saved and loaded
// back, offline with every registrant refunded; Accounts.db balances throughout.
TEST_F(ConsoleScenarioTest, TournamentActionsDriveTheDirector) {
  Globals().SetRunning(true);
  BindTournamentControl();
  settings_.push_back(std::make_unique<SettingOverride>(vtBalanceNegative, "No"));
  {
    TTrnySettings st;
    st.ResetDefaults();
    st.GameID.Value = "Cup";
    auto t = TTournament::Create("Cup", "");
    st.SaveTo(*t);
    t->SetBuyIn(10 * kCurrencyUnit);
    t->SetEntryFee(1 * kCurrencyUnit);
    t->SetMaxEntrants(9);
    t->SetStartFull(false);
    t->SetStartOnDemand(false);
    t->SetStartMin(0);
    t->SetStartTime(std::string(kNoStartTime));
    ASSERT_TRUE(TournamentList().AddKeyObject("Cup", t));
  }
  ZRHold<TTournament> t = TournamentList().GetKey<TTournament>("Cup");
  Console a;
  LoginAdministrator(a);
  for (const char* name : {"Ann", "Bob", "Cy"}) {
    auto acct = std::make_shared<TAccountData>(name);
    acct->SetPasswordHash(StoredHash("pw", "0badf00d"));
    ASSERT_TRUE(AccountList().AddKeyObject(name, acct));
  }
  a.Cmd("AccountsBalance", R"("Accounts":["Ann","Bob"],"Action":"Inc","Amount":"100")");
  a.Cmd("AccountsBalance", R"("Accounts":["Cy"],"Action":"Inc","Amount":"5")");
  EXPECT_EQ(Lines(a.Last()), "Accounts updated: 1");
  auto balance = [](const char* name) { return GetAccount(name)->Balance(); };

  a.Cmd("TournamentsAction", R"("Action":"Online","Tables":["Cup"])");
  EXPECT_TRUE(a.Queued().empty());
  EXPECT_EQ(t->GameStatus(), tsRegistering);
  a.Cmd("TournamentsRegister", R"("Tournament":"Cup","Accounts":["ann","bob","cy"])");
  EXPECT_EQ(Lines(a.Last()), "Player cannot meet the buy-in requirement: Cy|Players registered: 2");
  ASSERT_TRUE(Eventually([&] { return t->WaitCount() == 2; }));
  EXPECT_EQ(balance("Ann"), 89 * kCurrencyUnit);
  EXPECT_EQ(HouseAccounts().TourneyBalance(), 20 * kCurrencyUnit);
  EXPECT_EQ(HouseAccounts().FeeBalance(), 2 * kCurrencyUnit);

  a.Cmd("TournamentsUnregister", R"("Table":"Cup","Players":["Bob"])");
  ASSERT_TRUE(Eventually([&] { return t->WaitCount() == 1; }));
  EXPECT_EQ(balance("Bob"), 100 * kCurrencyUnit);

  a.Cmd("TournamentsAction", R"("Action":"SaveRegs","File":"regs.txt","Tables":["Cup"])");
  EXPECT_EQ(Lines(a.Last()), "Tournaments with registrations saved: 1");
  a.Cmd("TournamentsAction", R"("Action":"OfflineNow","Tables":["Cup"])");
  ASSERT_TRUE(Eventually([&] { return t->GameStatus() == tsClosed; }));
  EXPECT_EQ(balance("Ann"), 100 * kCurrencyUnit);
  EXPECT_EQ(HouseAccounts().TourneyBalance(), 0);
  EXPECT_EQ(HouseAccounts().FeeBalance(), 0);

  // Back online, the saved registration is queued again and paid again.
  a.Cmd("TournamentsAction", R"("Action":"Online","Tables":["Cup"])");
  ASSERT_TRUE(Eventually([&] { return t->GameStatus() == tsRegistering; }));
  a.Cmd("TournamentsAction", R"("Action":"LoadRegs","File":"regs.txt")");
  EXPECT_EQ(Lines(a.Last()), "Tournaments affected: 1|Total registrations: 1");
  ASSERT_TRUE(Eventually([&] { return t->WaitCount() == 1; }));
  EXPECT_EQ(balance("Ann"), 89 * kCurrencyUnit);

  // Offline after the run while registering closes at once and refunds.
  a.Cmd("TournamentsAction", R"("Action":"OfflineAfter","Tables":["Cup"])");
  ASSERT_TRUE(Eventually([&] { return t->GameStatus() == tsClosed; }));
  EXPECT_EQ(balance("Ann"), 100 * kCurrencyUnit);

  ASSERT_TRUE(AccountsManager().Flush());
  Currency total = 0;
  for (const auto& r : Query("SELECT Balance FROM Players")) total += ParseAmount(r[0], 0);
  EXPECT_EQ(total, 205 * kCurrencyUnit);
  for (const auto& r :
       Query("SELECT Value FROM House WHERE Name IN ('MasterAccount','RingAccount','RakeAccount',"
             "'TourneyAccount','EntryFeeAccount')"))
    total += ParseAmount(r[0], 0);
  EXPECT_EQ(total, 0);
}

}  // namespace
}  // namespace zr::test
