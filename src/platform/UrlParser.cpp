#include "platform/UrlParser.h"

#include <curl/curl.h>

namespace zr {

std::string UrlHostPart(std::string_view url) noexcept {
  try {
    CURLU* h = curl_url();
    if (!h) return {};
    std::string text(url);
    std::string out;
    if (text.find('\0') == std::string::npos &&
        curl_url_set(h, CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
      char* host = nullptr;
      if (curl_url_get(h, CURLUPART_HOST, &host, 0) == CURLUE_OK && host) out = host;
      curl_free(host);
    }
    curl_url_cleanup(h);
    return out;
  } catch (...) {
    return {};
  }
}

}  // namespace zr
