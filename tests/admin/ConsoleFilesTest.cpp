// The export/import path policy, text decoding, and the blind and payout structure files.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "admin/AdminTestSupport.h"
#include "admin/ConsoleFiles.h"
#include "admin/ServerFiles.h"
#include "foundation/GameTypes.h"

namespace zr::test {
namespace {

class ConsoleFilesTest : public AdminTest {
 protected:
  void SetUp() override {
    AdminTest::SetUp();
    data_ = dir_ + "data/";
    std::filesystem::create_directories(data_ + "Export");
    std::filesystem::create_directories(data_ + "Other");
    std::filesystem::create_directories(dir_ + "outside");
    ASSERT_EQ(symlink((dir_ + "outside").c_str(), (data_ + "Export/out").c_str()), 0);
    Globals().SetDataFolder(data_);
  }
  std::string data_;
};

TEST_F(ConsoleFilesTest, PathPolicy) {
  AddProfileAccount("Dee", "Data", "{\"sysDataFolder\":\"Read\"}");
  AddProfileAccount("Nan", "None", "{}");
  Console d, n, a;
  LoginAccount(d, "Dee");
  LoginAccount(n, "Nan");
  LoginAdministrator(a);
  const std::string exp = CanonicalPath(data_ + "Export") + "/";
  const std::string other = CanonicalPath(data_ + "Other") + "/";
  const std::string out = CanonicalPath(dir_ + "outside") + "/";
  struct Case {
    const char* what;
    std::string name;
    std::string none, dataOnly, all;  // the resolved path per console, empty when refused
  } cases[] = {
      {"relative", "b.txt", exp + "b.txt", exp + "b.txt", exp + "b.txt"},
      {"relative up and out", "../Other/b.txt", "", "", ""},
      {"relative through a link out", "out/b.txt", "", "", ""},
      {"absolute in the data folder", data_ + "Other/b.txt", "", other + "b.txt", other + "b.txt"},
      {"absolute outside", dir_ + "outside/b.txt", "", "", out + "b.txt"},
      {"absolute out by ..", data_ + "../outside/b.txt", "", "", out + "b.txt"},
      {"missing folder", data_ + "Nope/b.txt", "", "", ""},
      {"a folder", data_ + "Other", "", "", ""},
      {"empty", "", "", "", ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(ConsoleFilePath(*n.Session(), k.name), k.none);
    EXPECT_EQ(ConsoleFilePath(*d.Session(), k.name), k.dataOnly);
    EXPECT_EQ(ConsoleFilePath(*a.Session(), k.name), k.all);
  }
  // A database is never overwritten, whatever the caller asked.
  std::ofstream(data_ + "Export/Keep.DB") << "sqlite";
  EXPECT_FALSE(WriteConsoleText(exp + "Keep.DB", "x"));
  EXPECT_EQ(ReadAll(data_ + "Export/Keep.DB"), "sqlite");
}

TEST_F(ConsoleFilesTest, TextDecoding) {
  struct Case {
    const char* what;
    std::string bytes, text;
  } cases[] = {
      {"UTF-8", "caf\xC3\xA9", "caf\xC3\xA9"},
      {"UTF-8 with mark",
       "\xEF\xBB\xBF"
       "caf\xC3\xA9",
       "caf\xC3\xA9"},
      {"Windows-1252", "caf\xE9 \x80", "caf\xC3\xA9 \xE2\x82\xAC"},
      {"UTF-16LE with mark", std::string("\xFF\xFEh\0i\0", 6), "hi"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    std::ofstream(data_ + "t.txt", std::ios::binary) << k.bytes;
    std::string text;
    ASSERT_TRUE(ReadConsoleText(data_ + "t.txt", text));
    EXPECT_EQ(text, k.text);
  }
}

TEST_F(ConsoleFilesTest, BlindAndPayoutFiles) {
  Console c;
  LoginAdministrator(c);
  c.Cmd("BlindsExport", "\"File\":\"blinds.txt\",\"Blinds\":\"10/20/0, 15/30/0\"");
  EXPECT_EQ(Lines(c.Last()), "Blinds saved to blinds.txt");
  const std::string path = data_ + "Export/blinds.txt";
  EXPECT_EQ(ReadAll(path), "10/20/0\r\n15/30/0\r\n");
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  c.Cmd("BlindsImport", "\"File\":\"blinds.txt\"");
  auto q = c.Queued();
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(Field(q[0], "Blinds"), "10/20/0, 15/30/0");
  EXPECT_EQ(Lines(q[1]), "Blinds loaded from blinds.txt");

  c.Cmd("BlindsExport", "\"File\":\"blinds.txt\",\"Overwrite\":\"yes\",\"Blinds\":\"1/2/0\"");
  EXPECT_EQ(Lines(c.Last()), "You did not give permission to overwrite existing file");
  std::ofstream(data_ + "Export/System.db") << "db";
  c.Cmd("BlindsExport", "\"File\":\"System.db\",\"Overwrite\":\"Yes\",\"Blinds\":\"1/2/0\"");
  EXPECT_EQ(Lines(c.Last()), "Cannot overwrite database (.db) files");
  c.Cmd("BlindsExport", "\"File\":\"new.db\",\"Blinds\":\"1/2/0\"");
  EXPECT_EQ(Lines(c.Last()), "Blinds saved to new.db");

  std::ofstream(data_ + "Export/blank.txt") << "\r\n\r\n";
  c.Cmd("BlindsImport", "\"File\":\"blank.txt\"");
  EXPECT_EQ(Lines(c.Last()), "blank.txt is not a valid blinds schedule file");
  std::ofstream(data_ + "Export/trail.txt") << "10/20/0\n15/30/0\n\n\n";
  c.Cmd("BlindsImport", "\"File\":\"trail.txt\"");
  EXPECT_EQ(Field(c.Queued()[0], "Blinds"), "10/20/0, 15/30/0");

  const std::string payout = DefaultPayoutStructure();
  c.Cmd("PayoutExport", "\"File\":\"pay.txt\",\"Payout\":" + JSONString(payout));
  EXPECT_EQ(Lines(c.Last()), "Payouts saved to pay.txt");
  c.Cmd("PayoutImport", "\"File\":\"pay.txt\"");
  q = c.Queued();
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(Field(q[0], "Payout"), payout);
  // Any other text file is refused rather than sent back.
  std::ofstream(data_ + "Export/secret.txt") << "password=hunter2\n";
  c.Cmd("PayoutImport", "\"File\":\"secret.txt\"");
  EXPECT_EQ(Lines(c.Last()), "secret.txt is not a valid payout structure file");
  c.Cmd("PayoutImport", "\"File\":\"missing.txt\"");
  EXPECT_EQ(Lines(c.Last()), "Error loading missing.txt");

  AddProfileAccount("Tom", "NoFiles", "{}");
  Console t;
  LoginAccount(t, "Tom");
  t.Queued();
  t.Cmd("BlindsExport", "\"File\":\"x.txt\",\"Blinds\":\"1/2/0\"");
  EXPECT_EQ(Lines(t.Last()), "You do not have write access to the Export feature");
  t.Cmd("PayoutImport", "\"File\":\"pay.txt\"");
  EXPECT_EQ(Lines(t.Last()), "You do not have write access to the Import feature");
}

}  // namespace
}  // namespace zr::test
