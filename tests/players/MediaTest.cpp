// The embedded media: what LoadPlayerMedia registers, its checksums and avatar count, look
// settings that replace an image (or cannot), and the files' lifetime after a stop.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "foundation/Crc.h"
#include "foundation/EventLog.h"
#include "foundation/Globals.h"
#include "foundation/Text.h"
#include "platform/Resources.h"
#include "players/HTMLClient.h"
#include "players/Media.h"
#include "support/SettingOverride.h"

namespace zr {
namespace {

namespace fs = std::filesystem;

class MediaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("zr_media_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    FreePlayerMedia();
    fs::remove_all(dir_);
  }
  std::string WriteFile(const std::string& name, const std::string& bytes) {
    const fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }
  fs::path dir_;
};

bool StartsWith(const std::string& s, std::string_view prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

TEST_F(MediaTest, RegistersEveryImageSoundAndSourceWithItsType) {
  LoadPlayerMedia();
  const std::string table = Globals().TableID();
  ASSERT_EQ(table.size(), 13u);
  EXPECT_TRUE(StartsWith(table, "Table"));
  EXPECT_EQ(Globals().TableFinalID(), table);

  struct Case {
    std::string name, mime, magic;
  };
  std::vector<Case> images;
  for (const char* n :
       {"Block",     "ChatStats",  "Checked",      "Chop",      "Close",    "CloseHover",
        "Grad16H",   "Grad32H",    "Grad16",       "Grad20",    "Grad25",   "Grad30",
        "Grad35",    "Grad40",     "Max",          "MaxHover",  "Min",      "MinHover",
        "ZRLogo",    "Rabbit",     "RadioChecked", "Resize",    "RunTwice", "Seat",
        "SeatEmpty", "TableIcons", "TotalPlate",   "Unchecked", "Logo",     "MobileIcon",
        "Cards1",    "Cards2",     "Cards3",       "Cards4",    "Chips",    "Avatars"})
    images.push_back({n, "image/png", "\x89PNG"});
  images.push_back({"Loader", "image/gif", "GIF8"});
  images.push_back({table, "image/jpeg", "\xFF\xD8\xFF"});
  uint32_t sum = 0;
  for (const Case& c : images) {
    const TMemFilePtr f = FindImage(AsciiLower(c.name));  // names ignore case
    ASSERT_TRUE(f) << c.name;
    EXPECT_EQ(f->Mime(), c.mime) << c.name;
    EXPECT_EQ(f->Source(), "Resource");
    EXPECT_TRUE(StartsWith(f->Bytes(), c.magic)) << c.name;
    if (c.name != table) sum += f->Crc();  // the table does not count
  }
  EXPECT_EQ(ImageRegistry().Count(), images.size());
  EXPECT_EQ(Globals().ImageCheckSum(), sum);
  EXPECT_EQ(table, "Table" + IntToHex(FindImage(table)->Crc(), 8));
  // Sorted by name, ignoring case.
  for (size_t i = 1; i < ImageRegistry().Count(); ++i)
    EXPECT_LT(CompareText(ImageRegistry().NameAt(i - 1), ImageRegistry().NameAt(i)), 0);

  sum = 0;
  for (const char* s : {"beep", "bet", "card", "check", "login", "pot"}) {
    const TMemFilePtr ogg = FindSound(std::string(s) + ".OGG");
    const TMemFilePtr mp3 = FindSound(std::string(s) + ".mp3");
    ASSERT_TRUE(ogg && mp3) << s;
    EXPECT_EQ(ogg->Mime(), "audio/ogg");
    EXPECT_EQ(mp3->Mime(), "audio/mpeg");
    EXPECT_TRUE(StartsWith(ogg->Bytes(), "OggS")) << s;
    EXPECT_TRUE(StartsWith(mp3->Bytes(), "ID3") || StartsWith(mp3->Bytes(), "\xFF\xFB")) << s;
    sum += ogg->Crc() + mp3->Crc();
  }
  EXPECT_EQ(SoundRegistry().Count(), 12u);
  EXPECT_EQ(Globals().AudioCheckSum(), sum);
  EXPECT_EQ(Globals().AvatarCount(), 64);

  const std::pair<const char*, const char*> sources[] = {{"ClientHtm", "text/html"},
                                                         {"JQueryMinJs", "application/javascript"},
                                                         {"PokerMinCss", "text/css"},
                                                         {"PokerMinJs", "application/javascript"},
                                                         {"Manifest", "application/manifest+json"}};
  sum = 0;
  ASSERT_EQ(ClientSourceRegistry().Count(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(ClientSourceRegistry().NameAt(i), sources[i].first);  // kept in order
    const TMemFilePtr f = FindClientSource(AsciiUpper(sources[i].first));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->Mime(), sources[i].second);
    EXPECT_GT(f->Size(), 0);
    sum += f->Crc();
  }
  EXPECT_EQ(ClientSourcesCrc(), sum);
  // The bundle is a classic script that defines the entry function.
  EXPECT_NE(FindClientSource("PokerMinJs")->Bytes().find("window.poker="), std::string::npos);
  EXPECT_EQ(FindClientSource("PokerMinJs")->Bytes().find("import "), std::string::npos);
}

// The sheets keep the layout resources/README.md gives operators (the client cuts them by
// it): PNG width and height from the IHDR chunk.
TEST_F(MediaTest, SheetsKeepTheirDocumentedLayout) {
  LoadPlayerMedia();
  auto size = [](const std::string& png) {
    auto be32 = [&](size_t at) {
      return (uint32_t(uint8_t(png[at])) << 24) | (uint32_t(uint8_t(png[at + 1])) << 16) |
             (uint32_t(uint8_t(png[at + 2])) << 8) | uint32_t(uint8_t(png[at + 3]));
    };
    return png.size() > 24 && png.compare(12, 4, "IHDR") == 0
               ? std::to_string(be32(16)) + "x" + std::to_string(be32(20))
               : std::string("not a PNG");
  };
  const std::pair<const char*, const char*> sheets[] = {
      {"Cards1", "4240x112"},    {"Cards2", "4240x112"}, {"Cards3", "4240x112"},
      {"Cards4", "4240x112"},    {"Chips", "800x40"},    {"Avatars", "5120x80"},
      {"MobileIcon", "128x128"}, {"Logo", "320x96"},     {"ZRLogo", "320x96"}};
  for (const auto& [name, expected] : sheets)
    EXPECT_EQ(size(FindImage(name)->Bytes()), expected) << name;
  EXPECT_EQ(FindImage("Logo")->Bytes(), FindImage("ZRLogo")->Bytes());
}

TEST_F(MediaTest, ChecksumsAreStableAcrossLoadsAndGoneAfterFree) {
  LoadPlayerMedia();
  const uint32_t images = Globals().ImageCheckSum(), audio = Globals().AudioCheckSum();
  const uint32_t sources = ClientSourcesCrc();
  const std::string table = Globals().TableID();
  const TMemFilePtr held = FindImage("Chips");
  const std::string bytes = held->Bytes();
  FreePlayerMedia();
  EXPECT_FALSE(FindImage("Chips"));
  EXPECT_FALSE(FindSound("bet.ogg"));
  EXPECT_FALSE(FindClientSource("PokerMinJs"));
  EXPECT_EQ(ClientSourcesCrc(), 0u);
  // A send that still holds a file keeps its bytes after the registry is gone.
  EXPECT_EQ(held->Bytes(), bytes);
  EXPECT_EQ(held->SendStream()->size(), bytes.size());

  LoadPlayerMedia();
  EXPECT_EQ(Globals().ImageCheckSum(), images);
  EXPECT_EQ(Globals().AudioCheckSum(), audio);
  EXPECT_EQ(ClientSourcesCrc(), sources);
  EXPECT_EQ(Globals().TableID(), table);
}

TEST_F(MediaTest, LookSettingsReplaceImagesOrFallBackWithAnErrorLine) {
  LoadPlayerMedia();
  const uint32_t builtinSum = Globals().ImageCheckSum();
  const uint32_t builtinCards = FindImage("Cards1")->Crc();
  const uint32_t builtinAvatars = FindImage("Avatars")->Crc();
  FreePlayerMedia();

  const std::string sheet = WriteFile("my avatars.png", "\x89PNG\r\n\x1A\nnot really an image");
  const std::string missing = (dir_ / "no such deck.png").string();
  fs::create_directories(dir_ / "folder.png");
  const std::string folder = (dir_ / "folder.png").string();
  {
    SettingOverride avatars(vtAvatarGraphic, "  " + sheet + " ");
    SettingOverride count(vtAvatarCount, "16");
    SettingOverride cards(vtCardGraphic1, missing);
    SettingOverride chips(vtChipGraphic, folder);
    LogData().ClearErrorLog();
    LoadPlayerMedia();
    const TMemFilePtr a = FindImage("Avatars");
    EXPECT_EQ(a->Source(), "File");
    EXPECT_EQ(a->Name(), "my avatars.png");
    EXPECT_EQ(a->Mime(), "image/png");
    EXPECT_NE(a->Crc(), builtinAvatars);
    EXPECT_EQ(Globals().AvatarCount(), 16);
    EXPECT_EQ(Globals().ImageCheckSum(), builtinSum - builtinAvatars + a->Crc());
    // Unreadable replacements: the built-in image, and a line naming setting and file.
    EXPECT_EQ(FindImage("Cards1")->Crc(), builtinCards);
    EXPECT_EQ(FindImage("Cards1")->Source(), "Resource");
    const std::string errors = LogData().GetAllErrors();
    EXPECT_NE(errors.find("CardGraphic1 cannot be read, the built-in Cards1 is used: " + missing),
              std::string::npos)
        << errors;
    EXPECT_NE(errors.find("ChipGraphic cannot be read, the built-in Chips is used: " + folder +
                          " (not a regular file)"),
              std::string::npos)
        << errors;
    FreePlayerMedia();
  }
  for (const auto& [value, expected] : {std::pair{"0", 1}, {"", 1}, {"64", 64}, {"500", 64}}) {
    SettingOverride avatars(vtAvatarGraphic, sheet);
    SettingOverride count(vtAvatarCount, value);
    LoadPlayerMedia();
    EXPECT_EQ(Globals().AvatarCount(), expected) << value;
    FreePlayerMedia();
  }
}

TEST(MediaFileTest, ResourcesAndDiskFiles) {
  EXPECT_TRUE(PlayerResources().Find("pokerminjs"));  // resource names ignore case
  EXPECT_FALSE(PlayerResources().Find("NoSuchResource"));
  EXPECT_THROW(TMemFile("NoSuchResource", true, ""), EMediaError);
  EXPECT_EQ(TMemFile("Chips", true, "").Mime(), "application/octet-stream");
  EXPECT_THROW(TMemFile("/nonexistent/file.png", false, ""), EMediaError);

  const fs::path p =
      fs::temp_directory_path() / ("zr_memfile_" + std::to_string(::getpid()) + ".css");
  std::ofstream(p) << "body{}";
  TMemFile f(p.string(), false, "");
  EXPECT_EQ(f.Name(), p.filename().string());
  EXPECT_EQ(f.Mime(), "text/css");
  EXPECT_EQ(f.Bytes(), "body{}");
  struct stat st {};
  ASSERT_EQ(::stat(p.c_str(), &st), 0);
  EXPECT_EQ(f.Date(), static_cast<int64_t>(st.st_mtime));
  fs::remove(p);
}

TEST(MediaFileTest, MimeTypes) {
  const std::pair<const char*, const char*> byName[] = {{"a.PNG", "image/png"},
                                                        {"x.tar.jpg", "image/jpeg"},
                                                        {"style.css", "text/css"},
                                                        {"index.htm", "text/html"},
                                                        {"app.js", "application/javascript"},
                                                        {"noext", "application/octet-stream"},
                                                        {"odd.zzzq", "application/octet-stream"}};
  for (const auto& [name, mime] : byName) EXPECT_EQ(MimeTypeOfFile(name), mime) << name;

  const std::pair<std::string, std::string> byBytes[] = {{"\x89PNG\r\n\x1A\n....", "image/png"},
                                                         {"\xFF\xD8\xFF\xE0", "image/jpeg"},
                                                         {"GIF89a", "image/gif"},
                                                         {"BM....", "image/bmp"},
                                                         {"RIFF....WEBPVP8 ", "image/webp"},
                                                         {"RIFF....WAVE", ""},
                                                         {"<svg", ""},
                                                         {"", ""}};
  for (const auto& [bytes, mime] : byBytes) EXPECT_EQ(ImageMimeOfBytes(bytes), mime) << bytes;
}

}  // namespace
}  // namespace zr

namespace zr {
namespace {

// Readers look files up and read them whole while the game server starts and stops over
// and over: a file found is always complete, whatever happens to the registry after.
TEST(MediaConcurrencyTest, LookupsDuringLoadAndFree) {
  std::atomic<bool> stop{false};
  std::atomic<int> found{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t) {
    readers.emplace_back([&, t] {
      while (!stop.load()) {
        const TMemFilePtr f = t == 0   ? FindImage("Cards4")
                              : t == 1 ? FindSound("pot.ogg")
                                       : FindClientSource("JQueryMinJs");
        if (!f) continue;
        uint32_t crc = 0xFFFFFFFFu;
        const TSendStream bytes = f->SendStream();
        UpdateCrc(crc, bytes->data(), bytes->size());
        EXPECT_EQ(~crc, f->Crc());
        found.fetch_add(1);
      }
    });
  }
  for (int i = 0; i < 30; ++i) {
    LoadPlayerMedia();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    FreePlayerMedia();
  }
  stop = true;
  for (std::thread& r : readers) r.join();
  EXPECT_GT(found.load(), 0);
}

}  // namespace
}  // namespace zr
