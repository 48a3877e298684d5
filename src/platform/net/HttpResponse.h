#pragma once
// One HTTP response as the handlers build it. The server sends it when the handler
// returns, unless the handler sent it itself (SendNow), as a file transfer does.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zr {

class TNetConnection;

class THttpResponse {
 public:
  int Status() const { return status_; }
  void SetStatus(int status) { status_ = status; }
  const std::string& ContentType() const { return contentType_; }
  void SetContentType(std::string type) { contentType_ = std::move(type); }
  const std::string& Charset() const { return charset_; }
  void SetCharset(std::string charset) { charset_ = std::move(charset); }
  // Adds a header line (a name given again adds another line).
  void AddHeader(std::string name, std::string value);
  // Replaces every header of that name (ASCII case ignored) by one line.
  void SetHeader(std::string_view name, std::string value);
  std::string Header(std::string_view name) const;
  // 302 with Location.
  void Redirect(std::string location);
  // The body, one of: text, shared bytes (sent without a copy), or a file's bytes.
  void SetText(std::string text);
  const std::string& Text() const { return text_; }
  void SetBytes(std::shared_ptr<const std::string> bytes);
  // The file is opened when the response is sent; a file that cannot be read raises then.
  void SetFile(std::string path);
  // A file the caller opened (the response closes it); name is for error texts.
  void SetFileDescriptor(int fd, std::string name);
  // Last-Modified, seconds since 1970 (UTC); -1 leaves it out.
  void SetLastModified(int64_t unixSeconds) { lastModified_ = unixSeconds; }
  int64_t LastModified() const { return lastModified_; }
  // True when the request's If-Modified-Since (unixSeconds, -1 for none) equals the time
  // to the second; then the status becomes 304 and the body is dropped.
  bool NotModifiedSince(int64_t ifModifiedSince, int64_t fileUnixSeconds);

  // The connection stays open for the next request (the server decides from the request
  // and the KeepAlive choice; a handler may close).
  bool KeepAlive() const { return keepAlive_; }
  void SetKeepAlive(bool on) { keepAlive_ = on; }

  // A reply to HEAD: the headers as for GET, no body.
  void SetHeadOnly(bool on) { headOnly_ = on; }
  // Writes the status line, the headers and the body now; later calls do nothing.
  void SendNow(TNetConnection& connection);
  bool Sent() const { return sent_; }
  // The status line and headers as they would be sent (tests).
  std::string HeadText(uint64_t contentLength) const;

 private:
  int status_ = 200;
  std::string contentType_ = "text/html";
  std::string charset_;
  std::vector<std::pair<std::string, std::string>> headers_;
  std::string text_;
  std::shared_ptr<const std::string> bytes_;
  std::string file_;
  std::shared_ptr<const int> fileFd_;  // closed with its last holder
  int64_t lastModified_ = -1;
  bool keepAlive_ = false;
  bool headOnly_ = false;
  bool sent_ = false;
};

// "Sun, 06 Nov 1994 08:49:37 GMT"; parsing answers -1 for an unreadable text.
std::string HttpDate(int64_t unixSeconds);
int64_t ParseHttpDate(std::string_view text);
std::string_view HttpReasonPhrase(int status);

}  // namespace zr
