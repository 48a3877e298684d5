#pragma once
// A loopback HTTP responder for client tests: listens on 127.0.0.1 on a free port, serves
// one request per connection with a canned reply, and records what it was sent. Never
// touches the network beyond the loopback interface.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace zr::test {

struct TRecordedRequest {
  std::string method;
  std::string target;
  std::string headers;  // raw header block
  std::string body;
  std::string Header(const std::string& name) const {
    // Case-insensitive look-up of one header value.
    size_t pos = 0;
    while (pos < headers.size()) {
      size_t end = headers.find("\r\n", pos);
      if (end == std::string::npos) end = headers.size();
      std::string line = headers.substr(pos, end - pos);
      size_t colon = line.find(':');
      if (colon != std::string::npos && colon == name.size()) {
        bool same = true;
        for (size_t i = 0; i < colon; ++i)
          if (std::tolower(static_cast<unsigned char>(line[i])) !=
              std::tolower(static_cast<unsigned char>(name[i])))
            same = false;
        if (same) {
          size_t v = colon + 1;
          while (v < line.size() && line[v] == ' ') ++v;
          return line.substr(v);
        }
      }
      pos = end + 2;
    }
    return {};
  }
};

class LoopbackHttpServer {
 public:
  // The reply: a whole raw HTTP response, sent verbatim. delayMs holds the reply back
  // (time-out tests); closeWithoutReply drops the connection after reading the request.
  struct Reply {
    std::string raw;
    int delayMs = 0;
    bool closeWithoutReply = false;
  };

  static Reply Text(int status, const std::string& reason, const std::string& body,
                    const std::string& extraHeaders = {}) {
    Reply r;
    r.raw = "HTTP/1.1 " + std::to_string(status) + " " + reason +
            "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
            "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body;
    return r;
  }

  LoopbackHttpServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd_ < 0) throw std::runtime_error("socket failed");
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 8) != 0)
      throw std::runtime_error("bind/listen failed");
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Loop(); });
  }

  ~LoopbackHttpServer() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }

  int Port() const { return port_; }
  std::string Url(const std::string& path = "/") const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

  // Replies are used in order; the last one repeats.
  void SetReplies(std::vector<Reply> replies) {
    std::lock_guard<std::mutex> g(m_);
    replies_ = std::move(replies);
    next_ = 0;
  }
  void SetReply(Reply reply) { SetReplies({std::move(reply)}); }

  std::vector<TRecordedRequest> Requests() const {
    std::lock_guard<std::mutex> g(m_);
    return requests_;
  }

 private:
  void Loop() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      int n = ::poll(&p, 1, 20);
      if (n <= 0) continue;
      int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      Serve(c);
      ::close(c);
    }
  }

  // Reads until the header block and the Content-Length body are in, or the peer closes.
  static bool ReadRequest(int c, TRecordedRequest& req) {
    std::string buf;
    char tmp[4096];
    size_t headEnd = std::string::npos;
    size_t want = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      if (headEnd != std::string::npos && buf.size() >= headEnd + 4 + want) break;
      pollfd p{c, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      ssize_t r = ::recv(c, tmp, sizeof tmp, 0);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
      buf.append(tmp, static_cast<size_t>(r));
      if (headEnd == std::string::npos) {
        headEnd = buf.find("\r\n\r\n");
        if (headEnd != std::string::npos) {
          req.headers = buf.substr(0, headEnd + 2);
          const std::string cl = req.Header("Content-Length");
          want = cl.empty() ? 0 : std::stoul(cl);
        }
      }
    }
    if (headEnd == std::string::npos) return false;
    size_t sp1 = req.headers.find(' ');
    size_t sp2 = req.headers.find(' ', sp1 + 1);
    req.method = req.headers.substr(0, sp1);
    req.target = req.headers.substr(sp1 + 1, sp2 - sp1 - 1);
    size_t firstEnd = req.headers.find("\r\n");
    req.headers = req.headers.substr(firstEnd + 2);
    req.body = buf.substr(headEnd + 4, want);
    return true;
  }

  void Serve(int c) {
    TRecordedRequest req;
    if (!ReadRequest(c, req)) return;
    Reply reply;
    {
      std::lock_guard<std::mutex> g(m_);
      requests_.push_back(req);
      if (!replies_.empty()) {
        reply = replies_[next_ < replies_.size() ? next_ : replies_.size() - 1];
        ++next_;
      } else {
        reply = Text(200, "OK", "");
      }
    }
    if (reply.closeWithoutReply) return;
    // Hold the reply back in small steps so the destructor is never kept waiting long.
    for (int waited = 0; waited < reply.delayMs && !stop_; waited += 10)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    size_t off = 0;
    while (off < reply.raw.size()) {
      ssize_t w = ::send(c, reply.raw.data() + off, reply.raw.size() - off, MSG_NOSIGNAL);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) break;
      off += static_cast<size_t>(w);
    }
  }

  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex m_;
  std::vector<Reply> replies_;
  size_t next_ = 0;
  std::vector<TRecordedRequest> requests_;
  std::thread thread_;
};

}  // namespace zr::test
