#include "players/Media.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "foundation/Crc.h"
#include "foundation/EventLog.h"
#include "foundation/Globals.h"
#include "foundation/SysSettings.h"
#include "foundation/Text.h"
#include "platform/ProcessInfo.h"
#include "platform/Resources.h"
#include "players/HTMLClient.h"

namespace zr {

namespace {

uint32_t CrcOf(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  UpdateCrc(crc, bytes.data(), bytes.size());
  return ~crc;
}

// Reads a regular file whole; raises EMediaError with the cause.
std::string ReadDiskFile(const std::string& path, int64_t& mtime) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) throw EMediaError(std::strerror(errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw EMediaError(std::strerror(errno));
  if (!S_ISREG(st.st_mode)) throw EMediaError("not a regular file");
  if (static_cast<uint64_t>(st.st_size) > TMemFile::kMaxFileBytes)
    throw EMediaError("larger than " + IntToStr(TMemFile::kMaxFileBytes / (1024 * 1024)) + " MB");
  std::string bytes(static_cast<size_t>(st.st_size), '\0');
  size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw EMediaError(std::strerror(errno));
    if (n == 0) break;  // shrank while being read
    got += static_cast<size_t>(n);
  }
  bytes.resize(got);
  mtime = static_cast<int64_t>(st.st_mtime);
  return bytes;
}

std::string FileNamePart(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

struct TMediaState {
  TMemFileRegistry images;
  TMemFileRegistry sounds;
};

TMediaState& State() {
  static TMediaState s;
  return s;
}

}  // namespace

int64_t ProgramFileTime() {
  struct stat st {};
  try {
    if (::stat(ProgramFilePath().c_str(), &st) == 0) return static_cast<int64_t>(st.st_mtime);
  } catch (...) {
  }
  return -1;
}

// ---- TMemFile ----

TMemFile::TMemFile(const std::string& path, bool rFile, std::string rMime) {
  if (rFile) {
    const TResource* res = PlayerResources().Find(path);
    if (!res) throw EMediaError("Resource not found: " + path);
    bytes_ = std::make_shared<const std::string>(reinterpret_cast<const char*>(res->bytes.data()),
                                                 res->bytes.size());
    name_ = path;
    source_ = "Resource";
    date_ = ProgramFileTime();
    mime_ = rMime.empty() ? "application/octet-stream" : std::move(rMime);
  } else {
    int64_t mtime = 0;
    bytes_ = std::make_shared<const std::string>(ReadDiskFile(path, mtime));
    name_ = FileNamePart(path);
    source_ = "File";
    date_ = mtime;
    mime_ = rMime.empty() ? MimeTypeOfFile(name_) : std::move(rMime);
  }
  crc_ = CrcOf(*bytes_);
}

// ---- TMemFileRegistry ----

void TMemFileRegistry::Add(std::string name, TMemFilePtr file) {
  items_.emplace_back(std::move(name), std::move(file));
}

void TMemFileRegistry::Sort() {
  std::stable_sort(items_.begin(), items_.end(),
                   [](const auto& a, const auto& b) { return CompareText(a.first, b.first) < 0; });
}

TMemFilePtr TMemFileRegistry::Find(std::string_view name) const {
  for (const auto& [key, file] : items_)
    if (SameText(key, name)) return file;
  return nullptr;
}

// ---- registries ----

TMREWSync& MediaLock() {
  static TMREWSync lock;
  return lock;
}

const TMemFileRegistry& ImageRegistry() { return State().images; }
const TMemFileRegistry& SoundRegistry() { return State().sounds; }

TMemFilePtr FindImage(std::string_view name) {
  ReadGuard g(MediaLock());
  return State().images.Find(name);
}

TMemFilePtr FindSound(std::string_view name) {
  ReadGuard g(MediaLock());
  return State().sounds.Find(name);
}

namespace {

struct TConfigurableImage {
  const char* name;
  const char* mime;
  TVarType setting;  // vtHeader: none
};

constexpr const char* kBuiltinImages[] = {
    "Block",   "ChatStats", "Checked", "Chop",      "Close",      "CloseHover", "Grad16H",
    "Grad32H", "Grad16",    "Grad20",  "Grad25",    "Grad30",     "Grad35",     "Grad40",
    "Max",     "MaxHover",  "Min",     "MinHover",  "ZRLogo",     "Rabbit",     "RadioChecked",
    "Resize",  "RunTwice",  "Seat",    "SeatEmpty", "TableIcons", "TotalPlate", "Unchecked"};

const TConfigurableImage kConfigurableImages[] = {
    {"Logo", "image/png", vtHeader},           {"MobileIcon", "image/png", vtMobileIcon},
    {"Loader", "image/gif", vtLoaderGraphic},  {"Cards1", "image/png", vtCardGraphic1},
    {"Cards2", "image/png", vtCardGraphic2},   {"Cards3", "image/png", vtCardGraphic3},
    {"Cards4", "image/png", vtCardGraphic4},   {"Chips", "image/png", vtChipGraphic},
    {"Avatars", "image/png", vtAvatarGraphic},
};

struct TSoundEntry {
  const char* fileName;
  const char* resName;
  const char* mime;
};

const TSoundEntry kSounds[] = {
    {"beep.ogg", "BeepOgg", "audio/ogg"},    {"bet.ogg", "BetOgg", "audio/ogg"},
    {"card.ogg", "CardOgg", "audio/ogg"},    {"check.ogg", "CheckOgg", "audio/ogg"},
    {"login.ogg", "LoginOgg", "audio/ogg"},  {"pot.ogg", "PotOgg", "audio/ogg"},
    {"beep.mp3", "BeepMp3", "audio/mpeg"},   {"bet.mp3", "BetMp3", "audio/mpeg"},
    {"card.mp3", "CardMp3", "audio/mpeg"},   {"check.mp3", "CheckMp3", "audio/mpeg"},
    {"login.mp3", "LoginMp3", "audio/mpeg"}, {"pot.mp3", "PotMp3", "audio/mpeg"},
};

// Registers Name from the file the look setting names, or from the resource Name when it
// names none or its file cannot be read. Answers whether the file was used.
bool AddImage(const std::string& path, const std::string& name, const std::string& mime,
              const char* settingKey) {
  TMediaState& s = State();
  const std::string file = Trim(path);
  TMemFilePtr mem;
  bool replaced = false;
  if (!file.empty()) {
    try {
      mem = std::make_shared<const TMemFile>(file, false, mime);
      replaced = true;
    } catch (const EMediaError& e) {
      LogData().AddError(std::string("Image file of ") + settingKey +
                         " cannot be read, the built-in " + name + " is used: " + file + " (" +
                         e.what() + ")");
    }
  }
  if (!mem) mem = std::make_shared<const TMemFile>(name, true, mime);
  s.images.Add(name, mem);
  Globals().SetImageCheckSum(Globals().ImageCheckSum() + mem->Crc());
  return replaced;
}

std::string AddTableImage(const std::string& resName) {
  auto mem = std::make_shared<const TMemFile>(resName, true, "image/jpeg");
  const std::string name = "Table" + IntToHex(mem->Crc(), 8);
  State().images.Add(name, mem);
  return name;
}

void AddBuiltinImages() {
  for (const char* name : kBuiltinImages) AddImage("", name, "image/png", "");
}

void AddConfiguredImages() {
  bool customAvatars = false;
  for (const TConfigurableImage& img : kConfigurableImages) {
    const std::string path = img.setting == vtHeader ? std::string() : SysVar(img.setting).sValue();
    const char* key = img.setting == vtHeader ? "" : SysVar(img.setting).Key().c_str();
    const bool used = AddImage(path, img.name, img.mime, key);
    if (img.setting == vtAvatarGraphic) customAvatars = used;
  }
  // A replacement sheet holds AvatarCount avatars (its width over its height).
  int count = 64;
  if (customAvatars) count = std::clamp(SysVar(vtAvatarCount).iValue(), 1, 64);
  Globals().SetAvatarCount(count);
  const std::string table = AddTableImage("ZRTable");
  Globals().SetTableID(table);
  Globals().SetTableFinalID(table);
}

void AddSound(const TSoundEntry& e) {
  auto mem = std::make_shared<const TMemFile>(e.resName, true, e.mime);
  State().sounds.Add(e.fileName, mem);
  Globals().SetAudioCheckSum(Globals().AudioCheckSum() + mem->Crc());
}

}  // namespace

void LoadImages() {
  State().images = TMemFileRegistry();
  Globals().SetImageCheckSum(0);
  AddBuiltinImages();
  AddConfiguredImages();
  State().images.Sort();
}

void FreeImages() { State().images = TMemFileRegistry(); }

void LoadSounds() {
  State().sounds = TMemFileRegistry();
  Globals().SetAudioCheckSum(0);
  for (const TSoundEntry& e : kSounds) AddSound(e);
  State().sounds.Sort();
}

void FreeSounds() { State().sounds = TMemFileRegistry(); }

void LoadPlayerMedia() {
  WriteGuard g(MediaLock());
  try {
    LoadClientSources();
    LoadImages();
    LoadSounds();
  } catch (...) {
    FreeClientSources();
    FreeSounds();
    FreeImages();
    throw;
  }
}

void FreePlayerMedia() {
  WriteGuard g(MediaLock());
  FreeClientSources();
  FreeSounds();
  FreeImages();
}

// ---- MIME types ----

namespace {

std::map<std::string, std::string> LoadMimeTable() {
  std::map<std::string, std::string> table = {
      {"css", "text/css"},          {"gif", "image/gif"},
      {"htm", "text/html"},         {"html", "text/html"},
      {"ico", "image/x-icon"},      {"jpeg", "image/jpeg"},
      {"jpg", "image/jpeg"},        {"js", "application/javascript"},
      {"json", "application/json"}, {"mp3", "audio/mpeg"},
      {"ogg", "audio/ogg"},         {"pdf", "application/pdf"},
      {"png", "image/png"},         {"svg", "image/svg+xml"},
      {"txt", "text/plain"},        {"wasm", "application/wasm"},
      {"webp", "image/webp"},       {"xml", "application/xml"},
      {"bmp", "image/bmp"},         {"woff", "font/woff"},
      {"woff2", "font/woff2"},
  };
  std::ifstream in("/etc/mime.types");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string type, ext;
    if (!(words >> type)) continue;
    while (words >> ext) table.emplace(AsciiLower(ext), type);  // built-in entries win
  }
  return table;
}

}  // namespace

std::string MimeTypeOfFile(std::string_view fileName) {
  static const std::map<std::string, std::string> table = LoadMimeTable();
  const size_t dot = fileName.rfind('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  const auto it = table.find(AsciiLower(fileName.substr(dot + 1)));
  return it == table.end() ? "application/octet-stream" : it->second;
}

std::string ImageMimeOfBytes(std::string_view b) {
  auto starts = [&](std::string_view sig, size_t at = 0) {
    return b.size() >= at + sig.size() && b.substr(at, sig.size()) == sig;
  };
  if (starts("\x89PNG\r\n\x1A\n")) return "image/png";
  if (starts("\xFF\xD8\xFF")) return "image/jpeg";
  if (starts("GIF87a") || starts("GIF89a")) return "image/gif";
  if (starts("BM")) return "image/bmp";
  if (starts("RIFF") && starts("WEBP", 8)) return "image/webp";
  return {};
}

}  // namespace zr
