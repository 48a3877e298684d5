#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "foundation/Crc.h"

namespace zr {
namespace {

TEST(CrcTest, CheckValuesOfTheStandard) {
  EXPECT_EQ(kCrcTable[1], 0x77073096u);
  EXPECT_EQ(kCrcTable[255], 0x2D02EF8Du);
  EXPECT_EQ(StringCrc("123456789"), 0xCBF43926u);
  EXPECT_EQ(StringCrc(""), 0u);
  uint32_t running = 0xFFFFFFFFu;
  UpdateCrc(running, "12345", 5);
  UpdateCrc(running, "6789", 4);
  EXPECT_EQ(~running, 0xCBF43926u);
}

TEST(CrcTest, StringCrcTakesTheLowByteOfEachUtf16Unit) {
  // U+00E9 is one unit with low byte E9; U+0151 one unit with low byte 51 ("Q").
  uint32_t c = 0xFFFFFFFFu;
  UpdateCrc(c, "\xE9Q", 2);
  EXPECT_EQ(StringCrc("\xC3\xA9\xC5\x91"), ~c);
  // U+1F600 is the pair D83D DE00: low bytes 3D 00.
  c = 0xFFFFFFFFu;
  UpdateCrc(c, "\x3D\x00", 2);
  EXPECT_EQ(StringCrc("\xF0\x9F\x98\x80"), ~c);
}

TEST(CrcTest, FileCrcOfContentEmptyAndMissingFiles) {
  auto dir = std::filesystem::temp_directory_path() / ("zr_crc_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto write = [&](const char* name, const std::string& data) {
    std::ofstream(dir / name, std::ios::binary) << data;
    return (dir / name).string();
  };
  std::string big(200000, 'x');
  uint32_t c = 0xFFFFFFFFu;
  UpdateCrc(c, big.data(), big.size());
  EXPECT_EQ(FileCrc(write("digits", "123456789")), 0xCBF43926u);
  EXPECT_EQ(FileCrc(write("big", big)), ~c);  // spans several read blocks
  EXPECT_EQ(FileCrc(write("empty", "")), 0u);
  EXPECT_EQ(FileCrc((dir / "missing").string()), 0u);
  EXPECT_EQ(FileCrc(""), 0u);
  EXPECT_EQ(FileCrc(dir.string()), 0u);  // a folder is no readable file
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zr
