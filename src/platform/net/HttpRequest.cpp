#include "platform/net/HttpRequest.h"

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include <cctype>

#include "platform/Clock.h"
#include "platform/net/Connection.h"
#include "platform/net/HttpResponse.h"
#include "platform/net/NetErrors.h"

namespace zr {

namespace http = boost::beast::http;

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

const std::string* Find(const THttpFields& fields, std::string_view name) {
  for (const auto& [n, v] : fields) {
    if (SameAscii(n, name)) return &v;
  }
  return nullptr;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string PercentDecode(std::string_view text, bool form) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+' && form) {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
               HexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

THttpFields ParseFormFields(std::string_view text) {
  THttpFields fields;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('&', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string line = PercentDecode(text.substr(start, end - start), true);
    if (!line.empty()) {
      const size_t eq = line.find('=');
      if (eq == std::string::npos)
        fields.emplace_back(line, "");
      else
        fields.emplace_back(line.substr(0, eq), line.substr(eq + 1));
    }
    start = end + 1;
  }
  return fields;
}

std::string THttpRequest::Param(std::string_view name) const {
  const std::string* v = Find(params_, name);
  return v ? *v : std::string();
}

std::string THttpRequest::Header(std::string_view name) const {
  const std::string* v = Find(headers_, name);
  return v ? *v : std::string();
}

bool THttpRequest::HasHeader(std::string_view name) const {
  return Find(headers_, name) != nullptr;
}

int64_t THttpRequest::IfModifiedSince() const {
  const std::string* v = Find(headers_, "If-Modified-Since");
  return v ? ParseHttpDate(*v) : -1;
}

int THttpRequest::Parse(std::string_view head, std::string_view body) {
  http::request_parser<http::empty_body> parser;
  parser.header_limit(static_cast<std::uint32_t>(head.size() + 1));
  parser.eager(false);
  boost::beast::error_code ec;
  parser.put(boost::asio::buffer(head.data(), head.size()), ec);
  if (ec || !parser.is_header_done()) return 400;
  const auto& message = parser.get();
  method_ = std::string(message.method_string());
  target_ = std::string(message.target());
  versionMinor_ = message.version() % 10;
  keepAlive_ = message.keep_alive();
  headers_.clear();
  for (const auto& field : message)
    headers_.emplace_back(std::string(field.name_string()), std::string(field.value()));

  // The path of an origin-form or absolute-form target.
  std::string_view path = target_;
  if (const size_t scheme = path.find("://");
      scheme != std::string_view::npos && scheme < path.find('/')) {
    const size_t slash = path.find('/', scheme + 3);
    path = slash == std::string_view::npos ? std::string_view("/") : path.substr(slash);
  }
  std::string_view query;
  if (const size_t q = path.find('?'); q != std::string_view::npos) {
    query = path.substr(q + 1);
    path = path.substr(0, q);
  }
  if (const size_t hash = query.find('#'); hash != std::string_view::npos)
    query = query.substr(0, hash);
  document_ = PercentDecode(path, false);
  queryText_ = std::string(query);

  body_ = std::string(body);
  const std::string type = Header("Content-Type");
  if (SameAscii(method_, "POST") &&
      SameAscii(type.substr(0, type.find(';')), "application/x-www-form-urlencoded")) {
    queryText_ = queryText_.empty() ? body_ : queryText_ + "&" + body_;
  }
  params_ = ParseFormFields(queryText_);

  // RFC 9112 section 3.2: an HTTP/1.1 request names exactly one host.
  const size_t hosts = message.count(http::field::host);
  if (hosts > 1 || (hosts == 0 && message.version() == 11)) return 400;
  const auto hostField = message[http::field::host];
  std::string_view host(hostField.data(), hostField.size());
  while (!host.empty() && host.front() == ' ') host.remove_prefix(1);
  while (!host.empty() && host.back() == ' ') host.remove_suffix(1);
  if (!host.empty() && host.front() == '[') {
    const size_t close = host.find(']');
    host = close == std::string_view::npos ? host : host.substr(0, close + 1);
  } else if (const size_t colon = host.find(':'); colon != std::string_view::npos) {
    host = host.substr(0, colon);
  }
  host_ = std::string(host);
  return 0;
}

namespace {

// One line of at most max bytes (without its line end); false when it is longer.
bool ReadLimitedLine(TNetConnection& connection, size_t max, std::string& line) {
  try {
    line = connection.ReadLn(max);
    return true;
  } catch (const ELineTooLong&) {
    return false;
  }
}

THttpReadResult Refuse(int status, std::string reason) {
  THttpReadResult result;
  result.kind = THttpReadResult::rrRefused;
  result.status = status;
  result.reason = std::move(reason);
  return result;
}

// The request line and header lines into head (ending with the empty line); rrRefused when
// a limit is broken, else rrClosed.
THttpReadResult ReadHead(TNetConnection& connection, const THttpLimits& limits, std::string& head) {
  std::string line;
  // Empty lines before a request line are tolerated (RFC 9112), a few of them.
  for (int blank = 0;; ++blank) {
    if (!ReadLimitedLine(connection, limits.requestLine, line))
      return Refuse(414,
                    "request line longer than " + std::to_string(limits.requestLine) + " bytes");
    if (!line.empty()) break;
    if (blank >= 4) return Refuse(400, "no request line");
  }
  head = line + "\r\n";
  size_t headerBytes = 0;
  size_t headerLines = 0;
  for (;;) {
    if (!ReadLimitedLine(connection, limits.headerBytes, line))
      return Refuse(431,
                    "header line longer than " + std::to_string(limits.headerBytes) + " bytes");
    if (line.empty()) break;
    headerBytes += line.size() + 2;
    if (++headerLines > limits.headerLines)
      return Refuse(431, "more than " + std::to_string(limits.headerLines) + " header lines");
    if (headerBytes > limits.headerBytes)
      return Refuse(431, "headers longer than " + std::to_string(limits.headerBytes) + " bytes");
    head += line;
    head += "\r\n";
  }
  head += "\r\n";
  return {};
}

// Ends the connection's head deadline however the head's reading ends.
class THeadDeadline {
 public:
  THeadDeadline(TNetConnection& c, int64_t at) : c_(c) { c_.SetReadDeadline(at); }
  ~THeadDeadline() { c_.SetReadDeadline(-1); }
  THeadDeadline(const THeadDeadline&) = delete;
  THeadDeadline& operator=(const THeadDeadline&) = delete;

 private:
  TNetConnection& c_;
};

}  // namespace

THttpReadResult ReadHttpRequest(TNetConnection& connection, THttpRequest& request,
                                const THttpLimits& limits, int64_t headStartMs) {
  // Before the first byte, a peer that closes or idles simply ends the connection.
  try {
    if (connection.InputBufferEmpty() && !connection.CheckForDataOnSource(connection.ReadTimeout()))
      return {};
  } catch (const EConnClosed&) {
    return {};
  }

  std::string head;
  {
    const int64_t deadline =
        (headStartMs >= 0 ? headStartMs : Clock().MonotonicMs()) + limits.headMs;
    THeadDeadline guard(connection, deadline);
    try {
      THttpReadResult refused = ReadHead(connection, limits, head);
      if (refused.kind == THttpReadResult::rrRefused) return refused;
    } catch (const ENetTimeout&) {
      // The per-read time-out alone raises as before; the deadline is answered.
      if (Clock().MonotonicMs() < deadline) throw;
      return Refuse(408,
                    "request head not complete within " + std::to_string(limits.headMs) + " ms");
    }
  }

  // The body, as the head announces it (length or chunked), within its limit.
  http::request_parser<http::string_body> parser;
  parser.header_limit(static_cast<std::uint32_t>(head.size() + 1));
  parser.body_limit(limits.bodyBytes);
  boost::beast::error_code ec;
  parser.put(boost::asio::buffer(head.data(), head.size()), ec);
  if (ec == http::error::need_more && !parser.is_header_done())
    return Refuse(400, "incomplete head");
  if (ec && ec != http::error::need_more) {
    if (ec == http::error::body_limit)
      return Refuse(413, "body longer than " + std::to_string(limits.bodyBytes) + " bytes");
    return Refuse(400, "malformed request: " + ec.message());
  }
  while (!parser.is_done()) {
    if (connection.InputBufferEmpty()) {
      if (!connection.CheckForDataOnSource(connection.ReadTimeout())) throw ENetTimeout();
    }
    const std::string_view available = connection.Buffered();
    ec = {};
    const size_t used = parser.put(boost::asio::buffer(available.data(), available.size()), ec);
    if (ec == http::error::need_more) ec = {};
    if (ec == http::error::body_limit)
      return Refuse(413, "body longer than " + std::to_string(limits.bodyBytes) + " bytes");
    if (ec) return Refuse(400, "malformed body: " + ec.message());
    if (used > 0) {
      (void)connection.ReadBytes(used);
    } else if (!parser.is_done() && !connection.ReceiveMore(connection.ReadTimeout())) {
      // Nothing taken from what is buffered: the parser needs more than is there.
      throw ENetTimeout();
    }
  }
  const int status = request.Parse(head, parser.get().body());
  if (status != 0) return Refuse(status, "malformed request or Host header");
  request.SetPeer(connection.PeerIP(), connection.LocalPort());
  THttpReadResult result;
  result.kind = THttpReadResult::rrRequest;
  return result;
}

}  // namespace zr
