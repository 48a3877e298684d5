#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/ProcessInfo.h"
#include "platform/RegistryKey.h"
#include "platform/ShellFolders.h"
#include "support/ReadToEnd.h"

namespace zr {
namespace {

namespace fs = std::filesystem;

class RegistryKeyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zr_registry_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    file_ = dir_ + "/etc/registry.conf";
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Contents() const {
    std::ifstream in(file_, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void Write(const std::string& text) {
    fs::create_directories(fs::path(file_).parent_path());
    std::ofstream(file_, std::ios::binary) << text;
  }

  std::string dir_, file_;
};

TEST_F(RegistryKeyTest, MissingFileIsEmptyKeyCreatedOnFirstWrite) {
  TRegistryKey key(file_);
  EXPECT_FALSE(key.ValueExists("DataFolder"));
  EXPECT_EQ(key.ReadString("HTTPPort", "80"), "80");
  EXPECT_FALSE(fs::exists(file_));  // reading writes nothing

  key.WriteString("ProgramPath", "/opt/pc7/pokercorvane7");
  EXPECT_EQ(Contents(), "ProgramPath=/opt/pc7/pokercorvane7\n");
  struct stat st {};
  ASSERT_EQ(stat(file_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  for (const auto& e : fs::directory_iterator(fs::path(file_).parent_path()))
    EXPECT_EQ(e.path().filename(), "registry.conf") << "temporary file left behind";
}

TEST_F(RegistryKeyTest, ReadsNameValueLinesAndKeepsTheRestOnRewrite) {
  Write(
      "\xEF\xBB\xBF# written by the operator\r\nhttpport=8081\r\n\r\nSSLPassword=a=b c \r\n"
      "; old value\r\nLocalIP=\r\n");
  chmod(file_.c_str(), 0644);
  TRegistryKey key(file_);
  EXPECT_EQ(key.ReadString("HTTPPort"), "8081");      // names ignore letter case
  EXPECT_EQ(key.ReadString("SSLPassword"), "a=b c");  // after the first "=", without outer blanks
  EXPECT_TRUE(key.ValueExists("LocalIP"));
  EXPECT_EQ(key.ReadString("LocalIP", "All"), "");  // present but empty is not absent
  EXPECT_FALSE(key.ValueExists("# written by the operator"));

  key.WriteString("HTTPPort", "9000");
  key.WriteString("DataFolder", "/srv/pc7/");
  EXPECT_EQ(
      Contents(),
      "# written by the operator\nHTTPPort=9000\n\nSSLPassword=a=b c \n; old value\nLocalIP=\n"
      "DataFolder=/srv/pc7/\n");
  struct stat st {};
  ASSERT_EQ(stat(file_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(TRegistryKey(file_).ReadString("datafolder"), "/srv/pc7/");
}

TEST_F(RegistryKeyTest, RefusesWhatCannotBeOneLineAndKeepsTheFile) {
  Write("HTTPPort=80\n");
  TRegistryKey key(file_);
  for (auto [name, value] :
       std::initializer_list<std::pair<const char*, const char*>>{{"", "x"},
                                                                  {"A=B", "x"},
                                                                  {"Name", "two\nlines"},
                                                                  {"Name", "cr\r"},
                                                                  {"Bad\nName", "x"},
                                                                  {"#Name", "x"}}) {
    EXPECT_THROW(key.WriteString(name, value), std::invalid_argument) << name;
  }
  EXPECT_EQ(Contents(), "HTTPPort=80\n");
}

TEST_F(RegistryKeyTest, UnwritablePlaceRaisesAndKeepsTheValues) {
  // A regular file where the folder should be stops even root.
  TRegistryKey key(file_);
  std::ofstream(dir_ + "/etc") << "not a folder";
  EXPECT_THROW(key.WriteString("ProgramPath", "/x"), std::runtime_error);
  EXPECT_FALSE(key.ValueExists("ProgramPath"));
}

TEST_F(RegistryKeyTest, BlanksAroundNamesAndValuesAreNotPartOfThem) {
  Write("DataFolder = /srv/poker \t\n  HTTPPort\t=\t8081\nLocalIP =   \n");
  TRegistryKey key(file_);
  EXPECT_EQ(key.ReadString("DataFolder"), "/srv/poker");
  EXPECT_EQ(key.ReadString("HTTPPort"), "8081");
  EXPECT_EQ(key.ReadString("LocalIP", "All"), "");
}

// Lines the key cannot read are numbered for the start-up warning; comments, blank lines
// and a value that is empty are not among them.
TEST_F(RegistryKeyTest, LinesWithoutValueAreNumbered) {
  Write("# comment\nHTTPPort 8081\n\n  ; note\nSSL=\n   \nWSPort: 8082\r\nLocalIP=All");
  EXPECT_EQ(TRegistryKey(file_).LinesWithoutValue(), (std::vector<int>{2, 7}));
  EXPECT_TRUE(TRegistryKey(dir_ + "/none.conf").LinesWithoutValue().empty());
}

TEST_F(RegistryKeyTest, OtherEncodingsThanUtf8AreRefused) {
  for (const std::string& text :
       {std::string("\xFF\xFE"
                    "D\0=\0x\0",
                    8),
        std::string("H\0T\0=\0"
                    "1\0",
                    8),
        std::string("DataFolder=/srv/caf\xE9\n"), std::string("A=\xC0\x80\n"),
        std::string("A=\xED\xA0\x80\n"), std::string("A=\xF0\x9F\x98")}) {
    Write(text);
    try {
      TRegistryKey key(file_);
      ADD_FAILURE() << text;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()),
                "Registry file " + file_ + " is not UTF-8 text; save it as UTF-8");
    }
  }
  Write(
      "\xEF\xBB\xBF"
      "DataFolder=/srv/caf\xC3\xA9 \xF0\x9F\x98\x80\n");
  EXPECT_EQ(TRegistryKey(file_).ReadString("DataFolder"), "/srv/caf\xC3\xA9 \xF0\x9F\x98\x80");
}

TEST_F(RegistryKeyTest, WriteFailureNamesTheRegistryFile) {
  Write("A=1\n");
  TRegistryKey key(file_);
  fs::create_directories(file_ + ".tmp" + std::to_string(getpid()));  // the temporary name is taken
  try {
    key.WriteString("A", "2");
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Cannot write registry file " + file_ + ": ", 0), 0u)
        << e.what();
  }
}

// Root setting the console password rewrites a file the service user must go on reading;
// a user that cannot give the file back to its owner leaves it as it was.
TEST_F(RegistryKeyTest, RewriteKeepsTheOwnerOrIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to own files of another user";
  constexpr uid_t kNobody = 65534;
  Write("AdminHash=old\n");
  ASSERT_EQ(chown(file_.c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(chmod(file_.c_str(), 0640), 0);
  TRegistryKey(file_).WriteString("AdminHash", "new");
  struct stat st {};
  ASSERT_EQ(stat(file_.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kNobody);
  EXPECT_EQ(st.st_gid, kNobody);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(Contents(), "AdminHash=new\n");

  // Nobody may write the folder but cannot hand a new file to root.
  ASSERT_EQ(chown(file_.c_str(), 0, 0), 0);
  ASSERT_EQ(chmod(file_.c_str(), 0644), 0);
  const std::string folder = fs::path(file_).parent_path().string();
  ASSERT_EQ(chown(folder.c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  int answer[2];
  ASSERT_EQ(pipe(answer), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(answer[0]);
    std::string said = "written";
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(126);
    try {
      TRegistryKey(file_).WriteString("AdminHash", "other");
    } catch (const std::exception& e) {
      said = e.what();
    }
    (void)!write(answer[1], said.data(), said.size());
    _exit(0);
  }
  close(answer[1]);
  const std::string said = ReadToEnd(answer[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(said, "Cannot keep the owner of registry file " + file_ + ": Operation not permitted");
  EXPECT_EQ(Contents(), "AdminHash=new\n");
  ASSERT_EQ(stat(file_.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  for (const auto& e : fs::directory_iterator(folder))
    EXPECT_EQ(e.path().filename(), "registry.conf") << "temporary file left behind";
}

// Names no read or write asked for are the ones the program would ignore.
TEST_F(RegistryKeyTest, NamesNeverAskedForAreListedOnce) {
  Write(
      "# HTTPPrt=1\nHTTPPort=8081\n HTTPPrt = 19520\nhttpprt=1\nsslredirect=No\nSSL "
      "maybe\nWSPort=1\n");
  TRegistryKey key(file_);
  EXPECT_EQ(key.UnaskedNames(),
            (std::vector<std::string>{"HTTPPort", "HTTPPrt", "sslredirect", "WSPort"}));
  (void)key.ReadString("httpport");
  (void)key.ValueExists("SSLRedirect");
  key.WriteString("WSPort", "2");
  EXPECT_EQ(key.UnaskedNames(), (std::vector<std::string>{"HTTPPrt"}));
}

TEST_F(RegistryKeyTest, UnreadableFileRaises) {
  fs::create_directories(file_);  // a folder where the file should be
  EXPECT_THROW(TRegistryKey key(file_), std::runtime_error);
}

TEST(ShellFoldersTest, CommonDocumentsFolder) {
  struct Case {
    bool root;
    const char* xdg;
    const char* home;
    const char* expected;
  } cases[] = {
      {true, "/home/ann/.data", "/home/ann", "/var/lib"},
      {false, "/home/ann/.data/", "/home/ann", "/home/ann/.data"},
      {false, nullptr, "/home/ann", "/home/ann/.local/share"},
      {false, "relative/path", "/home/ann/", "/home/ann/.local/share"},  // not absolute: ignored
      {false, "", "/", "/.local/share"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CommonDocumentsFolderFor(c.root, c.xdg, c.home), c.expected)
        << c.root << " " << (c.xdg ? c.xdg : "null") << " " << (c.home ? c.home : "null");
  EXPECT_EQ(ShellFolderPath(CSIDL_COMMON_DOCUMENTS), CommonDocumentsFolder());
  EXPECT_TRUE(fs::path(ProgramFilePath()).is_absolute());
  EXPECT_EQ(fs::path(ProgramFilePath()).filename(), "service_tests");
}

}  // namespace
}  // namespace zr
