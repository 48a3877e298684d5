#include "crash/HttpUpload.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>

#include "crash/CrashCrypt.h"
#include "crash/ProgressAlert.h"
#include "crash/SmtpClient.h"
#include "crash/ThreadHelpers.h"
#include "platform/HostResolver.h"

namespace zr {

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string ReplaceAll(std::string s, const std::string& from, const std::string& to) {
  for (size_t p = 0; (p = s.find(from, p)) != std::string::npos; p += to.size())
    s.replace(p, from.size(), to);
  return s;
}

bool ReadWhole(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return true;
}

// A header word in a form part's header: quotes and line breaks cannot end the value.
std::string HeaderWord(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c != '"' && c != '\r' && c != '\n') out += c;
  return out;
}

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t Collect(char* data, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

// The scheme a 401 offers, the strongest first (curl has no Passport).
const char* const kClearTextRefusal =
    " is not sent unencrypted to another computer (HttpSsl is off)";

// The host of "user@host:port", "[v6]:port" or "host".
std::string HostOfServer(const std::string& server) {
  std::string host =
      server.substr(server.rfind('@') == std::string::npos ? 0 : server.rfind('@') + 1);
  if (!host.empty() && host[0] == '[') return host.substr(0, host.find(']') + 1);
  return host.substr(0, host.find(':'));
}

long PickAuthScheme(const std::string& headers) {
  std::string offered;
  std::istringstream in(headers);
  std::string line;
  while (std::getline(in, line))
    if (Lower(line).rfind("www-authenticate:", 0) == 0) offered += Lower(line) + "\n";
  if (offered.find(": negotiate") != std::string::npos) return CURLAUTH_NEGOTIATE;
  if (offered.find(": ntlm") != std::string::npos) return CURLAUTH_NTLM;
  if (offered.find(": digest") != std::string::npos) return CURLAUTH_DIGEST;
  if (offered.find(": basic") != std::string::npos) return CURLAUTH_BASIC;
  return 0;
}

struct TXmlElement {
  size_t start = 0, contentStart = 0, contentEnd = 0, end = 0;
};

// The next element of a step at or after from, inside [from, to).
bool FindElement(const std::string& d, const std::string& step, size_t from, size_t to,
                 TXmlElement& e) {
  const bool open = step.empty() || step.back() != '>';
  std::string tag = step.substr(1, open ? std::string::npos : step.size() - 2);
  size_t pos = from;
  while (true) {
    pos = d.find(step, pos);
    if (pos == std::string::npos || pos >= to) return false;
    const size_t after = pos + step.size();
    if (!open || (after < d.size() && (d[after] == ' ' || d[after] == '>' || d[after] == '/' ||
                                       d[after] == '\t' || d[after] == '\r' || d[after] == '\n')))
      break;
    pos = after;
  }
  const size_t gt = d.find('>', pos);
  if (gt == std::string::npos || gt >= to) return false;
  e.start = pos;
  e.contentStart = gt + 1;
  if (d[gt - 1] == '/') {
    e.contentEnd = e.end = gt + 1;
    return true;
  }
  int depth = 1;
  size_t scan = e.contentStart;
  while (depth > 0) {
    const size_t nextOpen = d.find("<" + tag, scan);
    const size_t nextClose = d.find("</" + tag + ">", scan);
    if (nextClose == std::string::npos || nextClose >= to) return false;
    if (nextOpen != std::string::npos && nextOpen < nextClose) {
      const char c = nextOpen + 1 + tag.size() < d.size() ? d[nextOpen + 1 + tag.size()] : '\0';
      if (c == '>' || c == ' ' || c == '\t' || c == '\r' || c == '\n') ++depth;
      scan = nextOpen + 1 + tag.size();
      continue;
    }
    if (--depth == 0) {
      e.contentEnd = nextClose;
      e.end = nextClose + tag.size() + 3;
    }
    scan = nextClose + tag.size() + 3;
  }
  return true;
}

std::string Content(const std::string& d, const TXmlElement& e) {
  std::string c = d.substr(e.contentStart, e.contentEnd - e.contentStart);
  size_t a = 0, b = c.size();
  while (a < b && static_cast<unsigned char>(c[a]) <= 32) ++a;
  while (b > a && static_cast<unsigned char>(c[b - 1]) <= 32) --b;
  c = c.substr(a, b - a);
  if (c.rfind("<![CDATA[", 0) == 0 && c.size() >= 12) c = c.substr(9, c.size() - 12);
  return c;
}

}  // namespace

std::string ReplaceReplyEntities(std::string text) {
  for (auto [from, to] : {std::pair{"&quot;", "\""}, std::pair{"&amp;", "&"},
                          std::pair{"&apos;", "'"}, std::pair{"&lt;", "<"}, std::pair{"&gt;", ">"}})
    text = ReplaceAll(text, from, to);
  return text;
}

std::string CleanMailField(const std::string& value) {
  std::string box = MailboxText(value, false);
  box.erase(std::remove(box.begin(), box.end(), '<'), box.end());
  box.erase(std::remove(box.begin(), box.end(), '>'), box.end());
  return box;
}

std::string BuildFormBody(const TFieldList& fields, const std::vector<TUploadFile>& files,
                          bool writeEncodings, int* filesSent) {
  const std::string b = MimeBoundary();
  std::string body;
  for (const auto& [name, value] : fields) {
    const bool unicode = NeedsUnicode(value);
    body += "\r\n--" + b + "\r\n";
    body += "Content-Disposition: form-data; name=\"" + HeaderWord(name) + "\"\r\n";
    body += std::string("Content-Type: text/plain; charset=\"") +
            (unicode ? "utf-8" : "iso-8859-1") + "\"\r\n";
    if (writeEncodings)
      body += std::string("Content-Transfer-Encoding: ") + (unicode ? "base64" : "8bit") + "\r\n";
    body += "\r\n";
    body += unicode ? (writeEncodings ? EncodeBase64(value) : value) : Latin1(value);
  }
  int sent = 0;
  for (const TUploadFile& f : files) {
    std::string bytes;
    if (!ReadWhole(f.path, bytes)) continue;
    body += "\r\n--" + b + "\r\n";
    body += "Content-Disposition: form-data; name=\"" + HeaderWord(f.field) + "\"; filename=\"" +
            HeaderWord(f.sendAs) + "\"\r\n";
    body += "Content-Type: application/octet-stream\r\n\r\n";
    body += bytes;
    ++sent;
  }
  body += "\r\n--" + b + "--\r\n";
  if (filesSent) *filesSent = sent;
  return body;
}

std::string ExtractXml(const std::string& data, const std::string& elements, int extractIndex,
                       const std::string& nameElement, const std::string& name, bool resolveName,
                       std::vector<std::string>* names) {
  try {
    std::vector<std::string> steps;
    for (size_t p = 0; p <= elements.size();) {
      size_t bar = elements.find('|', p);
      if (bar == std::string::npos) bar = elements.size();
      steps.push_back(elements.substr(p, bar - p));
      p = bar + 1;
    }
    if (steps.empty()) return {};
    // The matched element of each step on the way down (for extractIndex).
    std::vector<TXmlElement> path;
    std::string result;
    bool done = false;
    // Depth-first over every match of every step, in document order.
    std::function<void(size_t, size_t, size_t)> walk = [&](size_t level, size_t from, size_t to) {
      TXmlElement e;
      size_t pos = from;
      while (!done && FindElement(data, steps[level], pos, to, e)) {
        path.resize(level);
        path.push_back(e);
        if (level + 1 < steps.size()) {
          walk(level + 1, e.contentStart, e.contentEnd);
        } else if (name.empty() && !names) {
          result = Content(data, e);
          done = true;
        } else {
          TXmlElement n;
          const std::string matchName =
              FindElement(data, nameElement, e.contentStart, e.contentEnd, n) ? Content(data, n)
                                                                              : std::string();
          if (names) {
            names->push_back(matchName);
          } else if (resolveName) {
            TXmlElement s;
            if (matchName == name) {
              if (FindElement(data, "<string>", e.contentStart, e.contentEnd, s))
                result = Content(data, s);
              done = true;
            }
          } else if (Lower(matchName) == Lower(name)) {
            const size_t at =
                static_cast<size_t>(std::clamp(extractIndex, 0, static_cast<int>(path.size()) - 1));
            result = Content(data, path[at]);
            done = true;
          }
        }
        pos = e.end > pos ? e.end : pos + 1;
      }
    };
    walk(0, 0, data.size());
    return result;
  } catch (...) {
    return {};
  }
}

std::vector<std::string> XmlElements(const std::string& data, const std::string& step) {
  std::vector<std::string> out;
  TXmlElement e;
  size_t pos = 0;
  while (FindElement(data, step, pos, data.size(), e)) {
    out.push_back(Content(data, e));
    pos = e.end > pos ? e.end : pos + 1;
  }
  return out;
}

bool CheckListValue(std::string& value, const std::vector<std::string>& list,
                    const std::vector<std::string>* ids) {
  for (size_t i = 0; i < list.size(); ++i) {
    if (Lower(list[i]) == Lower(value)) {
      value = ids && i < ids->size() ? (*ids)[i] : list[i];
      return true;
    }
  }
  if (!list.empty()) value = ids && !ids->empty() ? ids->front() : list.front();
  return false;
}

bool CheckDoubleListValue(std::string& value1, const std::vector<std::string>& list1,
                          const std::string& value2, const std::vector<std::string>& list2,
                          const std::vector<std::string>* ids) {
  int first = -1;
  for (size_t i = 0; i < list1.size() && i < list2.size(); ++i) {
    if (Lower(list2[i]) != Lower(value2)) continue;
    if (first < 0) first = static_cast<int>(i);
    if (Lower(list1[i]) == Lower(value1)) {
      value1 = ids && i < ids->size() ? (*ids)[i] : list1[i];
      return true;
    }
  }
  if (first >= 0)
    value1 = ids && static_cast<size_t>(first) < ids->size() ? (*ids)[static_cast<size_t>(first)]
                                                             : list1[static_cast<size_t>(first)];
  return false;
}

TWinHttp::TWinHttp(const std::string& url, bool ssl, int port, bool ignoreRedirect,
                   const std::string& httpAuthUser, const std::string& httpAuthPassword,
                   const std::string& bugTrackerUser, const std::string& bugTrackerPassword,
                   TProgressAlert* pa, int timeoutMs)
    : ssl_(ssl),
      port_(port),
      ignoreRedirect_(ignoreRedirect),
      authUser_(httpAuthUser),
      authPassword_(httpAuthPassword),
      trackerUser_(bugTrackerUser),
      trackerPassword_(bugTrackerPassword),
      pa_(pa),
      timeoutMs_(timeoutMs) {
  std::string rest = url;
  const size_t scheme = rest.find("://");
  if (scheme != std::string::npos) rest = rest.substr(scheme + 3);
  const size_t slash = rest.find('/');
  server_ = rest.substr(0, slash);
  url_ = slash == std::string::npos ? std::string() : rest.substr(slash);
}

bool TWinHttp::InTheClear() const { return !ssl_ && !IsLoopbackHost(HostOfServer(server_)); }

bool TWinHttp::WithholdTrackerPassword() {
  if (trackerPassword_.empty() || !InTheClear()) return false;
  SetLastErrorStr(std::string("The bug tracker password") + kClearTextRefusal);
  return true;
}

void TWinHttp::SetLastErrorStr(const std::string& s) {
  lastErrorStr_ = s;
  lastErrorNo_ = s.empty() ? 0 : -1;
}

bool TWinHttp::Request(const std::string& verb, const std::string& path,
                       const std::vector<std::string>& headers, const std::string& body,
                       std::string& reply) {
  InitCurlOnce();
  for (int attempt = 0; attempt < 2; ++attempt) {
    CURL* c = curl_easy_init();
    if (!c) {
      SetLastErrorStr("HTTP client not available");
      return false;
    }
    std::string responseBody, responseHeaders;
    const int port = port_ ? port_ : (ssl_ ? 443 : 80);
    const std::string target =
        std::string(ssl_ ? "https://" : "http://") + server_ + ":" + std::to_string(port) + path;
    curl_slist* list = nullptr;
    for (const std::string& h : headers) list = curl_slist_append(list, h.c_str());
    curl_easy_setopt(c, CURLOPT_URL, target.c_str());
    // Names resolve through the process's resolver (tests map their own names to loopback).
    const std::string host = HostOfServer(server_);
    in_addr literal{};
    std::string address;
    if (!host.empty() && host[0] != '[' && inet_pton(AF_INET, host.c_str(), &literal) != 1)
      address = ResolveHostAddress(host, false);
    curl_slist* resolve = nullptr;
    if (!address.empty())
      resolve =
          curl_slist_append(nullptr, (host + ":" + std::to_string(port) + ":" + address).c_str());
    if (resolve) curl_easy_setopt(c, CURLOPT_RESOLVE, resolve);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_USERAGENT, "vexExcept/4.0");
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(std::min(timeoutMs_, kSmtpTimeoutMs)));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(timeoutMs_));
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    const std::string trust = DeliveryTrustFile();
    if (!trust.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, trust.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &responseBody);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, Collect);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &responseHeaders);
    if (verb == "POST") {
      curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
      curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    }
    if (authScheme_) {
      curl_easy_setopt(c, CURLOPT_HTTPAUTH, authScheme_);
      curl_easy_setopt(c, CURLOPT_USERNAME, authUser_.c_str());
      curl_easy_setopt(c, CURLOPT_PASSWORD, authPassword_.c_str());
    }
    const CURLcode rc = curl_easy_perform(c);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(c);
    curl_slist_free_all(list);
    curl_slist_free_all(resolve);
    lastStatus_ = static_cast<int>(status);
    if (rc != CURLE_OK) {
      lastErrorNo_ = static_cast<int>(rc);
      lastErrorStr_ = curl_easy_strerror(rc);
      return false;
    }
    if (status == 200 || status == 301 || status == 302 || status == 303) {
      // A redirect is the script's answer; a server has no browser to show its page in.
      authAccepted_ = authRequested_;
      reply = ReplaceReplyEntities(responseBody);
      return true;
    }
    if (status == 401) {
      if (!authRequested_) {
        authRequested_ = true;
      } else {
        authAccepted_ = false;
      }
      if (!authScheme_ && !authUser_.empty()) {
        const long scheme = PickAuthScheme(responseHeaders);
        if (scheme == CURLAUTH_BASIC && InTheClear()) {
          SetLastErrorStr("HTTP status 401: the password" + std::string(kClearTextRefusal));
          return false;
        }
        authScheme_ = scheme;
        if (authScheme_) continue;  // one resend with the chosen scheme
      }
    }
    SetLastErrorStr("HTTP status " + std::to_string(status));
    return false;
  }
  return false;
}

bool TWinHttp::Get(const std::string& path, std::string& reply) {
  return Request("GET", path, {}, "", reply);
}

bool TWinHttp::PostBody(const std::string& path, const std::string& contentType,
                        const std::string& body, std::string& reply) {
  return Request("POST", path, {"Content-Type: " + contentType, "Expect:"}, body, reply);
}

bool TWinHttp::InternalPost(const std::string& path, const std::string& mailFrom,
                            const std::vector<TUploadFile>& files, TFieldList fields,
                            std::string& reply, bool cleanEmail, bool maybeBlockBase64) {
  try {
    for (auto& [name, value] : fields) {
      if (cleanEmail && (name == "MailFrom" || name == "MailAddr")) value = CleanMailField(value);
    }
    int sent = 0;
    const std::string body = BuildFormBody(fields, files, !maybeBlockBase64, &sent);
    std::vector<std::string> headers = {
        "Content-Type: multipart/form-data; boundary=" + MimeBoundary(), "Expect:"};
    if (!mailFrom.empty()) {
      if (mailFrom.find_first_of("\r\n") != std::string::npos) {
        SetLastErrorStr("Invalid sender");
        return false;
      }
      headers.push_back("From: " + MailboxText(mailFrom, false));
    }
    const bool ok = Request("POST", path, headers, body, reply);
    if (pa_) {
      for (int i = 0; i < sent; ++i) pa_->AreaDone();
    }
    return ok;
  } catch (...) {
    SetLastErrorStr("Upload failed");
    return false;
  }
}

bool TWinHttp::Post(const std::string& mailFrom, const TFieldList& fields,
                    const std::vector<TUploadFile>& files) {
  if (pa_) pa_->AreaDone();
  std::string reply;
  return InternalPost(url_, mailFrom, files, fields, reply, true, true);
}

}  // namespace zr
