#pragma once
// Mailing a bug report: the SMTP client (greeting, STARTTLS or TLS from the start, AUTH
// LOGIN, MIME multipart message with base64 attachments) and the route that either uses one
// configured server or each recipient's mail exchanger. TLS is OpenSSL with TLS 1.2 at
// least, and the server's certificate chain and host name are always verified. Header
// values holding CR or LF are refused. Passwords are never logged. Nothing raises; every
// wait is bounded (SmtpTimeoutMs).
#include <memory>
#include <string>
#include <vector>

namespace zr {

class TProgressAlert;

inline constexpr int kSmtpTimeoutMs = 7000;

// Recipient lists: "," or ";" separated; normalized to "," without blanks around entries.
int CountRecipients(std::string& list);
// Command form "<box>"; header form keeps the display name (B-encoded when it needs UTF-8).
std::string MailboxText(const std::string& address, bool headerForm);
std::string MimeTypeOfFile(const std::string& fileName);
std::string MimeBoundary();  // made once per process
std::string SmtpDateText();  // e.g. "5 Mar 2026 14:03:09 UT"
std::string NewMessageId();  // "<" + 16 hex digits + "@vexExcept>"
// Whether a reply is complete: longer than 2, ends with CRLF, last line's 4th char blank.
bool SmtpReplyComplete(const std::string& reply);
// The port used for 0: 465 with ssl, 587 with tls and credentials, else 25.
int SmtpDefaultPort(int port, bool ssl, bool tls, const std::string& user,
                    const std::string& password);
// "=?ISO-8859-1?Q?...?=" or "=?UTF-8?B?...?=".
std::string EncodeSubject(const std::string& subject);

// Certificates trusted besides the system's (a PEM file; tests use their own authority).
void SetDeliveryTrustFile(const std::string& pemFile);
std::string DeliveryTrustFile();

// Whether a configured host is this computer: "localhost" or a loopback address as written.
// A name that merely resolves to one does not count. Credentials go without TLS only there.
bool IsLoopbackHost(const std::string& host);

class TSmtp {
 public:
  TSmtp(const std::string& server, int port, bool ssl, bool tls, const std::string& user,
        const std::string& password, int timeoutMs = kSmtpTimeoutMs);
  ~TSmtp();
  TSmtp(const TSmtp&) = delete;
  TSmtp& operator=(const TSmtp&) = delete;

  bool ServerOk() const { return serverOk_; }
  bool TlsSupported() const { return tlsSupported_; }
  bool TlsOk() const { return sslOk_; }  // the session runs over TLS
  bool AuthNeeded() const { return authNeeded_; }
  bool AuthOk() const { return authOk_; }  // ready to send
  const std::string& LastErrorStr() const { return lastError_; }

  bool SendMail(const std::string& mailFrom, const std::string& rcptTo, const std::string& replyTo,
                const std::string& subject, const std::string& body);
  // One attachment from a file; the progress (when given) moves in thousandths.
  bool SendFile(const std::string& path, const std::string& sendAs, TProgressAlert* pa);
  bool Finalize();

 private:
  struct TConnection;
  bool Command(const std::string& command, const std::string& expect);
  bool ReadReply(const std::string& expect);
  bool SendText(const std::string& text);
  bool Greet(bool readGreeting);
  bool StartTls();
  bool Fail(const std::string& why);
  std::string FirstReplyLine() const;

  std::string server_;
  std::unique_ptr<TConnection> conn_;
  int timeoutMs_;
  std::string reply_;
  std::string lastError_;
  bool serverOk_ = false, sslOk_ = false, tlsSupported_ = false, tlsNeeded_ = false, tlsOk_ = false;
  bool authNeeded_ = false, authOk_ = false, finalNeeded_ = false, finalDone_ = false,
       quitDone_ = false;
};

// Resolves the mail exchanger of an address's domain (bound by delivery; empty when none).
using TMxFinder = std::string (*)(const std::string& address);

struct TSmtpRoute {
  std::string server;  // empty: each recipient's mail exchanger
  int port = 25;
  bool ssl = false, tls = false;
  std::string user, password;
  std::string mailFrom, rcptTo, replyTo, subject, body;
  std::vector<std::string> files, sendAs;  // attachments
  TMxFinder findMx = nullptr;
  int mxPort = 25;  // where exchangers listen (tests move it to a loopback fake)
  int timeoutMs = kSmtpTimeoutMs;
};
// True when at least one session delivered the mail; why the last one failed otherwise.
bool SendBySmtp(const TSmtpRoute& route, TProgressAlert* pa, std::string* lastError = nullptr);

}  // namespace zr
