// What a child process wrote to a pipe, read until the child closes its end. Tests that
// fork read the child's answer so.
#pragma once

#include <unistd.h>

#include <string>

namespace zr {

inline std::string ReadToEnd(int fd) {
  std::string text;
  char buf[256];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  close(fd);
  return text;
}

}  // namespace zr
