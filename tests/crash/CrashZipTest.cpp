#include <gtest/gtest.h>
#include <sys/stat.h>

#include <random>

#include "CrashTestSupport.h"
#include "crash/CrashZip.h"

namespace zr {
namespace {

using crashtest::ReadFile;
using crashtest::RunCommand;
using crashtest::TempDir;

std::string RandomBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

void PutLE32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}

TEST(CrashZipTest, Crc32OfCheckString) {
  const char* check = "123456789";
  EXPECT_EQ(~AddToCrc32(0xFFFFFFFFu, check, 9), 0xCBF43926u);
  EXPECT_EQ(AddToCrc32(0x1234u, check, 0), 0x1234u);
  EXPECT_EQ(AddToCrc32(0x1234u, check, -5), 0x1234u);
  // Running over two pieces equals one pass.
  EXPECT_EQ(~AddToCrc32(AddToCrc32(0xFFFFFFFFu, check, 4), check + 4, 5), 0xCBF43926u);
}

TEST(CrashZipTest, ContainerRoundTrips) {
  for (const std::string& data :
       {std::string(), std::string("x"), std::string(100000, 'a'), RandomBytes(70000, 1),
        std::string("symbols \xC3\xA9\0 with nul", 20)}) {
    std::string packed = PackCompressed(data);
    ASSERT_GE(packed.size(), 12u);
    EXPECT_EQ(static_cast<unsigned char>(packed[0]) | static_cast<unsigned char>(packed[1]) << 8 |
                  static_cast<unsigned char>(packed[2]) << 16,
              static_cast<int>(data.size() & 0xFFFFFF));
    EXPECT_EQ(packed.substr(4, 4), std::string(4, '\0'));  // writers keep the high half 0
    EXPECT_EQ(UnpackCompressed(packed), data);
  }
  std::string empty = PackCompressed("");
  EXPECT_EQ(empty.substr(0, 12), std::string(12, '\0'));
}

TEST(CrashZipTest, CorruptContainersUnpackEmpty) {
  std::string data = "the quick brown fox jumps over the lazy dog, twice: " + std::string(300, 'q');
  std::string good = PackCompressed(data);
  struct Case {
    const char* name;
    std::string container;
  };
  std::vector<Case> cases;
  cases.push_back({"12 bytes only", good.substr(0, 12)});
  cases.push_back({"shorter than a header", good.substr(0, 5)});
  std::string badCrc = good;
  badCrc[8] ^= 1;
  cases.push_back({"CRC differs", badCrc});
  std::string longer = good;
  PutLE32(longer, 0, static_cast<uint32_t>(data.size() + 1));
  cases.push_back({"declares more", longer});
  std::string shorter = good;
  PutLE32(shorter, 0, static_cast<uint32_t>(data.size() - 1));
  cases.push_back({"declares less", shorter});
  std::string huge = good;
  PutLE32(huge, 0, 0xFFFFFFF0u);
  cases.push_back({"declares 4 GB", huge});
  cases.push_back({"truncated stream", good.substr(0, good.size() - 3)});
  cases.push_back({"trailing bytes", good + "junk"});
  std::string garbage = good.substr(0, 12) + RandomBytes(200, 2);
  cases.push_back({"garbage stream", garbage});
  std::string flipped = good;
  flipped[good.size() / 2] ^= 0x55;
  cases.push_back({"flipped stream byte", flipped});
  for (const Case& c : cases) EXPECT_EQ(UnpackCompressed(c.container), "") << c.name;
  // The high half of the length is ignored by readers.
  std::string high = good;
  PutLE32(high, 4, 7);
  EXPECT_EQ(UnpackCompressed(high), data);
}

class CrashZipFileTest : public ::testing::Test {
 protected:
  TempDir dir_;
};

TEST_F(CrashZipFileTest, ArchivePassesUnzipAndPythonWithMissingFileAndUtf8Name) {
  std::string a = dir_.Write("alpha.txt", "alpha alpha alpha alpha\n");
  std::string b = dir_.Write("beta.bin", RandomBytes(5000, 3));
  std::string c = dir_.Write("gamma.log", "");
  chmod(c.c_str(), 0400);
  std::string missing = dir_.File("missing.txt");
  std::string zip = dir_.File("report.zip");
  // Entry names shorter than the list: the later entries take their path's name.
  ASSERT_TRUE(CreateZipFile(zip, {a, missing, b, c}, {"Bericht-\xC3\xBC\xE2\x82\xAC.txt", "x"}));
  EXPECT_EQ(RunCommand("unzip -tq '" + zip + "' 2>&1").exitCode, 0);
  auto py = RunCommand(
      "python3 -c \"import sys, zipfile\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "assert z.testzip() is None\n"
      "for i in z.infolist():\n"
      "  print(i.filename, i.flag_bits & 0x800, i.compress_type, i.file_size, i.header_offset,"
      " i.external_attr & 0xFF, len(z.read(i)))\n"
      "\" '" +
      zip + "'");
  ASSERT_EQ(py.exitCode, 0);
  std::string archive = ReadFile(zip);
  // zipfile reads each entry through the offset of its own local header.
  std::string expect = "Bericht-\xC3\xBC\xE2\x82\xAC.txt 2048 8 24 0 32 24\n";
  EXPECT_EQ(py.output.substr(0, expect.size()), expect);
  EXPECT_NE(py.output.find("beta.bin 2048 8 5000 "), std::string::npos) << py.output;
  EXPECT_NE(py.output.find("gamma.log 2048 8 0 "), std::string::npos) << py.output;
  EXPECT_NE(py.output.find(" 33 0\n"), std::string::npos) << "gamma.log is read-only";
  EXPECT_EQ(py.output.find("missing"), std::string::npos);
  // End record: three entries on this disk and in total.
  std::string end = archive.substr(archive.size() - 22);
  EXPECT_EQ(end.substr(0, 4), "PK\x05\x06");
  EXPECT_EQ(end[8], 3);
  EXPECT_EQ(end[10], 3);
}

TEST_F(CrashZipFileTest, NothingReadableLeavesNoArchive) {
  std::string zip = dir_.File("none.zip");
  EXPECT_FALSE(CreateZipFile(zip, {dir_.File("a"), dir_.File("b")}));
  EXPECT_FALSE(std::filesystem::exists(zip));
  EXPECT_FALSE(CreateZipFile(zip, {}));
  EXPECT_FALSE(std::filesystem::exists(zip));
  EXPECT_FALSE(CreateZipFile(dir_.File("no/such/folder.zip"), {dir_.Write("a", "a")}));
}

}  // namespace
}  // namespace zr
