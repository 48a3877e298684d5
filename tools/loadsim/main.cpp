// Load generator: N bot players on loopback WebSockets against the real server program.
// It prepares a fresh data folder (T ring tables in RingGames.db, the settings the run
// needs in System.db), starts the program on it, lets every bot create its account, log in,
// take a seat and play by simple rules, then stops the program with SIGTERM and checks the
// books in Accounts.db. One thread drives every connection through epoll.
//
// loadsim --data DIR --sessions N --tables T (--seconds S | --kill-after S) [--fill-after F]
//         [--program PATH] [--timeline]
//
// --kill-after S ends the S seconds of play with SIGKILL instead of SIGTERM, with every bot
// still at its table; the program is then started again on the same folder (its start-up
// pays back the crash lists), stopped with SIGTERM once "running", and the books checked.
// --fill-after F fills the file system of DIR with the file DIR/filler F seconds into the
// play, so the program's writes fail for the rest of it; the filler goes after the stop and
// the program is started again as above. It refuses a file system larger than 1 GiB (a
// small tmpfs is the place for it); the first stop's failed save is expected and listed
// with the program's error lines, not counted as an error.
//
// Last line: sessions=N tables=T hands=H p50_ms=.. p99_ms=.. rss_kb_per_session=..
//            server_cpu=.. errors=E conserved=yes|no setup_p99_ms=.. server_cpu_ms_per_hand=..
//            integrity=ok|no log_lines=whole|cut
// integrity: `PRAGMA integrity_check` answered ok for every .db store of the data folder,
// read after the last stop. log_lines: every line of every log file whole (no part of a
// line left by a failed write), read after the first stop and again after the last.
// Latency is from a bot's betting action to the first packet that action causes at another
// seat: the end of the actor's turn ("TimeLeft" for its seat with no time left), which the
// table sends first once it has taken the action. It stops at the kernel's arrival stamp of
// the read that brought the packet, so this one thread's own backlog is not counted. Any
// earlier packet may have been waiting already when the action went. p50_ms and p99_ms
// cover the actions of the S seconds (as hands and server_cpu); setup_p99_ms those of the
// set-up, where bots already play while thousands log in. rss_kb_per_session is the
// program's resident growth from before the first session to the moment every bot is
// seated, divided by N; server_cpu is the program's CPU seconds per second of the run,
// server_cpu_ms_per_hand its CPU milliseconds per hand played in the S seconds. Exit status
// 0 when errors is 0, the money is conserved, every store is intact and every log line whole.
// --timeline (diagnostics) writes a line a second to standard error, in the set-up and while
// the bots play: timed actions, their p99 and worst latency within that second, frames and
// bytes the bots received, how long this process was busy rather than waiting for the
// sockets, and the bots seated.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/statvfs.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "../ProgramReady.h"
#include "../StoreIntegrity.h"
#include "../ToolArgs.h"
#include "foundation/Globals.h"
#include "foundation/Json.h"
#include "foundation/Money.h"
#include "foundation/SQLite3Wrap.h"
#include "foundation/SystemDB.h"
#include "foundation/TextUtils.h"
#include "ring/RingGameSettings.h"

using namespace zr;
using zr::tools::DamagedStores;
using zr::tools::ParseInt;
using zr::tools::TProgramStart;
using zr::tools::WaitForReadyLine;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using WallClock = std::chrono::system_clock;

namespace {

struct Options {
  std::string data, program;
  long sessions = 0, tables = 0, seconds = 0;
  long fillAfter = -1;  // seconds into the play; -1: never
  bool kill = false;    // the play ends with SIGKILL
  bool timeline = false;
  // A stop the program cannot finish cleanly leaves work for a second start.
  bool Restarts() const { return kill || fillAfter >= 0; }
};

int Usage(const std::string& why) {
  std::fprintf(stderr,
               "loadsim: %s\nusage: loadsim --data DIR --sessions N --tables T "
               "(--seconds S | --kill-after S) [--fill-after F] [--program PATH] [--timeline]\n",
               why.c_str());
  return 2;
}

std::string TableName(long t) { return "Load " + std::to_string(t + 1); }

uint16_t FreePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  socklen_t len = sizeof sa;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  ::close(fd);
  return ntohs(sa.sin_port);
}

// The data folder: tables, settings and the registry file the program reads.
std::string Prepare(const Options& o, int seats, uint16_t http, uint16_t ws) {
  std::error_code ec;
  fs::remove_all(o.data, ec);
  fs::create_directories(o.data + "/data", ec);
  if (ec) return "cannot create " + o.data;
  const std::string folder = fs::absolute(o.data).string() + "/data/";
  Globals().SetDataFolder(folder);
  if (std::string e = LoadSystemSettings(folder); !e.empty()) return e;
  const std::pair<const char*, std::string> settings[] = {
      {"SiteName", "Load"},
      {"AutoStart", "Yes"},
      {"MaxSessions", std::to_string(o.sessions + 100)},
      {"BalanceStarting", "100000"},
  };
  for (const auto& [key, value] : settings)
    if (!SystemDB().SaveSetting(key, value)) return std::string("System.db refused ") + key;
  SystemDB().Close();
  if (std::string e = LoadRingGames(); !e.empty()) return e;
  for (long t = 0; t < o.tables; ++t) {
    TRingSettings rows;
    rows.ResetDefaults();
    rows.GameID.Value = TableName(t);
    rows.Creator.Value = "loadsim";
    rows.GameType.Value = "No Limit Hold'em";
    rows.Seats.Value = std::to_string(seats);
    rows.SmallestChip.Value = "1";
    rows.SmallBlind.Value = "1";
    rows.BigBlind.Value = "2";
    rows.BuyInMin.Value = "40";
    rows.BuyInMax.Value = "400";
    rows.BuyInDef.Value = "200";
    rows.RakePercent.Value = "5";
    rows.RakeCap.Value = "3";
    rows.AutoStart.Value = "Yes";
    if (std::string e = rows.Validate(false); !e.empty()) return e;
    if (std::string failed = rows.SaveToDB(); !failed.empty())
      return "RingGames.db refused " + TableName(t) + ": " + failed;
  }
  // Every bot comes from one address, up to 200 of them between connecting and seated: a
  // loaded machine that is slow to answer upgrades must not meet the per-address cap.
  std::ofstream(o.data + "/registry.conf")
      << "DataFolder=" << folder << "\nHTTPPort=" << http << "\nWSPort=" << ws
      << "\nLocalIP=127.0.0.1\nMaxPendingConnectionsIP=1000\n";
  return {};
}

// /proc/<pid>/stat: CPU seconds; /proc/<pid>/status: resident kB.
double ProcessCpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = all.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(all.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

long ResidentKB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

std::string PasswordHash(const std::string& password, const std::string& salt) {
  return salt + "-" + SHA256Hex(SHA256Hex(password + salt));
}

enum class Stage { Connecting, Upgrading, Session, Account, Salt, Login, Seating, Playing, Failed };

struct Bot {
  int index = 0, fd = -1;
  long table = 0;
  int seat = 0;
  Stage stage = Stage::Connecting;
  std::string id, in, out, name;
  size_t skip = 0;  // bytes still to come of a list frame that is dropped unread
  int pnum = 0;
  long dealers = 0;
};

struct TableState {
  bool pending = false;  // an action was sent and nobody else has heard of it yet
  int actor = -1;
  std::string actorSeat;       // as the table's packets write it
  WallClock::time_point sent;  // the kernel's arrival stamps are on this clock
};

class LoadRun {
 public:
  LoadRun(const Options& o, uint16_t port) : o_(o), port_(port), tables_(o.tables) {
    epoll_ = epoll_create1(EPOLL_CLOEXEC);
  }
  ~LoadRun() {
    for (Bot& b : bots_)
      if (b.fd >= 0) ::close(b.fd);
    ::close(epoll_);
  }

  // Connects every bot (a few hundred at a time) and waits until all are seated or the
  // set-up time runs out; false when not every bot made it.
  bool SetUp(int limitSeconds, bool timeline) {
    bots_.resize(static_cast<size_t>(o_.sessions));
    for (int i = 0; i < o_.sessions; ++i) {
      Bot& b = bots_[static_cast<size_t>(i)];
      b.index = i;
      b.name = "bot" + std::to_string(i + 1);
      b.table = i % o_.tables;
      b.seat = static_cast<int>(i / o_.tables) + 1;
    }
    const auto start = Clock::now(), until = start + std::chrono::seconds(limitSeconds);
    auto tick = start + std::chrono::seconds(1);
    size_t next = 0;
    while (Clock::now() < until) {
      // Keep at most 200 bots between connecting and seated at once.
      while (next < bots_.size() && inFlight_ < 200) Open(bots_[next++]);
      Poll(20);
      if (timeline && Clock::now() >= tick) {
        Timeline(std::chrono::duration<double>(Clock::now() - start).count());
        tick += std::chrono::seconds(1);
      }
      if (next == bots_.size() && seated_ + failed_ == static_cast<long>(bots_.size())) break;
    }
    return seated_ == static_cast<long>(bots_.size());
  }
  // The p99 of the set-up's timed actions; the timings start afresh for the run.
  double EndSetUp() {
    const double setUpP99 = Percentile(0.99);
    rusage self{};
    getrusage(RUSAGE_SELF, &self);
    const auto seconds = [](const timeval& tv) {
      return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6;
    };
    std::fprintf(stderr, "loadsim: set-up: %zu timed actions, p99_ms=%.2f, own cpu_s=%.1f\n",
                 latencies_.size(), setUpP99, seconds(self.ru_utime) + seconds(self.ru_stime));
    latencies_.clear();
    timelineFrom_ = 0;
    for (TableState& t : tables_) t.pending = false;
    return setUpP99;
  }
  void Play(int seconds, bool timeline) {
    const auto start = Clock::now(), until = start + std::chrono::seconds(seconds);
    auto next = start + std::chrono::seconds(1);
    while (Clock::now() < until) {
      Poll(50);
      if (timeline && Clock::now() >= next) {
        Timeline(std::chrono::duration<double>(Clock::now() - start).count());
        next += std::chrono::seconds(1);
      }
    }
  }

  long Hands() const {
    std::vector<long> perTable(static_cast<size_t>(o_.tables), 0);
    for (const Bot& b : bots_)
      perTable[static_cast<size_t>(b.table)] =
          std::max(perTable[static_cast<size_t>(b.table)], b.dealers);
    long sum = 0;
    for (long h : perTable) sum += h;
    return sum;
  }
  double Percentile(double p) {
    if (latencies_.empty()) return 0;
    std::sort(latencies_.begin(), latencies_.end());
    return latencies_[std::min(latencies_.size() - 1,
                               static_cast<size_t>(p * static_cast<double>(latencies_.size())))];
  }
  long errors = 0;

 private:
  void Timeline(double at) {
    std::vector<double> second(latencies_.begin() + static_cast<std::ptrdiff_t>(timelineFrom_),
                               latencies_.end());
    timelineFrom_ = latencies_.size();
    std::sort(second.begin(), second.end());
    const double p99 =
        second.empty()
            ? 0
            : second[std::min(second.size() - 1,
                              static_cast<size_t>(0.99 * static_cast<double>(second.size())))];
    std::fprintf(stderr,
                 "loadsim: t=%.1f actions=%zu p99_ms=%.2f max_ms=%.2f frames=%ld kbytes=%ld "
                 "busy_ms=%.0f seated=%ld\n",
                 at, second.size(), p99, second.empty() ? 0 : second.back(), frames_, bytes_ / 1024,
                 busyMs_, seated_);
    frames_ = bytes_ = 0;
    busyMs_ = 0;
  }

  void Error(Bot& b, const std::string& what) {
    if (++errors <= 20) std::fprintf(stderr, "loadsim: %s: %s\n", b.name.c_str(), what.c_str());
    if (b.stage != Stage::Playing && b.stage != Stage::Failed) {
      --inFlight_;
      ++failed_;
    }
    b.stage = Stage::Failed;
    if (b.fd >= 0) {
      ::close(b.fd);
      b.fd = -1;
    }
  }

  void Open(Bot& b) {
    ++inFlight_;
    b.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (b.fd < 0) return Error(b, std::string("socket: ") + std::strerror(errno));
    int one = 1;
    ::setsockopt(b.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ::setsockopt(b.fd, SOL_SOCKET, SO_TIMESTAMPNS, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port_);
    if (::connect(b.fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 && errno != EINPROGRESS)
      return Error(b, std::string("connect: ") + std::strerror(errno));
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP;
    ev.data.u32 = static_cast<uint32_t>(b.index);
    epoll_ctl(epoll_, EPOLL_CTL_ADD, b.fd, &ev);
    b.stage = Stage::Connecting;
  }

  void Write(Bot& b, const std::string& bytes) {
    if (b.fd < 0) return;
    if (!b.out.empty()) {
      b.out += bytes;
      return;
    }
    const ssize_t n = ::send(b.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno != EAGAIN) return Error(b, std::string("send: ") + std::strerror(errno));
    const size_t sent = n < 0 ? 0 : static_cast<size_t>(n);
    if (sent < bytes.size()) {
      b.out = bytes.substr(sent);
      epoll_event ev{};
      ev.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP;
      ev.data.u32 = static_cast<uint32_t>(b.index);
      epoll_ctl(epoll_, EPOLL_CTL_MOD, b.fd, &ev);
    }
  }
  void Request(Bot& b, const std::string& name,
               std::initializer_list<std::pair<const char*, std::string>> fields) {
    std::string json = "{\"Response\":" + JSONString(name);
    if (!b.id.empty()) json += ",\"ID\":" + JSONString(b.id);
    json += ",\"PNum\":\"" + std::to_string(++b.pnum) + "\"";
    for (const auto& [n, v] : fields) json += ",\"" + std::string(n) + "\":" + JSONString(v);
    json += "}";
    // A masked text frame, as every client must send.
    std::string f(1, static_cast<char>(0x81));
    if (json.size() < 126) {
      f += static_cast<char>(0x80 | json.size());
    } else {
      f += static_cast<char>(0x80 | 126);
      f += static_cast<char>(json.size() >> 8);
      f += static_cast<char>(json.size() & 0xFF);
    }
    const char key[4] = {0x5a, 0x13, 0x7c, 0x21};
    f.append(key, 4);
    for (size_t i = 0; i < json.size(); ++i) f += static_cast<char>(json[i] ^ key[i % 4]);
    Write(b, f);
  }

  void Poll(int waitMs) {
    epoll_event events[256];
    const int n = epoll_wait(epoll_, events, 256, waitMs);
    const auto busyFrom = Clock::now();
    for (int i = 0; i < n; ++i) {
      Bot& b = bots_[events[i].data.u32];
      if (b.fd < 0) continue;
      if (events[i].events & EPOLLOUT) Writable(b);
      if (b.fd >= 0 && (events[i].events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)))
        Readable(b);
    }
    busyMs_ += std::chrono::duration<double, std::milli>(Clock::now() - busyFrom).count();
  }

  void Writable(Bot& b) {
    if (b.stage == Stage::Connecting) {
      int err = 0;
      socklen_t len = sizeof err;
      getsockopt(b.fd, SOL_SOCKET, SO_ERROR, &err, &len);
      if (err) return Error(b, std::string("connect: ") + std::strerror(err));
      b.stage = Stage::Upgrading;
      Write(b,
            "GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: http://127.0.0.1\r\nUpgrade: "
            "websocket\r\nConnection: Upgrade\r\n"
            "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    }
    if (!b.out.empty()) {
      const ssize_t n = ::send(b.fd, b.out.data(), b.out.size(), MSG_NOSIGNAL);
      if (n < 0 && errno != EAGAIN) return Error(b, std::string("send: ") + std::strerror(errno));
      if (n > 0) b.out.erase(0, static_cast<size_t>(n));
    }
    if (b.out.empty()) {
      epoll_event ev{};
      ev.events = EPOLLIN | EPOLLRDHUP;
      ev.data.u32 = static_cast<uint32_t>(b.index);
      epoll_ctl(epoll_, EPOLL_CTL_MOD, b.fd, &ev);
    }
  }

  // Reads until the socket is empty. Frames are taken straight from each read; only a frame
  // cut by the read's end is kept in b.in. Each read carries the kernel's arrival time of
  // its data, so a timed action is stopped when its packet reached this host, not when this
  // one busy thread came round to it.
  void Readable(Bot& b) {
    for (;;) {
      // A read's stamp is that of the last segment it takes: small reads keep it close to
      // each frame's own arrival; the rest of a dropped list goes in one.
      const size_t want = b.skip > 0 ? std::min(b.skip, readBuffer_.size()) : kStampedRead;
      iovec iov{readBuffer_.data(), want};
      alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
      msghdr m{};
      m.msg_iov = &iov;
      m.msg_iovlen = 1;
      m.msg_control = control;
      m.msg_controllen = sizeof control;
      const ssize_t n = ::recvmsg(b.fd, &m, 0);
      if (n < 0 && errno == EAGAIN) return;
      if (n <= 0) return Error(b, "the server closed the connection");
      bytes_ += n;
      arrived_ = WallClock::now();
      for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
          timespec ts;
          std::memcpy(&ts, CMSG_DATA(c), sizeof ts);
          arrived_ = WallClock::time_point(std::chrono::duration_cast<WallClock::duration>(
              std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec)));
        }
      std::string_view data(readBuffer_.data(), static_cast<size_t>(n));
      if (b.skip > 0) {
        const size_t dropped = std::min(b.skip, data.size());
        b.skip -= dropped;
        data.remove_prefix(dropped);
        if (data.empty()) continue;
      }
      if (b.in.empty() && b.stage != Stage::Upgrading) {
        const size_t used = Frames(b, data);
        if (b.fd < 0) return;
        b.in.assign(data.substr(used));
        continue;
      }
      b.in.append(data);
      if (b.stage == Stage::Upgrading) {
        const size_t end = b.in.find("\r\n\r\n");
        if (end == std::string::npos) continue;
        if (b.in.rfind("HTTP/1.1 101", 0) != 0)
          return Error(b, "upgrade refused: " + b.in.substr(0, b.in.find('\r')));
        b.in.erase(0, end + 4);
        b.stage = Stage::Session;
        Request(b, "Session", {{"Version", "7.29"}, {"PC", "loadsim-" + b.name}});
      }
      // Frames may write (pongs, requests) but never touch b.in, so the view stays valid.
      const size_t used = Frames(b, b.in);
      if (b.fd < 0) return;
      b.in.erase(0, used);
    }
  }

  // Server frames: unmasked, each a whole message. Answers the bytes of the whole frames.
  size_t Frames(Bot& b, std::string_view in) {
    size_t pos = 0;
    while (b.fd >= 0 && in.size() - pos >= 2) {
      const uint8_t* h = reinterpret_cast<const uint8_t*>(in.data() + pos);
      const size_t avail = in.size() - pos;
      size_t len = h[1] & 0x7F, at = 2;
      if (len == 126) {
        if (avail < 4) break;
        len = (size_t(h[2]) << 8) | h[3];
        at = 4;
      } else if (len == 127) {
        if (avail < 10) break;
        len = 0;
        for (int i = 2; i < 10; ++i) len = (len << 8) | h[i];
        at = 10;
      }
      const int opcode = h[0] & 0x0F;
      if (avail < at + len) {
        // The long lists are many and large, and no bot acts on them: a cut one is counted
        // and its rest dropped as it comes, never gathered.
        if (opcode == 1 && !trace_ && IsList(in.substr(pos + at))) {
          ++frames_;
          b.skip = at + len - avail;
          return in.size();
        }
        break;
      }
      ++frames_;
      const std::string_view payload = in.substr(pos + at, len);
      pos += at + len;
      if (opcode == 8) {
        Error(
            b,
            "closed by the server" +
                (payload.size() >= 2
                     ? " (" + std::to_string((uint8_t(payload[0]) << 8) | uint8_t(payload[1])) + ")"
                     : std::string()));
        break;
      }
      if (opcode == 9) {  // ping: pong with the same payload
        std::string f = {
            static_cast<char>(0x8A), static_cast<char>(0x80 | payload.size()), 0, 0, 0, 0};
        Write(b, f.append(payload));
        continue;
      }
      if (opcode == 1) Packet(b, payload);
    }
    return pos;
  }

  // The server writes "Command" first: read it without parsing the packet, and parse only
  // the few packets a bot acts on (the lobby and login lists are large and many).
  static constexpr std::string_view kCommandHead = "{\"Command\":\"";
  static std::string_view CommandOf(std::string_view payload, std::string& parsed) {
    if (!payload.starts_with(kCommandHead)) {
      parsed = ParseJSONObject(std::string(payload)).Values("Command");
      return parsed;
    }
    const size_t end = payload.find('"', kCommandHead.size());
    return end == std::string_view::npos
               ? std::string_view()
               : payload.substr(kCommandHead.size(), end - kCommandHead.size());
  }

  static bool IsList(std::string_view payload) {
    if (!payload.starts_with(kCommandHead)) return false;
    const std::string_view rest = payload.substr(kCommandHead.size());
    for (std::string_view list : {"RingGameLobby\"", "TournamentLobby\"", "Logins\""})
      if (rest.starts_with(list)) return true;
    return false;
  }

  void Packet(Bot& b, std::string_view payload) {
    std::string parsed;
    const std::string_view command = CommandOf(payload, parsed);
    static const char* const kActedOn[] = {"Session", "LoginSalt", "Login",
                                           "Message", "Buttons",   "TimeLeft"};
    const bool wanted = std::find_if(std::begin(kActedOn), std::end(kActedOn), [&](const char* c) {
                          return command == c;
                        }) != std::end(kActedOn);
    const TStringList p = wanted || trace_ ? ParseJSONObject(std::string(payload)) : TStringList();
    if (trace_ && b.name == trace_)
      std::fprintf(stderr, "%.3f %s < %s\n",
                   std::chrono::duration<double>(Clock::now().time_since_epoch()).count(),
                   b.name.c_str(), p.Text().c_str());
    if (command == "Ping") return Request(b, "Pong", {});
    if (b.stage == Stage::Playing && command == "TimeLeft") {
      TableState& t = tables_[static_cast<size_t>(b.table)];
      if (t.pending && t.actor != b.index && p.Values("Seat") == t.actorSeat &&
          p.Values("Time") == "0") {
        latencies_.push_back(std::chrono::duration<double, std::milli>(arrived_ - t.sent).count());
        t.pending = false;
      }
    }
    const std::string table = TableName(b.table);
    switch (b.stage) {
      case Stage::Session:
        if (command != "Session") return;
        b.id = p.Values("ID");
        if (b.id.empty()) return Error(b, "no session ID");
        b.stage = Stage::Account;
        Request(b, "NewAccount",
                {{"Player", b.name},
                 {"RealName", b.name},
                 {"Hash", PasswordHash("pw", "0A0B0C0D")},
                 {"Email", b.name + "@example.com"},
                 {"Avatar", "1"}});
        Request(b, "LoginRequest", {{"Player", b.name}});
        return;
      case Stage::Account:
        if (command != "LoginSalt") return;
        b.stage = Stage::Login;
        Request(b, "Login",
                {{"Player", b.name},
                 {"Hash", SHA256Hex("pw" + p.Values("Salt"))},
                 {"NextHash", PasswordHash("pw", p.Values("Salt"))}});
        return;
      case Stage::Login:
        if (command != "Login") return;
        if (p.Values("Status") != "Ok") return Error(b, "login refused: " + p.Values("Text"));
        b.stage = Stage::Seating;
        Request(b, "OpenTable", {{"Table", table}, {"Type", "R"}});
        Request(b, "RequestSeat",
                {{"Table", table}, {"Type", "R"}, {"Seat", std::to_string(b.seat)}});
        return;
      case Stage::Seating:
        if (command == "Message") return Error(b, "seat refused: " + p.Values("Text"));
        if (command != "Invite") return;
        Request(b, "RSVP",
                {{"Table", table}, {"Type", "R"}, {"BuyIn", "200"}, {"AutoRebuy", "Yes"}});
        b.stage = Stage::Playing;
        --inFlight_;
        ++seated_;
        return;
      case Stage::Playing:
        if (command == "Dealer") ++b.dealers;
        if (command == "Buttons") Act(b, p, table);
        return;
      default:
        return;
    }
  }

  // Checks and calls; sometimes raises the minimum, so pots are contested.
  void Act(Bot& b, const TStringList& p, const std::string& table) {
    const std::string b1 = p.Values("Button1"), b2 = p.Values("Button2"), b3 = p.Values("Button3");
    std::string click, amount;
    if (b2 == "Ready" || b2 == "Start") {
      click = b2;
    } else if (b1 == "Once") {
      click = "Once";
    } else if (b1 == "Show") {
      click = "Muck";
    } else if (b1 == "Fold" || b1 == "Bring") {
      click = b2.empty() ? "Fold" : b2;
      if (!b3.empty() && (++rng_ % 7) == 0) {
        click = b3;
        amount = p.Values("Amount3");
      }
    }
    if (click.empty()) return;
    // Betting actions are timed; the start and show clicks lead into the table's own pauses.
    if (b1 == "Fold" || b1 == "Bring") {
      TableState& t = tables_[static_cast<size_t>(b.table)];
      t.pending = true;
      t.actor = b.index;
      t.actorSeat = std::to_string(b.seat);
      t.sent = WallClock::now();
    }
    if (amount.empty())
      Request(b, "Button", {{"Table", table}, {"Type", "R"}, {"Button", click}});
    else
      Request(b, "Button",
              {{"Table", table}, {"Type", "R"}, {"Button", click}, {"Amount", amount}});
  }

  const Options& o_;
  uint16_t port_;
  int epoll_ = -1;
  std::vector<Bot> bots_;
  std::vector<TableState> tables_;
  std::vector<double> latencies_;
  long inFlight_ = 0, seated_ = 0, failed_ = 0;
  size_t timelineFrom_ = 0;  // latencies_ before this index were reported by Timeline
  long frames_ = 0, bytes_ = 0;
  double busyMs_ = 0;
  static constexpr size_t kStampedRead = 1024;
  std::vector<char> readBuffer_ = std::vector<char>(256 * 1024);
  WallClock::time_point arrived_;  // the arrival of the read being taken apart
  unsigned rng_ = 0;
  const char* trace_ = std::getenv("LOADSIM_TRACE");  // a bot's name: its packets to stderr
};

// Every primary chip after the stop: players' balances plus the house accounts (a fresh
// folder starts at zero: the Master account pays the starting balances). Chips still on a
// crash list or in the house Ring balance were not returned by the stop.
bool Conserved(const Options& o, std::string& detail) {
  TSQLite3Database db;
  db.Open(o.data + "/data/Accounts.db");
  Currency players = 0, house = 0, ring = 0;
  long accounts = 0;
  auto st = db.Prepare("SELECT Balance FROM Players");
  while (st->Step() == kSQLiteRow) {
    players += ParseAmount(st->ColumnText(0), 0);
    ++accounts;
  }
  auto hs = db.Prepare("SELECT Name, Value FROM House");
  while (hs->Step() == kSQLiteRow) {
    const std::string name = hs->ColumnText(0);
    // The primary accounts (the row holds counters too, and the secondary currency).
    if (name.size() > 7 && name.ends_with("Account")) house += ParseAmount(hs->ColumnText(1), 0);
    if (name == "RingAccount") ring = ParseAmount(hs->ColumnText(1), 0);
  }
  long crash = 0;
  auto cs = db.Prepare("SELECT COUNT(*) FROM CrashLists WHERE Value <> ''");
  if (cs->Step() == kSQLiteRow) crash = std::stol(cs->ColumnText(0));
  detail = "accounts=" + std::to_string(accounts) + " players=" + FormatAmount(players) +
           " house=" + FormatAmount(house) + " ring=" + FormatAmount(ring) +
           " crash_lists=" + std::to_string(crash);
  return players + house == 0 && ring == 0 && crash == 0 && accounts == o.sessions;
}

// `PRAGMA integrity_check` of every store in the data folder, the program stopped.
bool Intact(const Options& o, std::string& detail) {
  const std::vector<std::string> damaged = DamagedStores(o.data + "/data");
  for (const std::string& store : damaged) detail += " " + store;
  return damaged.empty();
}

// Every line of the log files in the data folder whole: each file (after its mark) empty or
// ending in CR LF, CR and LF only as that pair, and each event and error line starting with
// its date-time and "|". A full disk must not leave part of a line in a file. detail: the
// files that fail, with the first bad line's number.
bool LogLinesWhole(const Options& o, std::string& detail) {
  std::error_code ec;
  bool whole = true;
  for (const auto& entry : fs::directory_iterator(o.data + "/data/Logs", ec)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
    const std::string name = entry.path().filename().string();
    const bool stamped = name.starts_with("EventLog") || name.starts_with("ErrorLog");
    long line = 0, bad = 0;
    for (size_t at = 0; at < text.size() && bad == 0;) {
      ++line;
      const size_t end = text.find("\r\n", at);
      const std::string l =
          text.substr(at, end == std::string::npos ? std::string::npos : end - at);
      const bool stampOk =
          !stamped || (l.size() > 20 && l[4] == '-' && l[13] == ':' && l[19] == '|');
      if (end == std::string::npos || l.find_first_of("\r\n") != std::string::npos || !stampOk)
        bad = line;
      at = end == std::string::npos ? text.size() : end + 2;
    }
    if (bad > 0) {
      whole = false;
      detail += " " + name + ":" + std::to_string(bad);
    }
  }
  return whole;
}

// Starts the program on the prepared folder, its output in log; waits for its ready line.
pid_t StartProgram(const Options& o, const std::string& registry, const std::string& log,
                   std::string& error) {
  std::ofstream(log, std::ios::trunc).close();
  const pid_t pid = fork();
  if (pid < 0) {
    error = "fork failed";
    return -1;
  }
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);  // the program never outlives an interrupted run
    FILE* out = std::freopen(log.c_str(), "w", stdout);
    if (out) dup2(fileno(out), 2);
    execl(o.program.c_str(), o.program.c_str(), "--registry", registry.c_str(), nullptr);
    _exit(127);
  }
  // The program prints its ready line once every start step ran, the tables' openings among
  // them; its listeners take connections earlier, while tables may still be closed.
  int status = 0;
  switch (WaitForReadyLine(pid, log, 180, status)) {
    case TProgramStart::kReady:
      usleep(500000);
      return pid;
    case TProgramStart::kEnded:
      error = "the program ended at start (see " + log + ")";
      return -1;
    case TProgramStart::kTimedOut:
      break;
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  error = "the program did not start within 180 s (see " + log + ")";
  return -1;
}

// Sends the signal and waits; true when the program ended with status 0 (or was killed by
// SIGKILL as asked).
bool StopProgram(pid_t pid, int signal, const std::string& log) {
  const auto asked = Clock::now();
  kill(pid, signal);
  int status = 0;
  waitpid(pid, &status, 0);
  // A service manager kills a stop that takes longer than its stop timeout (120 s).
  std::fprintf(stderr, "loadsim: the program ended %.1f s after the signal\n",
               std::chrono::duration<double>(Clock::now() - asked).count());
  if (signal == SIGKILL && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return true;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  std::fprintf(stderr, "loadsim: the program ended with status %d (see %s)\n", status, log.c_str());
  return false;
}

// Writes DIR/filler until the file system refuses another byte.
void FillDisk(const Options& o) {
  const std::string path = o.data + "/filler";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::fprintf(stderr, "loadsim: cannot create %s: %s\n", path.c_str(), std::strerror(errno));
    return;
  }
  std::setvbuf(f, nullptr, _IONBF, 0);
  const std::vector<char> block(1 << 20, 'x');
  long kb = 0;
  for (size_t size = block.size(); size >= 512;) {
    if (std::fwrite(block.data(), 1, size, f) == size)
      kb += static_cast<long>(size / 1024);
    else
      size /= 2;  // the last blocks in smaller pieces
  }
  std::fclose(f);
  std::fprintf(stderr, "loadsim: the disk is full (filler %ld KiB)\n", kb);
}

// The program's lines about its stores, for the record of a run on a full disk; the
// others (hand histories, event log) only counted.
void ShowStoreLines(const std::string& log) {
  std::ifstream in(log);
  std::string line;
  long others = 0;
  while (std::getline(in, line)) {
    if (line.find(".db") != std::string::npos)
      std::fprintf(stderr, "loadsim: program: %s\n", line.c_str());
    else if (line.find(" running; ") == std::string::npos &&
             line.find("listening") == std::string::npos)
      ++others;
  }
  std::fprintf(stderr, "loadsim: %ld other lines in %s\n", others, log.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--timeline") {
      o.timeline = true;
      continue;
    }
    if (i + 1 >= argc) return Usage("missing value for " + a);
    const char* v = argv[++i];
    if (a == "--data")
      o.data = v;
    else if (a == "--program")
      o.program = v;
    else if (a == "--sessions" && ParseInt(v, 2, 100000, o.sessions)) {
    } else if (a == "--tables" && ParseInt(v, 1, 10000, o.tables)) {
    } else if ((a == "--seconds" || a == "--kill-after") && !o.seconds &&
               ParseInt(v, 1, 86400, o.seconds)) {
      o.kill = a == "--kill-after";
    } else if (a == "--fill-after" && ParseInt(v, 0, 86400, o.fillAfter)) {
    } else
      return Usage("bad option " + a + " (--seconds and --kill-after exclude each other)");
  }
  if (o.data.empty() || !o.sessions || !o.tables || !o.seconds)
    return Usage("--data, --sessions, --tables and --seconds or --kill-after are required");
  if (o.fillAfter >= o.seconds) return Usage("--fill-after must fall within the play");
  if (o.fillAfter >= 0) {
    // Filling a shared disk would harm everything else on it.
    std::error_code ec;
    fs::create_directories(o.data, ec);
    struct statvfs fsInfo {};
    if (statvfs(o.data.c_str(), &fsInfo) != 0 ||
        static_cast<double>(fsInfo.f_blocks) * static_cast<double>(fsInfo.f_frsize) >
            1024.0 * 1024 * 1024)
      return Usage("--fill-after needs DIR on a file system of at most 1 GiB (a small tmpfs)");
  }
  const long seats = (o.sessions + o.tables - 1) / o.tables;
  if (seats < 2 || seats > 10) return Usage("sessions per table must be from 2 to 10");
  if (o.program.empty()) {
    const fs::path self = fs::read_symlink("/proc/self/exe");
    o.program = (self.parent_path().parent_path() / "src/service/main/pokercorvane7").string();
  }
  if (!fs::exists(o.program)) return Usage("no program at " + o.program);

  // Two descriptors a session here and one in the program, which inherits the limit.
  rlimit rl{};
  getrlimit(RLIMIT_NOFILE, &rl);
  rl.rlim_cur = rl.rlim_max;
  setrlimit(RLIMIT_NOFILE, &rl);
  if (rl.rlim_cur < static_cast<rlim_t>(o.sessions + 1000))
    return Usage("the open-file limit (" + std::to_string(rl.rlim_cur) + ") is too low for " +
                 std::to_string(o.sessions) + " sessions");

  const uint16_t http = FreePort(), ws = FreePort();
  if (std::string e = Prepare(o, static_cast<int>(seats), http, ws); !e.empty()) return Usage(e);

  const std::string registry = o.data + "/registry.conf", log = o.data + "/program.out";
  std::string startError;
  const pid_t pid = StartProgram(o, registry, log, startError);
  if (pid < 0) return Usage(startError);

  const long rssBefore = ResidentKB(pid);
  long hands = 0, rssPerSession = 0;
  double p50 = 0, p99 = 0, setUpP99 = 0, serverCpu = 0, cpuMsPerHand = 0;
  long errors = 0;
  {
    LoadRun run(o, ws);
    if (!run.SetUp(static_cast<int>(60 + o.sessions / 50), o.timeline))
      std::fprintf(stderr, "loadsim: not every bot was seated\n");
    rssPerSession = (ResidentKB(pid) - rssBefore) / o.sessions;
    setUpP99 = run.EndSetUp();
    const double cpuStart = ProcessCpuSeconds(pid);
    const auto start = Clock::now();
    const long handsBefore = run.Hands();
    if (o.fillAfter >= 0) {
      run.Play(static_cast<int>(o.fillAfter), o.timeline);
      FillDisk(o);
    }
    run.Play(static_cast<int>(o.seconds - std::max(o.fillAfter, 0L)), o.timeline);
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpuSeconds = ProcessCpuSeconds(pid) - cpuStart;
    serverCpu = cpuSeconds / elapsed;
    hands = run.Hands() - handsBefore;
    cpuMsPerHand = hands > 0 ? cpuSeconds * 1000 / static_cast<double>(hands) : 0;
    p50 = run.Percentile(0.50);
    p99 = run.Percentile(0.99);
    errors = run.errors;
    // Killed mid-play: every bot still sits at its table.
    if (o.kill && !StopProgram(pid, SIGKILL, log)) ++errors;
  }
  if (!o.kill && !StopProgram(pid, SIGTERM, log) && o.fillAfter < 0) ++errors;
  std::string cutLogs;
  // As the full disk left them, before the filler goes and a start ends any cut line.
  bool logsWhole = LogLinesWhole(o, cutLogs);
  if (o.fillAfter >= 0) {
    ShowStoreLines(log);
    std::error_code ec;
    fs::remove(o.data + "/filler", ec);
  }
  if (o.Restarts()) {
    // What the stop left for the start-up to take in: the write-ahead logs' sizes.
    std::string wal;
    for (const auto& entry : fs::directory_iterator(o.data + "/data"))
      if (entry.path().extension() == ".db-wal")
        wal += " " + entry.path().filename().string() + "=" + std::to_string(entry.file_size());
    std::fprintf(stderr, "loadsim: left by the stop:%s\n",
                 wal.empty() ? " no -wal file" : wal.c_str());
    const std::string again = o.data + "/program-restart.out";
    const pid_t second = StartProgram(o, registry, again, startError);
    if (second < 0) {
      std::fprintf(stderr, "loadsim: restart: %s\n", startError.c_str());
      ++errors;
    } else if (!StopProgram(second, SIGTERM, again)) {
      ++errors;
    }
  }
  std::string detail, damage;
  bool conserved = false, intact = false;
  try {
    conserved = Conserved(o, detail);
    intact = Intact(o, damage);
  } catch (const std::exception& e) {
    detail = e.what();
  }
  std::fprintf(stderr, "loadsim: books after the %s: %s\n", o.Restarts() ? "restart" : "stop",
               detail.c_str());
  if (!intact) std::fprintf(stderr, "loadsim: stores not intact:%s\n", damage.c_str());
  logsWhole = LogLinesWhole(o, cutLogs) && logsWhole;
  if (!logsWhole) std::fprintf(stderr, "loadsim: log files with a cut line:%s\n", cutLogs.c_str());
  // New fields go at the end: readers parse the line by position too.
  std::printf(
      "sessions=%ld tables=%ld hands=%ld p50_ms=%.2f p99_ms=%.2f rss_kb_per_session=%ld "
      "server_cpu=%.2f "
      "errors=%ld conserved=%s setup_p99_ms=%.2f server_cpu_ms_per_hand=%.2f integrity=%s "
      "log_lines=%s\n",
      o.sessions, o.tables, hands, p50, p99, rssPerSession, serverCpu, errors,
      conserved ? "yes" : "no", setUpP99, cpuMsPerHand, intact ? "ok" : "no",
      logsWhole ? "whole" : "cut");
  return errors == 0 && conserved && intact && logsWhole ? 0 : 1;
}
