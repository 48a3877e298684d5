// One thing reached through several doors leaves the same result on the real program: a
// colour label list however it was saved, a rights profile whatever spellings it was stored
// under, the caller's text in the API's error line, and the room's address after a look-up
// that found none.
#include <sqlite3.h>

#include "platform/HttpClientTestServer.h"
#include "service/RoomProgram.h"

namespace zr {
namespace {

class DoorsAgreeEndToEndTest : public RoomProgramTest {
 protected:
  // The profile names the console's rights editor lists.
  std::string Profiles() {
    Cmd("AdminRightsProfiles");
    return Field(console_->Expect("AdminRightsProfiles", 10000), "Profiles");
  }
  // Rows of one query on a store file of the data folder, columns joined by "=".
  std::vector<std::string> Rows(const std::string& file, const std::string& sql) {
    std::vector<std::string> rows;
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open((dir_ + "/data/" + file).c_str(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sql;
    while (st && sqlite3_step(st) == SQLITE_ROW) {
      std::string row;
      for (int c = 0; c < sqlite3_column_count(st); ++c) {
        const unsigned char* text = sqlite3_column_text(st, c);
        row += (c ? "=" : "") + std::string(text ? reinterpret_cast<const char*>(text) : "");
      }
      rows.push_back(row);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
  }
  // The body of the API's reply to a form POST.
  std::string PostAPI(const std::string& form) {
    nettest::TClient http(http_);
    http.Send(
        "POST /api HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
        "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
        std::to_string(form.size()) + "\r\n\r\n" + form);
    const std::string reply = http.ReadAll();
    const size_t body = reply.find("\r\n\r\n");
    return body == std::string::npos ? reply : reply.substr(body + 4);
  }
  // The label list the player's client receives at his next login, in clear.
  std::string LabelsAtLogin(const std::string& player) {
    auto c = Connect("/");
    EXPECT_TRUE(c && c->upgraded);
    if (!c) return {};
    SendLogin(*c, player, "pw", "pc-again-" + player, "99887766");
    const std::string notes = c->Expect("PlayerNotes", 20000);
    const TStringList subjects = ParseJSONArray(Field(notes, "Subject"));
    const TStringList texts = ParseJSONArray(Field(notes, "Note"));
    for (int i = 0; i < subjects.Count() && i < texts.Count(); ++i)
      if (subjects[i] == "*labels*") return texts[i];
    return "no label list in " + notes;
  }
};

// An API Get written back as it came (Encrypted=Yes) and a notes file from an export
// ("Encrypted":"Yes") both carry the labels as names: the player's client gets them back in
// his label editor, and the store holds them in its one scrambled form.
TEST_F(DoorsAgreeEndToEndTest, LabelListsReachThePlayersClientFromEveryDoor) {
  StartRoom();
  std::unique_ptr<WSClient> ann, cleo;
  ConnectTwo(ann, "Ann", cleo, "Cleo");

  const std::string data = URLEncode(
      R"({"Player":"Ann","Count":1,"Label":["Nit","Maniac"],"Subject":["Cleo"],"Color":["2"],)"
      R"("Chat":["Yes"],"Note":["loose"]})");
  ASSERT_EQ(API("Command=AccountsNotes&Action=add&Encrypted=No&Player=Ann&Data=" + data),
            "Result=Ok");
  const std::string got = API("Command=AccountsNotes&Action=get&Player=Ann&JSON=Yes");
  ASSERT_EQ(Field(got, "Encrypted"), "Yes") << got;
  EXPECT_EQ(API("Command=AccountsNotes&Action=set&Encrypted=Yes&Player=Ann&Data=" + URLEncode(got)),
            "Result=Ok");
  fs::create_directories(dir_ + "/data/Export");
  std::ofstream(dir_ + "/data/Export/notes.txt")
      << "{\"FileType\":\"AccountNotes\",\"Version\":\"7.29\",\"Encrypted\":\"Yes\"}\r\n"
      << "{\"Player\":\"Cleo\",\"Count\":0,\"Label\":[\"Rock\"],\"Subject\":[],\"Color\":[],"
         "\"Chat\":[],\"Note\":[]}\r\n";
  Cmd("AccountsImportNotes", R"("File":"notes.txt")");
  EXPECT_EQ(ConsoleAnswer("Accounts affected"), "Accounts affected: 1");

  EXPECT_EQ(LabelsAtLogin("Ann"), R"(["","Nit","Maniac","","","","","","","",""])");
  EXPECT_EQ(LabelsAtLogin("Cleo"), R"(["","Rock","","","","","","","","",""])");

  // Stored scrambled: base64 text, never the plain array.
  std::vector<std::string> stored;
  for (auto until = Clock::now() + 10s; stored.size() < 2 && Clock::now() < until;
       std::this_thread::sleep_for(50ms))
    stored = Rows("PlayerData.db", "SELECT Note FROM Notes WHERE Subject = '*labels*'");
  ASSERT_EQ(stored.size(), 2u);
  for (const std::string& note : stored) {
    EXPECT_FALSE(note.empty());
    EXPECT_EQ(note.find_first_not_of(
                  "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=\r\n"),
              std::string::npos)
        << note;
  }
}

// A profile earlier builds stored under two spellings loads once, with an error line naming
// both; deleting it in the console deletes every spelling, also after a restart.
TEST_F(DoorsAgreeEndToEndTest, ARightsProfileUnderTwoSpellingsIsDeletedWhole) {
  StartProgram();
  console_ = Connect("/admin");
  ASSERT_TRUE(console_ && console_->upgraded);
  sid_ = ConsoleLogin(*console_);
  ASSERT_EQ(StopProgram(), 0);
  ExecStore(R"(INSERT INTO Admin VALUES('admins', '{"sysAdminButton":"ReadOnly"}');)"
            R"(INSERT INTO Admin VALUES('ADMINS', '{"sysAdminButton":"ReadWrite"}');)"
            R"(INSERT INTO Admin VALUES('Support', '{}');)");
  ASSERT_NO_FATAL_FAILURE(RestartWithConsole());
  EXPECT_EQ(Profiles(), R"(["ADMINS","Support"])");
  const std::string line =
      R"(Accounts.db: admin rights profile "ADMINS" is also stored as "admins"; "ADMINS", )"
      R"(saved last, is used and "admins" ignored until the profile is next saved or deleted)";
  EXPECT_NE(LogsWith("ErrorLog", line, 20s).find(line), std::string::npos);

  Cmd("AdminRightsSet", R"("Profile":"admins","Rights":"")");
  EXPECT_EQ(Profiles(), R"(["Support"])");
  ASSERT_EQ(StopProgram(), 0);
  EXPECT_EQ(Rows("Accounts.db", "SELECT Name FROM Admin"), std::vector<std::string>{"Support"});
  ASSERT_NO_FATAL_FAILURE(RestartWithConsole());
  EXPECT_EQ(Profiles(), R"(["Support"])");
}

// A command name of 60,000 characters comes back whole in the reply, but the error log's
// line copies its first 100 characters only.
TEST_F(DoorsAgreeEndToEndTest, AnUnknownAPICommandIsCutInTheErrorLog) {
  StartRoom();
  const std::string command = "Z" + std::string(59999, 'x');
  EXPECT_EQ(PostAPI("Password=apipw&Command=" + command),
            "Result=Error\r\nError=Invalid Command: " + command);
  const std::string line = "Failed API attempt from 127.0.0.1 (invalid command: Z" +
                           std::string(99, 'x') + "\xE2\x80\xA6)";
  const std::string log = LogsWith("ErrorLog", line, 20s);
  EXPECT_NE(log.find(line), std::string::npos);
  EXPECT_EQ(log.find(std::string(100, 'x')), std::string::npos);
}

// A public-address look-up that finds none (the service's own words here) leaves the
// operator's address in place, at the start's AutoLookup and at the console's "*Lookup*";
// one that finds an address stores it.
TEST_F(DoorsAgreeEndToEndTest, ALookUpThatFindsNoAddressKeepsTheInternetURL) {
  using test::LoopbackHttpServer;
  LoopbackHttpServer lookup;
  lookup.SetReply(LoopbackHttpServer::Text(200, "OK", "Database busy"));
  std::ofstream(registry_, std::ios::app) << "PublicIPURL=" << lookup.Url("/") << "\n";
  OpenRoom();
  Set("InternetURL", "198.51.100.20");
  const std::string noAddress = "the public address look-up gave no address (Database busy)";

  Cmd("SystemEdit", R"("Key":"InternetURL","Value":"*Lookup*")");
  EXPECT_EQ(ConsoleAnswer("Internet URL"), "Internet URL not changed: " + noAddress);
  Set("AutoLookup", "Yes");
  ServerOnline(true);
  EXPECT_EQ(API("Command=SystemGet&Property=InternetURL"), "Result=Ok\r\nValue=198.51.100.20\r\n");
  const std::string line =
      "Auto lookup IP: " + noAddress + "; Internet URL kept as \"198.51.100.20\"";
  EXPECT_NE(LogsWith("ErrorLog", line, 20s).find(line), std::string::npos);

  lookup.SetReply(LoopbackHttpServer::Text(200, "OK", "IP=203.0.113.9"));
  ServerOnline(false);
  ServerOnline(true);
  EXPECT_EQ(API("Command=SystemGet&Property=InternetURL"), "Result=Ok\r\nValue=203.0.113.9\r\n");
}

}  // namespace
}  // namespace zr
