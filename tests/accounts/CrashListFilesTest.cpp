#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "accounts/CrashLists.h"
#include "accounts/CrashListsInternal.h"

namespace zr::test {
namespace {

std::string ReadBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

TStringList Lines(std::initializer_list<const char*> lines) {
  TStringList out;
  for (const char* l : lines) out.Add(l);
  return out;
}

class CrashListFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ =
        std::filesystem::temp_directory_path() / ("crashlistfiles-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    path_ = (dir_ / "Ring-P-T1.dat").string();
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
  std::string path_;
};

// Each save leaves exactly the newest list at the path, whatever the lists before it held:
// the reused temporary file is longer or shorter than the next list, durable or not.
TEST_F(CrashListFilesTest, EachSaveLeavesExactlyTheNewestList) {
  const std::vector<TStringList> saves = {
      Lines({"Ann=100", "Bob=40", "Cy=7.50"}),
      Lines({"Ann=1"}),
      Lines({"Ann=100000", "Bob=40", "Cy=7.50", "Dee=3"}),
      Lines({"Bob=2"}),
      Lines({"Bob=2"}),
  };
  for (bool durable : {true, false}) {
    for (size_t i = 0; i < saves.size(); ++i) {
      std::string error;
      ASSERT_TRUE(WriteCrashListFile(path_, saves[i], error, durable)) << error;
      EXPECT_EQ(ReadBytes(path_), "\xEF\xBB\xBF" + saves[i].JoinedText("\r\n") + "\r\n")
          << "save " << i << " durable " << durable;
      EXPECT_EQ(CrashListLines(ReadBytes(path_)).Lines(), saves[i].Lines());
    }
  }
}

TEST_F(CrashListFilesTest, AStopMidWriteKeepsTheOldListAndTheNextSaveIsWhole) {
  std::string error;
  ASSERT_TRUE(WriteCrashListFile(path_, Lines({"Ann=100", "Bob=40"}), error));
  ASSERT_TRUE(WriteCrashListFile(path_, Lines({"Ann=5", "Bob=40", "Cy=1000"}), error));
  const std::string before = ReadBytes(path_);
  crash_list_internal::InterruptAfter() = 6;
  ASSERT_TRUE(WriteCrashListFile(path_, Lines({"Ann=7"}), error));
  EXPECT_EQ(ReadBytes(path_), before);
  EXPECT_EQ(ReadBytes(CrashListTempPath(path_)).size(), 6u)
      << "the torn file is only the temporary one";
  ASSERT_TRUE(WriteCrashListFile(path_, Lines({"Ann=7"}), error));
  EXPECT_EQ(ReadBytes(path_),
            "\xEF\xBB\xBF"
            "Ann=7\r\n");
}

TEST_F(CrashListFilesTest, RemovingAListTakesItsTemporaryFileToo) {
  std::string error;
  ASSERT_TRUE(WriteCrashListFile(path_, Lines({"Ann=100"}), error));
  ASSERT_TRUE(WriteCrashListFile(path_, Lines({"Ann=90"}), error));
  EXPECT_TRUE(RemoveCrashListFile(path_, error)) << error;
  EXPECT_TRUE(std::filesystem::is_empty(dir_));
  EXPECT_TRUE(RemoveCrashListFile(path_, error)) << "nothing left to remove is no error";
}

}  // namespace
}  // namespace zr::test
