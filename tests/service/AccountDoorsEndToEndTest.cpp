// The doors an operator and a player use on accounts, definitions and texts, on the real
// program: no door deletes a seated player, the API refuses a definition the next start
// would refuse, a language write the store refuses is said, a reset code gets a player back
// in, and a client's text stays short and on its line in the error log.
#include <sqlite3.h>

#include <regex>

#include "foundation/ClientLogGate.h"
#include "players/FakeSmtpServer.h"
#include "service/RoomProgram.h"

namespace zr {
namespace {

class AccountDoorsEndToEndTest : public RoomProgramTest {
 protected:
  // The one value of a "LanguageUpdate" (or "?" when it holds another count).
  static std::string UpdatedValue(const std::string& update) {
    const TStringList values = ParseJSONArray(Field(update, "Values"));
    return values.Count() == 1 ? values[0] : "?";
  }
  // A session started on c without a login, so its requests can be sent.
  void StartSession(WSClient& c, const std::string& pc) {
    c.Send({{"Response", "Session"}, {"PNum", "1"}, {"Version", "7.29"}, {"PC", pc}});
    ids_[&c] = Field(c.Expect("Session"), "ID");
    pnum_[&c] = 2;
  }
};

// A player seated in a running tournament who has logged out keeps his seat: neither the
// console nor the API deletes his account, which the tournament will pay.
TEST_F(AccountDoorsEndToEndTest, NoDoorDeletesAPlayerSeatedInATournament) {
  StartRoom();
  ASSERT_EQ(API("Command=TournamentsAdd&Name=Cup&Seats=2&MaxEntrants=2&MinPlayers=2&StartFull=Yes&"
                "BuyIn=10&EntryFee=0&TurnClock=30&TimeBank=0&DisconBank=0"),
            "Result=Ok");
  ASSERT_EQ(API("Command=TournamentsOnline&Name=Cup"), "Result=Ok");
  std::unique_ptr<WSClient> ann, bob;
  ConnectTwo(ann, "Ann", bob, "Bob");
  for (const char* p : {"Ann", "Bob"})
    ASSERT_EQ(API(std::string("Command=AccountsIncBalance&Player=") + p + "&Amount=100"),
              "Result=Ok\r\nBalance=100\r\n");
  for (WSClient* c : {ann.get(), bob.get()})
    Request(*c, "Register", {{"Table", "Cup"}, {"Type", "T"}});
  for (WSClient* c : {ann.get(), bob.get()})
    ASSERT_FALSE(ExpectWith(*c, "OpenTable", "Table", "Cup - Table 1").empty());
  Request(*ann, "Logout");
  const std::string seated = "Result=Error\r\nError=Player currently seated at one or more tables";
  std::string answer;
  for (auto until = Clock::now() + 10s; answer != seated && Clock::now() < until;) {
    answer = API("Command=AccountsDelete&Player=Ann");
    if (answer != seated) std::this_thread::sleep_for(100ms);
  }
  EXPECT_EQ(answer, seated);
  Cmd("AccountsDelete", R"("Accounts":["ann"])");
  EXPECT_EQ(ConsoleAnswer("Account deleted"),
            "ann is currently seated at one or more tables (delete failed)|Account deleted: 0");
  EXPECT_EQ(API("Command=AccountsGet&Player=Ann").rfind("Result=Ok", 0), 0u);
}

// A table graphic file that is not there stops the game server's start; the API refuses to
// make or change such a definition, for both families, and takes a file that is there.
TEST_F(AccountDoorsEndToEndTest, TheAPIRefusesAMissingGraphicFileInEveryFamily) {
  StartRoom();
  const std::string missing = dir_ + "/no-such.png", present = dir_ + "/felt.png";
  std::ofstream(present) << "png";
  ASSERT_EQ(API("Command=RingGamesAdd&Name=Ring1"), "Result=Ok");
  ASSERT_EQ(API("Command=TournamentsAdd&Name=Cup1"), "Result=Ok");
  const struct {
    std::string query, error;
  } cases[] = {
      {"RingGamesAdd&Name=Ring2&TableGraphic=" + missing, "Table graphic file not found"},
      {"RingGamesEdit&Name=Ring1&TableGraphic=" + missing, "Table graphic file not found"},
      {"TournamentsAdd&Name=Cup2&TableGraphic=" + missing, "Table graphic file not found"},
      {"TournamentsEdit&Name=Cup1&TableGraphic=" + missing, "Table graphic file not found"},
      {"TournamentsAdd&Name=Cup2&TableGraphicFinal=" + missing,
       "Final table graphic file not found"},
      {"TournamentsEdit&Name=Cup1&TableGraphicFinal=" + missing,
       "Final table graphic file not found"},
  };
  for (const auto& k : cases)
    EXPECT_EQ(API("Command=" + k.query), "Result=Error\r\nError=" + k.error) << k.query;
  EXPECT_EQ(API("Command=RingGamesEdit&Name=Ring1&TableGraphic=" + present), "Result=Ok");
  EXPECT_EQ(API("Command=TournamentsEdit&Name=Cup1&TableGraphic=" + present +
                "&TableGraphicFinal=" + present),
            "Result=Ok");
}

// With Language.db held by another program, each language command says the store's error,
// gives no success line and shows the stored text again; once free, the edit lands.
TEST_F(AccountDoorsEndToEndTest, ALanguageWriteTheStoreRefusesIsSaid) {
  StartRoom();
  Cmd("LanguageEdit", R"("Key":"DealerPot","Language":5,"Value":"Kept")");
  ASSERT_EQ(UpdatedValue(console_->Expect("LanguageUpdate")), "Kept");
  fs::create_directories(dir_ + "/data/Export");
  std::ofstream(dir_ + "/data/Export/lang.xml")
      << "<Poker_Corvane_Language_Settings><Version>7.29</Version><DealerPot>Imported</DealerPot>"
         "</Poker_Corvane_Language_Settings>";

  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((dir_ + "/data/Language.db").c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  const std::string locked = "(database is locked)";
  const struct {
    const char* command;
    std::string fields, error;
  } cases[] = {
      {"LanguageEdit", R"("Key":"DealerPot","Language":5,"Value":"New")",
       "Language.db step error, code 5 " + locked},
      {"LanguageDelete", R"("Language":5,"Keys":["DealerPot"])",
       "Language.db write error, code 5 " + locked},
      {"LanguageCopy", R"("Source":0,"Destination":5,"Keys":["DealerPot"])",
       "Language.db write error, code 5 " + locked},
      {"LanguageImport", R"("File":"lang.xml","Language":5)",
       "Language.db write error, code 5 " + locked},
  };
  for (const auto& k : cases) {
    Cmd(k.command, k.fields);
    std::vector<std::string> before;
    const std::string update = console_->Expect("LanguageUpdate", 20000, &before);
    EXPECT_EQ(UpdatedValue(update), "Kept") << k.command;
    EXPECT_EQ(ConsoleAnswer("Language.db"), k.error) << k.command;
    for (const std::string& t : before) EXPECT_NE(Field(t, "Command"), "AdminMessage") << t;
  }
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);

  Cmd("LanguageEdit", R"("Key":"DealerPot","Language":5,"Value":"New")");
  EXPECT_EQ(UpdatedValue(console_->Expect("LanguageUpdate")), "New");
  Cmd("LanguageInit");
  const std::string init = console_->Expect("LanguageInit");
  const TStringList keys = ParseJSONArray(Field(init, "Key"));
  const int at = keys.IndexOf("DealerPot");
  ASSERT_GE(at, 0);
  EXPECT_EQ(ParseJSONArray(Field(init, "Value5"))[at], "New");
}

// A player whose address is not validated yet and who forgot his password asks for a reset:
// the "P" code is mailed, and the login that gives it sets the new password and validates
// the address.
TEST_F(AccountDoorsEndToEndTest, AResetCodeGetsAnUnvalidatedPlayerBackIn) {
  test::FakeSmtpServer smtp;
  StartRoom();
  Set("SMTPHost", "127.0.0.1");
  Set("SMTPPort", std::to_string(smtp.Port()));
  Set("SMTPFrom", "room@example.com");
  Set("ValidateEmails", "Yes");
  Set("AllowPasswordRecovery", "Yes");
  ASSERT_EQ(API("Command=AccountsAdd&Player=Vera&PW=forgotten&Email=vera@example.com&"
                "ValCode=0A0B0C0D")
                .rfind("Result=Ok", 0),
            0u);
  auto c = Connect("/");
  ASSERT_TRUE(c && c->upgraded);
  StartSession(*c, "pc-vera");
  Request(*c, "ResetPassword", {{"Player", "vera"}});
  EXPECT_EQ(Field(c->Expect("Message", 30000), "Text"),
            "A validation code has been sent and must be entered in the login dialog to change "
            "your password.");
  ASSERT_EQ(smtp.Mails().size(), 1u);
  EXPECT_EQ(smtp.Mails()[0].rcpts, std::vector<std::string>{"<vera@example.com>"});
  std::smatch m;
  const std::string mail = smtp.Mails()[0].data;
  ASSERT_TRUE(std::regex_search(mail, m, std::regex("code (P[0-9A-F]{8}) ")));
  const std::string code = m[1].str();
  EXPECT_NE(API("Command=AccountsGet&Player=Vera").find("ValCode=" + code + "\r\n"),
            std::string::npos);

  auto again = Connect("/");
  ASSERT_TRUE(again && again->upgraded);
  again->Send({{"Response", "Session"}, {"PNum", "1"}, {"Version", "7.29"}, {"PC", "pc-vera"}});
  const std::string id = Field(again->Expect("Session"), "ID");
  again->Send({{"Response", "Login"},
               {"ID", id},
               {"PNum", "2"},
               {"Player", "Vera"},
               {"Hash", "not-the-password"},
               {"ValCode", code},
               {"NextHash", PasswordHash("chosen", "44556677")}});
  const std::string login = again->Expect("Login");
  EXPECT_EQ(Field(login, "Status"), "Ok") << login;
  EXPECT_NE(API("Command=AccountsGet&Player=Vera").find("\r\nValCode=\r\n"), std::string::npos);
  EXPECT_NE(API("Command=AccountsPassword&Player=Vera&PW=chosen").find("Verified=Yes"),
            std::string::npos);
}

// A logged-in player's table name of 60 KB with a forged line in it makes one short line.
TEST_F(AccountDoorsEndToEndTest, AClientsTextIsCutAndKeptOnItsLine) {
  StartRoom();
  auto c = Connect("/");
  ASSERT_TRUE(c && c->upgraded);
  PlayerLogin(*c, "Lou", "pc-lou");
  const std::string name = std::string(60000, 'n') + "\n2026-01-01 00:00:00|FORGED";
  Request(*c, "OpenTable", {{"Table", name}, {"Type", "R"}});
  const std::string shown = "\"" + std::string(kClientLogTextChars, 'n') + "\xE2\x80\xA6\" (R)";
  const std::string errors = LogsWith("ErrorLog", shown, 20s);
  EXPECT_NE(errors.find("OpenTable error: " + shown + " not found"), std::string::npos) << errors;
  EXPECT_EQ(errors.find("FORGED"), std::string::npos);
}

}  // namespace
}  // namespace zr
