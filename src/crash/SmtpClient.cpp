#include "crash/SmtpClient.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>
#include <mutex>
#include <random>

#include "crash/CrashCrypt.h"
#include "crash/HoldSafeMutex.h"
#include "crash/ProgressAlert.h"
#include "crash/SystemFacts.h"
#include "crash/ThreadHelpers.h"

namespace zr {

namespace {

THoldSafeMutex gTrustLock;
std::string gTrustFile;

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool ContainsNoCase(const std::string& text, const std::string& what) {
  return Lower(text).find(Lower(what)) != std::string::npos;
}

std::string TrimText(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && static_cast<unsigned char>(s[a]) <= 32) ++a;
  while (b > a && static_cast<unsigned char>(s[b - 1]) <= 32) --b;
  return s.substr(a, b - a);
}

bool HasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

}  // namespace

bool IsLoopbackHost(const std::string& host) {
  const std::string h = Lower(host);
  if (h == "localhost" || h == "::1" || h == "[::1]") return true;
  in_addr a{};
  return inet_pton(AF_INET, h.c_str(), &a) == 1 && (ntohl(a.s_addr) >> 24) == 127;
}

void SetDeliveryTrustFile(const std::string& pemFile) {
  std::lock_guard<THoldSafeMutex> g(gTrustLock);
  gTrustFile = pemFile;
}

std::string DeliveryTrustFile() {
  std::lock_guard<THoldSafeMutex> g(gTrustLock);
  return gTrustFile;
}

int CountRecipients(std::string& list) {
  std::replace(list.begin(), list.end(), ';', ',');
  std::string out;
  int n = 0;
  size_t pos = 0;
  while (pos <= list.size()) {
    size_t end = list.find(',', pos);
    if (end == std::string::npos) end = list.size();
    const std::string entry = TrimText(list.substr(pos, end - pos));
    if (!entry.empty()) {
      if (n++) out += ',';
      out += entry;
    }
    pos = end + 1;
  }
  list = out;
  return n;
}

std::string MailboxText(const std::string& address, bool headerForm) {
  const size_t lt = address.find('<');
  if (lt == std::string::npos) return "<" + address + ">";
  if (!headerForm) return address.substr(lt);
  std::string name = address.substr(0, lt);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  if (NeedsUnicode(name)) return "=?UTF-8?B?" + EncodeBase64(name) + "?= " + address.substr(lt);
  return name + " " + address.substr(lt);
}

std::string MimeTypeOfFile(const std::string& fileName) {
  const size_t dot = fileName.rfind('.');
  const std::string ext = dot == std::string::npos ? "" : Lower(fileName.substr(dot));
  if (ext == ".txt" || ext == ".mbr" || ext == ".ini") return "text/plain";
  if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
  if (ext == ".png") return "image/png";
  if (ext == ".zip") return "application/zip";
  return "application/octet-stream";
}

std::string MimeBoundary() {
  static const std::string boundary = [] {
    std::random_device rd;
    std::uniform_int_distribution<uint32_t> d(0, (1u << 30) - 1);
    return std::to_string(d(rd)) + std::to_string(d(rd)) + std::to_string(d(rd));
  }();
  return boundary;
}

std::string SmtpDateText() {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const time_t now = time(nullptr);
  tm t{};
  gmtime_r(&now, &t);
  char buf[64];
  snprintf(buf, sizeof buf, "%d %s %04d %02d:%02d:%02d UT", t.tm_mday, kMonths[t.tm_mon],
           t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
  return buf;
}

std::string NewMessageId() {
  // A file time: 100 ns steps since 1601-01-01 UTC.
  const auto since1970 = std::chrono::duration_cast<std::chrono::nanoseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
  const uint64_t fileTime = static_cast<uint64_t>(since1970 / 100) + 116444736000000000ULL;
  char buf[32];
  snprintf(buf, sizeof buf, "%016llX", static_cast<unsigned long long>(fileTime));
  return std::string("<") + buf + "@vexExcept>";
}

bool SmtpReplyComplete(const std::string& reply) {
  if (reply.size() <= 2 || reply.compare(reply.size() - 2, 2, "\r\n") != 0) return false;
  const size_t start = reply.rfind("\r\n", reply.size() - 3);
  const size_t last = start == std::string::npos ? 0 : start + 2;
  return reply.size() - last > 3 && reply[last + 3] == ' ';
}

int SmtpDefaultPort(int port, bool ssl, bool tls, const std::string& user,
                    const std::string& password) {
  if (port != 0) return port;
  if (ssl) return 465;
  if (tls && (!user.empty() || !password.empty())) return 587;
  return 25;
}

std::string EncodeSubject(const std::string& subject) {
  if (NeedsUnicode(subject)) return "=?UTF-8?B?" + EncodeBase64(subject) + "?=";
  std::string out = "=?ISO-8859-1?Q?";
  static const char* const kHex = "0123456789ABCDEF";
  for (unsigned char c : Latin1(subject)) {
    if (std::isalnum(c) && c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += '=';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out + "?=";
}

// ---- the connection: TCP, then optionally TLS over it

struct TSmtp::TConnection {
  int fd = -1;
  SSL_CTX* ctx = nullptr;
  SSL* ssl = nullptr;
  int timeoutMs = kSmtpTimeoutMs;
  std::string error;

  ~TConnection() {
    if (ssl) {
      SSL_shutdown(ssl);
      SSL_free(ssl);
    }
    if (ctx) SSL_CTX_free(ctx);
    if (fd >= 0) ::close(fd);
  }

  bool Connect(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    const int rc = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &res);
    if (rc != 0 || !res) {
      error = "Server not found (" + std::string(gai_strerror(rc)) + ")";
      return false;
    }
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
      freeaddrinfo(res);
      error = "Server not found (" + std::string(strerror(errno)) + ")";
      return false;
    }
    int r = ::connect(fd, res->ai_addr, res->ai_addrlen);
    freeaddrinfo(res);
    if (r != 0 && errno == EINPROGRESS) {
      pollfd p{fd, POLLOUT, 0};
      int soerr = 0;
      socklen_t len = sizeof soerr;
      r = (::poll(&p, 1, timeoutMs) == 1 &&
           getsockopt(fd, SOL_SOCKET, SO_ERROR, &soerr, &len) == 0 && soerr == 0)
              ? 0
              : -1;
    }
    if (r != 0) {
      error = "No connection to server";
      return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    return true;
  }

  // TLS 1.2 or later; the chain must verify against the system's authorities (and the
  // delivery trust file) and the certificate must name the host.
  bool StartTls(const std::string& host) {
    ctx = SSL_CTX_new(TLS_client_method());
    if (!ctx) return false;
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_default_verify_paths(ctx);
    const std::string trust = DeliveryTrustFile();
    if (!trust.empty()) SSL_CTX_load_verify_locations(ctx, trust.c_str(), nullptr);
    ssl = SSL_new(ctx);
    if (!ssl) return false;
    SSL_set_fd(ssl, fd);
    in_addr a{};
    if (inet_pton(AF_INET, host.c_str(), &a) == 1) {
      X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str());
    } else {
      SSL_set_tlsext_host_name(ssl, host.c_str());
      SSL_set1_host(ssl, host.c_str());
    }
    if (SSL_connect(ssl) != 1 || SSL_get_verify_result(ssl) != X509_V_OK) {
      SSL_free(ssl);
      ssl = nullptr;
      return false;
    }
    return true;
  }

  bool Send(const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
      const size_t piece = std::min<size_t>(1024, data.size() - done);
      if (ssl) {
        const int n = SSL_write(ssl, data.data() + done, static_cast<int>(piece));
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
      } else {
        const ssize_t n = ::send(fd, data.data() + done, piece, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
      }
    }
    return true;
  }

  // > 0 bytes read, 0 orderly close, < 0 error or time-out.
  int Receive(char* buf, int size) {
    for (;;) {
      if (ssl) {
        const int n = SSL_read(ssl, buf, size);
        if (n > 0) return n;
        const int e = SSL_get_error(ssl, n);
        if (e == SSL_ERROR_ZERO_RETURN) return 0;
        if (e == SSL_ERROR_SYSCALL && errno == EINTR) continue;
        return -1;
      }
      const ssize_t n = ::recv(fd, buf, static_cast<size_t>(size), 0);
      if (n < 0 && errno == EINTR) continue;
      return n < 0 ? -1 : static_cast<int>(n);
    }
  }
};

TSmtp::TSmtp(const std::string& server, int port, bool ssl, bool tls, const std::string& user,
             const std::string& password, int timeoutMs)
    : server_(server), conn_(std::make_unique<TConnection>()), timeoutMs_(timeoutMs) {
  try {
    conn_->timeoutMs = timeoutMs;
    port = SmtpDefaultPort(port, ssl, tls, user, password);
    if (!conn_->Connect(server, port)) {
      Fail(conn_->error);
      return;
    }
    if (ssl && !StartTls()) {
      Fail("SSL failed");
      return;
    }
    if (!Greet(true)) {
      Fail("HELO failed (" + FirstReplyLine() + ")");
      return;
    }
    serverOk_ = true;
    const bool hasCredentials = !user.empty() || !password.empty();
    if (!ssl) {
      tlsSupported_ =
          ContainsNoCase(reply_, "250-STARTTLS\r\n") || ContainsNoCase(reply_, "250 STARTTLS\r\n");
      // Credentials never travel in clear when the server can encrypt, and a session asked
      // to use TLS does not go on without it.
      tlsNeeded_ = tlsSupported_ && (tls || hasCredentials);
      if (tls && !tlsSupported_) {
        Fail("TLS failed");
        return;
      }
    }
    if (tlsNeeded_) {
      if (!Command("STARTTLS", "220") || !StartTls()) {
        Fail("TLS failed");
        return;
      }
      if (!Greet(false)) {
        Fail("2nd HELO failed (" + FirstReplyLine() + ")");
        return;
      }
    }
    tlsOk_ = true;
    authOk_ = true;
    std::string caps = reply_;
    std::replace(caps.begin(), caps.end(), '-', ' ');
    std::replace(caps.begin(), caps.end(), '=', ' ');
    const size_t at = Lower(caps).find("\r\n250 auth");
    if (at == std::string::npos) return;
    const size_t end = caps.find("\r\n", at + 2);
    const std::string authLine =
        caps.substr(at + 2, end == std::string::npos ? std::string::npos : end - at - 2) + " ";
    if (!ContainsNoCase(authLine, " LOGIN ")) return;
    authNeeded_ = true;
    if (!hasCredentials) return;
    if (!sslOk_ && !IsLoopbackHost(server)) {
      authOk_ = false;
      Fail("Authentication failed (the server offers no encryption for the password)");
      return;
    }
    if (!Command("AUTH LOGIN", "334") || !Command(EncodeBase64(user), "334") ||
        !Command(EncodeBase64(password), "235")) {
      authOk_ = false;
      Fail("Authentication failed (" + FirstReplyLine() + ")");
    }
  } catch (...) {
    authOk_ = false;
    Fail("SMTP session failed");
  }
}

TSmtp::~TSmtp() {
  try {
    if (conn_ && conn_->fd >= 0) {
      if (finalNeeded_ && !finalDone_) Command("\r\n.", "250");
      if (serverOk_ && !quitDone_) {
        Command("RSET", "250");
        Command("QUIT", "221");
      }
    }
  } catch (...) {
  }
}

bool TSmtp::Fail(const std::string& why) {
  lastError_ = why;
  return false;
}

std::string TSmtp::FirstReplyLine() const {
  return TrimText(reply_.substr(0, reply_.find("\r\n")));
}

bool TSmtp::StartTls() {
  if (!conn_->StartTls(server_)) return false;
  sslOk_ = true;
  return true;
}

bool TSmtp::Greet(bool readGreeting) {
  if (readGreeting && !ReadReply("220")) return false;
  const std::string name = ComputerNameText().empty() ? "localhost" : ComputerNameText();
  return Command("EHLO " + name, "250") || Command("HELO " + name, "250");
}

bool TSmtp::SendText(const std::string& text) { return conn_->Send(text); }

bool TSmtp::Command(const std::string& command, const std::string& expect) {
  if (!SendText(command + "\r\n")) {
    reply_.clear();
    return false;
  }
  return ReadReply(expect);
}

bool TSmtp::ReadReply(const std::string& expect) {
  reply_.clear();
  char buf[4096];
  while (!SmtpReplyComplete(reply_)) {
    const int n = conn_->Receive(buf, sizeof buf);
    if (n == 0) return true;  // closed in order: counts as an answer
    if (n < 0) return false;
    reply_.append(buf, static_cast<size_t>(n));
  }
  return reply_.rfind(expect, 0) == 0;
}

bool TSmtp::SendMail(const std::string& mailFrom, const std::string& rcptTo,
                     const std::string& replyTo, const std::string& subject,
                     const std::string& body) {
  if (!authOk_) return false;
  for (const std::string* v : {&mailFrom, &rcptTo, &replyTo, &subject})
    if (HasLineBreak(*v)) return Fail("Invalid mail header value");
  if (!Command("MAIL FROM:" + MailboxText(mailFrom, false), "250"))
    return Fail("MAIL FROM refused (" + FirstReplyLine() + ")");
  std::string list = rcptTo;
  CountRecipients(list);
  int accepted = 0;
  std::string first;
  size_t pos = 0;
  while (pos < list.size()) {
    size_t end = list.find(',', pos);
    if (end == std::string::npos) end = list.size();
    const std::string r = list.substr(pos, end - pos);
    if (first.empty()) first = r;
    if (Command("RCPT TO:" + MailboxText(r, false), "250")) ++accepted;
    pos = end + 1;
  }
  if (accepted == 0) return Fail("No recipient accepted (" + FirstReplyLine() + ")");
  if (!Command("DATA", "354")) return Fail("DATA refused (" + FirstReplyLine() + ")");
  finalNeeded_ = true;
  std::string charset, encoding, text;
  if (NeedsUnicode(body)) {
    charset = "utf-8";
    encoding = "base64";
    text = EncodeBase64(body);
  } else {
    charset = "iso-8859-1";
    encoding = "8bit";
    text = Latin1(body);
    // A line of a single "." would end the data.
    for (size_t p = 0; (p = text.find("\r\n.\r\n", p)) != std::string::npos; p += 3)
      text.replace(p, 5, "\r\n. \r\n");
    if (text.rfind(".\r\n", 0) == 0 || text == ".") text.insert(1, " ");
    // Any line starting with "." gets it doubled, which the server takes away again: without
    // this a line ".x" would arrive as "x".
    if (!text.empty() && text[0] == '.') text.insert(0, ".");
    for (size_t p = 0; (p = text.find("\r\n.", p)) != std::string::npos; p += 4)
      text.insert(p + 2, ".");
  }
  const std::string b = MimeBoundary();
  std::string m;
  m += "To: " + MailboxText(first, true) + "\r\n";
  m += "From: " + MailboxText(mailFrom, true) + "\r\n";
  m += "Reply-To: " + MailboxText(replyTo.empty() ? mailFrom : replyTo, true) + "\r\n";
  m += "Subject: " + EncodeSubject(subject) + "\r\n";
  m += "Date: " + SmtpDateText() + "\r\n";
  m += "Message-ID: " + NewMessageId() + "\r\n";
  m += "MIME-Version: 1.0\r\n";
  m += "Content-Type: multipart/mixed; boundary=\"" + b + "\"\r\n";
  m += "\r\n";
  m += "This is a multi-part message in MIME format.\r\n";
  m += "\r\n";
  m += "--" + b + "\r\n";
  m += "Content-Type: text/plain; charset=\"" + charset + "\"\r\n";
  m += "Content-Transfer-Encoding: " + encoding + "\r\n";
  m += "\r\n";
  m += text + "\r\n";
  return SendText(m) || Fail("Sending the mail failed");
}

bool TSmtp::SendFile(const std::string& path, const std::string& sendAs, TProgressAlert* pa) {
  struct TFinish {
    TProgressAlert* pa;
    ~TFinish() {
      if (pa) pa->AreaDone();
    }
  } finish{pa};
  if (!finalNeeded_ || finalDone_) return false;
  if (HasLineBreak(sendAs) || sendAs.find('"') != std::string::npos)
    return Fail("Invalid attachment name");
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail("Attachment cannot be read");
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  in.seekg(0);
  const std::string name =
      NeedsUnicode(sendAs) ? "=?UTF-8?B?" + EncodeBase64(sendAs) + "?=" : Latin1(sendAs);
  const std::string b = MimeBoundary();
  std::string head = "--" + b + "\r\n";
  head += "Content-Type: " + MimeTypeOfFile(sendAs) + "; name=\"" + name + "\"\r\n";
  head += "Content-Transfer-Encoding: base64\r\n";
  head += "Content-Disposition: attachment; filename=\"" + name + "\"\r\n\r\n";
  if (!SendText(head)) return Fail("Sending the attachment failed");
  std::streamoff done = 0;
  char piece[255];
  while (done < size) {
    const std::streamoff want = std::min<std::streamoff>(255, size - done);
    in.read(piece, want);
    if (in.gcount() != want) {
      SendText("\r\n");
      return Fail("Attachment cannot be read");
    }
    if (!SendText(EncodeBase64Buffer(piece, want) + "\r\n"))
      return Fail("Sending the attachment failed");
    done += want;
    if (pa) pa->SetPosition(static_cast<int>(done * 1000 / size));
  }
  return true;
}

bool TSmtp::Finalize() {
  bool ok = true;
  if (finalNeeded_ && !finalDone_) {
    ok = SendText("--" + MimeBoundary() + "--\r\n") && Command("\r\n.", "250");
    finalDone_ = true;
    if (!ok) Fail("The mail was not accepted (" + FirstReplyLine() + ")");
  }
  if (serverOk_ && !quitDone_) {
    ok = Command("QUIT", "221") && ok;
    quitDone_ = true;
  }
  return ok;
}

namespace {

// One session to one recipient list (server empty: the first recipient's exchanger).
bool SmtpDeliver(const TSmtpRoute& route, const std::string& rcpt,
                 const std::vector<size_t>& opened, TProgressAlert* pa, std::string& error) {
  std::string server = route.server;
  int port = route.port;
  if (server.empty()) {
    server = route.findMx ? route.findMx(rcpt) : std::string();
    port = route.mxPort;
    if (pa) pa->AreaDone();
    if (server.empty()) {
      error = "Server not found (no mail exchanger for " + rcpt + ")";
      return false;
    }
  }
  TSmtp smtp(server, port, route.ssl, route.tls, route.user, route.password, route.timeoutMs);
  if (pa) pa->AreaDone();
  const std::string from = route.mailFrom.empty() ? rcpt : route.mailFrom;
  bool ok = smtp.SendMail(from, rcpt, route.replyTo, route.subject, route.body);
  if (pa) pa->AreaDone();
  for (size_t i : opened) {
    if (!ok) break;
    ok = smtp.SendFile(route.files[i], i < route.sendAs.size() ? route.sendAs[i] : route.files[i],
                       pa);
  }
  if (ok) ok = smtp.Finalize();
  if (!ok) error = smtp.LastErrorStr();
  return ok;
}

}  // namespace

bool SendBySmtp(const TSmtpRoute& route, TProgressAlert* pa, std::string* lastError) {
  std::string error;
  try {
    std::vector<size_t> opened;
    std::vector<int64_t> sizes;
    for (size_t i = 0; i < route.files.size(); ++i) {
      struct stat st {};
      if (::stat(route.files[i].c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
          ::access(route.files[i].c_str(), R_OK) == 0) {
        opened.push_back(i);
        sizes.push_back(st.st_size);
      }
    }
    auto addGroup = [&](bool lookup) {
      if (!pa) return;
      if (lookup) pa->AddArea(500, "MxLookMsg");
      pa->AddArea(500, "ConnMsg");
      pa->AddArea(100, "SendMailMsg");
      for (int64_t s : sizes) pa->AddArea(s / 16, "SendAttMsg");
      pa->AddArea(1000, "SendFinalMsg");
    };
    if (pa) pa->AddArea(500, "PrepAttMsg");
    addGroup(route.server.empty());
    if (pa) pa->AreaDone();
    std::string list = route.rcptTo;
    const int count = CountRecipients(list);
    bool any = false;
    if (!route.server.empty()) {
      any = SmtpDeliver(route, list, opened, pa, error);
    } else {
      for (int i = 1; i < count; ++i) addGroup(true);
      size_t pos = 0;
      while (pos < list.size()) {
        size_t end = list.find(',', pos);
        if (end == std::string::npos) end = list.size();
        std::string one;
        any = SmtpDeliver(route, list.substr(pos, end - pos), opened, pa, one) || any;
        if (!one.empty()) error = one;
        pos = end + 1;
      }
    }
    if (lastError) *lastError = any ? std::string() : error;
    return any;
  } catch (...) {
    if (lastError) *lastError = "SMTP delivery failed";
    return false;
  }
}

}  // namespace zr
