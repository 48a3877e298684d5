// The end of an appended file as its writer keeps it: room reserved a run ahead, appends into
// it without asking the file again, and a file cut shorter under the writer found at the
// next look.
#include "platform/FileSpace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace zr {
namespace {

class FileSpaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zr_space_XXXXXX";
    fd_ = ::mkstemp(tmpl);
    ASSERT_GE(fd_, 0);
    path_ = tmpl;
    ASSERT_EQ(::fcntl(fd_, F_SETFL, O_APPEND), 0);  // as the log writers open their files
    if (::fallocate(fd_, FALLOC_FL_KEEP_SIZE, 0, 4096) != 0) GTEST_SKIP() << "no fallocate here";
    ASSERT_EQ(::ftruncate(fd_, 0), 0);  // frees that probe's room again
  }
  void TearDown() override {
    if (fd_ >= 0) ::close(fd_);
    ::unlink(path_.c_str());
  }
  // The bytes the file's blocks hold, reserved room past its end included.
  int64_t Allocated() const {
    struct stat st {};
    EXPECT_EQ(::fstat(fd_, &st), 0);
    return static_cast<int64_t>(st.st_blocks) * 512;
  }
  int64_t Size() const {
    struct stat st {};
    EXPECT_EQ(::fstat(fd_, &st), 0);
    return st.st_size;
  }
  void Append(TFileEnd& end, const std::string& text) {
    ASSERT_EQ(end.Reserve(fd_, static_cast<int64_t>(text.size())), 0);
    ASSERT_EQ(::write(fd_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    end.Appended(static_cast<int64_t>(text.size()));
  }

  int fd_ = -1;
  std::string path_;
};

TEST_F(FileSpaceTest, AppendsFindRoomReservedAheadOfThemAndTheFileIsNotAskedAgain) {
  ASSERT_EQ(::write(fd_, "found\r\n", 7), 7);  // there before the writer
  TFileEnd end;
  const std::string line(100, 'x');
  for (int i = 0; i < 2000; ++i) {
    ASSERT_EQ(end.Reserve(fd_, static_cast<int64_t>(line.size())), 0);
    ASSERT_EQ(end.End(), Size());
    ASSERT_GE(Allocated(), end.End() + static_cast<int64_t>(line.size())) << "append " << i;
    ASSERT_EQ(::write(fd_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    end.Appended(static_cast<int64_t>(line.size()));
  }
  // Room for the next lines is there already: taken away behind the writer's back, it is not
  // asked for again within the second (an append into reserved room costs only its write).
  ASSERT_GE(Allocated(), Size() + static_cast<int64_t>(line.size()));
  ASSERT_EQ(
      ::fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, Size(), TFileEnd::kAhead * 2),
      0);
  const int64_t punched = Allocated();
  ASSERT_EQ(end.Reserve(fd_, static_cast<int64_t>(line.size())), 0);
  EXPECT_EQ(Allocated(), punched);
}

// A rotation that copies the file and cuts it to nothing frees the room reserved past the
// cut: a look within a second finds the new end and reserves again from there.
TEST_F(FileSpaceTest, AFileCutShorterIsFoundAtTheNextLook) {
  TFileEnd end;
  ASSERT_NO_FATAL_FAILURE(Append(end, std::string(5000, 'x')));
  ASSERT_EQ(::ftruncate(fd_, 0), 0);
  ASSERT_LT(Allocated(), TFileEnd::kAhead);
  std::this_thread::sleep_for(std::chrono::milliseconds(TFileEnd::kLookMs + 100));
  ASSERT_NO_FATAL_FAILURE(Append(end, "after\r\n"));
  EXPECT_EQ(end.End(), 7);
  EXPECT_GE(Allocated(), 7 + TFileEnd::kAhead);
  // After a failed write the writer looks at once.
  ASSERT_EQ(::write(fd_, "more\r\n", 6), 6);
  end.Forget();
  ASSERT_EQ(end.Reserve(fd_, 1), 0);
  EXPECT_EQ(end.End(), 13);
}

}  // namespace
}  // namespace zr
