#pragma once
// The day's hand-history file of one table: data folder + "HandHistory/HH" + date + " " +
// the table's name escaped for a file name + ".txt", UTF-8. A file is created with a
// byte-order mark; later opens append without one. The owner serialises the calls (both
// engines hold their table's write lock) and logs the failures.
#include <string>
#include <string_view>

namespace zr {

// data folder + "HandHistory/HH" + date + " " + EscapeFileName(table) + ".txt"
std::string HandHistoryPath(std::string_view date, std::string_view table);

class THandHistoryFile {
 public:
  THandHistoryFile() = default;
  ~THandHistoryFile();
  THandHistoryFile(const THandHistoryFile&) = delete;
  THandHistoryFile& operator=(const THandHistoryFile&) = delete;

  // Writes text (whole lines, each ending in CR LF) to the file of date and table, opening
  // it first when none is open (the folder made, a new file given the byte-order mark).
  // Raises std::runtime_error with the system's message when the folder, the file or the
  // write fails; the next call tries again.
  void Append(std::string_view date, std::string_view table, std::string_view text);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace zr
