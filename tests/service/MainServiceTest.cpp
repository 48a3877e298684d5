#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/Globals.h"
#include "platform/ProcessInfo.h"
#include "platform/RegistryKey.h"
#include "service/MainService.h"

namespace zr {
namespace {

namespace fs = std::filesystem;

TEST(ServiceArgumentsTest, OptionsAndExactStartWords) {
  struct Case {
    std::vector<const char*> args;
    bool ok;
    const char* registry;
    bool autoStart;
    bool help = false;
    bool install = false;
  } cases[] = {
      {{}, true, DefaultRegistryFile, true},
      {{"ManualStart"}, true, DefaultRegistryFile, false},
      {{"--registry", "/tmp/r.conf", "ManualStart"}, true, "/tmp/r.conf", false},
      {{"ManualStart", "--registry", "/tmp/r.conf"}, true, "/tmp/r.conf", false},
      {{"SILENT", "ManualStart"}, true, DefaultRegistryFile, true},  // only the first word counts
      {{"--help"}, true, DefaultRegistryFile, true, true},
      {{"INSTALL", "SILENT"}, true, DefaultRegistryFile, true, false, true},
      // Letter case counts, and what the table does not know is refused.
      {{"manualstart"}, false, "", true},
      {{"install"}, false, "", true},
      {{"Other", "ManualStart"}, false, "", true},
      {{"-h"}, false, "", true},
      {{"--install"}, false, "", true},
      {{"--registry"}, false, "", true},
      {{"--registry", ""}, false, "", true},
  };
  for (const auto& c : cases) {
    std::vector<const char*> argv = {"pokercorvane7"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    TServiceOptions options;
    std::string error;
    bool ok = ParseServiceArguments(static_cast<int>(argv.size()), argv.data(), options, error);
    std::string shown;
    for (const char* a : c.args) shown += std::string(a) + " ";
    ASSERT_EQ(ok, c.ok) << shown;
    if (!ok) {
      EXPECT_FALSE(error.empty()) << shown;
      continue;
    }
    EXPECT_EQ(options.registryFile, c.registry) << shown;
    EXPECT_EQ(options.allowAutoStart, c.autoStart) << shown;
    EXPECT_EQ(options.showHelp, c.help) << shown;
    EXPECT_EQ(options.install, c.install) << shown;
  }
  const std::string usage = ServiceUsage();
  for (const TServiceArgument& a : ServiceArguments())
    EXPECT_NE(usage.find("\n  " + std::string(a.name)), std::string::npos) << a.name;
}

class ManagerSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zr_manager_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    registry_ = dir_ + "/registry.conf";
  }
  void TearDown() override { fs::remove_all(dir_); }
  void WriteRegistry(const std::string& text) {
    std::ofstream(registry_, std::ios::binary) << text;
  }
  std::string Registry() const {
    std::ifstream in(registry_, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::string dir_, registry_;
};

TEST_F(ManagerSettingsTest, EmptyKeyGetsTheDefaultFolderOnly) {
  TRegistryKey key(registry_);
  TManagerSettings m;
  LoadManagerSettings(key, m, dir_ + "/common");
  const std::string folder = dir_ + "/common/Pellam Softworks/Poker Corvane 7/";
  EXPECT_EQ(m.dataFolder, folder);
  EXPECT_EQ(Globals().DataFolder(), folder);
  // The fifteen defaults are used but never written.
  EXPECT_EQ(Registry(), "DataFolder=" + folder + "\n");
  const char* defaults[] = {"", "admin", "0", "",   "80",  "8080", "No", "",
                            "", "",      "",  "No", "443", "8443", "All"};
  for (size_t i = 0; i < m.value.size(); ++i)
    EXPECT_EQ(m.value[i], defaults[i]) << TManagerSettings::Values[i].name;
  EXPECT_TRUE(fs::is_directory(folder));
  for (std::string_view sub : DataSubFolders)
    EXPECT_TRUE(fs::is_directory(folder + std::string(sub))) << sub;
  struct stat st {};
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(ManagerSettingsTest, StoredValuesWinAndDataFolderKeepsItsSpelling) {
  const std::string folder = dir_ + "/data";
  WriteRegistry("ProgramPath=/old/path\nDataFolder=" + folder +
                "\nHTTPPort=8081\nLocalIP=\nSSLPassword=s=cret\n");
  fs::create_directories(folder + "/Logs");
  std::ofstream(folder + "/Logs/keep.txt") << "x";
  TRegistryKey key(registry_);
  TManagerSettings m;
  LoadManagerSettings(key, m, dir_ + "/unused");
  EXPECT_EQ(m.dataFolder, folder + "/");  // separator added for use only
  EXPECT_EQ(Registry(), "ProgramPath=/old/path\nDataFolder=" + folder +
                            "\nHTTPPort=8081\nLocalIP=\nSSLPassword=s=cret\n");  // not rewritten
  EXPECT_EQ(m.value[4], "8081");
  EXPECT_EQ(m.value[14], "");  // present and empty is not absent
  EXPECT_EQ(m.value[8], "s=cret");
  EXPECT_EQ(m.value[5], "8080");
  EXPECT_FALSE(fs::exists(dir_ + "/unused"));
  EXPECT_TRUE(fs::exists(folder + "/Logs/keep.txt"));  // existing folders are left alone
  EXPECT_TRUE(fs::is_directory(folder + "/WebRoot"));
}

TEST_F(ManagerSettingsTest, EmptyDataFolderIsReplacedByTheDefault) {
  WriteRegistry("DataFolder=\n");
  TRegistryKey key(registry_);
  TManagerSettings m;
  LoadManagerSettings(key, m, dir_);
  EXPECT_EQ(TRegistryKey(registry_).ReadString("DataFolder"),
            dir_ + "/Pellam Softworks/Poker Corvane 7/");
}

TEST_F(ManagerSettingsTest, RelativeFolderIsRefused) {
  for (const char* folder : {"data", "./data/", "~/data"}) {
    WriteRegistry(std::string("DataFolder=") + folder + "\n");
    TRegistryKey key(registry_);
    TManagerSettings m;
    try {
      LoadManagerSettings(key, m, dir_);
      ADD_FAILURE() << folder;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), std::string("DataFolder \"") + folder +
                                           "\" in registry file " + registry_ +
                                           " is not an absolute path");
    }
  }
}

TEST_F(ManagerSettingsTest, OneInstancePerDataFolder) {
  const std::string folder = dir_ + "/data/";
  fs::create_directories(folder);
  LockDataFolder(folder);
  try {
    LockDataFolder(folder);  // another open of the file: the lock is refused as to another process
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Data folder " + folder +
                                         " is in use by another running instance (process " +
                                         std::to_string(getpid()) + ")");
  }
  UnlockDataFolder();
  LockDataFolder(folder);
  UnlockDataFolder();
  EXPECT_THROW(LockDataFolder(dir_ + "/missing/"), std::runtime_error);
}

TEST_F(ManagerSettingsTest, FolderThatCannotBeCreatedRaises) {
  std::ofstream(dir_ + "/file") << "x";
  WriteRegistry("DataFolder=" + dir_ + "/file/data/\n");
  TRegistryKey key(registry_);
  TManagerSettings m;
  EXPECT_THROW(LoadManagerSettings(key, m, dir_), std::runtime_error);
}

}  // namespace
}  // namespace zr
