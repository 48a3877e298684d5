// The hand-history file on a disk that fills: no torn hand, every hand the disk refuses
// named in the error log and kept up to the bound, written in order once the disk takes it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "foundation/EventLog.h"
#include "foundation/Globals.h"
#include "support/FullDisk.h"
#include "support/SettingOverride.h"
#include "tablecore/HandHistoryFile.h"

namespace zr::test {
namespace {

const std::string kBom = "\xEF\xBB\xBF";

class HandHistoryFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zr_hh_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = std::string(tmpl) + "/";
    oldFolder_ = Globals().DataFolder();
    Globals().SetDataFolder(dir_);
    LogData().ClearErrorLog();
  }
  void TearDown() override {
    Globals().SetDataFolder(oldFolder_);
    std::filesystem::remove_all(dir_);
    LogData().ClearErrorLog();
  }
  std::string Contents() {
    std::ifstream f(HandHistoryPath("2026-12-13", "T"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  static std::vector<std::string> Errors() {
    std::vector<std::string> out;
    for (int i = 0; i < LogData().ErrorCount(); ++i) {
      const std::string line = LogData().GetError(i);
      out.push_back(line.substr(line.find('|') + 1));
    }
    return out;
  }
  // A hand of two lines and its closing blank line.
  static void Hand(THandHistoryFile& file, int n) {
    file.AddLine("2026-12-13", "T", "Hand #" + std::to_string(n));
    file.AddLine("2026-12-13", "T", "Ann wins");
    file.AddLine("2026-12-13", "T", "");
  }
  static std::string HandText(int n) {
    return "Hand #" + std::to_string(n) + "\r\nAnn wins\r\n\r\n";
  }

  std::string dir_, oldFolder_;
  SettingOverride dupes_{vtLogErrorDupes, "0"};  // every line shows, repeats included
};

TEST_F(HandHistoryFileTest, AHandTheDiskCutsIsRolledBackKeptAndWrittenLater) {
  // Room for the mark, the first hand and five bytes of the second.
  ScopedFullDisk disk(static_cast<long>(kBom.size() + HandText(1).size() + 5));
  THandHistoryFile file;
  Hand(file, 1);
  Hand(file, 2);
  Hand(file, 3);
  EXPECT_EQ(Contents(), kBom + HandText(1)) << "no torn record";
  EXPECT_EQ(file.KeptHands(), 2u);
  const std::string line =
      "Error writing to hand history file for T (" + std::string(std::strerror(ENOSPC)) + ")";
  EXPECT_EQ(Errors(), std::vector<std::string>({line, line}));

  disk.Free();
  Hand(file, 4);
  EXPECT_EQ(Contents(), kBom + HandText(1) + HandText(2) + HandText(3) + HandText(4));
  EXPECT_EQ(file.KeptHands(), 0u);
  EXPECT_EQ(Errors().size(), 2u) << "nothing more to say once all is written";
}

TEST_F(HandHistoryFileTest, BeyondTheBoundHandsAreDroppedAndCountedOnce) {
  ScopedFullDisk disk(0);  // not even the new file's mark fits
  THandHistoryFile file;
  const int hands = static_cast<int>(THandHistoryFile::kKeptHands) + 5;
  for (int n = 1; n <= hands; ++n) Hand(file, n);
  EXPECT_FALSE(std::filesystem::exists(HandHistoryPath("2026-12-13", "T")))
      << "no file without its mark";
  EXPECT_EQ(file.KeptHands(), THandHistoryFile::kKeptHands);
  EXPECT_EQ(Errors().size(), THandHistoryFile::kKeptHands)
      << "one line per kept hand, none per dropped one";

  disk.Free();
  file.Close();  // the kept hands go out at the latest when the file closes
  std::string expected = kBom;
  for (int n = 1; n <= static_cast<int>(THandHistoryFile::kKeptHands); ++n) expected += HandText(n);
  EXPECT_EQ(Contents(), expected);
  ASSERT_EQ(Errors().size(), THandHistoryFile::kKeptHands + 1);
  EXPECT_EQ(Errors().back(),
            "Hand history file for T: 5 hands dropped while the disk did not take them");
}

TEST_F(HandHistoryFileTest, KeptHandsGoToTheFileOfTheirDay) {
  ScopedFullDisk disk(0);
  THandHistoryFile file;
  Hand(file, 1);
  disk.Free();
  file.AddLine("2026-12-14", "T", "next day");
  file.AddLine("2026-12-14", "T", "");
  EXPECT_EQ(Contents(), kBom + HandText(1));
  std::ifstream next(HandHistoryPath("2026-12-14", "T"), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(next), {}), kBom + "next day\r\n\r\n");
}

// Hands are written into room reserved a run ahead of the file's end, not hand by hand; a
// file cut to nothing under the table (a rotation) gets the next hands at its start, and a
// second on its room is reserved again.
TEST_F(HandHistoryFileTest, HandsGoIntoRoomReservedAheadAlsoAfterTheFileIsCut) {
  const std::string path = HandHistoryPath("2026-12-13", "T");
  auto allocated = [&] {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return std::pair<int64_t, int64_t>(static_cast<int64_t>(st.st_blocks) * 512, st.st_size);
  };
  THandHistoryFile file;
  Hand(file, 1);
  {
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const bool reserves = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, 1) == 0;
    ::close(fd);
    if (!reserves) GTEST_SKIP() << "no fallocate here";
  }
  Hand(file, 2);
  auto [room, size] = allocated();
  EXPECT_GE(room, size + TFileEnd::kAhead);

  std::filesystem::resize_file(path, 0);
  Hand(file, 3);
  std::this_thread::sleep_for(std::chrono::milliseconds(TFileEnd::kLookMs + 100));
  Hand(file, 4);
  EXPECT_EQ(Contents(), HandText(3) + HandText(4));
  std::tie(room, size) = allocated();
  EXPECT_GE(room, size + TFileEnd::kAhead);
}

}  // namespace
}  // namespace zr::test
