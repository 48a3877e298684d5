#pragma once
// TLS for the secure listeners, with OpenSSL 3: TLS 1.2 at least (1.3 allowed). One
// context per secure listener holds the key, certificate and root certificate files.
#include <functional>
#include <memory>
#include <string>

#include "platform/net/Transport.h"

typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_st SSL;

namespace zr {

class TTlsContext {
 public:
  struct TFiles {
    std::string key;   // private key (PEM), perhaps encrypted
    std::string cert;  // certificate or chain (PEM)
    std::string root;  // root certificate (PEM); may be empty
  };
  // The key's password is asked for when the key file is encrypted.
  using PasswordSource = std::function<std::string()>;

  // Loads the files; raises ETlsError naming the file and the TLS library's reason.
  TTlsContext(const TFiles& files, PasswordSource password);
  ~TTlsContext();
  TTlsContext(const TTlsContext&) = delete;
  TTlsContext& operator=(const TTlsContext&) = delete;

  SSL_CTX* Native() const { return ctx_; }

 private:
  SSL_CTX* ctx_ = nullptr;
  PasswordSource password_;
};

// The server side of TLS over another transport (a socket).
class TTlsTransport final : public ITransport {
 public:
  TTlsTransport(TTlsContext& context, std::unique_ptr<ITransport> inner);
  ~TTlsTransport() override;
  // 1 when done, else ioWouldBlock (wants to read) or ioWantWrite. Raises ETlsError.
  ssize_t Handshake();
  ssize_t Read(char* buffer, size_t size) override;
  ssize_t Write(const char* data, size_t size) override;
  size_t Pending() const override;
  int Fd() const override { return inner_->Fd(); }

 private:
  std::unique_ptr<ITransport> inner_;
  SSL* ssl_ = nullptr;
};

// The TLS library's queued error texts, joined ("" when none), and clears the queue.
std::string TlsErrorText();

}  // namespace zr
