// The secure listeners with a key and certificate made here: TLS 1.2 served, TLS 1.1
// refused with the protocol-version alert, an encrypted key opened with SSLPassword.
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "foundation/EventLog.h"
#include "foundation/Globals.h"
#include "net/Listeners.h"
#include "net/NetTestClient.h"
#include "support/SettingOverride.h"

namespace zr {
namespace {

using nettest::TClient;

// A self-signed certificate for "localhost" and its key, the key encrypted when a
// password is given.
void MakeKeyAndCertificate(const std::string& keyFile, const std::string& certFile,
                           const std::string& password) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  ASSERT_NE(key, nullptr);
  X509* cert = X509_new();
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert), 0);
  X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
  X509_set_issuer_name(cert, name);
  ASSERT_GT(X509_sign(cert, key, EVP_sha256()), 0);
  FILE* f = std::fopen(certFile.c_str(), "w");
  PEM_write_X509(f, cert);
  std::fclose(f);
  f = std::fopen(keyFile.c_str(), "w");
  if (password.empty()) {
    PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
  } else {
    PEM_write_PrivateKey(f, key, EVP_aes_256_cbc(),
                         reinterpret_cast<const unsigned char*>(password.data()),
                         static_cast<int>(password.size()), nullptr, nullptr);
  }
  std::fclose(f);
  X509_free(cert);
  EVP_PKEY_free(key);
}

// A TLS client limited to one protocol version on a loopback connection.
class TTlsClient {
 public:
  TTlsClient(uint16_t port, int version) : socket_(port) {
    ctx_ = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_min_proto_version(ctx_, version);
    SSL_CTX_set_max_proto_version(ctx_, version);
    if (version < TLS1_2_VERSION) {
      // OpenSSL 3 refuses old versions on its own side unless told otherwise.
      SSL_CTX_set_security_level(ctx_, 0);
      SSL_CTX_set_cipher_list(ctx_, "DEFAULT@SECLEVEL=0");
    }
    ssl_ = SSL_new(ctx_);
    SSL_set_fd(ssl_, socket_.Fd());
    ERR_clear_error();
    connected_ = SSL_connect(ssl_) == 1;
    if (!connected_) error_ = ERR_GET_REASON(ERR_peek_last_error());
  }
  ~TTlsClient() {
    SSL_free(ssl_);
    SSL_CTX_free(ctx_);
  }
  bool Connected() const { return connected_; }
  int Error() const { return error_; }
  std::string Version() const { return SSL_get_version(ssl_); }
  void Send(const std::string& text) {
    SSL_write(ssl_, text.data(), static_cast<int>(text.size()));
  }
  std::string ReadAll() {
    std::string out;
    char buffer[4096];
    for (;;) {
      const int n = SSL_read(ssl_, buffer, sizeof buffer);
      if (n <= 0) return out;
      out.append(buffer, static_cast<size_t>(n));
    }
  }

 private:
  TClient socket_;
  SSL_CTX* ctx_ = nullptr;
  SSL* ssl_ = nullptr;
  bool connected_ = false;
  int error_ = 0;
};

class TlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("zr_tls_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    key_ = (dir_ / "key.pem").string();
    cert_ = (dir_ / "cert.pem").string();
  }
  void TearDown() override {
    FreeListeners();
    std::filesystem::remove_all(dir_);
  }
  uint16_t Port(TListenerKind kind) {
    const auto ports = ListenerPorts(kind);
    return ports.empty() ? 0 : ports[0];
  }

  std::filesystem::path dir_;
  std::string key_, cert_;
  SettingOverride localIP_{vtLocalIP, "127.0.0.1"};
  SettingOverride httpPort_{vtHTTPPort, "0"};
  SettingOverride wsPort_{vtWSPort, "0"};
  SettingOverride httpsPort_{vtHTTPSPort, "0"};
  SettingOverride wssPort_{vtWSSPort, "0"};
  SettingOverride ssl_{vtSSL, "Yes"};
  SettingOverride keyFile_{vtSSLKey, ""};
  SettingOverride certFile_{vtSSLCert, ""};
  SettingOverride originPolicy_{vtSameOriginPolicy, "No"};
};

TEST_F(TlsTest, Tls12IsServedAndTls11Refused) {
  MakeKeyAndCertificate(key_, cert_, "");
  SettingOverride key(vtSSLKey, key_);
  SettingOverride cert(vtSSLCert, cert_);
  StartListeners();
  ASSERT_NE(Port(lkHTTPSServer), 0);
  ASSERT_NE(Port(lkWSSServer), 0);
  {
    TTlsClient client(Port(lkHTTPSServer), TLS1_2_VERSION);
    ASSERT_TRUE(client.Connected()) << client.Error();
    EXPECT_EQ(client.Version(), "TLSv1.2");
    client.Send("GET /x HTTP/1.1\r\nHost: localhost\r\n\r\n");
    EXPECT_EQ(client.ReadAll().rfind("HTTP/1.1 404 Not Found\r\n", 0),
              0u);  // the player side's stand-in
  }
  {
    Globals().SetRunning(false);
    TTlsClient client(Port(lkWSSServer), TLS1_2_VERSION);
    ASSERT_TRUE(client.Connected());
    client.Send(
        "GET /admin HTTP/1.1\r\nHost: localhost\r\nSec-WebSocket-Key: "
        "dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n");
    EXPECT_EQ(client.ReadAll().rfind("HTTP/1.1 101 Switching Protocols\r\n", 0), 0u);
  }
  for (const TListenerKind kind : {lkHTTPSServer, lkWSSServer}) {
    TTlsClient client(Port(kind), TLS1_1_VERSION);
    EXPECT_FALSE(client.Connected());
    EXPECT_EQ(client.Error(), SSL_R_TLSV1_ALERT_PROTOCOL_VERSION)
        << ERR_reason_error_string(ERR_PACK(ERR_LIB_SSL, 0, client.Error()));
  }
}

TEST_F(TlsTest, EncryptedKeyOpensWithSSLPassword) {
  MakeKeyAndCertificate(key_, cert_, "s3cret pass");
  SettingOverride key(vtSSLKey, key_);
  SettingOverride cert(vtSSLCert, cert_);
  {
    SettingOverride password(vtSSLPassword, "wrong");
    const std::string before = LogData().GetAllErrors();
    StartListeners();
    const std::string errors = LogData().GetAllErrors().substr(before.size());
    EXPECT_NE(errors.find("Error starting game server: Cannot load the key file " + key_),
              std::string::npos)
        << errors;
    // The plain listeners activated before the failure stay up.
    EXPECT_NE(Port(lkHTTPServer), 0);
    EXPECT_EQ(Port(lkHTTPSServer), 0);
    FreeListeners();
  }
  SettingOverride password(vtSSLPassword, "s3cret pass");
  StartListeners();
  TTlsClient client(Port(lkHTTPSServer), TLS1_2_VERSION);
  EXPECT_TRUE(client.Connected());
}

}  // namespace
}  // namespace zr
