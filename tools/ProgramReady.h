#pragma once
// Waiting for the program a tool started: its ready line on its output, which it prints once
// every start step ran. An open port is no sign: a port found free a moment earlier may be
// another test's listener by the time anyone connects.
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>

namespace zr::tools {

enum class TProgramStart { kReady, kEnded, kTimedOut };

// Polls the program's log until its ready line shows, the program ends (status filled in)
// or the seconds pass. The caller empties the log before it forks: a line left by an earlier
// run would otherwise answer before the child has opened the file.
inline TProgramStart WaitForReadyLine(pid_t pid, const std::string& log, int seconds, int& status) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < until) {
    std::ifstream in(log);
    const std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (out.find(" running; data folder ") != std::string::npos) return TProgramStart::kReady;
    if (waitpid(pid, &status, WNOHANG) == pid) return TProgramStart::kEnded;
    usleep(20000);
  }
  return TProgramStart::kTimedOut;
}

}  // namespace zr::tools
