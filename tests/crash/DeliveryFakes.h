#pragma once
// Loopback stand-ins for the servers a report is delivered to: a certificate authority made
// with openssl(1) for the test, and an SMTP server with optional STARTTLS or TLS from the
// start. Nothing here talks to anything but 127.0.0.1.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CrashTestSupport.h"

namespace zr::crashtest {

// A self-signed certificate for 127.0.0.1, and one for another name.
struct TestCerts {
  explicit TestCerts(const TempDir& dir) {
    auto make = [&](const std::string& name, const std::string& san) {
      RunCommand("openssl req -x509 -newkey rsa:2048 -nodes -keyout " + dir.File(name + ".key") +
                 " -out " + dir.File(name + ".pem") + " -days 2 -subj /CN=" + name +
                 " -addext subjectAltName=" + san + " 2>/dev/null");
    };
    make("good", "IP:127.0.0.1");
    make("wrong", "DNS:other.example");
    goodCert = dir.File("good.pem");
    goodKey = dir.File("good.key");
    wrongCert = dir.File("wrong.pem");
    wrongKey = dir.File("wrong.key");
  }
  std::string goodCert, goodKey, wrongCert, wrongKey;
};

// One listening socket on a free loopback port, serving each connection on its own thread.
class LoopbackServer {
 public:
  using Session = std::function<void(int fd)>;
  explicit LoopbackServer(Session session, int type = SOCK_STREAM) : session_(std::move(session)) {
    fd_ = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    if (type == SOCK_STREAM) {
      ::listen(fd_, 16);
      thread_ = std::thread([this] { AcceptLoop(); });
    } else {
      thread_ = std::thread([this] {
        while (!stop_) {
          pollfd p{fd_, POLLIN, 0};
          if (::poll(&p, 1, 50) == 1) session_(fd_);
        }
      });
    }
  }
  ~LoopbackServer() {
    stop_ = true;
    thread_.join();
    for (auto& t : sessions_) t.join();
    ::close(fd_);
  }
  uint16_t Port() const { return port_; }

 private:
  void AcceptLoop() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) != 1) continue;
      const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      sessions_.emplace_back([this, c] {
        session_(c);
        ::close(c);
      });
    }
  }
  Session session_;
  int fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::vector<std::thread> sessions_;
};

// Line I/O over a plain or TLS socket (server side).
class ServerStream {
 public:
  explicit ServerStream(int fd) : fd_(fd) {}
  ~ServerStream() {
    if (ssl_) {
      SSL_shutdown(ssl_);
      SSL_free(ssl_);
    }
    if (ctx_) SSL_CTX_free(ctx_);
  }
  bool StartTls(const std::string& cert, const std::string& key) {
    ctx_ = SSL_CTX_new(TLS_server_method());
    if (SSL_CTX_use_certificate_chain_file(ctx_, cert.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx_, key.c_str(), SSL_FILETYPE_PEM) != 1)
      return false;
    ssl_ = SSL_new(ctx_);
    SSL_set_fd(ssl_, fd_);
    if (SSL_accept(ssl_) != 1) {
      SSL_free(ssl_);
      ssl_ = nullptr;
      return false;
    }
    return true;
  }
  bool Write(const std::string& s) {
    if (ssl_)
      return SSL_write(ssl_, s.data(), static_cast<int>(s.size())) == static_cast<int>(s.size());
    return ::send(fd_, s.data(), s.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(s.size());
  }
  // Exactly n bytes (after any buffered ones).
  bool ReadExact(size_t n, std::string& out) {
    while (buf_.size() < n) {
      char tmp[4096];
      int got;
      if (ssl_) {
        got = SSL_read(ssl_, tmp, sizeof tmp);
      } else {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 5000) != 1) return false;
        got = static_cast<int>(::recv(fd_, tmp, sizeof tmp, 0));
      }
      if (got <= 0) return false;
      buf_.append(tmp, static_cast<size_t>(got));
    }
    out = buf_.substr(0, n);
    buf_.erase(0, n);
    return true;
  }
  // One line without its CRLF; false when the peer went away (5 s at most).
  bool ReadLine(std::string& line) {
    for (;;) {
      const size_t nl = buf_.find("\r\n");
      if (nl != std::string::npos) {
        line = buf_.substr(0, nl);
        buf_.erase(0, nl + 2);
        return true;
      }
      char tmp[4096];
      int n;
      if (ssl_) {
        n = SSL_read(ssl_, tmp, sizeof tmp);
      } else {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 5000) != 1) return false;
        n = static_cast<int>(::recv(fd_, tmp, sizeof tmp, 0));
      }
      if (n <= 0) return false;
      buf_.append(tmp, static_cast<size_t>(n));
    }
  }

 private:
  int fd_;
  SSL_CTX* ctx_ = nullptr;
  SSL* ssl_ = nullptr;
  std::string buf_;
};

// An SMTP server: records the commands and the message, answers as configured.
class FakeSmtpServer {
 public:
  struct Options {
    bool startTls = false;  // offers STARTTLS
    bool implicitTls = false;
    std::string authLine = "250 AUTH LOGIN PLAIN";  // the last EHLO line; "" for none
    std::string cert, key;
    std::string rejectRcpt;  // a mailbox refused at RCPT TO
  };
  explicit FakeSmtpServer(Options o) : o_(std::move(o)), server_([this](int fd) { Serve(fd); }) {}
  uint16_t Port() const { return server_.Port(); }
  std::vector<std::string> Commands() {
    std::lock_guard<std::mutex> g(m_);
    return commands_;
  }
  std::vector<std::string> Messages() {
    std::lock_guard<std::mutex> g(m_);
    return messages_;
  }
  bool SawTls() const { return sawTls_; }

 private:
  void Note(const std::string& c) {
    std::lock_guard<std::mutex> g(m_);
    commands_.push_back(c);
  }
  void Serve(int fd) {
    ServerStream s(fd);
    if (o_.implicitTls) {
      if (!s.StartTls(o_.cert, o_.key)) return;
      sawTls_ = true;
    }
    s.Write("220 fake ESMTP ready\r\n");
    std::string line;
    bool tls = o_.implicitTls;
    while (s.ReadLine(line)) {
      Note(line);
      const std::string verb = line.substr(0, line.find(' '));
      if (verb == "EHLO") {
        std::string r = "250-fake greets you\r\n";
        if (o_.startTls && !tls) r += "250-STARTTLS\r\n";
        r += o_.authLine.empty() ? "250 8BITMIME\r\n" : "250-8BITMIME\r\n" + o_.authLine + "\r\n";
        s.Write(r);
      } else if (verb == "STARTTLS") {
        s.Write("220 go ahead\r\n");
        if (!s.StartTls(o_.cert, o_.key)) return;
        tls = true;
        sawTls_ = true;
      } else if (line == "AUTH LOGIN") {
        s.Write("334 VXNlcm5hbWU6\r\n");
        if (!s.ReadLine(line)) return;
        Note("user " + line);
        s.Write("334 UGFzc3dvcmQ6\r\n");
        if (!s.ReadLine(line)) return;
        Note("password " + line);
        s.Write(line == "c2VjcmV0" ? "235 ok\r\n" : "535 authentication failed\r\n");
      } else if (verb == "RCPT" && !o_.rejectRcpt.empty() &&
                 line.find(o_.rejectRcpt) != std::string::npos) {
        s.Write("550 no such user\r\n");
      } else if (verb == "DATA") {
        s.Write("354 end with .\r\n");
        std::string msg;
        while (s.ReadLine(line) && line != ".")
          msg += (line.rfind("..", 0) == 0 ? line.substr(1) : line) + "\r\n";
        {
          std::lock_guard<std::mutex> g(m_);
          messages_.push_back(msg);
        }
        s.Write("250 queued\r\n");
      } else if (verb == "QUIT") {
        s.Write("221 bye\r\n");
        return;
      } else {
        s.Write("250 ok\r\n");
      }
    }
  }
  Options o_;
  std::mutex m_;
  std::vector<std::string> commands_, messages_;
  std::atomic<bool> sawTls_{false};
  LoopbackServer server_;
};

}  // namespace zr::crashtest

namespace zr::crashtest {

// A DNS server on one loopback address: answers each (name, type) question with the
// replies listed for it, one after the other (the last repeats). Names it does not know get
// response code 3.
class FakeDnsServer {
 public:
  struct Reply {
    int rcode = 0;
    std::vector<std::string> answers, authorities;
  };
  // port 0 picks a free one; the others of a test share it on other loopback addresses.
  FakeDnsServer(const std::string& ip, uint16_t port) : ip_(ip) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, ip.c_str(), &a.sin_addr);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Loop(); });
  }
  ~FakeDnsServer() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  uint16_t Port() const { return port_; }
  void Add(const std::string& name, int type, std::vector<Reply> replies) {
    std::lock_guard<std::mutex> g(m_);
    table_[name + "/" + std::to_string(type)] = std::move(replies);
  }
  std::vector<std::string> Questions() {
    std::lock_guard<std::mutex> g(m_);
    return questions_;
  }
  std::vector<uint16_t> Ids() {
    std::lock_guard<std::mutex> g(m_);
    return ids_;
  }
  // Before each true reply, a forged one naming "forged.example" arrives first: from another
  // port of this address, from another loopback address on this port, with another id, or
  // echoing another question.
  enum Forgery { fNone, fOtherPort, fOtherAddress, fOtherId, fOtherQuestion };
  void Forge(Forgery f) { forgery_ = f; }

 private:
  static void Put16(std::string& s, int v) {
    s += static_cast<char>((v >> 8) & 0xFF);
    s += static_cast<char>(v & 0xFF);
  }
  // A name as labels; one ending in the question's name points back to it (offset 12).
  static std::string Name(const std::string& name, const std::string& qname) {
    std::string out;
    std::string rest = name;
    while (!rest.empty()) {
      if (rest == qname) return out + "\xC0\x0C";
      const size_t dot = rest.find('.');
      const std::string label = rest.substr(0, dot);
      out += static_cast<char>(label.size());
      out += label;
      rest = dot == std::string::npos ? "" : rest.substr(dot + 1);
    }
    return out + '\0';
  }
  void Loop() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) != 1) continue;
      char buf[512];
      sockaddr_in from{};
      socklen_t len = sizeof from;
      const ssize_t n =
          ::recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
      if (n < 17) continue;
      const std::string q(buf, static_cast<size_t>(n));
      std::string qname;
      size_t pos = 12;
      while (pos < q.size() && q[pos]) {
        if (!qname.empty()) qname += '.';
        qname += q.substr(pos + 1, static_cast<uint8_t>(q[pos]));
        pos += 1 + static_cast<uint8_t>(q[pos]);
      }
      const int type = (static_cast<uint8_t>(q[pos + 1]) << 8) | static_cast<uint8_t>(q[pos + 2]);
      Reply reply;
      reply.rcode = 3;
      {
        std::lock_guard<std::mutex> g(m_);
        questions_.push_back(qname + "/" + std::to_string(type));
        ids_.push_back(
            static_cast<uint16_t>((static_cast<uint8_t>(q[0]) << 8) | static_cast<uint8_t>(q[1])));
        auto it = table_.find(qname + "/" + std::to_string(type));
        if (it != table_.end() && !it->second.empty()) {
          reply = it->second.front();
          if (it->second.size() > 1) it->second.erase(it->second.begin());
        }
      }
      const Forgery forgery = forgery_.load();
      if (forgery != fNone) {
        std::string question = q.substr(0, pos + 5);
        if (forgery == fOtherId) question[1] = static_cast<char>(question[1] ^ 0x5A);
        if (forgery == fOtherQuestion) question[13] = static_cast<char>(question[13] ^ 0x20);
        const std::string forged =
            Build(question, pos, qname, type, Reply{0, {"forged.example"}, {}});
        int other = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(forgery == fOtherAddress ? port_ : 0);
        inet_pton(AF_INET, forgery == fOtherAddress ? "127.0.0.9" : ip_.c_str(), &a.sin_addr);
        ::bind(other, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::sendto(forgery == fOtherPort || forgery == fOtherAddress ? other : fd_, forged.data(),
                 forged.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
        ::close(other);
      }
      const std::string r = Build(q, pos, qname, type, reply);
      ::sendto(fd_, r.data(), r.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
    }
  }
  // The reply to the question q (its name ends at pos) with the given records.
  static std::string Build(const std::string& q, size_t pos, const std::string& qname, int type,
                           const Reply& reply) {
    std::string r = q.substr(0, 2);
    r += static_cast<char>(0x81);
    r += static_cast<char>(0x80 | reply.rcode);
    Put16(r, 1);
    Put16(r, static_cast<int>(reply.answers.size()));
    Put16(r, static_cast<int>(reply.authorities.size()));
    Put16(r, 0);
    r += q.substr(12, pos + 5 - 12);
    auto record = [&](const std::string& target, int rtype) {
      r += "\xC0\x0C";
      Put16(r, rtype);
      Put16(r, 1);
      r += std::string("\0\0\x0e\x10", 4);
      std::string data;
      if (rtype == 15) Put16(data, 10);
      data += Name(target, qname);
      Put16(r, static_cast<int>(data.size()));
      r += data;
    };
    for (const std::string& a : reply.answers) record(a, type);
    for (const std::string& a : reply.authorities) record(a, 2);
    return r;
  }
  std::string ip_;
  std::atomic<Forgery> forgery_{fNone};
  std::vector<uint16_t> ids_;
  int fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex m_;
  std::map<std::string, std::vector<Reply>> table_;
  std::vector<std::string> questions_;
  std::thread thread_;
};

}  // namespace zr::crashtest

namespace zr::crashtest {

// An HTTP server: records each request (head and body) and answers from a queue of
// replies (the last repeats). With a user set, requests without that Basic login get 401.
class FakeHttpServer {
 public:
  struct Request {
    std::string head, body;
  };
  struct Answer {
    int status = 200;
    std::string body, headers;
  };
  explicit FakeHttpServer(std::string cert = "", std::string key = "")
      : cert_(std::move(cert)), key_(std::move(key)), server_([this](int fd) { Serve(fd); }) {}
  uint16_t Port() const { return server_.Port(); }
  void Answers(std::vector<Answer> a) {
    std::lock_guard<std::mutex> g(m_);
    answers_ = std::move(a);
  }
  void RequireBasic(const std::string& userColonPassword) {
    std::lock_guard<std::mutex> g(m_);
    login_ = userColonPassword;
  }
  std::vector<Request> Requests() {
    std::lock_guard<std::mutex> g(m_);
    return requests_;
  }

 private:
  void Serve(int fd) {
    ServerStream s(fd);
    if (!cert_.empty() && !s.StartTls(cert_, key_)) return;
    for (;;) {
      Request r;
      std::string line;
      size_t length = 0;
      if (!s.ReadLine(line)) return;
      r.head = line + "\r\n";
      while (s.ReadLine(line) && !line.empty()) {
        r.head += line + "\r\n";
        std::string lower = line;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower.rfind("content-length:", 0) == 0) length = std::stoul(line.substr(15));
      }
      if (length && !s.ReadExact(length, r.body)) return;
      Answer a;
      bool refused = false;
      {
        std::lock_guard<std::mutex> g(m_);
        requests_.push_back(r);
        if (!login_.empty() && r.head.find("Authorization: Basic " + EncodeBase64Text(login_) +
                                           "\r\n") == std::string::npos) {
          refused = true;
        } else if (!answers_.empty()) {
          a = answers_.front();
          if (answers_.size() > 1) answers_.erase(answers_.begin());
        }
      }
      if (refused) a = {401, "", "WWW-Authenticate: Basic realm=\"reports\"\r\n"};
      s.Write("HTTP/1.1 " + std::to_string(a.status) + " X\r\nContent-Length: " +
              std::to_string(a.body.size()) + "\r\n" + a.headers + "\r\n" + a.body);
    }
  }
  static std::string EncodeBase64Text(const std::string& s) {
    static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < s.size(); i += 3) {
      uint32_t v = static_cast<uint8_t>(s[i]) << 16;
      if (i + 1 < s.size()) v |= static_cast<uint8_t>(s[i + 1]) << 8;
      if (i + 2 < s.size()) v |= static_cast<uint8_t>(s[i + 2]);
      out += t[(v >> 18) & 63];
      out += t[(v >> 12) & 63];
      out += i + 1 < s.size() ? t[(v >> 6) & 63] : '=';
      out += i + 2 < s.size() ? t[v & 63] : '=';
    }
    return out;
  }
  std::string cert_, key_;
  std::mutex m_;
  std::vector<Answer> answers_;
  std::string login_;
  std::vector<Request> requests_;
  LoopbackServer server_;
};

}  // namespace zr::crashtest
