// The room once a store has stopped saving: every door that moves or creates money
// refuses with the tables' text, every other change asked of Accounts.db with its own, a
// setting or a table the store refuses is not taken, and nothing a player or the operator
// was told had happened is lost at the restart. The real program on loopback, its stores
// refusing writes through triggers added while it was stopped.
#include <sqlite3.h>

#include "service/RoomProgram.h"

namespace zr {
namespace {

constexpr const char* kNotSaved = "The server cannot save money changes now; try again later";
constexpr const char* kAccountNotSaved =
    "The server cannot save account changes now; try again later";

class MoneyNotSavedTest : public RoomProgramTest {
 protected:
  // The program again on the same folder, console logged in and the game server on.
  void Restart() {
    RestartWithConsole();
    ServerOnline(true);
  }
  bool ErrorLogHas(const std::string& text) {
    for (const auto& e : fs::recursive_directory_iterator(dir_ + "/data/Logs")) {
      if (!e.is_regular_file()) continue;
      std::ifstream in(e.path());
      std::stringstream all;
      all << in.rdbuf();
      if (all.str().find(text) != std::string::npos) return true;
    }
    return false;
  }
  // The next packet of the client whose text holds the words; empty when none comes.
  static std::string ExpectText(WSClient& c, const std::string& words) {
    for (auto until = Clock::now() + 10s; Clock::now() < until;) {
      const std::string t = c.Next(500);
      if (t.find(words) != std::string::npos) return t;
    }
    return {};
  }
  // The player's Title as committed to Accounts.db, read beside the running program.
  std::string StoredTitle(const std::string& player) {
    sqlite3* db = nullptr;
    std::string title = "(none)";
    if (sqlite3_open_v2((dir_ + "/data/Accounts.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
      sqlite3_stmt* st = nullptr;
      if (sqlite3_prepare_v2(db, "SELECT Title FROM Players WHERE Player = ?", -1, &st, nullptr) ==
          SQLITE_OK) {
        sqlite3_bind_text(st, 1, player.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(st) == SQLITE_ROW)
          title = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
      }
      sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return title;
  }
  // A login of an existing account with that password on a new connection; answers the
  // login's Status ("Ok", "Error") and any text.
  std::string LoginWith(const std::string& player, const std::string& password) {
    auto c = Connect("/");
    if (!c || !c->upgraded) return "no connection";
    const std::string pc = "pc-check" + std::to_string(++logins_);
    SendLogin(*c, player, password, pc, "55667788");
    const std::string login = c->Expect("Login");
    const std::string text = Field(login, "Text");
    return Field(login, "Status") + (text.empty() ? "" : ": " + text);
  }
  int logins_ = 0;
  void WaitForFailedWriter() {
    bool failed = false;
    for (auto until = Clock::now() + 30s; !failed && Clock::now() < until;) {
      failed = ErrorLogHas("Accounts.db is not saving");
      if (!failed) std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(failed) << "the store kept saving";
  }
};

TEST_F(MoneyNotSavedTest, EveryMoneyDoorRefusesAndNothingConfirmedIsLost) {
  StartRoom();
  Set("BalanceStarting", "1000");
  Set("AllowBalanceResets", "Yes");
  Set("BalanceReset", "0");
  ASSERT_EQ(API("Command=TournamentsAdd&Name=Cup&Seats=2&MaxEntrants=10&MinPlayers=10&BuyIn=10&"
                "EntryFee=0"),
            "Result=Ok");
  ASSERT_EQ(API("Command=TournamentsOnline&Name=Cup"), "Result=Ok");
  {
    std::unique_ptr<WSClient> ann, bob;
    ASSERT_NO_FATAL_FAILURE(ConnectTwo(ann, "Ann", bob, "Bob"));
    Request(*ann, "Transfer",
            {{"Action", "Finish"}, {"Primary", "Yes"}, {"Amount", "100"}, {"Recipient", "Bob"}});
    ASSERT_FALSE(ExpectText(*ann, "Transfer complete").empty());
  }
  EXPECT_EQ(StopProgram(), 0);
  ExecStore(
      "CREATE TRIGGER refuse BEFORE INSERT ON Players BEGIN SELECT RAISE(ABORT, 'refused'); "
      "END;");

  Restart();
  std::unique_ptr<WSClient> ann, bob;
  // The logins' saves meet the trigger.
  ASSERT_NO_FATAL_FAILURE(ConnectTwo(ann, "Ann", bob, "Bob", false));
  WaitForFailedWriter();

  // A player's transfer and balance reset.
  Request(*ann, "Transfer",
          {{"Action", "Finish"}, {"Primary", "Yes"}, {"Amount", "50"}, {"Recipient", "Bob"}});
  EXPECT_FALSE(ExpectText(*ann, kNotSaved).empty()) << "transfer";
  Request(*ann, "BalanceReset", {{"Primary", "Yes"}});
  EXPECT_FALSE(ExpectText(*ann, kNotSaved).empty()) << "balance reset";
  // A tournament's registration.
  Request(*bob, "Register", {{"Table", "Cup"}, {"Type", "T"}});
  EXPECT_FALSE(ExpectText(*bob, kNotSaved).empty()) << "registration";
  // The API's balance command and an account with a balance.
  const std::string refused = std::string("Result=Error\r\nError=") + kNotSaved;
  EXPECT_EQ(API("Command=AccountsIncBalance&Player=Ann&Amount=5"), refused);
  EXPECT_EQ(API("Command=AccountsAdd&Player=Dee&PW=secret1&Email=dee%40example.com&Balance=5"),
            refused);
  // The console's balance command.
  Cmd("AccountsBalance", R"("Accounts":["Bob"],"Action":"Inc","Amount":"5","Primary":"Yes")");
  EXPECT_FALSE(ConsoleAnswer(kNotSaved).empty()) << "console balance";
  // The console's registration names each refused player and counts nothing: the
  // director would have refused the entry unseen.
  Cmd("TournamentsRegister", R"("Tournament":"Cup","Accounts":["Bob"])");
  const std::string registered = ConsoleAnswer("Players registered");
  EXPECT_NE(registered.find(std::string("Bob: ") + kNotSaved), std::string::npos) << registered;
  EXPECT_NE(registered.find("Players registered: 0"), std::string::npos) << registered;

  EXPECT_EQ(Balance("Ann"), "900");
  EXPECT_EQ(Balance("Bob"), "1100");
  StopProgram();  // the login records cannot be stored either

  ExecStore("DROP TRIGGER refuse;");
  Restart();
  EXPECT_EQ(Balance("Ann"), "900");
  EXPECT_EQ(Balance("Bob"), "1100");
  EXPECT_EQ(API("Command=AccountsGet&Player=Dee"), "Result=Error\r\nError=Unknown account");
  const std::string waiting = API("Command=TournamentsWaiting&Name=Cup");
  EXPECT_EQ(waiting.find("Bob"), std::string::npos) << waiting;
}

// Changes that move no money: refused with their own text before anything changes, once
// the store fails in play; a login still works, and at the restart every change that was
// answered Ok is there and none that was refused.
TEST_F(MoneyNotSavedTest, EveryAccountChangeRefusedOnceTheStoreFailsInPlay) {
  StartRoom();
  Set("AllowSuspend", "Yes");
  {
    std::unique_ptr<WSClient> ann, zed;
    ASSERT_NO_FATAL_FAILURE(ConnectTwo(ann, "Ann", zed, "Zed"));
  }
  EXPECT_EQ(StopProgram(), 0);
  // Zed's next save ends the writer: the store then fails while the room is in play.
  ExecStore(
      "CREATE TRIGGER refuse BEFORE INSERT ON Players WHEN NEW.Player = 'Zed' BEGIN SELECT "
      "RAISE(ABORT, 'refused'); END;");

  Restart();
  auto ann = Connect("/");
  ASSERT_TRUE(ann && ann->upgraded);
  PlayerLogin(*ann, "Ann", "pc-ann", false);
  ASSERT_EQ(API("Command=AccountsEdit&Player=Ann&Title=Before"), "Result=Ok");
  for (auto until = Clock::now() + 30s; StoredTitle("Ann") != "Before" && Clock::now() < until;)
    std::this_thread::sleep_for(100ms);
  ASSERT_EQ(StoredTitle("Ann"), "Before");
  ASSERT_EQ(LoginWith("Zed", "pw"), "Ok");
  WaitForFailedWriter();

  // The player's own account change (a new password) and his self-suspension.
  Request(*ann, "ChangeAccount",
          {{"RealName", "Ann"},
           {"Hash", PasswordHash("leaked-no-more", "0A0B0C0D")},
           {"Email", "Ann@example.com"},
           {"Avatar", "3"}});
  EXPECT_FALSE(ExpectText(*ann, kAccountNotSaved).empty()) << "password change";
  Request(*ann, "Suspend", {{"Minutes", "60"}});
  EXPECT_FALSE(ExpectText(*ann, kAccountNotSaved).empty()) << "self-suspension";
  // The API's edits (a new password, a field), a permission and a new account.
  const std::string refused = std::string("Result=Error\r\nError=") + kAccountNotSaved;
  EXPECT_EQ(API("Command=AccountsEdit&Player=Ann&PW=leaked-no-more"), refused);
  EXPECT_EQ(API("Command=AccountsEdit&Player=Ann&Title=After"), refused);
  EXPECT_EQ(API("Command=AccountsPermission&Player=Ann&Permission=VIP&Action=add"), refused);
  EXPECT_EQ(API("Command=AccountsAdd&Player=Dee&PW=secret1&Email=dee%40example.com&Balance=0&"
                "Balance2=0"),
            refused);
  EXPECT_EQ(API("Command=AccountsPermission&Player=Ann&Permission=VIP&Action=query"),
            "Result=Ok\r\nQuery=No\r\n");
  const std::string ann1 = API("Command=AccountsGet&Player=Ann");
  EXPECT_NE(ann1.find("\r\nTitle=Before\r\n"), std::string::npos) << ann1;
  EXPECT_NE(ann1.find("\r\nSuspend=0000-00-00 00:00\r\n"), std::string::npos) << ann1;
  // Logins go on, with the password that was never changed.
  EXPECT_EQ(LoginWith("Ann", "leaked-no-more"), "Error: Invalid password");
  EXPECT_EQ(LoginWith("Ann", "pw"), "Ok");
  ann.reset();
  StopProgram();

  ExecStore("DROP TRIGGER refuse;");
  Restart();
  const std::string ann2 = API("Command=AccountsGet&Player=Ann");
  EXPECT_NE(ann2.find("\r\nTitle=Before\r\n"), std::string::npos) << ann2;
  EXPECT_EQ(API("Command=AccountsPermission&Player=Ann&Permission=VIP&Action=query"),
            "Result=Ok\r\nQuery=No\r\n");
  EXPECT_EQ(API("Command=AccountsGet&Player=Dee"), "Result=Error\r\nError=Unknown account");
  EXPECT_EQ(LoginWith("Ann", "leaked-no-more"), "Error: Invalid password");
  EXPECT_EQ(LoginWith("Ann", "pw"), "Ok");
}

// A setting, a new table, a renamed or deleted one that its store refuses answers an error
// and is not taken; the ones it keeps are there after the restart.
TEST_F(MoneyNotSavedTest, SettingsAndTablesTheirStoresRefuseChangeNothing) {
  StartRoom();
  ASSERT_EQ(API("Command=RingGamesAdd&Name=Kept&Seats=6&SmallBlind=1&BigBlind=2&BuyInMin=20&"
                "BuyInMax=200&BuyInDef=100&Auto=No"),
            "Result=Ok");
  EXPECT_EQ(StopProgram(), 0);
  ExecStore(
      "CREATE TRIGGER refuse BEFORE INSERT ON Settings WHEN NEW.Value = 'Refused Room' BEGIN "
      "SELECT RAISE(ABORT, 'refused'); END;",
      "System.db");
  ExecStore(
      "CREATE TRIGGER refuse BEFORE INSERT ON Games WHEN NEW.GameID = 'Refused' BEGIN SELECT "
      "RAISE(ABORT, 'refused'); END; CREATE TRIGGER keep BEFORE DELETE ON Games BEGIN SELECT "
      "RAISE(ABORT, 'refused'); END;",
      "RingGames.db");

  Restart();
  const std::string setting = API("Command=SystemSet&Property=SiteName&Value=Refused%20Room");
  EXPECT_EQ(setting.rfind("Result=Error\r\nError=", 0), 0u) << setting;
  EXPECT_NE(setting.find("refused"), std::string::npos) << setting;
  EXPECT_EQ(API("Command=SystemGet&Property=SiteName"), "Result=Ok\r\nValue=Test Room\r\n");
  EXPECT_EQ(API("Command=SystemSet&Property=SiteName&Value=Kept%20Room"), "Result=Ok");

  const std::string table =
      API("Command=RingGamesAdd&Name=Refused&Seats=6&SmallBlind=1&BigBlind=2&BuyInMin=20&"
          "BuyInMax=200&BuyInDef=100");
  EXPECT_EQ(table, "Result=Error\r\nError=RingGames.db cannot be written: refused");
  EXPECT_EQ(API("Command=RingGamesGet&Name=Refused"), "Result=Error\r\nError=Ring game not found");
  const std::string renamed = API("Command=RingGamesEdit&Name=Kept&NewName=Refused&Seats=9");
  EXPECT_EQ(renamed, "Result=Error\r\nError=RingGames.db cannot be written: refused");
  EXPECT_EQ(API("Command=RingGamesGet&Name=Refused"), "Result=Error\r\nError=Ring game not found");
  EXPECT_EQ(API("Command=RingGamesDelete&Name=Kept"),
            "Result=Error\r\nError=Could not delete ring game");
  const std::string kept = API("Command=RingGamesGet&Name=Kept");
  EXPECT_NE(kept.find("\r\nSeats=6\r\n"), std::string::npos) << kept;
  StopProgram();

  Restart();
  EXPECT_EQ(API("Command=SystemGet&Property=SiteName"), "Result=Ok\r\nValue=Kept Room\r\n");
  EXPECT_EQ(API("Command=RingGamesGet&Name=Refused"), "Result=Error\r\nError=Ring game not found");
  const std::string after = API("Command=RingGamesGet&Name=Kept");
  EXPECT_NE(after.find("\r\nSeats=6\r\n"), std::string::npos) << after;
}

}  // namespace
}  // namespace zr
