// Account settings files: export, import back, and an import limited to writable rows.
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "accounts/AccountSettings.h"
#include "accounts/PData.h"
#include "admin/AdminTestSupport.h"
#include "foundation/SQLite3Wrap.h"

namespace zr::test {
namespace {

class AccountFilesTest : public AdminTest {
 protected:
  std::shared_ptr<TAccountData> Player(const std::string& name) {
    auto a = std::make_shared<TAccountData>(name);
    a->SetPasswordHash(StoredHash("pw", "ABCDEF01"));
    a->SetEmail(name + "@example.com");
    a->SetRealName("Real " + name);
    a->SetAdminProfile("Boss");
    a->SetAvatar(1);
    EXPECT_TRUE(AccountList().AddKeyObject(name, a));
    return a;
  }
};

TEST_F(AccountFilesTest, ExportAndImportBack) {
  Player("Ann");
  Console c;
  LoginAdministrator(c);
  c.Cmd("AccountsExport", "\"File\":\"acct.txt\",\"Accounts\":[\"Ann\",\"Ghost\"]");
  EXPECT_EQ(Lines(c.Last()), "Player account not found: Ghost|Accounts exported: 1");
  const std::string path = dir_ + "Export/acct.txt";
  const std::string file = ReadAll(path);
  EXPECT_EQ(
      file.rfind("\xEF\xBB\xBF{\"FileType\":\"AccountSettings\",\"Version\":\"7.29\"}\r\n{", 0),
      0u);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  c.Cmd("AccountsImport", "\"File\":\"acct.txt\"");
  EXPECT_EQ(Lines(c.Last()),
            "Error importing \"Ann\": Account already exists|Accounts imported: 0");
  AccountList().RemoveKey("Ann");
  c.Cmd("AccountsImport", "\"File\":\"acct.txt\"");
  EXPECT_EQ(Lines(c.Last()), "Accounts imported: 1");
  ZRHold<TAccountData> ann = AccountList().GetKey<TAccountData>("Ann");
  ASSERT_TRUE(ann);
  EXPECT_EQ(ann->Email(), "Ann@example.com");
  EXPECT_EQ(ann->RealName(), "Real Ann");
  EXPECT_EQ(ann->AdminProfile(), "Boss");
  EXPECT_EQ(ann->PasswordHash(), StoredHash("pw", "ABCDEF01"));
  EXPECT_EQ(ann->Creator(), "Administrator");
  ann.Release();

  c.Cmd("AccountsExportEmails", "\"File\":\"mails.txt\",\"Accounts\":[\"Ann\"],\"Names\":\"Yes\"");
  EXPECT_EQ(Lines(c.Last()), "Emails exported: 1");
  EXPECT_EQ(ReadAll(dir_ + "Export/mails.txt"),
            "\xEF\xBB\xBF"
            "Ann <Ann@example.com>\r\n");

  std::ofstream(dir_ + "Export/bad.txt") << "{\"FileType\":\"RingGameSettings\"}\r\n";
  c.Cmd("AccountsImport", "\"File\":\"bad.txt\"");
  EXPECT_EQ(Lines(c.Last()), "Invalid account settings import file");
  std::ofstream(dir_ + "Export/nohash.txt")
      << "{\"FileType\":\"AccountSettings\"}\r\n{\"Player\":\"Zed\"}\r\n";
  c.Cmd("AccountsImport", "\"File\":\"nohash.txt\"");
  EXPECT_EQ(Lines(c.Last()), "Error importing \"Zed\": Invalid password hash|Accounts imported: 0");
}

TEST_F(AccountFilesTest, ImportTakesOnlyWritableRows) {
  Player("Bea");
  Console a;
  LoginAdministrator(a);
  a.Cmd("AccountsExport", "\"File\":\"bea.txt\",\"Accounts\":[\"Bea\"]");
  AccountList().RemoveKey("Bea");
  // Every account row but the profile may be written.
  TAcctSettings rows;
  std::string rights = "{\"acctImportButton\":\"ReadWrite\"";
  for (auto& [name, row] : rows.DBList.Items)
    if (row != &rows.AdminProfile) rights += ",\"" + row->AdminKey + "\":\"ReadWrite\"";
  rights += "}";
  AddProfileAccount("Imp", "Importer", rights);
  Console c;
  LoginAccount(c, "Imp");
  c.Queued();
  c.Cmd("AccountsImport", "\"File\":\"bea.txt\"");
  EXPECT_EQ(Lines(c.Last()), "Accounts imported: 1");
  ZRHold<TAccountData> bea = AccountList().GetKey<TAccountData>("Bea");
  ASSERT_TRUE(bea);
  EXPECT_EQ(bea->AdminProfile(), "");
  EXPECT_EQ(bea->Email(), "Bea@example.com");
  EXPECT_EQ(bea->Creator(), "Imp");
}

}  // namespace
}  // namespace zr::test

namespace zr::test {
namespace {

class NotesFilesTest : public AccountFilesTest {
 protected:
  void SetUp() override {
    AccountFilesTest::SetUp();
    ASSERT_TRUE(PlayerData().OpenDB());
  }
  void TearDown() override {
    PlayerData().Shutdown();
    AccountFilesTest::TearDown();
  }
  void Flush() {  // the writer drains its queue on shutdown
    PlayerData().Shutdown();
    ASSERT_TRUE(PlayerData().OpenDB());
  }
  // Count, subjects, notes in clear, and the labels, as the store reads them back.
  std::string Notes(const std::string& author) {
    TStringList subject, color, chat, note, labels;
    const int n = PlayerData().GetNotesAPI(author, subject, color, chat, note, labels);
    std::string out = std::to_string(n);
    for (int i = 0; i < n; ++i) out += " " + subject[i] + "=" + NoteDecrypt(note[i]);
    for (int i = 0; i < labels.Count(); ++i) out += " [" + labels[i] + "]";
    return out;
  }
};

TEST_F(NotesFilesTest, NotesRoundTripAndCountMismatch) {
  Player("Ann");
  Player("Bob");
  PlayerData().SaveNote("Ann", "Bob", "3", "Yes", "bluffs a lot\nreally", true);
  PlayerData().SaveNote("Ann", "*labels*", "0", "Yes", "[\"\",\"Fish\",\"Shark\"]", true);
  Flush();
  const std::string before = Notes("Ann");
  EXPECT_EQ(before, "1 Bob=bluffs a lot\nreally [] [Fish] [Shark]");
  Console c;
  LoginAdministrator(c);
  c.Cmd("AccountsExportNotes", "\"File\":\"notes.txt\",\"Accounts\":[\"Ann\"]");
  EXPECT_EQ(Lines(c.Last()), "Accounts exported: 1");
  PlayerData().DeleteNotes("Ann", false);
  Flush();
  EXPECT_NE(Notes("Ann"), before);
  c.Cmd("AccountsImportNotes", "\"File\":\"notes.txt\",\"Replace\":\"Yes\"");
  EXPECT_EQ(Lines(c.Last()), "Accounts affected: 1");
  Flush();
  // The import pads the labels to ten, as the client keeps them.
  const std::string after = before + " [] [] [] [] [] [] [] []";
  EXPECT_EQ(Notes("Ann"), after);
  // The file says Encrypted "Yes", but its labels are names: stored scrambled, as the
  // player's client saves and reads them.
  const std::string list = "[\"\",\"Fish\",\"Shark\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"]";
  {
    TSQLite3Database db;
    db.Open(dir_ + "PlayerData.db");
    auto st = db.Prepare("SELECT Note FROM Notes WHERE Author = 'Ann' AND Subject = '*labels*'");
    ASSERT_EQ(st->Step(), kSQLiteRow);
    EXPECT_EQ(NoteDecrypt(st->ColumnText(0)), list);
  }

  // Plain notes in, scrambled when stored; a count that does not fit changes nothing.
  std::ofstream(dir_ + "Export/plain.txt")
      << "{\"FileType\":\"AccountNotes\",\"Encrypted\":\"No\"}\r\n"
      << "{\"Player\":\"bob\",\"Count\":1,\"Label\":[],\"Subject\":[\"Ann\"],\"Color\":[\"1\"],"
         "\"Chat\":[\"No\"],"
         "\"Note\":[\"tight\"]}\r\n"
      << "{\"Player\":\"Ann\",\"Count\":2,\"Label\":[],\"Subject\":[\"a\",\"b\",\"c\"],\"Color\":["
         "\"1\",\"1\"],"
         "\"Chat\":[\"No\",\"No\"],\"Note\":[\"x\",\"y\"]}\r\n"
      << "{\"Player\":\"Nobody\",\"Count\":0}\r\n";
  c.Cmd("AccountsImportNotes", "\"File\":\"plain.txt\",\"Replace\":\"Yes\"");
  EXPECT_EQ(Lines(c.Last()),
            "Error importing notes for \"Ann\": Array count mismatch|"
            "Error importing notes for \"Nobody\": Account not found|Accounts affected: 1");
  Flush();
  EXPECT_EQ(Notes("Ann"), after);
  EXPECT_EQ(Notes("Bob"), "1 Ann=tight");
}

}  // namespace
}  // namespace zr::test
