#pragma once
// A loopback SMTP server for mail tests: answers one mail per connection, optionally over
// implicit TLS with a certificate made for the test, and records what it received.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace zr::test {

// A test CA and a server certificate for 127.0.0.1 signed by it, made with the openssl tool.
struct TestCertificates {
  std::string dir, caFile, certFile, keyFile;
  TestCertificates() {
    char tmpl[] = "/tmp/zr_smtp_XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp");
    dir = tmpl;
    caFile = dir + "/ca.pem";
    certFile = dir + "/server.pem";
    keyFile = dir + "/server.key";
    std::ofstream(dir + "/ext.cnf") << "subjectAltName=IP:127.0.0.1,DNS:localhost\n";
    const std::string q = " >/dev/null 2>&1";
    const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    Run("openssl req -x509" + ec + " -keyout " + dir + "/ca.key -out " + caFile +
        " -days 2 -subj /CN=ZR-Test-CA" + q);
    Run("openssl req" + ec + " -keyout " + keyFile + " -out " + dir +
        "/server.csr -subj /CN=localhost" + q);
    Run("openssl x509 -req -in " + dir + "/server.csr -CA " + caFile + " -CAkey " + dir +
        "/ca.key -CAcreateserial -out " + certFile + " -days 2 -extfile " + dir + "/ext.cnf" + q);
  }
  ~TestCertificates() { std::filesystem::remove_all(dir); }
  static void Run(const std::string& cmd) {
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("failed: " + cmd);
  }
};

class FakeSmtpServer {
 public:
  struct Mail {
    std::string mailFrom;
    std::vector<std::string> rcpts;
    std::string data;  // the message as received, dot-stuffing undone
  };

  // With certificates the server speaks TLS from the first byte.
  explicit FakeSmtpServer(const TestCertificates* tls = nullptr, int replyDelayMs = 0)
      : delayMs_(replyDelayMs) {
    if (tls) {
      ctx_ = SSL_CTX_new(TLS_server_method());
      SSL_CTX_use_certificate_file(ctx_, tls->certFile.c_str(), SSL_FILETYPE_PEM);
      SSL_CTX_use_PrivateKey_file(ctx_, tls->keyFile.c_str(), SSL_FILETYPE_PEM);
    }
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 16) != 0)
      throw std::runtime_error("listen");
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Loop(); });
  }
  ~FakeSmtpServer() {
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    thread_.join();
    ::close(fd_);
    for (auto& t : workers_) t.join();
    if (ctx_) SSL_CTX_free(ctx_);
  }
  uint16_t Port() const { return port_; }
  std::vector<Mail> Mails() {
    std::lock_guard<std::mutex> g(m_);
    return mails_;
  }
  int MaxConcurrent() const { return maxConcurrent_.load(); }

 private:
  void Loop() {
    while (!stop_) {
      int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) {
        if (stop_) return;
        continue;
      }
      std::lock_guard<std::mutex> g(m_);
      workers_.emplace_back([this, c] { Serve(c); });
    }
  }

  struct Stream {
    int fd;
    SSL* ssl = nullptr;
    std::string buf;
    bool counted = true;  // in concurrent_
    bool Write(const std::string& s) {
      if (ssl) return SSL_write(ssl, s.data(), static_cast<int>(s.size())) > 0;
      return ::send(fd, s.data(), s.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(s.size());
    }
    bool ReadLine(std::string& line) {
      for (;;) {
        size_t nl = buf.find("\r\n");
        if (nl != std::string::npos) {
          line = buf.substr(0, nl);
          buf.erase(0, nl + 2);
          return true;
        }
        char tmp[4096];
        pollfd p{fd, POLLIN, 0};
        if (!(ssl && SSL_pending(ssl) > 0) && ::poll(&p, 1, 10000) <= 0) return false;
        int n =
            ssl ? SSL_read(ssl, tmp, sizeof tmp) : static_cast<int>(::recv(fd, tmp, sizeof tmp, 0));
        if (n <= 0) return false;
        buf.append(tmp, static_cast<size_t>(n));
      }
    }
  };

  void Serve(int fd) {
    int now = ++concurrent_;
    int prev = maxConcurrent_.load();
    while (now > prev && !maxConcurrent_.compare_exchange_weak(prev, now)) {
    }
    Stream s{fd, nullptr, {}};
    if (ctx_) {
      s.ssl = SSL_new(ctx_);
      SSL_set_fd(s.ssl, fd);
      if (SSL_accept(s.ssl) <= 0) {
        End(s);
        return;
      }
    }
    Mail mail;
    std::string line;
    s.Write("220 fake ESMTP\r\n");
    while (s.ReadLine(line)) {
      std::string verb = line.substr(0, 4);
      for (char& ch : verb) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
      if (verb == "EHLO" || verb == "HELO") {
        s.Write("250-fake\r\n250 8BITMIME\r\n");
      } else if (verb == "MAIL") {
        mail.mailFrom = line.substr(line.find(':') + 1);
        s.Write("250 OK\r\n");
      } else if (verb == "RCPT") {
        mail.rcpts.push_back(line.substr(line.find(':') + 1));
        s.Write("250 OK\r\n");
      } else if (verb == "DATA") {
        s.Write("354 go on\r\n");
        while (s.ReadLine(line) && line != ".") {
          if (!line.empty() && line[0] == '.') line.erase(0, 1);
          mail.data += line + "\r\n";
        }
        if (delayMs_) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs_));
        {
          std::lock_guard<std::mutex> g(m_);
          mails_.push_back(mail);
        }
        s.Write("250 queued\r\n");
      } else if (verb == "QUIT") {
        // The sender is done once it reads the reply and may connect again at once: the
        // count must drop before the reply, not when this thread gets round to closing.
        Leave(s);
        s.Write("221 bye\r\n");
        break;
      } else {
        s.Write("250 OK\r\n");
      }
    }
    End(s);
  }
  void End(Stream& s) {
    if (s.ssl) {
      SSL_shutdown(s.ssl);
      SSL_free(s.ssl);
    }
    ::close(s.fd);
    Leave(s);
  }
  void Leave(Stream& s) {
    if (!std::exchange(s.counted, false)) return;
    --concurrent_;
  }

  int fd_ = -1;
  uint16_t port_ = 0;
  int delayMs_;
  SSL_CTX* ctx_ = nullptr;
  std::atomic<bool> stop_{false};
  std::atomic<int> concurrent_{0}, maxConcurrent_{0};
  std::thread thread_;
  std::mutex m_;
  std::vector<std::thread> workers_;
  std::vector<Mail> mails_;
};

}  // namespace zr::test
