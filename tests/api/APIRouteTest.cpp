// The API behind the player side's route, as the HTTP listener hands a request over.
#include <gtest/gtest.h>

#include "api/APIBinding.h"
#include "api/APITestSupport.h"
#include "foundation/Globals.h"
#include "net/WebConnection.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/HttpResponse.h"
#include "platform/net/Transport.h"
#include "players/WebRoutes.h"

namespace zr::test {
namespace {

class APIRoute : public APITest {
 protected:
  void SetUp() override {
    APITest::SetUp();
    BindAPIServices();
    Globals().SetRunning(true);
  }
  void TearDown() override {
    Globals().SetRunning(false);
    BindAPIDispatch(nullptr);
    APITest::TearDown();
  }
  struct Answer {
    int status;
    std::string type, body;
  };
  Answer Send(const std::string& bytes) {
    TWebConnection conn(MakeMemoryTransport(bytes, nullptr), {"192.0.2.7", 5000}, {"0.0.0.0", 80});
    THttpRequest request;
    EXPECT_EQ(ReadHttpRequest(conn, request).kind, THttpReadResult::rrRequest);
    THttpResponse response;
    PlayerCommandGet(conn, request, response, false);
    return {response.Status(), response.ContentType(), response.Text()};
  }
};

TEST_F(APIRoute, GetAndPostReachTheDispatcherAndEveryReplyIs200) {
  Answer a =
      Send("GET /api?Command=SystemStats&Password=secret&JSON=yes HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.type, "text/plain");
  EXPECT_TRUE(a.body.starts_with("{\"Result\":\"Ok\",\"Logins\":")) << a.body;
  EXPECT_NE(a.body.find("\"Version\":\"7.29\""), std::string::npos);

  const std::string form = "Command=SystemGet&Password=secret&Property=Site%4eame";
  a = Send(
      "POST /API HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
      "Content-Length: " +
      std::to_string(form.size()) + "\r\n\r\n" + form);
  EXPECT_EQ(a.status, 200);
  EXPECT_TRUE(a.body.starts_with("Result=Ok\r\nValue=")) << a.body;

  a = Send("GET /api?Command=SystemStats&Password=wrong HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body, "Result=Error\r\nError=Password is incorrect");
  EXPECT_NE(LogData().GetAllErrors().find("Failed API attempt from 192.0.2.7 (incorrect password)"),
            std::string::npos);

  Globals().SetRunning(false);
  EXPECT_EQ(Send("GET /api?Command=SystemStats&Password=secret HTTP/1.1\r\nHost: x\r\n\r\n").status,
            503);
}

}  // namespace
}  // namespace zr::test
