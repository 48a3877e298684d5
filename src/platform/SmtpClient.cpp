#include "platform/SmtpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace zr {

namespace {

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A host that cannot change the URL: letters, digits, ".", "-", and ":" for IPv6.
bool HostOK(const std::string& host) {
  if (host.empty() || host.size() > 253) return false;
  for (char c : host) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '.' || c == '-' || c == ':';
    if (!ok) return false;
  }
  return true;
}

struct ReadState {
  const std::string* data;
  size_t pos = 0;
};

size_t ReadBody(char* buffer, size_t size, size_t count, void* user) {
  auto* st = static_cast<ReadState*>(user);
  size_t n = std::min(size * count, st->data->size() - st->pos);
  std::memcpy(buffer, st->data->data() + st->pos, n);
  st->pos += n;
  return n;
}

}  // namespace

std::string SmtpSend(const TSmtpRequest& r) noexcept {
  try {
    if (!HostOK(r.host)) return "Invalid SMTP host";
    if (r.port <= 0 || r.port > 65535) return "Invalid SMTP port";
    if (r.recipients.empty()) return "No recipients";
    GlobalInit();
    CURL* c = curl_easy_init();
    if (!c) return "SMTP client could not be created";
    const bool v6 = r.host.find(':') != std::string::npos;
    const std::string url = std::string(r.implicitTLS ? "smtps://" : "smtp://") +
                            (v6 ? "[" + r.host + "]" : r.host) + ":" + std::to_string(r.port);
    char errbuf[CURL_ERROR_SIZE] = {0};
    curl_slist* rcpt = nullptr;
    for (const std::string& a : r.recipients)
      rcpt = curl_slist_append(rcpt, ("<" + a + ">").c_str());
    ReadState st{&r.message};
    const std::string from = "<" + r.mailFrom + ">";
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);  // no SIGALRM for time-outs in a threaded server
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, r.connectTimeoutSec);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, r.readTimeoutSec);
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.c_str());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt);
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, ReadBody);
    curl_easy_setopt(c, CURLOPT_READDATA, &st);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(r.message.size()));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    if (!r.caFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, r.caFile.c_str());
    if (!r.userName.empty()) {
      curl_easy_setopt(c, CURLOPT_USERNAME, r.userName.c_str());
      curl_easy_setopt(c, CURLOPT_PASSWORD, r.password.c_str());
    }
    CURLcode rc = curl_easy_perform(c);
    curl_slist_free_all(rcpt);
    curl_easy_cleanup(c);
    if (rc == CURLE_OK) return {};
    return errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "SMTP failure";
  }
}

}  // namespace zr
