#pragma once
// The day's hand-history file of one table: data folder + "HandHistory/HH" + date + " " +
// the table's name escaped for a file name + ".txt", UTF-8. A file is created with a
// byte-order mark; later opens append without one. The owner serialises the calls (both
// engines hold their table's write lock).
//
// Lines collect in memory and a hand reaches the file in one write when its closing blank
// line arrives, so a reader never sees half a hand. A hand the disk does not take is cut
// back off the file, named in the error log and kept (up to kKeptHands hands or
// kKeptBytes bytes per table) to be written, in order, before the next one once the disk
// takes it again; hands beyond that are dropped and counted in one error line.
#include <sys/types.h>

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

#include "platform/FileSpace.h"

namespace zr {

// data folder + "HandHistory/HH" + date + " " + EscapeFileName(table) + ".txt"
std::string HandHistoryPath(std::string_view date, std::string_view table);

class THandHistoryFile {
 public:
  static constexpr size_t kKeptHands = 100;
  static constexpr size_t kKeptBytes = 1024 * 1024;
  // A hand's text written before its closing line once it grows this large.
  static constexpr size_t kFlushBytes = 64 * 1024;

  THandHistoryFile() = default;
  ~THandHistoryFile();  // writes nothing; kept hands are counted in the error log as lost
  THandHistoryFile(const THandHistoryFile&) = delete;
  THandHistoryFile& operator=(const THandHistoryFile&) = delete;

  // One line of the table's history for the file of date; a blank line ends a hand.
  void AddLine(std::string_view date, std::string_view table, std::string_view line);
  // Writes the kept hands and the lines collected so far.
  void Flush();
  // Flush, then closes the file (the next line opens the file of its date).
  void Close();
  // A file open, or lines waiting for one.
  bool IsOpen() const { return fd_ >= 0 || !lines_.empty() || !kept_.empty(); }
  size_t KeptHands() const { return kept_.size(); }

 private:
  struct THand {
    std::string date, text;
  };
  // Writes one hand whole, or nothing: false with the system's message.
  bool Write(const THand& hand, std::string& error);
  void CloseFile();

  int fd_ = -1;
  TFileEnd end_;            // the open file's end and the room reserved past it
  std::string fileDate_;    // the date of the open file
  std::string table_;       // the name the last line came with
  std::string lineDate_;    // the date of the first collected line
  std::string lines_;       // the hand being collected
  std::deque<THand> kept_;  // hands the disk did not take, oldest first
  size_t keptBytes_ = 0;
  size_t dropped_ = 0;  // hands lost since the kept ones began
};

// The write every hand-history file uses: ::write unless a test puts a full disk in its
// place. Not for use while tables run.
using THandHistoryWrite = ssize_t (*)(int fd, const void* bytes, size_t count);
void SetHandHistoryWrite(THandHistoryWrite write);

}  // namespace zr
