#pragma once
// A small tmpfs mounted over a folder for one test, as a disk that fills up: only root may
// mount one, so a test without it is skipped with the reason. Unmounted (lazily, so a
// program still holding files there does not keep it) when the object goes.
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

namespace zr::test {

class TSmallDisk {
 public:
  // size: the mount's size option ("512k", "16m").
  TSmallDisk(std::string folder, const std::string& size) : folder_(std::move(folder)) {
    if (::mount("tmpfs", folder_.c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0)
      error_ = std::string("a small tmpfs cannot be mounted here: ") + std::strerror(errno);
  }
  ~TSmallDisk() {
    if (error_.empty()) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  TSmallDisk(const TSmallDisk&) = delete;
  TSmallDisk& operator=(const TSmallDisk&) = delete;
  // Empty when mounted; else why not, for the skip.
  const std::string& Error() const { return error_; }

 private:
  std::string folder_;
  std::string error_;
};

}  // namespace zr::test
