#include "platform/net/Tls.h"

#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/net/NetErrors.h"

namespace zr {

std::string TlsErrorText() {
  std::string text;
  while (const unsigned long code = ERR_get_error()) {
    char buffer[256];
    ERR_error_string_n(code, buffer, sizeof buffer);
    if (!text.empty()) text += "; ";
    text += buffer;
  }
  return text;
}

namespace {

int PasswordCallback(char* buffer, int size, int /*rwflag*/, void* userdata) {
  const auto* source = static_cast<const TTlsContext::PasswordSource*>(userdata);
  if (!source || !*source || size <= 0) return 0;
  const std::string password = (*source)();
  const int n = static_cast<int>(std::min<size_t>(password.size(), static_cast<size_t>(size)));
  std::memcpy(buffer, password.data(), static_cast<size_t>(n));
  return n;
}

// A missing or unreadable file is named with the system's reason alone: OpenSSL's error
// chain for it says the same in three lines of library codes.
void CheckReadable(const char* what, const std::string& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    throw ETlsError(std::string("Cannot read the ") + what + " " + file + ": " +
                    std::strerror(errno));
  ::close(fd);
}

[[noreturn]] void Fail(const std::string& what) {
  const std::string reason = TlsErrorText();
  throw ETlsError(what + (reason.empty() ? "" : ": " + reason));
}

}  // namespace

TTlsContext::TTlsContext(const TFiles& files, PasswordSource password)
    : password_(std::move(password)) {
  ERR_clear_error();
  ctx_ = SSL_CTX_new(TLS_server_method());
  if (!ctx_) Fail("Cannot create the TLS context");
  try {
    if (SSL_CTX_set_min_proto_version(ctx_, TLS1_2_VERSION) != 1)
      Fail("Cannot set the TLS version");
    SSL_CTX_set_default_passwd_cb(ctx_, &PasswordCallback);
    SSL_CTX_set_default_passwd_cb_userdata(ctx_, &password_);
    CheckReadable("certificate file", files.cert);
    CheckReadable("key file", files.key);
    if (!files.root.empty()) CheckReadable("root certificate file", files.root);
    if (SSL_CTX_use_certificate_chain_file(ctx_, files.cert.c_str()) != 1)
      Fail("Cannot load the certificate file " + files.cert);
    if (SSL_CTX_use_PrivateKey_file(ctx_, files.key.c_str(), SSL_FILETYPE_PEM) != 1)
      Fail("Cannot load the key file " + files.key);
    if (SSL_CTX_check_private_key(ctx_) != 1)
      Fail("The key file " + files.key + " does not match the certificate");
    if (!files.root.empty() &&
        SSL_CTX_load_verify_locations(ctx_, files.root.c_str(), nullptr) != 1)
      Fail("Cannot load the root certificate file " + files.root);
    SSL_CTX_set_options(ctx_, SSL_OP_NO_RENEGOTIATION);
    SSL_CTX_set_mode(ctx_, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  } catch (...) {
    SSL_CTX_free(ctx_);
    ctx_ = nullptr;
    throw;
  }
}

TTlsContext::~TTlsContext() { SSL_CTX_free(ctx_); }

TTlsTransport::TTlsTransport(TTlsContext& context, std::unique_ptr<ITransport> inner)
    : inner_(std::move(inner)) {
  ERR_clear_error();
  ssl_ = SSL_new(context.Native());
  if (!ssl_ || SSL_set_fd(ssl_, inner_->Fd()) != 1) Fail("Cannot start TLS");
}

TTlsTransport::~TTlsTransport() { SSL_free(ssl_); }

namespace {

// Maps an OpenSSL result that made no progress.
ssize_t Stalled(SSL* ssl, int result, bool writing) {
  const int error = SSL_get_error(ssl, result);
  switch (error) {
    case SSL_ERROR_WANT_READ:
      return writing ? ITransport::ioWantRead : ITransport::ioWouldBlock;
    case SSL_ERROR_WANT_WRITE:
      return writing ? ITransport::ioWouldBlock : ITransport::ioWantWrite;
    case SSL_ERROR_ZERO_RETURN:
      ERR_clear_error();
      throw EConnClosed();
    case SSL_ERROR_SYSCALL: {
      const std::string reason = TlsErrorText();
      if (reason.empty()) throw EConnClosed();
      throw ETlsError(reason);
    }
    default:
      Fail("TLS failed");
  }
}

}  // namespace

ssize_t TTlsTransport::Handshake() {
  ERR_clear_error();
  const int r = SSL_accept(ssl_);
  if (r == 1) return 1;
  if (r == 0) Fail("TLS handshake refused");
  return Stalled(ssl_, r, false);
}

ssize_t TTlsTransport::Read(char* buffer, size_t size) {
  ERR_clear_error();
  size_t got = 0;
  const int r = SSL_read_ex(ssl_, buffer, size, &got);
  if (r == 1) return static_cast<ssize_t>(got);
  return Stalled(ssl_, r, false);
}

ssize_t TTlsTransport::Write(const char* data, size_t size) {
  ERR_clear_error();
  size_t written = 0;
  const int r = SSL_write_ex(ssl_, data, size, &written);
  if (r == 1) return static_cast<ssize_t>(written);
  return Stalled(ssl_, r, true);
}

size_t TTlsTransport::Pending() const { return static_cast<size_t>(SSL_pending(ssl_)); }

}  // namespace zr
