#include "crash/BugReportFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "crash/BugReport.h"
#include "crash/CrashCapture.h"
#include "crash/CrashSettings.h"
#include "crash/CrashText.h"
#include "crash/HoldSafeMutex.h"
#include "crash/ReportPlaceholders.h"
#include "crash/SystemFacts.h"

namespace zr {

using namespace crash;  // the text helpers

namespace {

THoldSafeMutex gFolderLock;
std::string gFolder;

const std::string kStart = "\r\ndate/time";

bool ReadAll(int fd, std::string& out) {
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  out.assign(static_cast<size_t>(st.st_size), '\0');
  size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Waits a bounded time for another writer: a crash must never hang on the file.
bool LockFile(int fd) {
  for (int k = 0; k < 250; ++k) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// The lock lives in a file of its own beside the report: the report itself is replaced by
// a rename, and a lock on it would guard a file that is no longer there.
int OpenLockFile(const std::string& path) {
  ForceFileFolder(path);
  const int fd = open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd >= 0) (void)fchmod(fd, 0600);
  return fd;
}

// The current reports; a missing file is empty.
bool ReadReportFile(const std::string& path, std::string& out) {
  out.clear();
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return errno == ENOENT;
  const bool ok = ReadAll(fd, out);
  close(fd);
  return ok;
}

// Writes the whole file aside and renames it over the old one, so that a process killed at
// any instant leaves either the old file or the new one, both whole; owner-only every time.
bool ReplaceReportFile(const std::string& path, const std::string& data) {
  const std::string aside = path + ".new";
  const int fd = open(aside.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  bool ok = fchmod(fd, 0600) == 0 && WriteAll(fd, data);
  ok = fsync(fd) == 0 && ok;
  close(fd);
  ok = ok && rename(aside.c_str(), path.c_str()) == 0;
  if (!ok) {
    unlink(aside.c_str());
    return false;
  }
  std::string folder = FileDirOnly(path);
  if (folder.empty()) folder = ".";
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    (void)fsync(dir);
    close(dir);
  }
  return true;
}

// The start of the report that holds pos: just after the nearest "\r\ndate/time" before it,
// or byte 0.
size_t ReportStartBefore(const std::string& file, size_t pos) {
  const size_t p = pos < kStart.size() ? std::string::npos : file.rfind(kStart, pos);
  return p == std::string::npos ? 0 : p + 2;
}

size_t ReportEndAfter(const std::string& file, size_t pos) {
  const size_t p = file.find(kStart, pos);
  return p == std::string::npos ? file.size() : p + 2;
}

bool IsDuplicate(const std::string& old, const std::string& report, const std::string& key) {
  // The key may also stand in a message; only the report's own checksum counts.
  if (!StartsWith(ReportHeaderValue(old, "callstack crc"), key)) return false;
  for (const char* f : {"executable", "current module", "exception class", "version"})
    if (!SameReportHeaderValue(old, report, f)) return false;
  if (!ReportHeaderValue(old, "version").empty()) return true;
  return SameReportHeaderValue(old, report, "exec. date/time") &&
         SameReportHeaderValue(old, report, "module date/time");
}

int64_t CountOf(const std::string& value) {
  if (value.empty()) return 1;
  for (char c : value)
    if (c < '0' || c > '9') return 1;
  return value.size() > 15 ? 1 : std::atoll(value.c_str());
}

}  // namespace

void SetBugReportFolder(const std::string& folder) {
  {
    std::lock_guard<THoldSafeMutex> g(gFolderLock);
    gFolder = folder;
    if (!gFolder.empty() && gFolder.back() != '/') gFolder += '/';
  }
  NoteCrashReportPath();  // a fault on the crash worker finds the file from now on
}

bool BugReportFolderSet() {
  std::lock_guard<THoldSafeMutex> g(gFolderLock);
  return !gFolder.empty();
}

std::string BugReportFilePath(const std::string& fileName) {
  if (!fileName.empty() && fileName[0] == '/') return fileName;
  std::lock_guard<THoldSafeMutex> g(gFolderLock);
  const std::string folder = gFolder.empty() ? FileDirOnly(ProgramPath()) : gFolder;
  return folder + fileName;
}

bool ForceFileFolder(const std::string& path) {
  std::string folder = FileDirOnly(path);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder.empty()) return true;
  struct stat st;
  if (stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  if (!ForceFileFolder(folder)) return false;
  return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

std::string ReportHeaderValue(const std::string& report, const std::string& field) {
  const size_t p = report.find("\n" + field);
  if (p == std::string::npos) return {};
  const size_t eol = report.find_first_of("\r\n", p + 1);
  const std::string line =
      report.substr(p + 1, eol == std::string::npos ? std::string::npos : eol - p - 1);
  const size_t colon = line.find(':');
  return colon == std::string::npos ? std::string() : TrimText(line.substr(colon + 1));
}

std::string ReportSectionText(const std::string& report, const std::string& section) {
  const size_t p = report.find("\r\n\r\n" + section + ":");
  if (p == std::string::npos) return {};
  const size_t from = p + 4 + section.size() + 1;
  const size_t to = report.find("\r\n\r\n", from);
  return report.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

std::string InsertReportHeaderLine(const std::string& report, const std::string& newField,
                                   const std::string& afterField, const std::string& value) {
  const size_t p = report.find("\n" + afterField);
  if (p == std::string::npos) return report;
  size_t eol = report.find_first_of("\r\n", p + 1);
  if (eol == std::string::npos) eol = report.size();
  const size_t colon = report.find(':', p + 1);
  if (colon == std::string::npos || colon > eol) return report;
  const size_t width = colon - (p + 1);
  std::string name = newField;
  if (name.size() < width) name.append(width - name.size(), ' ');
  std::string out = report;
  out.insert(eol, "\r\n" + name + ": " + value);
  return out;
}

bool SameReportHeaderValue(const std::string& a, const std::string& b, const std::string& field) {
  return ReportHeaderValue(a, field) == ReportHeaderValue(b, field);
}

bool SaveBugReportFile(const std::string& fileName, const std::string& reportIn,
                       const TIVXSettings& settings, TIVXException* exception) {
  if (reportIn.empty()) return false;
  std::string report = reportIn;
  std::string path = BugReportFilePath(fileName.empty() ? settings.BugReportFile() : fileName);
  int lock = OpenLockFile(path);
  if (lock < 0 && settings.BugReportFile().find('/') == std::string::npos) {
    // The user's data folder when the configured place cannot be written.
    std::string name = settings.BugReportFile();
    ReplaceText(name, ":", ".", true, true);
    path = UserAppDataFolder() + "/" + FileNameOnly(ProgramPath()) + "/" + name;
    lock = OpenLockFile(path);
  }
  if (lock < 0) return false;
  if (!LockFile(lock)) {
    close(lock);
    return false;
  }
  std::string file;
  bool ok = true;
  if (settings.AppendBugReports()) {
    ok = ReadReportFile(path, file);
    const std::string crc = ReportHeaderValue(report, "callstack crc");
    std::string key;
    if (ok && !file.empty() && crc.size() == 31) {
      const bool isException = !ReportHeaderValue(report, "exception class").empty();
      const bool noDup = isException ? settings.NoDupExcepts() : settings.NoDupFreezes();
      const TVXDupDef def = isException ? settings.DupExceptDef() : settings.DupFreezeDef();
      if (noDup)
        key = crc.substr(0, def == ddExceptAddrIdentical   ? 9
                            : def == ddCrashStackIdentical ? 20
                                                           : 31);
    }
    const int64_t limit = settings.BugReportFileSize();
    const bool trim = limit > 0 && static_cast<size_t>(limit) < file.size();
    if (!key.empty()) {
      const std::string needle = ": " + key;
      size_t from = file.size();
      while (from > 0) {
        const size_t hit = file.rfind(needle, from - 1);
        if (hit == std::string::npos) break;
        const size_t start = ReportStartBefore(file, hit), end = ReportEndAfter(file, hit);
        const std::string old = file.substr(start, end - start);
        if (IsDuplicate(old, report, key)) {
          const int64_t count = CountOf(ReportHeaderValue(old, "count")) + 1;
          report = InsertReportHeaderLine(report, "count", "callstack crc", std::to_string(count));
          file.erase(start, end - start);
          break;
        }
        from = hit;
      }
    }
    if (trim) {
      const size_t keep = static_cast<size_t>(limit - limit / 4);
      size_t p = file.find(kStart);
      while (p != std::string::npos && file.size() - p >= keep) p = file.find(kStart, p + 1);
      if (p != std::string::npos) file.erase(0, p + 2);
    }
  }
  ok = ok && ReplaceReportFile(path, file + report + "\r\n\r\n");
  close(lock);  // releases the lock
  if (ok && fileName.empty() && exception) exception->SetMailWasSaved(true);
  return ok;
}

}  // namespace zr
