#include "tablecore/HandHistoryFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "foundation/Globals.h"
#include "foundation/TextUtils.h"

namespace zr {

std::string HandHistoryPath(std::string_view date, std::string_view table) {
  return Globals().DataFolder() + "HandHistory/HH" + std::string(date) + " " +
         EscapeFileName(std::string(table)) + ".txt";
}

THandHistoryFile::~THandHistoryFile() { Close(); }

void THandHistoryFile::Append(std::string_view date, std::string_view table,
                              std::string_view text) {
  if (fd_ < 0) {
    std::filesystem::create_directories(Globals().DataFolder() + "HandHistory/");
    const std::string path = HandHistoryPath(date, table);
    int fd;
    do {
      fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
      static const char kBom[] = "\xEF\xBB\xBF";
      if (::write(fd, kBom, 3) != 3) {
        const int err = errno;
        ::close(fd);
        throw std::runtime_error(std::strerror(err));
      }
      ::close(fd);
    } else if (errno != EEXIST) {
      throw std::runtime_error(std::strerror(errno));
    }
    do {
      fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) throw std::runtime_error(std::strerror(errno));
    fd_ = fd;
  }
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(std::strerror(errno));
    }
    done += static_cast<size_t>(n);
  }
}

void THandHistoryFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace zr
