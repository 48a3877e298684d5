#include "tablecore/HandHistoryFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "foundation/EventLog.h"
#include "foundation/Globals.h"
#include "foundation/TextUtils.h"
#include "platform/FileSpace.h"

namespace zr {

namespace {

THandHistoryWrite gWrite = &::write;

// Every byte of text at the end of fd; false with errno set when the disk refused, done
// counting the bytes that went in. Room is reserved first, a run ahead as the event log's
// files have it: a full disk takes the whole text or none of it, nothing must be cut back
// under a reader, and most hands find their room reserved already.
bool WriteAll(int fd, std::string_view text, TFileEnd& fileEnd, size_t& done) {
  done = 0;
  if (const int refused = fileEnd.Reserve(fd, static_cast<int64_t>(text.size()))) {
    errno = refused;
    return false;
  }
  while (done < text.size()) {
    const ssize_t n = gWrite(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  fileEnd.Appended(static_cast<int64_t>(done));
  return true;
}

}  // namespace

void SetHandHistoryWrite(THandHistoryWrite write) { gWrite = write ? write : &::write; }

std::string HandHistoryPath(std::string_view date, std::string_view table) {
  return Globals().DataFolder() + "HandHistory/HH" + std::string(date) + " " +
         EscapeFileName(std::string(table)) + ".txt";
}

THandHistoryFile::~THandHistoryFile() {
  // The owner closes before it goes (Close); a table torn down without that writes nothing
  // more, since the data folder may no longer be its own.
  CloseFile();
  if (!kept_.empty() || dropped_ > 0) {
    LogData().AddError("Hand history file for " + table_ + ": " +
                       std::to_string(kept_.size() + dropped_) +
                       " hands lost (the disk did not take them)");
  }
}

void THandHistoryFile::AddLine(std::string_view date, std::string_view table,
                               std::string_view line) {
  if (lines_.empty()) lineDate_ = std::string(date);
  table_.assign(table);  // keeps its room: no string per line
  lines_.append(line);
  lines_.append("\r\n");
  if (line.empty() || lines_.size() >= kFlushBytes) Flush();
}

void THandHistoryFile::Flush() {
  std::string error;
  // The kept hands first, in order; the first the disk still refuses stops the rest.
  while (!kept_.empty()) {
    if (!Write(kept_.front(), error)) break;
    keptBytes_ -= kept_.front().text.size();
    kept_.pop_front();
  }
  if (kept_.empty() && dropped_ > 0) {
    LogData().AddError("Hand history file for " + table_ + ": " + std::to_string(dropped_) +
                       " hands dropped while the disk did not take them");
    dropped_ = 0;
  }
  if (lines_.empty()) return;
  THand hand{lineDate_, std::move(lines_)};
  lines_.clear();
  // Behind kept hands a hand waits its turn; error holds why the first of them failed.
  if (kept_.empty() && Write(hand, error)) {
    // The next hand grows in the room this one had.
    lines_ = std::move(hand.text);
    lines_.clear();
    return;
  }
  if (kept_.size() < kKeptHands && keptBytes_ + hand.text.size() <= kKeptBytes) {
    LogData().AddError("Error writing to hand history file for " + table_ + " (" + error + ")");
    keptBytes_ += hand.text.size();
    kept_.push_back(std::move(hand));
  } else {
    ++dropped_;
  }
}

void THandHistoryFile::Close() {
  Flush();
  CloseFile();
}

void THandHistoryFile::CloseFile() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool THandHistoryFile::Write(const THand& hand, std::string& error) {
  if (fd_ >= 0 && fileDate_ != hand.date) CloseFile();
  if (fd_ < 0) {
    std::error_code ec;
    std::filesystem::create_directories(Globals().DataFolder() + "HandHistory/", ec);
    const std::string path = HandHistoryPath(hand.date, table_);
    int fd;
    do {
      fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
      static constexpr std::string_view kBom = "\xEF\xBB\xBF";
      size_t done;
      TFileEnd fresh;
      const bool ok = WriteAll(fd, kBom, fresh, done);
      const int err = errno;
      ::close(fd);
      if (!ok) {
        // A file without its whole mark is no file: the next try makes it again.
        ::unlink(path.c_str());
        error = std::strerror(err);
        return false;
      }
    } else if (errno != EEXIST) {
      error = std::strerror(errno);
      return false;
    }
    do {
      fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      error = std::strerror(errno);
      return false;
    }
    fd_ = fd;
    fileDate_ = hand.date;
    end_ = TFileEnd{};
  }
  size_t done;
  if (WriteAll(fd_, hand.text, end_, done)) return true;
  error = std::strerror(errno);
  // No torn hand stays behind: the part a short write still put in where no room could be
  // reserved is cut off again, and the file is opened afresh for the next try.
  const off_t end = done > 0 ? ::lseek(fd_, 0, SEEK_END) : -1;
  if (end >= 0 && static_cast<size_t>(end) >= done)
    (void)::ftruncate(fd_, end - static_cast<off_t>(done));
  CloseFile();
  return false;
}

}  // namespace zr
