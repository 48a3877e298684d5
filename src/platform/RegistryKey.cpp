#include "platform/RegistryKey.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace zr {

namespace {

bool IsComment(std::string_view line) {
  size_t i = line.find_first_not_of(" \t");
  return i == std::string_view::npos || line[i] == '#' || line[i] == ';';
}

std::string_view Trimmed(std::string_view s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

bool SameAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Well-formed UTF-8 without NUL bytes: a UTF-16 file (NULs between ASCII letters) or a
// Latin-1 file would otherwise read as an empty or garbled key without a word.
bool IsUtf8Text(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == 0) return false;
    size_t n = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : 9;
    if (n == 9 || i + n >= s.size()) return false;
    uint32_t cp = n == 0 ? c : c & (0x3F >> n);
    for (size_t k = 1; k <= n; ++k) {
      unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    static constexpr uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n + 1;
  }
  return true;
}

std::string ErrnoText(const std::string& what, const std::string& file, int err) {
  return what + " " + file + ": " + std::strerror(err);
}

}  // namespace

TRegistryKey::TRegistryKey(std::string fileName) : fileName_(std::move(fileName)) {
  int fd = ::open(fileName_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return;
    throw std::runtime_error(ErrnoText("Cannot read registry file", fileName_, errno));
  }
  std::string text;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      throw std::runtime_error(ErrnoText("Cannot read registry file", fileName_, err));
    }
    if (n == 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  if (!IsUtf8Text(text))
    throw std::runtime_error("Registry file " + fileName_ + " is not UTF-8 text; save it as UTF-8");
  std::string_view rest(text);
  while (!rest.empty()) {
    size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines_.emplace_back(line);
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
}

int TRegistryKey::Find(std::string_view name) const {
  asked_.emplace(name);
  for (size_t i = 0; i < lines_.size(); ++i) {
    const std::string& line = lines_[i];
    size_t eq = line.find('=');
    if (eq == std::string::npos || IsComment(line)) continue;
    if (SameAscii(Trimmed(std::string_view(line).substr(0, eq)), name)) return static_cast<int>(i);
  }
  return -1;
}

std::vector<int> TRegistryKey::LinesWithoutValue() const {
  std::vector<int> numbers;
  for (size_t i = 0; i < lines_.size(); ++i)
    if (lines_[i].find('=') == std::string::npos && !IsComment(lines_[i]))
      numbers.push_back(static_cast<int>(i) + 1);
  return numbers;
}

std::vector<std::string> TRegistryKey::UnaskedNames() const {
  std::vector<std::string> names;
  for (const std::string& line : lines_) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos || IsComment(line)) continue;
    const std::string name(Trimmed(std::string_view(line).substr(0, eq)));
    bool known = false;
    for (const std::string& a : asked_) known = known || SameAscii(a, name);
    for (const std::string& n : names) known = known || SameAscii(n, name);
    if (!known) names.push_back(name);
  }
  return names;
}

bool TRegistryKey::ValueExists(std::string_view name) const { return Find(name) >= 0; }

std::string TRegistryKey::ReadString(std::string_view name, std::string_view def) const {
  int i = Find(name);
  if (i < 0) return std::string(def);
  const std::string& line = lines_[static_cast<size_t>(i)];
  return std::string(Trimmed(std::string_view(line).substr(line.find('=') + 1)));
}

void TRegistryKey::WriteString(std::string_view name, std::string_view value) {
  auto breaks = [](std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos;
  };
  if (Trimmed(name).empty() || name.find('=') != std::string_view::npos || breaks(name) ||
      breaks(value) || IsComment(name))
    throw std::invalid_argument("Registry value " + std::string(name) +
                                " cannot be stored as one line");
  std::string line = std::string(Trimmed(name)) + "=" + std::string(value);
  std::vector<std::string> before = lines_;
  int i = Find(name);
  if (i >= 0)
    lines_[static_cast<size_t>(i)] = std::move(line);
  else
    lines_.push_back(std::move(line));
  try {
    Save();
  } catch (...) {
    lines_ = std::move(before);
    throw;
  }
}

void TRegistryKey::Save() const {
  namespace fs = std::filesystem;
  fs::path path(fileName_);
  fs::path dir = path.parent_path();
  if (!dir.empty()) {
    std::error_code ec;
    if (!fs::exists(dir, ec)) {
      fs::create_directories(dir, ec);
      if (ec)
        throw std::runtime_error("Cannot create registry folder " + dir.string() + ": " +
                                 ec.message());
      ::chmod(dir.c_str(), 0700);
    }
  }
  std::string text;
  for (const std::string& l : lines_) text += l + "\n";

  // The replaced file's owner and group stay: root setting the console password must not
  // take the file away from the service user that reads it.
  struct stat old {};
  const bool replacing = ::stat(fileName_.c_str(), &old) == 0;

  std::string tmp = fileName_ + ".tmp" + std::to_string(::getpid());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error(ErrnoText("Cannot write registry file", fileName_, errno));
  int err = 0;
  if (::fchmod(fd, 0600) != 0) err = errno;
  struct stat made {};
  if (!err && replacing && ::fstat(fd, &made) == 0 &&
      (made.st_uid != old.st_uid || made.st_gid != old.st_gid) &&
      ::fchown(fd, old.st_uid, old.st_gid) != 0) {
    const int ownerErr = errno;
    ::close(fd);
    ::unlink(tmp.c_str());
    throw std::runtime_error(
        ErrnoText("Cannot keep the owner of registry file", fileName_, ownerErr));
  }
  size_t done = 0;
  while (!err && done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
    } else {
      done += static_cast<size_t>(n);
    }
  }
  if (!err && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && !err) err = errno;
  if (!err && ::rename(tmp.c_str(), fileName_.c_str()) != 0) err = errno;
  if (err) {
    ::unlink(tmp.c_str());
    throw std::runtime_error(ErrnoText("Cannot write registry file", fileName_, err));
  }
}

}  // namespace zr
