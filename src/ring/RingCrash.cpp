// The crash-protection list: what every player has on an open table, kept in a small file
// so that an unclean stop cannot lose it. The service host pays the files back at the next
// start. Each line is name=amount; the file is UTF-8 with a byte-order mark and CR LF.
#include "ring/RingCrash.h"
#include "ring/RingCrashInternal.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

#include "foundation/EventLog.h"
#include "foundation/Money.h"
#include "foundation/SysSettings.h"
#include "foundation/Text.h"
#include "ring/RingGames.h"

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

std::atomic<int>& ring_crash_internal::InterruptAfter() {
  static std::atomic<int> bytes{-1};
  return bytes;
}

std::string CrashListTempPath(const std::string& crashFile) { return crashFile + ".tmp"; }

bool WriteCrashListFile(const std::string& path, const TStringList& lines, std::string& error) {
  const std::string temp = CrashListTempPath(path);
  std::string text = "\xEF\xBB\xBF";
  for (const std::string& l : lines) text += l + "\r\n";
  int fd = -1;
  try {
    do {
      fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) throw std::runtime_error(std::strerror(errno));
    const int stop = ring_crash_internal::InterruptAfter().exchange(-1);
    if (stop >= 0) {
      // As if the process died here: a partial temporary file, the old file untouched.
      WriteAll(fd, text.data(), std::min(text.size(), static_cast<size_t>(stop)));
      ::close(fd);
      return true;
    }
    WriteAll(fd, text.data(), text.size());
    // On disk before it replaces the old list: a crash leaves one whole list or the other.
    if (::fsync(fd) != 0) throw std::runtime_error(std::strerror(errno));
    const int rc = ::close(fd);
    fd = -1;
    if (rc != 0) throw std::runtime_error(std::strerror(errno));
    if (std::rename(temp.c_str(), path.c_str()) != 0)
      throw std::runtime_error(std::strerror(errno));
    return true;
  } catch (const std::exception& e) {
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    error = e.what();
    return false;
  }
}

void TRingGame::SaveCrashList(int) {
  if (!SysVar(vtCrashRecovery).bValue()) return;
  // A player's line is everything he has on the table, which may come from more than one
  // record (a seat, and the pot chips of an earlier seat he left during the hand).
  std::vector<std::pair<std::string, Currency>> totals;
  for (const TRingRefund& r : CollectRefunds()) {
    auto it = std::find_if(totals.begin(), totals.end(),
                           [&](const auto& t) { return SameText(t.first, r.Player); });
    if (it == totals.end())
      totals.emplace_back(r.Player, r.Amount);
    else
      it->second += r.Amount;
  }
  TStringList fresh;
  // Players keep the place of their first line.
  for (int i = 0; i < CrashList.Count(); ++i) {
    const std::string name = CrashList.Names(i);
    auto it = std::find_if(totals.begin(), totals.end(),
                           [&](const auto& t) { return SameText(t.first, name); });
    if (it == totals.end()) continue;
    const std::string value = FormatAmount(it->second);
    if (value != "0" && it->second > 0) fresh.Add(name + "=" + value);
    totals.erase(it);
  }
  for (const auto& [name, amount] : totals) {
    const std::string value = FormatAmount(amount);
    if (value != "0" && amount > 0) fresh.Add(name + "=" + value);
  }
  CrashList = std::move(fresh);
  WriteCrashFile();
}

void TRingGame::WriteCrashFile() {
  if (CrashFile.empty()) return;
  std::string error;
  if (CrashList.Empty()) {
    if (::unlink(CrashFile.c_str()) != 0 && errno != ENOENT)
      LogData().AddError("Error (" + std::string(std::strerror(errno)) +
                         ") saving crash list: " + CrashFile);
    return;
  }
  if (!WriteCrashListFile(CrashFile, CrashList, error))
    LogData().AddError("Error (" + error + ") saving crash list: " + CrashFile);
}

void TRingGame::ClearCrashList() {
  CrashList.Clear();
  WriteCrashFile();
}

}  // namespace zr
