#include "service/ControlSocket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "crash/CrashServices.h"
#include "crash/Threads.h"
#include "foundation/EventLog.h"
#include "foundation/Globals.h"
#include "foundation/Json.h"
#include "foundation/Text.h"
#include "foundation/Version.h"
#include "service/ServiceLoop.h"

namespace zr {

namespace {

constexpr const char* kSocketName = "PokerCorvane7Pipe.sock";

bool FitsSocketAddress(const std::string& path) {
  return path.size() < sizeof(sockaddr_un::sun_path);
}

sockaddr_un SocketAddress(const std::string& path) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::memcpy(a.sun_path, path.data(), path.size());
  return a;
}

// True when a process accepts connections on the socket file.
bool SocketAlive(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const sockaddr_un a = SocketAddress(path);
  int rc;
  do rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
  while (rc != 0 && errno == EINTR);
  ::close(fd);
  return rc == 0;
}

std::string ErrnoText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

TControlServer::TControlServer(std::string path, MessageHandler onMessage, Poster post)
    : path_(std::move(path)), onMessage_(std::move(onMessage)), post_(std::move(post)) {}

TControlServer::~TControlServer() { Stop(); }

std::string TControlServer::Start() {
  if (active_) return {};
  if (!FitsSocketAddress(path_)) return "the path " + path_ + " is too long for a socket";
  struct stat st {};
  if (::lstat(path_.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) return path_ + " exists and is not a socket";
    if (SocketAlive(path_)) return "another process serves " + path_;
    ::unlink(path_.c_str());  // left by an instance that was killed
  }
  listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listenFd_ < 0) return ErrnoText("socket");
  const sockaddr_un a = SocketAddress(path_);
  // Owner-only from the first instant: "Debug" answers a full report of the process.
  const mode_t old = ::umask(0177);
  const int rc = ::bind(listenFd_, reinterpret_cast<const sockaddr*>(&a), sizeof a);
  const int bindErr = errno;
  ::umask(old);
  if (rc != 0 || ::listen(listenFd_, 16) != 0) {
    errno = rc != 0 ? bindErr : errno;
    std::string why = ErrnoText(rc != 0 ? "bind" : "listen");
    ::close(listenFd_);
    listenFd_ = -1;
    return why;
  }
  wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd_ < 0) {
    std::string why = ErrnoText("eventfd");
    Stop();
    return why;
  }
  stopping_ = false;
  active_ = true;
  thread_ = std::make_unique<TZRThread>("ZR_Pipe", [this](TZRThread&) { PollLoop(); });
  thread_->Start();
  return {};
}

void TControlServer::Stop() {
  stopping_ = true;
  if (thread_) {
    Wake();
    thread_->WaitFor();
    thread_.reset();
  }
  {
    std::lock_guard<std::mutex> g(lock_);
    for (auto& [id, c] : clients_) ::close(c.fd);
    clients_.clear();
  }
  if (listenFd_ >= 0) {
    ::close(listenFd_);
    ::unlink(path_.c_str());
    listenFd_ = -1;
  }
  if (wakeFd_ >= 0) ::close(wakeFd_);
  wakeFd_ = -1;
  active_ = false;
}

void TControlServer::Wake() {
  if (wakeFd_ < 0) return;
  const uint64_t one = 1;
  while (::write(wakeFd_, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

bool TControlServer::Write(uint64_t client, const std::string& line) {
  {
    std::lock_guard<std::mutex> g(lock_);
    auto it = clients_.find(client);
    if (it == clients_.end() || it->second.out.size() + line.size() >= kMaxQueuedBytes)
      return false;
    it->second.out += line;
    it->second.out += '\n';
  }
  Wake();
  return true;
}

bool TControlServer::Broadcast(const std::string& line) {
  bool all = true, queued = false;
  {
    std::lock_guard<std::mutex> g(lock_);
    for (auto& [id, c] : clients_) {
      if (c.out.size() + line.size() >= kMaxQueuedBytes) {
        all = false;
        continue;
      }
      c.out += line;
      c.out += '\n';
      queued = true;
    }
  }
  if (queued) Wake();  // with nobody connected the poll thread sleeps on
  return all;
}

int TControlServer::ClientCount() {
  std::lock_guard<std::mutex> g(lock_);
  return static_cast<int>(clients_.size());
}

void TControlServer::Accept() {
  for (;;) {
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;  // EAGAIN, or a client that left before it was accepted
    std::lock_guard<std::mutex> g(lock_);
    if (static_cast<int>(clients_.size()) >= kMaxClients) {
      ::close(fd);
      return;
    }
    clients_[++nextId_].fd = fd;
  }
}

bool TControlServer::ReadClient(uint64_t id, Client& c) {
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(c.fd, buf, sizeof buf);
    if (n == 0) return false;
    if (n < 0) return errno == EAGAIN || errno == EINTR;
    c.in.append(buf, static_cast<size_t>(n));
    size_t start = 0, end;
    while ((end = c.in.find('\n', start)) != std::string::npos) {
      std::string line = c.in.substr(start, end - start);
      start = end + 1;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty()) continue;
      // The handler is copied: the work may run after this server has gone.
      post_([handler = onMessage_, id, line = std::move(line)] { handler(id, line); });
    }
    c.in.erase(0, start);
    if (c.in.size() > kMaxLineBytes) {
      LogData().AddError("Control socket: a message over " + std::to_string(kMaxLineBytes) +
                         " bytes closed its connection");
      return false;
    }
  }
}

bool TControlServer::WriteClient(Client& c) {
  while (!c.out.empty()) {
    const ssize_t n = ::send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
    if (n < 0) return errno == EAGAIN || errno == EINTR;
    c.out.erase(0, static_cast<size_t>(n));
  }
  return true;
}

void TControlServer::PollLoop() {
  std::vector<pollfd> fds;
  std::vector<uint64_t> ids;
  while (!stopping_) {
    fds.clear();
    ids.clear();
    fds.push_back({wakeFd_, POLLIN, 0});
    {
      std::lock_guard<std::mutex> g(lock_);
      if (static_cast<int>(clients_.size()) < kMaxClients) fds.push_back({listenFd_, POLLIN, 0});
      for (auto& [id, c] : clients_) {
        fds.push_back({c.fd, static_cast<short>(POLLIN | (c.out.empty() ? 0 : POLLOUT)), 0});
        ids.push_back(id);
      }
    }
    const size_t first = fds.size() - ids.size();
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      LogData().AddError(ErrnoText("Control socket poll"));
      break;
    }
    if (fds[0].revents & POLLIN) {
      uint64_t count;
      while (::read(wakeFd_, &count, sizeof count) < 0 && errno == EINTR) {
      }
    }
    if (first == 2 && (fds[1].revents & POLLIN)) Accept();
    std::lock_guard<std::mutex> g(lock_);
    for (size_t i = 0; i < ids.size(); ++i) {
      auto it = clients_.find(ids[i]);
      if (it == clients_.end()) continue;
      const short ev = fds[first + i].revents;
      bool keep = true;
      if (ev & (POLLIN | POLLHUP | POLLERR)) keep = ReadClient(ids[i], it->second);
      if (keep && !it->second.out.empty()) keep = WriteClient(it->second);
      if (!keep) {
        ::close(it->second.fd);
        clients_.erase(it);
      }
    }
  }
}

std::string ControlSocketPath(const std::string& dataFolder) {
  const std::string path = dataFolder + kSocketName;
  if (FitsSocketAddress(path)) return path;
  // The service's runtime folder (the unit creates it for its user), else the user's own.
  if (::geteuid() == 0 || ::access("/run/pokercorvane7", W_OK | X_OK) == 0)
    return std::string("/run/pokercorvane7/") + kSocketName;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string dir = runtime && *runtime == '/'
                              ? std::string(runtime) + "/"
                              : "/run/user/" + std::to_string(::geteuid()) + "/";
  return dir + kSocketName;
}

namespace {

std::mutex gPipeLock;
std::shared_ptr<TControlServer> gPipe;

}  // namespace

std::shared_ptr<TControlServer> PipeServer() {
  std::lock_guard<std::mutex> g(gPipeLock);
  return gPipe;
}

void StartPipeServer(const std::string& dataFolder) {
  const std::string path = ControlSocketPath(dataFolder);
  if (path != dataFolder + kSocketName) {
    ::mkdir(std::filesystem::path(path).parent_path().c_str(), 0700);
    LogData().AddEvent("System",
                       "Control socket at " + path + " (the data folder's path is too long)");
  }
  auto server = std::make_shared<TControlServer>(
      path,
      [](uint64_t client, const std::string& line) {
        if (auto s = PipeServer()) OnPipeMessage(*s, client, line);
      },
      [](std::function<void()> work) { ServiceLoop().Post(std::move(work)); });
  const std::string failure = server->Start();
  if (!failure.empty()) {
    LogData().AddError("Named Pipe server could not be started (" + failure + ")");
    return;
  }
  std::lock_guard<std::mutex> g(gPipeLock);
  gPipe = std::move(server);
}

void StopPipeServer() noexcept {
  std::shared_ptr<TControlServer> server;
  {
    std::lock_guard<std::mutex> g(gPipeLock);
    server.swap(gPipe);
  }
  try {
    if (server) server->Stop();
  } catch (...) {
  }
}

void OnPipeMessage(TControlServer& server, uint64_t client, const std::string& line) {
  const TStringList fields = ParseJSONObject(line);
  if (!SameText(fields.Values("Command"), "Debug")) return;
  std::string version = "zr version";
  version.resize(19, ' ');
  version += ": " + std::string(ServerVersion) + " " + std::to_string(ServerWordSize) + "-bit";
  TStringList answer;
  answer.Add("Command=\"Debug\"");
  answer.Add("Report=" + JSONString(version + "\r\n" + BuildBugReportText()));
  server.Write(client, JSONObject(answer));  // a client that has gone is dropped silently
}

std::string StatusMessage() {
  const TGlobalVar& g = Globals();
  char cpu[32];
  std::snprintf(cpu, sizeof cpu, "%.1f", g.CPUPercent());
  TStringList lines;
  lines.Add("Command=\"Status\"");
  lines.Add("Running=" + JSONString(g.Running() ? "Yes" : "No"));
  lines.Add("Memory=" + std::to_string(g.Memory()));
  lines.Add("Threads=" + std::to_string(g.Threads()));
  lines.Add("CPU=" + std::string(cpu));
  lines.Add("UpTime=" + JSONString(g.UpTime()));
  return JSONObject(lines);
}

void BroadcastStatus() noexcept {
  try {
    if (auto server = PipeServer()) server->Broadcast(StatusMessage());
  } catch (...) {
  }
}

}  // namespace zr
