// The room once Accounts.db has stopped saving: every door that moves or creates money
// refuses with the tables' text, and nothing a player or the operator was told had
// happened is lost at the restart. The real program on loopback, its store refusing writes
// through a trigger added while it was stopped.
#include <sqlite3.h>

#include "service/RoomProgram.h"

namespace zr {
namespace {

constexpr const char* kNotSaved = "The server cannot save money changes now; try again later";

class MoneyNotSavedTest : public RoomProgramTest {
 protected:
  int Stop() {
    kill(pid_, SIGTERM);
    int status = 0;
    EXPECT_EQ(waitpid(pid_, &status, 0), pid_);
    pid_ = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // The program again on the same folder, console logged in and the game server on.
  void Restart() {
    LaunchProgram();
    console_ = Connect("/admin");
    ASSERT_TRUE(console_ && console_->upgraded);
    sid_ = ConsoleLogin(*console_);
    Cmd("ServerStart");
    for (auto until = Clock::now() + 30s; Clock::now() < until;) {
      if (API("Command=SystemStats").rfind("Result=Ok", 0) == 0) break;
      std::this_thread::sleep_for(100ms);
    }
  }
  void Exec(const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir_ + "/data/Accounts.db").c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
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
  std::string ConsoleAnswer(const std::string& words) {
    for (auto until = Clock::now() + 10s; Clock::now() < until;) {
      const std::string t = console_->Next(500);
      if (Field(t, "Command") == "AdminMessage" && t.find(words) != std::string::npos) return t;
    }
    return {};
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
    auto ann = Connect("/");
    auto bob = Connect("/");
    ASSERT_TRUE(ann && ann->upgraded && bob && bob->upgraded);
    PlayerLogin(*ann, "Ann", "pc-ann");
    PlayerLogin(*bob, "Bob", "pc-bob");
    Request(*ann, "Transfer",
            {{"Action", "Finish"}, {"Primary", "Yes"}, {"Amount", "100"}, {"Recipient", "Bob"}});
    ASSERT_FALSE(ExpectText(*ann, "Transfer complete").empty());
  }
  EXPECT_EQ(Stop(), 0);
  Exec(
      "CREATE TRIGGER refuse BEFORE INSERT ON Players BEGIN SELECT RAISE(ABORT, 'refused'); "
      "END;");

  Restart();
  auto ann = Connect("/");
  auto bob = Connect("/");
  ASSERT_TRUE(ann && ann->upgraded && bob && bob->upgraded);
  PlayerLogin(*ann, "Ann", "pc-ann", false);  // the login's save meets the trigger
  PlayerLogin(*bob, "Bob", "pc-bob", false);
  bool failed = false;
  for (auto until = Clock::now() + 30s; !failed && Clock::now() < until;) {
    failed = ErrorLogHas("Accounts.db is not saving");
    if (!failed) std::this_thread::sleep_for(100ms);
  }
  ASSERT_TRUE(failed) << "the store kept saving";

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
  Stop();  // the login records cannot be stored either

  Exec("DROP TRIGGER refuse;");
  Restart();
  EXPECT_EQ(Balance("Ann"), "900");
  EXPECT_EQ(Balance("Bob"), "1100");
  EXPECT_EQ(API("Command=AccountsGet&Player=Dee"), "Result=Error\r\nError=Unknown account");
  const std::string waiting = API("Command=TournamentsWaiting&Name=Cup");
  EXPECT_EQ(waiting.find("Bob"), std::string::npos) << waiting;
}

}  // namespace
}  // namespace zr
