// The file browser's containment and download registration.
#include <unistd.h>

#include <fstream>

#include "admin/AdminTestSupport.h"
#include "admin/ServerFiles.h"

namespace zr::test {
namespace {

// An array field as its items joined by "|".

class ServerFilesTest : public AdminTest {
 protected:
  void SetUp() override {
    AdminTest::SetUp();
    // data/ inside the test folder, a look-alike sibling "data2", a link out of the data folder
    outer_ = dir_;
    data_ = dir_ + "data/";
    std::filesystem::create_directories(data_ + "Files");
    std::filesystem::create_directories(dir_ + "data2");
    std::ofstream(data_ + "Files/report 1.txt") << "event line\n";
    std::ofstream(dir_ + "data2/secret.txt") << "secret\n";
    std::ofstream(dir_ + "outside.txt") << "outside\n";
    ASSERT_EQ(symlink((dir_ + "outside.txt").c_str(), (data_ + "link.txt").c_str()), 0);
    ASSERT_EQ(symlink((dir_ + "data2").c_str(), (data_ + "linkdir").c_str()), 0);
    Globals().SetDataFolder(data_);
  }
  std::string outer_, data_;
};

TEST_F(ServerFilesTest, PathHelpers) {
  EXPECT_TRUE(PathInside("/a/b/c", "/a/b/"));
  EXPECT_TRUE(PathInside("/a/b", "/a/b"));
  EXPECT_FALSE(PathInside("/a/bc", "/a/b/"));
  EXPECT_FALSE(PathInside("/a", "/a/b/"));
  EXPECT_FALSE(PathInside("/a", ""));
  EXPECT_EQ(CanonicalPath(data_ + "Files/../Files/"), CanonicalPath(data_ + "Files"));
  EXPECT_EQ(CanonicalPath(data_ + "missing"), "");
  EXPECT_EQ(CanonicalPath(data_ + "link.txt"), CanonicalPath(outer_ + "outside.txt"));
}

TEST_F(ServerFilesTest, DataFolderOnlyConsoleStaysInside) {
  AddProfileAccount("Dee", "Data", "{\"sysDataFolder\":\"Read\",\"sysDownload\":\"Read\"}");
  Console c;
  LoginAccount(c, "Dee");
  c.Queued();
  const std::string data = CanonicalDataFolder();
  struct Case {
    const char* name;
    std::string path;
  } outside[] = {{"root", "/"},
                 {"parent by ..", data + ".."},
                 {"look-alike prefix", outer_ + "data2/"},
                 {"link to a folder outside", data + "linkdir/"}};
  for (const Case& k : outside) {
    SCOPED_TRACE(k.name);
    SystemBrowse(*c.Session(), "T", "", "", k.path);
    const std::string r = c.Last();
    EXPECT_EQ(Field(r, "Path"), data);
    EXPECT_EQ(Field(r, "Name").find("\"..\""), std::string::npos)
        << "no parent row at the data folder";
  }
  c.Cmd("SystemEditBrowse",
        "\"Path\":\"" + data + "\",\"Name\":\"..\",\"Title\":\"T\",\"Type\":\"\"");
  EXPECT_EQ(Field(c.Last(), "Path"), data);
  c.Cmd("SystemEditBrowse",
        "\"Path\":\"" + data + "\",\"Name\":\"Files\",\"Title\":\"T\",\"Type\":\"\"");
  const std::string logs = c.Last();
  EXPECT_EQ(Field(logs, "Path"), data + "Files/");
  EXPECT_EQ(Items(logs, "Name"), "/|..|report 1.txt");
  EXPECT_EQ(Items(logs, "Size"), "<root>|<parent>|11");
  c.Cmd("SystemEditBrowse",
        "\"Path\":\"" + data + "\",\"Name\":\"Files/../..\",\"Title\":\"T\",\"Type\":\"\"");
  EXPECT_TRUE(c.Queued().empty()) << "separators in a name";

  // Downloads: silent outside or malformed; links are followed before the check.
  for (const std::string& fields : {"\"Path\":\"" + outer_ + "data2\",\"Name\":\"secret.txt\"",
                                    "\"Path\":\"" + data + "\",\"Name\":\"link.txt\"",
                                    "\"Path\":\"" + data + "Files/..\",\"Name\":\"x\"",
                                    "\"Path\":\"" + data + "\",\"Name\":\"Files/a\"",
                                    "\"Path\":\"" + data + "linkdir\",\"Name\":\"secret.txt\"",
                                    std::string("\"Path\":\"\",\"Name\":\"a\"")}) {
    c.Cmd("SystemBrowseDownload", fields);
    EXPECT_TRUE(c.Queued().empty()) << fields;
  }
  c.Cmd("SystemBrowseDownload", "\"Path\":\"" + data + "Files\",\"Name\":\"nope.txt\"");
  EXPECT_EQ(Items(c.Last(), "Message"), "File not found: " + data + "Files/nope.txt");
  c.Cmd("SystemBrowseDownload", "\"Path\":\"" + data + "Files\",\"Name\":\"report 1.txt\"");
  const std::string href = Field(c.Last(), "HRef");
  ASSERT_EQ(href.size(), std::string("AdminDownload?Key=").size() + 20);
  const std::string key = href.substr(18);
  std::string user;
  TAdminDownload path;
  ASSERT_TRUE(FindAdminDownload(key, user, path));
  EXPECT_EQ(user, "Dee");
  EXPECT_EQ(path.path, data + "Files/report 1.txt");
  EXPECT_EQ(path.beneath, data) << "kept to the data folder";
  EXPECT_TRUE(FindAdminDownload(key, user, path)) << "not consumed by use";
  EXPECT_FALSE(FindAdminDownload(LowerCase(key), user, path));
  EXPECT_FALSE(FindAdminDownload("", user, path));

  // A second registration replaces the first; a logout ends the key.
  c.Cmd("SystemBrowseDownload", "\"Path\":\"" + data + "Files\",\"Name\":\"report 1.txt\"");
  const std::string key2 = Field(c.Last(), "HRef").substr(18);
  EXPECT_FALSE(FindAdminDownload(key, user, path));
  EXPECT_TRUE(FindAdminDownload(key2, user, path));
  c.Session()->Logout();
  EXPECT_FALSE(FindAdminDownload(key2, user, path));
}

TEST_F(ServerFilesTest, RightsRefusals) {
  AddProfileAccount("Nil", "Nil", "{\"sysDataFolder\":\"\"}");
  Console c;
  LoginAccount(c, "Nil");
  c.Queued();
  c.Cmd("SystemBrowseStart", "\"Path\":\"\"");
  EXPECT_EQ(Field(c.Last(), "Message"), "[\"You do not have folder browse rights on the server\"]");
  c.Cmd("SystemBrowseDownload", "\"Path\":\"/\",\"Name\":\"x\"");
  EXPECT_EQ(Field(c.Last(), "Message"), "[\"You do not have download rights on the server\"]");
  c.Cmd("SystemEditBrowse", "\"Path\":\"/\",\"Name\":\"..\"");
  EXPECT_TRUE(c.Queued().empty());
}

TEST_F(ServerFilesTest, AllFoldersConsoleWalksToTheRoot) {
  Console c;
  LoginAdministrator(c);
  c.Cmd("SystemBrowseStart", "\"Path\":\"\",\"Title\":\"Pick\",\"Type\":\"Folder\"");
  const std::string start = c.Last();
  EXPECT_EQ(Field(start, "Path"), CanonicalDataFolder());
  EXPECT_EQ(Field(start, "Title"), "Pick");
  EXPECT_EQ(Field(start, "Name").find("link.txt"), std::string::npos) << "folders only";
  c.Cmd("SystemEditBrowse", "\"Path\":\"/\",\"Name\":\"..\"");
  const std::string drives = c.Last();
  EXPECT_EQ(Items(drives, "Name"), "/");
  EXPECT_EQ(Items(drives, "Size"), "<drive>");
  c.Cmd("SystemEditBrowse", "\"Path\":\"\",\"Name\":\"/\"");
  const std::string root = c.Last();
  EXPECT_EQ(Field(root, "Path"), "/");
  EXPECT_EQ(Field(root, "Name").find("\"..\""), std::string::npos);
  c.Cmd("SystemEditBrowse", "\"Path\":\"" + data_ + "Files/\",\"Name\":\"..\"");
  const std::string up = c.Last();
  EXPECT_EQ(Field(up, "Path"), CanonicalDataFolder());
  EXPECT_EQ(Field(up, "Select"), "Files");
}

}  // namespace
}  // namespace zr::test
