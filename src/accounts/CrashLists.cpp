#include "accounts/CrashLists.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "accounts/CrashListsInternal.h"
#include "foundation/Globals.h"

namespace zr {

namespace {

void WriteAll(int fd, const char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(std::strerror(errno));
    }
    done += static_cast<size_t>(n);
  }
}

}  // namespace

std::atomic<int>& crash_list_internal::InterruptAfter() {
  static std::atomic<int> bytes{-1};
  return bytes;
}

std::string CrashProtectFolder() { return Globals().DataFolder() + "CrashProtect/"; }
std::string CrashListTempPath(const std::string& crashFile) { return crashFile + ".tmp"; }
std::string CrashListAsidePath(const std::string& crashFile) { return crashFile + ".rec"; }

TStringList CrashListLines(const std::string& text) {
  TStringList out;
  size_t pos = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) out.Add(line);
    pos = end + 1;
  }
  return out;
}

std::string CrashListFileText(const TStringList& lines) {
  std::string text = "\xEF\xBB\xBF";
  for (const std::string& l : lines) text.append(l).append("\r\n");
  return text;
}

bool CrashListFileHolds(const std::string& path, const TStringList& lines) {
  const std::string want = CrashListFileText(lines);
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  std::string have;
  char buf[4096];
  bool ok = true;
  while (ok && have.size() <= want.size()) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    have.append(buf, static_cast<size_t>(n));
  }
  ok = ok && have == want && ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

bool WriteCrashListFile(const std::string& path, const TStringList& lines, std::string& error,
                        bool durable) {
  const std::string temp = CrashListTempPath(path);
  const std::string text = CrashListFileText(lines);
  int fd = -1;
  try {
    // The temporary file is the list before last (see below): rewritten over its own
    // blocks, never truncated to nothing first, since ext4 pushes a file emptied that way
    // to the disk at its close.
    do {
      fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) throw std::runtime_error(std::strerror(errno));
    // A test's stop: as if the process died after that many bytes, the old file untouched.
    const int stop = crash_list_internal::InterruptAfter().exchange(-1);
    const size_t size = stop >= 0 ? std::min(text.size(), static_cast<size_t>(stop)) : text.size();
    WriteAll(fd, text.data(), size);
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0)
      throw std::runtime_error(std::strerror(errno));
    if (stop >= 0) {
      ::close(fd);
      return true;
    }
    // On disk before it replaces the old list: a crash leaves one whole list or the other.
    if (durable && ::fsync(fd) != 0) throw std::runtime_error(std::strerror(errno));
    const int rc = ::close(fd);
    fd = -1;
    if (rc != 0) throw std::runtime_error(std::strerror(errno));
    // Swapped rather than renamed over: the old list's file becomes the next temporary one,
    // so a table's lists cost no file creation and deletion per save (on ext4 the dearest
    // part of a save). Without an old list, or where the swap is unknown, a plain rename.
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) != 0 &&
        std::rename(temp.c_str(), path.c_str()) != 0)
      throw std::runtime_error(std::strerror(errno));
    return true;
  } catch (const std::exception& e) {
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    error = e.what();
    return false;
  }
}

bool RemoveCrashListFile(const std::string& path, std::string& error) {
  ::unlink(CrashListTempPath(path).c_str());  // the list before last, or a torn one: never read
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return true;
  error = std::strerror(errno);
  return false;
}

}  // namespace zr
