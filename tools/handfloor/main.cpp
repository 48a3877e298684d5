// What a hand's sends and waits cost this machine with no poker in them: the floor under
// loadsim's server_cpu_ms_per_hand. Each table thread plays hands of the program's shape: a
// step writes one packet to each of its viewers (one send each), then waits, either for a
// bot's answer (answered steps) or out a pause. Each connection has its own blocking reader
// thread, as the program's have, which hands an answer to its table by a condition
// variable. The bots live in a child process with one epoll thread, as loadsim's do, and
// answer a prompt at once. Only this process's CPU counts, as only the program's does in
// loadsim.
//
// handfloor [--tables T] [--viewers V] [--hands H] [--steps S] [--answered A] [--pause-ms P]
//           [--bytes B]
//
// Defaults follow a 10-seat No-Limit Hold'em hand at 1,000 sessions (about 35 steps with
// packets, 25 of them answered by a player, 600-byte writes).
// Last line: tables=T hands=N sends_per_hand=.. server_cpu_ms_per_hand=.. wall_s=..
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../ToolArgs.h"

namespace {

struct TOptions {
  long tables = 100, viewers = 10, hands = 5, steps = 35, answered = 25, pauseMs = 50, bytes = 600;
};

struct TTable {
  std::mutex m;
  std::condition_variable cv;
  long answers = 0;
  std::vector<int> fds;
};

constexpr char kPromptMark = 'P';

double ProcessCpuSeconds() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
         1e-6 * static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec);
}

void SetNoDelay(int fd) {
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// The bots: one epoll thread over every connection; a read that holds a prompt is answered.
[[noreturn]] void RunBots(const sockaddr_in& at, long connections) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  const int ep = epoll_create1(0);
  for (long i = 0; i < connections; ++i) {
    const int c = socket(AF_INET, SOCK_STREAM, 0);
    SetNoDelay(c);
    if (connect(c, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0) _exit(2);
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.fd = c;
    epoll_ctl(ep, EPOLL_CTL_ADD, c, &e);
  }
  static char buf[65536];
  static const char kAnswer[] = "{\"Command\":\"ButtonClick\"}";
  epoll_event ev[512];
  for (;;) {
    const int n = epoll_wait(ep, ev, 512, -1);
    for (int i = 0; i < n; ++i) {
      const ssize_t r = read(ev[i].data.fd, buf, sizeof buf);
      if (r <= 0) _exit(0);
      if (memchr(buf, kPromptMark, static_cast<size_t>(r)))
        send(ev[i].data.fd, kAnswer, sizeof kAnswer - 1, MSG_NOSIGNAL);
    }
  }
}

bool ParseOptions(int argc, char** argv, TOptions& o) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    long* field = name == "--tables"     ? &o.tables
                  : name == "--viewers"  ? &o.viewers
                  : name == "--hands"    ? &o.hands
                  : name == "--steps"    ? &o.steps
                  : name == "--answered" ? &o.answered
                  : name == "--pause-ms" ? &o.pauseMs
                  : name == "--bytes"    ? &o.bytes
                                         : nullptr;
    if (!field || !zr::tools::ParseInt(argv[i + 1], 0, 100000, *field)) return false;
  }
  return argc % 2 == 1 && o.tables > 0 && o.viewers > 0 && o.hands > 0 && o.steps > 0 &&
         o.answered <= o.steps && o.bytes > 0 && o.tables * o.viewers <= 8000;
}

}  // namespace

int main(int argc, char** argv) {
  TOptions o;
  if (!ParseOptions(argc, argv, o)) {
    std::fprintf(stderr,
                 "usage: handfloor [--tables T] [--viewers V] [--hands H] [--steps S] "
                 "[--answered A] [--pause-ms P] [--bytes B]\n");
    return 2;
  }
  // Each connection is a descriptor in both processes.
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  // Bots that could not connect must not leave the accepts waiting for ever.
  const timeval acceptWait{10, 0};
  setsockopt(listener, SOL_SOCKET, SO_RCVTIMEO, &acceptWait, sizeof acceptWait);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof at;
  if (bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
      listen(listener, 8192) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&at), &len) != 0) {
    std::perror("handfloor: listen");
    return 1;
  }
  const long connections = o.tables * o.viewers;
  const pid_t bots = fork();
  if (bots == 0) RunBots(at, connections);

  std::deque<TTable> tables(static_cast<size_t>(o.tables));
  for (long i = 0; i < connections; ++i) {
    const int fd = accept(listener, nullptr, nullptr);
    if (fd < 0) {
      std::perror("handfloor: accept");
      kill(bots, SIGKILL);
      return 1;
    }
    SetNoDelay(fd);
    tables[static_cast<size_t>(i / o.viewers)].fds.push_back(fd);
  }
  std::vector<std::thread> readers;
  for (TTable& t : tables)
    for (int fd : t.fds)
      readers.emplace_back([&t, fd] {
        char b[4096];
        while (recv(fd, b, sizeof b, 0) > 0) {
          {
            std::lock_guard<std::mutex> g(t.m);
            ++t.answers;
          }
          t.cv.notify_one();
        }
      });

  const std::string packet(static_cast<size_t>(o.bytes), 'x');
  std::string prompt = packet;
  prompt[prompt.size() / 2] = kPromptMark;
  const double cpu0 = ProcessCpuSeconds();
  const auto wall0 = std::chrono::steady_clock::now();
  std::vector<std::thread> players;
  for (TTable& t : tables)
    players.emplace_back([&t, &o, &packet, &prompt] {
      for (long h = 0; h < o.hands; ++h)
        for (long s = 0; s < o.steps; ++s) {
          const bool answered = s < o.answered;
          const size_t actor = static_cast<size_t>(s % o.viewers);
          long before;
          {
            std::lock_guard<std::mutex> g(t.m);
            before = t.answers;
          }
          for (size_t v = 0; v < t.fds.size(); ++v) {
            const std::string& text = answered && v == actor ? prompt : packet;
            send(t.fds[v], text.data(), text.size(), MSG_NOSIGNAL);
          }
          std::unique_lock<std::mutex> lock(t.m);
          if (answered)
            t.cv.wait_for(lock, std::chrono::seconds(5), [&] { return t.answers > before; });
          else
            t.cv.wait_for(lock, std::chrono::milliseconds(o.pauseMs), [] { return false; });
        }
    });
  for (std::thread& p : players) p.join();
  const double cpu = ProcessCpuSeconds() - cpu0;
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();

  const long hands = o.tables * o.hands;
  std::printf("tables=%ld hands=%ld sends_per_hand=%ld server_cpu_ms_per_hand=%.2f wall_s=%.1f\n",
              o.tables, hands, o.steps * o.viewers, 1000.0 * cpu / static_cast<double>(hands),
              wall);
  std::fflush(stdout);
  kill(bots, SIGKILL);
  waitpid(bots, nullptr, 0);
  // The readers sit in recv on sockets that stay open: end without joining them.
  _exit(0);
}
