// WebSocket frames: client frames in (bytes in, text or close out, and what stays unread),
// server frames out byte for byte.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "foundation/TextUtils.h"
#include "platform/net/Connection.h"
#include "platform/net/NetErrors.h"
#include "platform/net/WebSocketFrames.h"

namespace zr {
namespace {

const std::string kKey = "\x01\x02\x03\x04";

std::string Masked(std::string_view payload) {
  std::string out(payload);
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<char>(out[i] ^ kKey[i % 4]);
  return out;
}

std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

// A client frame: first byte, the length in the given form, key and masked payload.
enum TLenForm { lfShortest, lf16, lf64 };
std::string ClientFrame(uint8_t first, std::string_view payload, TLenForm form = lfShortest,
                        bool mask = true) {
  std::string f(1, static_cast<char>(first));
  const uint64_t n = payload.size();
  const char maskBit = mask ? static_cast<char>(0x80) : 0;
  if (form == lfShortest && n < 126) {
    f += static_cast<char>(maskBit | static_cast<char>(n));
  } else if (form != lf64 && n <= 0xFFFF) {
    f += static_cast<char>(maskBit | 126);
    f += Bytes({static_cast<int>(n >> 8), static_cast<int>(n & 0xFF)});
  } else {
    f += static_cast<char>(maskBit | 127);
    for (int shift = 56; shift >= 0; shift -= 8) f += static_cast<char>((n >> shift) & 0xFF);
  }
  if (!mask) return f + std::string(payload);
  return f + kKey + Masked(payload);
}

// Bytes still unread: the connection's buffer and what the peer sent beyond it.
size_t Unread(TNetConnection& connection) {
  try {
    for (;;) connection.ReceiveMore(1000);
  } catch (const EConnClosed&) {
  }
  return connection.Buffered().size();
}

struct TFrameCase {
  std::string name;
  std::string bytes;
  uint16_t code;  // 0: no close
  std::string text;
  size_t unread;  // bytes left in the connection after the call
};

TEST(WebSocketFramesTest, ReadOneClientMessage) {
  const std::string p125(125, 'a'), p126(126, 'b'), p65535(65535, 'c'), p65536(65536, 'd'),
      p65537(65537, 'e');
  const std::string half(32768, 'f');
  std::vector<TFrameCase> cases = {
      {"empty text", ClientFrame(0x81, ""), 0, "", 0},
      {"125 bytes", ClientFrame(0x81, p125), 0, p125, 0},
      {"126 bytes", ClientFrame(0x81, p126), 0, p126, 0},
      {"65,535 bytes", ClientFrame(0x81, p65535), 0, p65535, 0},
      {"65,536 bytes", ClientFrame(0x81, p65536), 0, p65536, 0},
      {"65,537 bytes refused unread", ClientFrame(0x81, p65537), kWSCloseTooBig, "", 4 + 65537},
      {"64-bit length with the top bit set",
       Bytes({0x81, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 5}) + kKey + Masked("hello"), kWSCloseTooBig, "",
       9},
      {"16-bit form of a short length", ClientFrame(0x81, "hello", lf16), 0, "hello", 0},
      {"64-bit form of a short length", ClientFrame(0x81, "hello", lf64), 0, "hello", 0},
      {"unmasked", ClientFrame(0x81, "hello", lfShortest, false), kWSCloseProtocol, "", 5},
      {"two frames: one read", ClientFrame(0x81, "one") + ClientFrame(0x81, "two"), 0, "one", 9},
      {"valid UTF-8 kept", ClientFrame(0x81, "\xE2\x82\xAC \xF0\x9F\x82\xA1"), 0,
       "\xE2\x82\xAC \xF0\x9F\x82\xA1", 0},
      // Reserved bits: no extension is ever agreed.
      {"RSV1", ClientFrame(0xC1, "x"), kWSCloseProtocol, "", 5},
      {"RSV2", ClientFrame(0xA1, "x"), kWSCloseProtocol, "", 5},
      {"RSV3", ClientFrame(0x91, "x"), kWSCloseProtocol, "", 5},
      // Text that is not UTF-8, also a surrogate or an overlong form.
      {"invalid byte",
       ClientFrame(0x81,
                   "a\xFF"
                   "b"),
       kWSCloseNotUtf8, "", 0},
      {"cut sequence", ClientFrame(0x81, "b\xC3"), kWSCloseNotUtf8, "", 0},
      {"surrogate", ClientFrame(0x81, "\xED\xA0\x80"), kWSCloseNotUtf8, "", 0},
      {"overlong slash", ClientFrame(0x81, "\xC0\xAF"), kWSCloseNotUtf8, "", 0},
      // Fragments: one message within the limit, a character split between them.
      {"three fragments",
       ClientFrame(0x01, "ab") + ClientFrame(0x00, "cd") + ClientFrame(0x80, "ef"), 0, "abcdef", 0},
      {"character split", ClientFrame(0x01, "\xE2\x82") + ClientFrame(0x80, "\xAC"), 0,
       "\xE2\x82\xAC", 0},
      {"fragments up to the limit", ClientFrame(0x01, half) + ClientFrame(0x80, half), 0,
       half + half, 0},
      {"fragments past the limit", ClientFrame(0x01, half) + ClientFrame(0x80, half + "x"),
       kWSCloseTooBig, "", 4 + half.size() + 1},
      {"text inside a message", ClientFrame(0x01, "ab") + ClientFrame(0x81, "cd"), kWSCloseProtocol,
       "", 0},
      {"ping inside a message", ClientFrame(0x01, "ab") + ClientFrame(0x89, ""),
       kWSCloseUnsupported, "", 0},
      {"fragmented control frame", ClientFrame(0x09, ""), kWSCloseProtocol, "", 4},
      {"long control frame", ClientFrame(0x89, p126), kWSCloseProtocol, "", 4 + 126},
  };
  const struct {
    int opcode;
    uint16_t code;
  } opcodes[] = {{0, kWSCloseProtocol},     {2, kWSCloseUnsupported}, {3, kWSCloseProtocol},
                 {7, kWSCloseProtocol},     {8, kWSCloseNormal},      {9, kWSCloseUnsupported},
                 {10, kWSCloseUnsupported}, {11, kWSCloseProtocol},   {15, kWSCloseProtocol}};
  for (const auto& o : opcodes) {
    cases.push_back({"opcode " + std::to_string(o.opcode) + ", payload read",
                     ClientFrame(static_cast<uint8_t>(0x80 | o.opcode), "\x03\xE8"), o.code, "",
                     0});
  }
  for (const TFrameCase& c : cases) {
    TNetConnection connection(MakeMemoryTransport(c.bytes), {"192.0.2.1", 1}, {"0.0.0.0", 2});
    bool close = false;
    uint16_t code = 1;
    std::string text = "stale";
    ReadWSFrame(connection, close, text, &code);
    EXPECT_EQ(code, c.code) << c.name;
    EXPECT_EQ(close, c.code != 0) << c.name;
    EXPECT_EQ(text, c.text) << c.name;
    EXPECT_EQ(Unread(connection), c.unread) << c.name;
  }
}

TEST(WebSocketFramesTest, NothingWaitingReturnsAtOnce) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds), 0);
  TNetConnection connection(MakeSocketTransport(fds[0]), {"192.0.2.1", 1}, {"0.0.0.0", 2});
  bool close = true;
  std::string text = "stale";
  ReadWSFrame(connection, close, text);
  EXPECT_FALSE(close);
  EXPECT_EQ(text, "");
  // A frame cut short waits for the rest up to the read time-out, which ends the step.
  connection.SetReadTimeout(50);
  const std::string partial = ClientFrame(0x81, "hello").substr(0, 4);
  ASSERT_EQ(::write(fds[1], partial.data(), partial.size()), 4);
  EXPECT_THROW(ReadWSFrame(connection, close, text), ENetTimeout);
  // The peer's close shows in the check for data.
  ::close(fds[1]);
  EXPECT_THROW(ReadWSFrame(connection, close, text), EConnClosed);
}

TEST(WebSocketFramesTest, ServerFrames) {
  struct TCase {
    size_t length;
    std::string header;
  } cases[] = {
      {1, Bytes({0x81, 1})},
      {125, Bytes({0x81, 125})},
      {126, Bytes({0x81, 126, 0, 126})},
      {65535, Bytes({0x81, 126, 0xFF, 0xFF})},
      {65536, Bytes({0x81, 127, 0, 0, 0, 0, 0, 1, 0, 0})},
  };
  for (const TCase& c : cases) {
    std::string sent;
    TNetConnection connection(MakeMemoryTransport("", &sent), {"192.0.2.1", 1}, {"0.0.0.0", 2});
    const std::string payload(c.length, 'p');
    WriteWSFrame(&connection, payload);
    EXPECT_EQ(sent, c.header + payload) << c.length;
  }
  std::string sent;
  TNetConnection connection(MakeMemoryTransport("", &sent), {"192.0.2.1", 1}, {"0.0.0.0", 2});
  WriteWSFrame(&connection, "");
  EXPECT_EQ(sent, "");  // an empty text writes nothing at all
  WriteWSFrame(nullptr, "x");
  SendWSClose(&connection, kWSCloseMaxConnsIP);
  EXPECT_EQ(sent, Bytes({0x88, 0x02, 0x0F, 0xA2}));
  // Write errors are swallowed; the guarded writer reports them.
  connection.Disconnect();
  SendWSClose(&connection, kWSCloseOrigin);
  WriteWSFrame(&connection, "late");
  EXPECT_FALSE(TryWriteWSFrame(connection, "late"));
  EXPECT_EQ(sent, Bytes({0x88, 0x02, 0x0F, 0xA2}));
}

// Records each write the connection makes.
class TSendsTransport final : public ITransport {
 public:
  explicit TSendsTransport(std::vector<std::string>& sends) : sends_(sends) {}
  ssize_t Read(char*, size_t) override { return ioWouldBlock; }
  ssize_t Write(const char* data, size_t size) override {
    sends_.emplace_back(data, size);
    return static_cast<ssize_t>(size);
  }
  int Fd() const override { return -1; }

 private:
  std::vector<std::string>& sends_;
};

// Several texts: each its own frame, all in one send; empty texts make no frame.
TEST(WebSocketFramesTest, ServerFramesOfSeveralTextsLeaveInOneSend) {
  const std::string big(300, 'b');
  struct TCase {
    const char* name;
    std::vector<std::string_view> texts;
    std::string sent;  // empty: no send at all
  } cases[] = {
      {"one", {"a"}, WSFrameHeader(1) + "a"},
      {"three",
       {"a", big, "{}"},
       WSFrameHeader(1) + "a" + WSFrameHeader(300) + big + WSFrameHeader(2) + "{}"},
      {"empties skipped", {"", "x", ""}, WSFrameHeader(1) + "x"},
      {"only empties", {"", ""}, ""},
      {"none", {}, ""},
  };
  for (const TCase& c : cases) {
    std::vector<std::string> sends;
    TNetConnection connection(std::make_unique<TSendsTransport>(sends), {"192.0.2.1", 1},
                              {"0.0.0.0", 2});
    EXPECT_TRUE(TryWriteWSFrames(connection, c.texts)) << c.name;
    if (c.sent.empty()) {
      EXPECT_TRUE(sends.empty()) << c.name;
    } else {
      EXPECT_EQ(sends, std::vector<std::string>{c.sent}) << c.name;
    }
  }
  std::vector<std::string> sends;
  TNetConnection connection(std::make_unique<TSendsTransport>(sends), {"192.0.2.1", 1},
                            {"0.0.0.0", 2});
  connection.Disconnect();
  EXPECT_FALSE(TryWriteWSFrames(connection, {"a", "b"}));
  EXPECT_TRUE(sends.empty());
}

TEST(WebSocketFramesTest, LargeFrameOverASocketLeavesWholeThroughPartialSends) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds), 0);
  const int small = 4096;
  ::setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  std::string payload(65536, 'x');
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>('a' + i % 26);
  std::string received;
  std::thread reader([&] {
    const int flags = ::fcntl(fds[1], F_GETFL);
    ::fcntl(fds[1], F_SETFL, flags & ~O_NONBLOCK);
    char buffer[1000];  // slow, small reads: the writer's sends come back partial
    while (received.size() < payload.size() + 10) {
      const ssize_t n = ::read(fds[1], buffer, sizeof buffer);
      if (n <= 0) break;
      received.append(buffer, static_cast<size_t>(n));
    }
  });
  {
    TNetConnection connection(MakeSocketTransport(fds[0]), {"192.0.2.1", 1}, {"0.0.0.0", 2});
    EXPECT_TRUE(TryWriteWSFrame(connection, payload));
    reader.join();
  }
  ::close(fds[1]);
  EXPECT_EQ(received, WSFrameHeader(payload.size()) + payload);
}

TEST(WebSocketFramesTest, AcceptKeyOfTheProtocolExample) {
  EXPECT_EQ(WebSocketAcceptKey("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

}  // namespace
}  // namespace zr
