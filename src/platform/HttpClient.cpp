#include "platform/HttpClient.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace zr {

namespace {

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Collect {
  std::string* body = nullptr;
  size_t limit = 0;
  bool overflow = false;
  std::string statusLine;
};

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  auto* c = static_cast<Collect*>(user);
  const size_t n = size * count;
  if (c->body->size() + n > c->limit) {
    c->overflow = true;
    return 0;  // aborts the transfer
  }
  c->body->append(data, n);
  return n;
}

// Keeps the last status line (after redirects or a "100 Continue" the final one wins).
size_t ReadHeader(char* data, size_t size, size_t count, void* user) {
  auto* c = static_cast<Collect*>(user);
  const size_t n = size * count;
  std::string line(data, n);
  if (line.rfind("HTTP/", 0) == 0) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    c->statusLine = line;
  }
  return n;
}

THttpResult Perform(const std::string& url, const std::string* postBody,
                    const std::string& contentType, const THttpOptions& o) {
  GlobalInit();
  THttpResult r;
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> h(curl_easy_init(), curl_easy_cleanup);
  if (!h) {
    r.error = "HTTP client could not be created";
    return r;
  }
  CURL* c = h.get();
  char errbuf[CURL_ERROR_SIZE] = {0};
  Collect col;
  col.body = &r.body;
  col.limit = o.maxBodyBytes;
  curl_slist* headers = nullptr;

  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);  // no SIGALRM for time-outs in a threaded server
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, o.followRedirects ? 1L : 0L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(o.timeoutMs > 0 ? o.timeoutMs : 0));
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(o.timeoutMs > 0 ? o.timeoutMs : 0));
  if (!o.userAgent.empty()) curl_easy_setopt(c, CURLOPT_USERAGENT, o.userAgent.c_str());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, WriteBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &col);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, ReadHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &col);
  if (postBody) {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, postBody->data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(postBody->size()));
    if (!contentType.empty()) {
      headers = curl_slist_append(headers, ("Content-Type: " + contentType).c_str());
    }
    // No "Expect: 100-continue" round trip for small form posts.
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
  }

  const CURLcode rc = curl_easy_perform(c);
  curl_slist_free_all(headers);
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.status);

  if (col.overflow) {
    r.error = "Reply larger than " + std::to_string(o.maxBodyBytes) + " bytes";
  } else if (rc != CURLE_OK) {
    r.error = errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
  } else if (r.status < 200 || r.status > 299) {
    r.error = col.statusLine.empty() ? "HTTP status " + std::to_string(r.status) : col.statusLine;
  } else {
    r.ok = true;
  }
  return r;
}

}  // namespace

THttpResult HttpGet(const std::string& url, const THttpOptions& options) noexcept {
  try {
    return Perform(url, nullptr, {}, options);
  } catch (const std::exception& e) {
    THttpResult r;
    r.error = e.what();
    return r;
  } catch (...) {
    return THttpResult{false, 0, {}, "HTTP request failed"};
  }
}

THttpResult HttpPost(const std::string& url, const std::string& body,
                     const std::string& contentType, const THttpOptions& options) noexcept {
  try {
    return Perform(url, &body, contentType, options);
  } catch (const std::exception& e) {
    THttpResult r;
    r.error = e.what();
    return r;
  } catch (...) {
    return THttpResult{false, 0, {}, "HTTP request failed"};
  }
}

}  // namespace zr
