// The doors an operator and a player use on accounts, definitions and texts, on the real
// program: no door deletes a seated player, a deleted registrant leaves every list, the API
// refuses a definition whose graphic file is missing while the imports keep it and the start
// leaves only it offline, a language write the store refuses is said, a store whose live log
// is damaged is not downloaded, a reset code gets a player back in, and a client's text
// stays short and on its line in the error log.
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

// A deleted registrant leaves every tournament's list, whichever door deletes him: a new
// account of his name holds no entry and gets nothing back when the tournament stops. A
// paid registration refuses the deletion, as chips on a table do.
TEST_F(AccountDoorsEndToEndTest, ADeletedRegistrantLeavesEveryListAndIsPaidNothing) {
  StartRoom();
  ASSERT_EQ(API("Command=TournamentsAdd&Name=Free&BuyIn=0&EntryFee=0"), "Result=Ok");
  ASSERT_EQ(API("Command=TournamentsAdd&Name=Tix&BuyIn=20&EntryFee=0&Ticket=TK"), "Result=Ok");
  for (const char* t : {"Free", "Tix"})
    ASSERT_EQ(API(std::string("Command=TournamentsOnline&Name=") + t), "Result=Ok") << t;
  const auto add = [&](const std::string& p) {
    ASSERT_EQ(API("Command=AccountsAdd&Player=" + p + "&PW=x&Email=" + p + "%40example.com")
                  .rfind("Result=Ok", 0),
              0u)
        << p;
  };
  for (const char* p : {"Kim", "Lee", "Pat"}) add(p);
  ASSERT_EQ(API("Command=AccountsTicket&Player=Lee&Ticket=TK&Action=add"), "Result=Ok");
  ASSERT_EQ(API("Command=AccountsIncBalance&Player=Pat&Amount=20"), "Result=Ok\r\nBalance=20\r\n");
  // Kim and Lee free, Lee with his ticket too, Pat with 20 of his money.
  const struct {
    const char *tournament, *player;
  } entries[] = {{"Free", "Kim"}, {"Free", "Lee"}, {"Tix", "Lee"}, {"Tix", "Pat"}};
  for (const auto& e : entries)
    ASSERT_EQ(API(std::string("Command=TournamentsRegister&Name=") + e.tournament +
                  "&Player=" + e.player),
              "Result=Ok")
        << e.player;
  const auto waiting = [&](const std::string& t, const std::string& expected) {
    std::string now;
    for (auto until = Clock::now() + 20s; now != expected && Clock::now() < until;
         std::this_thread::sleep_for(50ms))
      now = API("Command=TournamentsWaiting&Name=" + t);
    return now;
  };
  ASSERT_EQ(waiting("Tix", "Result=Ok\r\nCount=2\r\nWait1=Lee\r\nWait2=Pat\r\n"),
            "Result=Ok\r\nCount=2\r\nWait1=Lee\r\nWait2=Pat\r\n");
  ASSERT_EQ(waiting("Free", "Result=Ok\r\nCount=2\r\nWait1=Kim\r\nWait2=Lee\r\n"),
            "Result=Ok\r\nCount=2\r\nWait1=Kim\r\nWait2=Lee\r\n");
  EXPECT_EQ(Balance("Pat"), "0");

  EXPECT_EQ(API("Command=AccountsDelete&Player=Pat"),
            "Result=Error\r\nError=Player currently seated at one or more tables");
  Cmd("AccountsDelete", R"("Accounts":["Pat","kim"])");
  EXPECT_EQ(ConsoleAnswer("Account deleted"),
            "Pat is currently seated at one or more tables (delete failed)|Account deleted: 1");
  EXPECT_EQ(API("Command=AccountsDelete&Player=Lee"), "Result=Ok");
  EXPECT_EQ(waiting("Free", "Result=Ok\r\nCount=0\r\n"), "Result=Ok\r\nCount=0\r\n");
  EXPECT_EQ(waiting("Tix", "Result=Ok\r\nCount=1\r\nWait1=Pat\r\n"),
            "Result=Ok\r\nCount=1\r\nWait1=Pat\r\n");

  for (const char* p : {"Kim", "Lee"}) add(p);
  for (const char* p : {"Kim", "Lee"})
    EXPECT_NE(API(std::string("Command=AccountsSearch&Player=") + p).find("\r\nTrnyRegCount=0\r\n"),
              std::string::npos)
        << p;
  // Stopped, the tournaments pay back what their lists hold: Pat's money, nothing to the
  // new Kim and Lee.
  for (const char* t : {"Free", "Tix"})
    ASSERT_EQ(API(std::string("Command=TournamentsOffline&Name=") + t + "&Now=Yes"), "Result=Ok");
  EXPECT_EQ(waiting("Tix", "Result=Ok\r\nCount=0\r\n"), "Result=Ok\r\nCount=0\r\n");
  for (auto until = Clock::now() + 20s; Balance("Pat") != "20" && Clock::now() < until;)
    std::this_thread::sleep_for(50ms);
  EXPECT_EQ(Balance("Pat"), "20");
  for (const char* p : {"Kim", "Lee"}) EXPECT_EQ(Balance(p), "0") << p;
  EXPECT_EQ(API("Command=AccountsTicket&Player=Lee&Ticket=TK&Action=query"),
            "Result=Ok\r\nQuery=No\r\nCount=0\r\n");
  const std::string events =
      LogsWith("EventLog", "Lee unregisters from Tix (account deleted)", 10s);
  EXPECT_NE(events.find("Kim unregisters from Free (account deleted)"), std::string::npos)
      << events;
  EXPECT_NE(events.find("Lee unregisters from Tix (account deleted)"), std::string::npos) << events;
}

// The API refuses to make or change a definition whose graphic file is not there, for both
// families, and takes a file that is there.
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

// The console's imports keep a definition whose graphic file this machine lacks, but never
// as one the game server starts on its own; a stored auto-start definition whose file went
// since is left offline by the next start, with an error line, and the room starts.
TEST_F(AccountDoorsEndToEndTest, AMissingGraphicFileKeepsOnlyItsDefinitionOffline) {
  StartRoom();
  Set("AutoStart", "Yes");
  const std::string missing = dir_ + "/no-such.png", felt = dir_ + "/felt.png";
  std::ofstream(felt) << "png";
  ASSERT_EQ(API("Command=RingGamesAdd&Name=Gone&TableGraphic=" + felt), "Result=Ok");
  ASSERT_EQ(API("Command=TournamentsAdd&Name=GoneCup&TableGraphicFinal=" + felt), "Result=Ok");
  ASSERT_EQ(API("Command=RingGamesAdd&Name=Fine"), "Result=Ok");
  const struct {
    std::string command, type, row, answer;
  } imports[] = {
      {"RingGamesImport", "RingGameSettings", "TableGraphic",
       "IMP1: Table graphic file not found; imported with AutoStart No|Ring Games imported: 1"},
      {"TournamentsImport", "TournamentSettings", "TableGraphicFinal",
       "IMP1: Final table graphic file not found; imported with AutoStart No|"
       "Tournaments imported: 1"},
  };
  for (const auto& i : imports) {
    const std::string file = dir_ + "/" + i.type + ".txt";
    std::ofstream(file) << "{\"FileType\":\"" << i.type << "\",\"Version\":\"7.29\"}\r\n"
                        << "{\"GameID\":\"IMP1\",\"AutoStart\":\"Yes\",\"" << i.row
                        << "\":" << JSONString(missing) << "}\r\n";
    Cmd(i.command, "\"File\":" + JSONString(file));
    EXPECT_EQ(ConsoleAnswer("imported"), i.answer) << i.command;
  }
  EXPECT_NE(API("Command=RingGamesGet&Name=IMP1").find("\r\nAuto=No\r\n"), std::string::npos);
  EXPECT_NE(API("Command=TournamentsGet&Name=IMP1").find("\r\nAuto=No\r\n"), std::string::npos);

  fs::remove(felt);
  kill(pid_, SIGTERM);
  ASSERT_EQ(waitpid(pid_, nullptr, 0), pid_);
  pid_ = 0;
  LaunchProgram(true);
  std::string fine;
  for (auto until = Clock::now() + 60s;
       fine.find("Status=Waiting") == std::string::npos && Clock::now() < until;
       std::this_thread::sleep_for(100ms)) {
    try {
      fine = API("Command=RingGamesGet&Name=Fine");
    } catch (const std::exception&) {  // not listening yet
    }
  }
  EXPECT_NE(fine.find("\r\nStatus=Waiting"), std::string::npos) << fine;
  for (const char* query : {"RingGamesGet&Name=Gone", "TournamentsGet&Name=GoneCup",
                            "RingGamesGet&Name=IMP1", "TournamentsGet&Name=IMP1"})
    EXPECT_NE(API(std::string("Command=") + query).find("\r\nStatus=Offline\r\n"),
              std::string::npos)
        << query;
  const std::string errors = LogsWith("ErrorLog", "GoneCup: Final table graphic", 10s);
  EXPECT_NE(errors.find("|Error in ring game Gone: Table graphic file not found; left offline"),
            std::string::npos)
      << errors;
  EXPECT_NE(
      errors.find("|Error in tournament GoneCup: Final table graphic file not found; left offline"),
      std::string::npos)
      << errors;
  EXPECT_EQ(errors.find("Autostart error"), std::string::npos) << errors;
}

// A store whose live write-ahead log is damaged is not downloaded: its copy would lose the
// commits after the damage. The console, the error log and the event log name the log as
// they name a damaged store; mended, the store downloads again.
TEST_F(AccountDoorsEndToEndTest, AStoreWithADamagedLiveLogIsNotDownloaded) {
  StartRoom();
  const std::string data = dir_ + "/data/", store = data + "Accounts.db", log = store + "-wal";
  for (const char* p : {"Ann", "Bob", "Cyd"})
    ASSERT_EQ(
        API(std::string("Command=AccountsAdd&Player=") + p + "&PW=x&Email=" + p + "%40example.com")
            .rfind("Result=Ok", 0),
        0u);
  // The writer commits on its own thread: three transactions of a page or more each.
  constexpr size_t kByte = 32 + 24 + 100, kFrames = 32 + 3 * (24 + 4096);
  for (auto until = Clock::now() + 20s; WholeFile(log).size() < kFrames && Clock::now() < until;)
    std::this_thread::sleep_for(50ms);
  const std::string frames = WholeFile(log);
  ASSERT_GE(frames.size(), kFrames);
  auto put = [&](char byte) {
    std::fstream f(log, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(kByte);
    f.put(byte);
  };
  auto download = [&] {
    Cmd("SystemBrowseDownload", "\"Path\":" + JSONString(data) + ",\"Name\":\"Accounts.db\"");
    return Get("/" + Field(console_->Expect("SystemBrowseDownload"), "HRef"));
  };
  // A byte of the first frame's page: its checksum fails, and every commit after it.
  put(static_cast<char>(frames[kByte] ^ 0x5A));
  const std::string refused = download();
  put(frames[kByte]);
  EXPECT_EQ(refused.rfind("HTTP/1.1 500", 0), 0u) << refused.substr(0, 300);
  EXPECT_EQ(refused.find("SQLite format 3"), std::string::npos);
  const std::string told = ConsoleAnswer("not downloaded");
  EXPECT_TRUE(told.starts_with("Accounts.db-wal is damaged: ")) << told;
  EXPECT_TRUE(told.ends_with("; not downloaded")) << told;
  EXPECT_NE(refused.find(XMLEscape(told)), std::string::npos) << refused;
  const std::string missed = "|Admin|Administrator did not download " + store + ": " + told;
  const std::string events = LogsWith("EventLog", missed, 30s);
  EXPECT_NE(events.find(missed), std::string::npos) << events;
  EXPECT_NE(LogsWith("ErrorLog", "|" + told, 10s).find("|" + told), std::string::npos);

  const std::string mended = download();
  EXPECT_EQ(mended.rfind("HTTP/1.1 200", 0), 0u) << mended.substr(0, 300);
  EXPECT_NE(mended.find("SQLite format 3"), std::string::npos);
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
