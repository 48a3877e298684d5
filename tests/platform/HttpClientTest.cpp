#include "platform/HttpClient.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>
#include <vector>

#include "platform/HttpClientTestServer.h"

namespace zr {
namespace {

using test::LoopbackHttpServer;

THttpOptions Opts(int timeoutMs = 5000) {
  THttpOptions o;
  o.userAgent = "Mozilla/5.0 (compatible; ZR Server)";
  o.timeoutMs = timeoutMs;
  return o;
}

// A loopback port with nothing listening on it: bound but never listening.
struct ClosedPort {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  int port = 0;
  ClosedPort() {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
  }
  ~ClosedPort() { ::close(fd); }
};

TEST(HttpClientTest, GetSendsPathQueryAndUserAgent) {
  LoopbackHttpServer server;
  server.SetReply(LoopbackHttpServer::Text(200, "OK", "IP=203.0.113.7"));
  THttpResult r = HttpGet(server.Url("/poker.php?Command=GetIP"), Opts());
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "IP=203.0.113.7");
  EXPECT_EQ(r.error, "");
  auto reqs = server.Requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].method, "GET");
  EXPECT_EQ(reqs[0].target, "/poker.php?Command=GetIP");
  EXPECT_EQ(reqs[0].Header("User-Agent"), "Mozilla/5.0 (compatible; ZR Server)");
}

TEST(HttpClientTest, PostSendsBodyAsGivenWithContentType) {
  LoopbackHttpServer server;
  server.SetReply(LoopbackHttpServer::Text(200, "OK", "Ok"));
  const std::string body = "Event=Login&Player=Al%20Bo&Time=2026-01-01 10:00:00";
  THttpResult r = HttpPost(server.Url("/cb"), body, "application/x-www-form-urlencoded", Opts());
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.body, "Ok");
  auto reqs = server.Requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].method, "POST");
  EXPECT_EQ(reqs[0].body, body);
  EXPECT_EQ(reqs[0].Header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(reqs[0].Header("Expect"), "");
  EXPECT_EQ(reqs[0].Header("User-Agent"), "Mozilla/5.0 (compatible; ZR Server)");
}

TEST(HttpClientTest, FailuresAreDescribedNotRaised) {
  struct Case {
    const char* name;
    LoopbackHttpServer::Reply reply;
    int timeoutMs;
    long status;
    std::string error;  // exact text, or empty to only require some text
    std::string body;
  };
  LoopbackHttpServer::Reply delayed = LoopbackHttpServer::Text(200, "OK", "late");
  delayed.delayMs = 3000;
  LoopbackHttpServer::Reply dropped;
  dropped.closeWithoutReply = true;
  const std::vector<Case> cases = {
      {"not found", LoopbackHttpServer::Text(404, "Not Found", "nope"), 5000, 404,
       "HTTP/1.1 404 Not Found", "nope"},
      {"server error", LoopbackHttpServer::Text(500, "Internal Server Error", ""), 5000, 500,
       "HTTP/1.1 500 Internal Server Error", ""},
      {"time-out", delayed, 200, 0, "", ""},
      {"closed without reply", dropped, 5000, 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackHttpServer server;
    server.SetReply(c.reply);
    THttpResult r = HttpGet(server.Url("/x"), Opts(c.timeoutMs));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.status, c.status);
    if (c.error.empty())
      EXPECT_FALSE(r.error.empty());
    else
      EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.body, c.body);
  }
}

TEST(HttpClientTest, RefusedConnectionAndForeignSchemes) {
  ClosedPort closed;
  THttpResult r = HttpGet("http://127.0.0.1:" + std::to_string(closed.port) + "/", Opts());
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(r.error.empty());

  for (const char* url : {"file:///etc/hostname", "ftp://127.0.0.1/x", "", "not a url"}) {
    SCOPED_TRACE(url);
    THttpResult f = HttpGet(url, Opts());
    EXPECT_FALSE(f.ok);
    EXPECT_FALSE(f.error.empty());
    EXPECT_EQ(f.body, "");
  }
}

TEST(HttpClientTest, RedirectsOnlyWhenAsked) {
  LoopbackHttpServer server;
  const std::string location = "Location: " + server.Url("/second") + "\r\n";
  server.SetReplies({LoopbackHttpServer::Text(302, "Found", "", location),
                     LoopbackHttpServer::Text(200, "OK", "Ok")});
  THttpResult stay = HttpGet(server.Url("/first"), Opts());
  EXPECT_FALSE(stay.ok);
  EXPECT_EQ(stay.status, 302);
  EXPECT_EQ(stay.error, "HTTP/1.1 302 Found");

  server.SetReplies({LoopbackHttpServer::Text(302, "Found", "", location),
                     LoopbackHttpServer::Text(200, "OK", "Ok")});
  THttpOptions o = Opts();
  o.followRedirects = true;
  THttpResult follow =
      HttpPost(server.Url("/first"), "a=1", "application/x-www-form-urlencoded", o);
  EXPECT_TRUE(follow.ok) << follow.error;
  EXPECT_EQ(follow.body, "Ok");
  auto reqs = server.Requests();
  ASSERT_EQ(reqs.size(), 3u);
  EXPECT_EQ(reqs[2].target, "/second");
}

TEST(HttpClientTest, OversizedReplyFails) {
  LoopbackHttpServer server;
  server.SetReply(LoopbackHttpServer::Text(200, "OK", std::string(5000, 'x')));
  THttpOptions o = Opts();
  o.maxBodyBytes = 1000;
  THttpResult r = HttpGet(server.Url("/big"), o);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "Reply larger than 1000 bytes");
  EXPECT_LE(r.body.size(), 1000u);
}

TEST(HttpClientConcurrencyTest, RequestsFromSeveralThreadsAtOnce) {
  LoopbackHttpServer server;
  server.SetReply(LoopbackHttpServer::Text(200, "OK", "IP=198.51.100.1"));
  std::vector<std::thread> threads;
  std::vector<int> good(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 3; ++i) {
        THttpResult r = HttpGet(server.Url("/t" + std::to_string(t)), Opts());
        if (r.ok && r.body == "IP=198.51.100.1") ++good[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(good[t], 3) << "thread " << t;
  EXPECT_EQ(server.Requests().size(), 12u);
}

}  // namespace
}  // namespace zr
