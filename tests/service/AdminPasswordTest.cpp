// The command line's Administrator password: only the salted hash reaches the registry file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "foundation/TextUtils.h"
#include "platform/RegistryKey.h"
#include "service/AdminPassword.h"

namespace zr {
namespace {

class AdminPasswordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zr_adminpw_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    file_ = dir_ + "/registry.conf";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Stored() { return TRegistryKey(file_).ReadString("AdminHash"); }
  std::string dir_, file_;
};

TEST_F(AdminPasswordTest, StoresTheSaltedHashOwnerOnly) {
  std::istringstream in("correct horse\r\nsecond line\n");
  EXPECT_EQ(StoreAdminPassword(in, file_), "");
  const std::string h = Stored();
  ASSERT_EQ(h.size(), 73u);
  EXPECT_EQ(h[8], '-');
  EXPECT_EQ(h.substr(9), SHA256Hex(SHA256Hex("correct horse" + h.substr(0, 8))));
  struct stat st {};
  ASSERT_EQ(stat(file_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::istringstream again("correct horse\n");
  EXPECT_EQ(StoreAdminPassword(again, file_), "");
  EXPECT_NE(Stored(), h) << "a fresh salt every time";
}

TEST_F(AdminPasswordTest, RefusesEmptyShortAndMissingInput) {
  const std::string shortText = "The password has fewer than 8 characters; choose a longer one";
  const struct {
    std::string input, answer;
  } cases[] = {
      {"\n", "An empty password is not allowed"},
      {"", "No password on standard input"},
      {"x\n", shortText},
      {"1234567\r\n", shortText},
      // Seven characters in fourteen bytes: characters count, not bytes.
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\n", shortText},
  };
  for (const auto& c : cases) {
    std::istringstream in(c.input);
    EXPECT_EQ(StoreAdminPassword(in, file_), c.answer) << c.input;
  }
  EXPECT_EQ(Stored(), "");
  std::istringstream eight("12345678\n");
  EXPECT_EQ(StoreAdminPassword(eight, file_), "");
  EXPECT_NE(Stored(), "");
}

TEST_F(AdminPasswordTest, ProgramReadsStandardInput) {
  const std::string cmd = "printf 'from pipe\\n' | " + std::string(ZR_BINARY_DIR) +
                          "/src/service/main/pokercorvane7 --set-admin-password --registry " +
                          file_ + " 2>/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::string h = Stored();
  ASSERT_EQ(h.size(), 73u);
  EXPECT_EQ(h.substr(9), SHA256Hex(SHA256Hex("from pipe" + h.substr(0, 8))));
}

}  // namespace
}  // namespace zr
