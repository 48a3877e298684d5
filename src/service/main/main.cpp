// Program entry. Start-up and shut-down grow here as the subsystems land.
#include <csignal>
#include <cstdio>

#include "crash/Threads.h"

int main() {
  zr::NameCurrentThread("ZR_Service");
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::printf("Poker Corvane 7 (7.29): the game server is not built yet; waiting for SIGTERM.\n");
  std::fflush(stdout);
  int sig = 0;
  sigwait(&set, &sig);
  return 0;
}
