#pragma once
// A loopback HTTP server for callback tests: records every request (head and body) and
// answers 200 with an empty body, keeping connections open for the next request.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zr::test {

class HttpSink {
 public:
  struct Request {
    std::string head, body;
  };

  HttpSink() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 16);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~HttpSink() {
    stop_ = true;
    thread_.join();
    for (std::thread& t : clients_) t.join();
    ::close(fd_);
  }

  std::string URL() const { return "http://127.0.0.1:" + std::to_string(port_) + "/cb"; }

  // Waits (real time, at most 20 s) until n requests arrived; answers them all.
  std::vector<Request> WaitFor(size_t n) {
    std::unique_lock<std::mutex> g(lock_);
    cv_.wait_for(g, std::chrono::seconds(20), [&] { return requests_.size() >= n; });
    return requests_;
  }
  std::vector<Request> Requests() {
    std::lock_guard<std::mutex> g(lock_);
    return requests_;
  }

  // An address where nothing listens.
  static std::string DeadURL() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/cb";
  }

 private:
  void Serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      clients_.emplace_back([this, c] { Client(c); });
    }
  }
  void Client(int c) {
    std::string buf;
    char chunk[4096];
    while (!stop_) {
      const size_t end = buf.find("\r\n\r\n");
      if (end != std::string::npos) {
        const std::string head = buf.substr(0, end);
        size_t length = 0;
        const size_t cl = LowerCase(head).find("content-length:");
        if (cl != std::string::npos) length = std::stoul(head.substr(cl + 15));
        if (buf.size() >= end + 4 + length) {
          {
            std::lock_guard<std::mutex> g(lock_);
            requests_.push_back({head, buf.substr(end + 4, length)});
          }
          cv_.notify_all();
          buf.erase(0, end + 4 + length);
          static const char kReply[] = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
          if (::send(c, kReply, sizeof kReply - 1, MSG_NOSIGNAL) < 0) break;
          continue;
        }
      }
      pollfd p{c, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const ssize_t n = ::recv(c, chunk, sizeof chunk, 0);
      if (n <= 0) break;
      buf.append(chunk, static_cast<size_t>(n));
    }
    ::close(c);
  }
  static std::string LowerCase(std::string s) {
    for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
  }

  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::vector<std::thread> clients_;
  std::mutex lock_;
  std::condition_variable cv_;
  std::vector<Request> requests_;
};

}  // namespace zr::test
