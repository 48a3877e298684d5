// HTTP requests read from bytes: what the handlers see, and the limits' refusals.
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "platform/net/Connection.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/HttpResponse.h"
#include "platform/net/NetErrors.h"

namespace zr {
namespace {

struct TRead {
  THttpReadResult result;
  THttpRequest request;
};

TRead Read(std::string bytes, THttpLimits limits = {}) {
  TNetConnection connection(MakeMemoryTransport(std::move(bytes)), {"192.0.2.7", 5000},
                            {"0.0.0.0", 8080});
  TRead r;
  r.result = ReadHttpRequest(connection, r.request, limits);
  return r;
}

TEST(HttpRequestTest, FieldsOfARequest) {
  const TRead r = Read(
      "GET /Image%20x?Name=chips&Ver=7%2E29&a+b=c+d HTTP/1.1\r\n"
      "Host: Example.com:8080\r\nX-Forwarded-For: 10.0.0.1\r\n\r\n");
  ASSERT_EQ(r.result.kind, THttpReadResult::rrRequest);
  EXPECT_EQ(r.request.Method(), "GET");
  EXPECT_EQ(r.request.Document(), "/Image x");
  EXPECT_EQ(r.request.QueryText(), "Name=chips&Ver=7%2E29&a+b=c+d");
  EXPECT_EQ(r.request.Param("name"), "chips");
  EXPECT_EQ(r.request.Param("VER"), "7.29");
  EXPECT_EQ(r.request.Param("a b"), "c d");
  EXPECT_EQ(r.request.Param("missing"), "");
  EXPECT_EQ(r.request.Header("x-forwarded-for"), "10.0.0.1");
  EXPECT_EQ(r.request.Host(), "Example.com");
  EXPECT_EQ(r.request.PeerIP(), "192.0.2.7");
  EXPECT_EQ(r.request.LocalPort(), 8080);
  EXPECT_TRUE(r.request.WantsKeepAlive());
}

TEST(HttpRequestTest, FormPostBodyBecomesTheParameters) {
  const TRead r = Read(
      "POST / HTTP/1.1\r\nHost: [::1]:80\r\nContent-Type: application/x-www-form-urlencoded; "
      "charset=UTF-8\r\n"
      "Content-Length: 26\r\nConnection: close\r\n\r\nSitePassword=a%26b&Language=1");
  ASSERT_EQ(r.result.kind, THttpReadResult::rrRequest);
  EXPECT_EQ(r.request.Host(), "[::1]");
  EXPECT_EQ(r.request.Param("SitePassword"), "a&b");  // split before decoding
  EXPECT_FALSE(r.request.WantsKeepAlive());
}

TEST(HttpRequestTest, ChunkedBody) {
  const TRead r = Read(
      "POST /api HTTP/1.1\r\nHost: h\r\nContent-Type: application/x-www-form-urlencoded\r\n"
      "Transfer-Encoding: chunked\r\n\r\n5\r\nCmd=a\r\n4\r\n&b=c\r\n0\r\n\r\n");
  ASSERT_EQ(r.result.kind, THttpReadResult::rrRequest);
  EXPECT_EQ(r.request.Param("b"), "c");
  EXPECT_EQ(r.request.Param("Cmd"), "a");
}

TEST(HttpRequestTest, LimitsRefuseWithTheirStatus) {
  const std::string big(9000, 'a');
  struct TCase {
    const char* name;
    std::string bytes;
    int status;
  } cases[] = {
      {"request line over 8 KiB", "GET /" + big + " HTTP/1.1\r\nHost: h\r\n\r\n", 414},
      {"one header line over 16 KiB",
       "GET / HTTP/1.1\r\nHost: h\r\nX: " + std::string(17000, 'b') + "\r\n\r\n", 431},
      {"headers over 16 KiB",
       "GET / HTTP/1.1\r\nHost: h\r\nX: " + big + "\r\nY: " + big + "\r\n\r\n", 431},
      {"101 header lines",
       "GET / HTTP/1.1\r\nHost: h\r\n" +
           [] {
             std::string s;
             for (int i = 0; i < 101; ++i) s += "H" + std::to_string(i) + ": v\r\n";
             return s;
           }() +
           "\r\n",
       431},
      {"body over 64 KiB",
       "POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 65537\r\n\r\n" + std::string(65537, 'c'),
       413},
      {"chunked body over 64 KiB",
       "POST / HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n10001\r\n" +
           std::string(65537, 'c') + "\r\n0\r\n\r\n",
       413},
      {"not HTTP", "HELLO\r\n\r\n", 400},
      {"HTTP/1.1 without Host", "GET / HTTP/1.1\r\nX: y\r\n\r\n", 400},
      {"HTTP/1.1 with two Host lines", "GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", 400},
      {"HTTP/1.0 with two Host lines", "GET / HTTP/1.0\r\nHost: a\r\nHost: b\r\n\r\n", 400},
  };
  for (const TCase& c : cases) {
    const TRead r = Read(c.bytes);
    EXPECT_EQ(r.result.kind, THttpReadResult::rrRefused) << c.name;
    EXPECT_EQ(r.result.status, c.status) << c.name << ": " << r.result.reason;
  }
  // At the limits themselves the request passes.
  std::string lines;
  for (int i = 0; i < 99; ++i) lines += "H" + std::to_string(i) + ": v\r\n";
  EXPECT_EQ(Read("GET / HTTP/1.1\r\nHost: h\r\n" + lines + "\r\n").result.kind,
            THttpReadResult::rrRequest);
  EXPECT_EQ(
      Read("POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 65536\r\n\r\n" + std::string(65536, 'c'))
          .result.kind,
      THttpReadResult::rrRequest);
  // HTTP/1.0 need not name a host.
  EXPECT_EQ(Read("GET / HTTP/1.0\r\n\r\n").result.kind, THttpReadResult::rrRequest);
}

// The head has one deadline however its bytes trickle in; the per-read time-out alone
// would let a peer that sends a byte now and then hold the connection for ever.
TEST(HttpRequestTest, HeadDeadlineAnswers408) {
  VirtualClock clock;
  ScopedClock scoped(clock);
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds), 0);
  TNetConnection connection(MakeSocketTransport(fds[0]), {"192.0.2.7", 5000}, {"0.0.0.0", 8080});
  connection.SetReadTimeout(30000);
  const std::string partial = "GET / HTTP/1.1\r\nHost: h\r\nX-Slow: 1";
  ASSERT_EQ(::write(fds[1], partial.data(), partial.size()), static_cast<ssize_t>(partial.size()));
  THttpLimits limits;
  limits.headMs = 10000;
  THttpRequest request;
  const int64_t start = clock.MonotonicMs();
  const THttpReadResult r = ReadHttpRequest(connection, request, limits);
  EXPECT_EQ(r.kind, THttpReadResult::rrRefused);
  EXPECT_EQ(r.status, 408);
  EXPECT_LT(clock.MonotonicMs() - start, 30000) << "the deadline, not the read time-out, ended it";
  // A head whose first byte came earlier has that much less time.
  const std::string next = "GET / HTTP/1.1\r\nHost: h\r\n";
  ASSERT_EQ(::write(fds[1], next.data(), next.size()), static_cast<ssize_t>(next.size()));
  const THttpReadResult late =
      ReadHttpRequest(connection, request, limits, clock.MonotonicMs() - 20000);
  EXPECT_EQ(late.status, 408);
  ::close(fds[1]);
}

TEST(HttpRequestTest, PeerClosingBeforeARequestIsNoError) {
  EXPECT_EQ(Read("").result.kind, THttpReadResult::rrClosed);
  // Within a request a close is the connection's error.
  EXPECT_THROW(Read("GET / HTTP/1.1\r\nHost: x\r\n"), EConnClosed);
}

TEST(HttpResponseTest, HeadAndNotModified) {
  THttpResponse response;
  response.SetCharset("utf-8");
  response.SetLastModified(784111777);
  response.AddHeader("Cache-Control", "no-cache\r\nInjected: yes");
  EXPECT_EQ(
      response.HeadText(5),
      "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 5\r\n"
      "Last-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\nCache-Control: no-cache  Injected: yes\r\n"
      "Connection: close\r\n\r\n");
  EXPECT_EQ(ParseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT"), 784111777);
  EXPECT_EQ(ParseHttpDate("yesterday"), -1);
  EXPECT_FALSE(response.NotModifiedSince(784111776, 784111777));
  EXPECT_TRUE(response.NotModifiedSince(784111777, 784111777));
  EXPECT_EQ(response.Status(), 304);
}

}  // namespace
}  // namespace zr
