#include "admin/ConsoleFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "admin/ServerFiles.h"
#include "foundation/Globals.h"
#include "foundation/Text.h"

namespace zr {

namespace fs = std::filesystem;

namespace {

// 0x80..0x9F of Windows-1252; the five undefined bytes map to themselves.
constexpr uint16_t kCp1252High[32] = {
    0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

std::string FromUTF16(std::string_view s, bool bigEndian) {
  std::string out;
  for (size_t i = 0; i + 1 < s.size(); i += 2) {
    auto unit = [&](size_t at) -> uint32_t {
      const auto a = static_cast<unsigned char>(s[at]), b = static_cast<unsigned char>(s[at + 1]);
      return bigEndian ? (a << 8 | b) : (b << 8 | a);
    };
    uint32_t cp = unit(i);
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 3 < s.size()) {
      const uint32_t lo = unit(i + 2);
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
        i += 2;
      }
    }
    if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
    out += EncodeUtf8(cp);
  }
  return out;
}

std::string IncludeTrailingSlash(std::string p) {
  if (p.empty() || p.back() != '/') p += '/';
  return p;
}

}  // namespace

std::string ExportFolder() {
  const std::string folder = IncludeTrailingSlash(Globals().DataFolder()) + "Export/";
  ::mkdir(folder.c_str(), 0700);  // an existing folder stays as it is
  return folder;
}

std::string ConsoleFilePath(const TAdminSession& s, std::string_view name) {
  if (name.empty() || name.find('\0') != std::string_view::npos) return {};
  const bool relative = name.front() != '/';
  std::string full = relative ? ExportFolder() + std::string(name) : std::string(name);
  const fs::path p(full);
  const std::string leaf = p.filename().string();
  if (leaf.empty() || leaf == "." || leaf == "..") return {};
  // The file may not exist yet: its folder must, and the existing file is resolved too.
  std::string resolved = CanonicalPath(full);
  if (resolved.empty()) {
    std::error_code ec;
    if (fs::is_symlink(p, ec)) return {};  // a dangling link leads nowhere we checked
    const std::string folder = CanonicalPath(p.parent_path().string());
    if (folder.empty()) return {};
    resolved = IncludeTrailingSlash(folder) + leaf;
  }
  std::error_code ec;
  if (fs::is_directory(resolved, ec)) return {};
  if (relative) {
    const std::string exportFolder = CanonicalPath(ExportFolder());
    return PathInside(resolved, exportFolder) ? resolved : std::string();
  }
  switch (FolderRights(s)) {
    case frAllFolders:
      return resolved;
    case frDataFolder: {
      const std::string data = CanonicalDataFolder();
      return PathInside(resolved, data) ? resolved : std::string();
    }
    default:
      return {};
  }
}

std::string PathRefusal(std::string_view name) {
  return "You do not have access to the file " + std::string(name);
}

std::string ExportTarget(const TAdminSession& s, std::string_view name, bool overwrite,
                         std::string& refusal) {
  const std::string path = ConsoleFilePath(s, name);
  if (path.empty()) {
    refusal = PathRefusal(name);
    return {};
  }
  if (FileExists(path)) {
    if (!overwrite) {
      refusal = "You did not give permission to overwrite existing file";
      return {};
    }
    if (IsDatabaseFile(path)) {
      refusal = "Cannot overwrite database (.db) files";
      return {};
    }
  }
  return path;
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::exists(path, ec);
}

bool IsDatabaseFile(std::string_view path) {
  return path.size() >= 3 && LowerCase(path.substr(path.size() - 3)) == ".db";
}

bool ReadConsoleText(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buf;
  buf << in.rdbuf();
  if (in.bad()) return false;
  const std::string raw = buf.str();
  if (raw.size() >= 3 && raw.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    text = raw.substr(3);
  } else if (raw.size() >= 2 && raw.compare(0, 2, "\xFF\xFE") == 0) {
    text = FromUTF16(std::string_view(raw).substr(2), false);
  } else if (raw.size() >= 2 && raw.compare(0, 2, "\xFE\xFF") == 0) {
    text = FromUTF16(std::string_view(raw).substr(2), true);
  } else if (IsValidUtf8(raw)) {
    text = raw;
  } else {
    text.clear();
    for (char ch : raw) {
      const auto c = static_cast<unsigned char>(ch);
      text += EncodeUtf8(c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : c);
    }
  }
  return true;
}

bool WriteConsoleText(const std::string& path, std::string_view text, bool bom) {
  if (path.empty() || (IsDatabaseFile(path) && FileExists(path))) return false;
  // Written beside the target and renamed over it: a failed write leaves the old file.
  const std::string temp = path + ".tmp" + std::to_string(::getpid());
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::string data = bom ? std::string("\xEF\xBB\xBF") : std::string();
  data.append(text);
  size_t done = 0;
  bool ok = true;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = ::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

std::vector<std::string> TextLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\r' || text[i] == '\n') {
      if (i < text.size() || start < text.size()) lines.emplace_back(text.substr(start, i - start));
      if (i + 1 < text.size() && text[i] == '\r' && text[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  return lines;
}

}  // namespace zr
