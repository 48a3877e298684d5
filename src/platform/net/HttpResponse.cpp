#include "platform/net/HttpResponse.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/net/Connection.h"
#include "platform/net/NetErrors.h"

namespace zr {

namespace {

bool SameAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// A header value must not end the line: line breaks become blanks.
std::string OneLine(std::string value) {
  for (char& c : value) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return value;
}

}  // namespace

std::string HttpDate(int64_t unixSeconds) {
  const time_t t = static_cast<time_t>(unixSeconds);
  struct tm tm {};
  gmtime_r(&t, &tm);
  char buffer[64];
  snprintf(buffer, sizeof buffer, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[tm.tm_wday % 7],
           tm.tm_mday, kMonths[tm.tm_mon % 12], tm.tm_year + 1900, tm.tm_hour, tm.tm_min,
           tm.tm_sec);
  return buffer;
}

int64_t ParseHttpDate(std::string_view text) {
  // IMF-fixdate: "Sun, 06 Nov 1994 08:49:37 GMT" (the form every browser sends back).
  const size_t comma = text.find(',');
  if (comma == std::string_view::npos) return -1;
  std::string rest(text.substr(comma + 1));
  char month[4] = {};
  int day = 0, year = 0, hour = 0, minute = 0, second = 0;
  char zone[4] = {};
  if (sscanf(rest.c_str(), " %d %3s %d %d:%d:%d %3s", &day, month, &year, &hour, &minute, &second,
             zone) != 7)
    return -1;
  if (std::strcmp(zone, "GMT") != 0) return -1;
  int mon = -1;
  for (int i = 0; i < 12; ++i) {
    if (SameAscii(month, kMonths[i])) mon = i;
  }
  if (mon < 0 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60 || year < 1970)
    return -1;
  struct tm tm {};
  tm.tm_year = year - 1900;
  tm.tm_mon = mon;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  return static_cast<int64_t>(timegm(&tm));
}

std::string_view HttpReasonPhrase(int status) {
  switch (status) {
    case 101:
      return "Switching Protocols";
    case 200:
      return "OK";
    case 204:
      return "No Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 304:
      return "Not Modified";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 408:
      return "Request Timeout";
    case 413:
      return "Content Too Large";
    case 414:
      return "URI Too Long";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 503:
      return "Service Unavailable";
    default:
      return "Unknown";
  }
}

void THttpResponse::AddHeader(std::string name, std::string value) {
  headers_.emplace_back(OneLine(std::move(name)), OneLine(std::move(value)));
}

void THttpResponse::SetHeader(std::string_view name, std::string value) {
  std::erase_if(headers_, [&](const auto& h) { return SameAscii(h.first, name); });
  AddHeader(std::string(name), std::move(value));
}

std::string THttpResponse::Header(std::string_view name) const {
  for (const auto& [n, v] : headers_) {
    if (SameAscii(n, name)) return v;
  }
  return {};
}

void THttpResponse::Redirect(std::string location) {
  status_ = 302;
  SetHeader("Location", std::move(location));
}

void THttpResponse::SetText(std::string text) {
  text_ = std::move(text);
  bytes_.reset();
  file_.clear();
  fileFd_.reset();
}

void THttpResponse::SetBytes(std::shared_ptr<const std::string> bytes) {
  text_.clear();
  bytes_ = std::move(bytes);
  file_.clear();
  fileFd_.reset();
}

void THttpResponse::SetFile(std::string path) {
  text_.clear();
  bytes_.reset();
  file_ = std::move(path);
  fileFd_.reset();
}

void THttpResponse::SetFileDescriptor(int fd, std::string name) {
  SetFile(std::move(name));
  fileFd_ = std::shared_ptr<const int>(new int(fd), [](const int* p) {
    ::close(*p);
    delete p;
  });
}

bool THttpResponse::NotModifiedSince(int64_t ifModifiedSince, int64_t fileUnixSeconds) {
  if (ifModifiedSince < 0 || ifModifiedSince != fileUnixSeconds) return false;
  status_ = 304;
  SetText("");
  return true;
}

std::string THttpResponse::HeadText(uint64_t contentLength) const {
  std::string head =
      "HTTP/1.1 " + std::to_string(status_) + " " + std::string(HttpReasonPhrase(status_)) + "\r\n";
  if (status_ != 304 && status_ != 204 && !contentType_.empty()) {
    head += "Content-Type: " + contentType_;
    if (!charset_.empty()) head += "; charset=" + charset_;
    head += "\r\n";
  }
  if (status_ != 304 && status_ != 204)
    head += "Content-Length: " + std::to_string(contentLength) + "\r\n";
  if (lastModified_ >= 0) head += "Last-Modified: " + HttpDate(lastModified_) + "\r\n";
  for (const auto& [name, value] : headers_) head += name + ": " + value + "\r\n";
  head += keepAlive_ ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
  head += "\r\n";
  return head;
}

void THttpResponse::SendNow(TNetConnection& connection) {
  if (sent_) return;
  sent_ = true;
  if (!file_.empty() || fileFd_) {
    const std::shared_ptr<const int> given = std::move(fileFd_);
    const int fd =
        given ? ::fcntl(*given, F_DUPFD_CLOEXEC, 0) : ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("Cannot open " + file_ + ": " + std::strerror(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      throw std::runtime_error("Cannot read " + file_);
    }
    try {
      connection.Write(HeadText(static_cast<uint64_t>(st.st_size)));
      std::string chunk(64 * 1024, '\0');  // not on the connection thread's small stack
      while (!headOnly_) {
        const ssize_t n = ::read(fd, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw std::runtime_error("Cannot read " + file_ + ": " + std::strerror(errno));
        if (n == 0) break;
        connection.Write(std::string_view(chunk.data(), static_cast<size_t>(n)));
      }
    } catch (...) {
      ::close(fd);
      throw;
    }
    ::close(fd);
    return;
  }
  const std::string_view body = bytes_ ? std::string_view(*bytes_) : std::string_view(text_);
  const bool noBody = status_ == 304 || status_ == 204;
  // Head and body leave in one send; shared bytes are not copied.
  connection.WriteParts(HeadText(noBody ? 0 : body.size()),
                        noBody || headOnly_ ? std::string_view() : body);
}

}  // namespace zr
