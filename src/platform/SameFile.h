#pragma once
// Opening a file that was checked earlier by name, so that what is opened is the file that
// was checked: not a link put in its place, not another file renamed over it.
#include <cstdint>
#include <string>

namespace zr {

struct TFileIdentity {
  uint64_t dev = 0;
  uint64_t ino = 0;
};

// The device and inode of the regular file the path names; false when there is none.
bool FileIdentityOf(const std::string& path, TFileIdentity& id);

// Opens the file for reading (close-on-exec) when it is still the regular file id names,
// never following a link in its last component. With beneath set (a canonical folder, the
// path inside it) every component is also resolved beneath that folder: no "..", absolute
// link or link leading out of it. Raises std::runtime_error naming the cause.
int OpenSameFile(const std::string& path, const TFileIdentity& id, const std::string& beneath = {});

}  // namespace zr
