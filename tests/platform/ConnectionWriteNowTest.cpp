// Writes from other threads that do not wait (WriteNow) beside the connection thread's own
// writes: bytes leave in call order and never interleave, a part the socket did not take
// waits ahead of every later write and wakes the connection's thread, a full socket or a
// closed connection takes nothing, and a close while writers run ends them cleanly.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/net/Connection.h"
#include "support/ConnectionPair.h"

namespace zr {
namespace {

using Pair = ConnectionPair;

TEST(ConnectionWriteNowTest, WritesLeaveInCallOrderOnBothPaths) {
  Pair p;
  EXPECT_TRUE(p.conn->WriteNow("a", "1"));
  p.conn->Write("b2");
  EXPECT_TRUE(p.conn->WriteNow("c", ""));
  p.conn->WriteParts("d", "4");
  EXPECT_EQ(p.Drain(), "a1b2cd4");
}

TEST(ConnectionWriteNowTest, PartOfAMessageWaitsAheadOfLaterWritesAndWakesTheOwner) {
  Pair p(4096);
  const std::string big(1 << 20, 'x');
  ASSERT_TRUE(p.conn->WriteNow("<", big));  // the socket takes a part, the rest waits
  // The peer makes room, but bytes still wait: another thread's message must not
  // overtake them.
  std::string received = p.Drain();
  ASSERT_FALSE(received.empty());
  EXPECT_FALSE(p.conn->WriteNow("y", ""));
  // The owner was woken to send the rest.
  const auto t = Steady::now();
  EXPECT_FALSE(p.conn->WaitForWork(GetTickCount64() + 10000));
  EXPECT_LT(MsSince(t), 5000);

  std::thread reader([&] {
    char b[65536];
    while (received.size() < big.size() + 6) {
      const ssize_t n = ::read(p.peer, b, sizeof b);
      if (n > 0)
        received.append(b, static_cast<size_t>(n));
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  p.conn->Write(">tail");  // after the waiting rest, waiting for room as the reader reads
  p.conn->FlushUnsent();
  reader.join();
  EXPECT_EQ(received, "<" + big + ">tail");
  EXPECT_TRUE(p.conn->WriteNow("z", ""));  // nothing waits any more
  EXPECT_EQ(p.Drain(), "z");

  // The owner's own message, which the socket takes only in parts, keeps others out too:
  // whatever they manage to write comes after it.
  std::atomic<bool> done{false};
  std::thread owner([&] {
    p.conn->WriteParts("{", big + "}");
    done = true;
  });
  std::string got;
  int accepted = 0;
  while (!done || got.size() < big.size() + 2 + static_cast<size_t>(accepted)) {
    const std::string part = p.Drain();
    got += part;
    if (!got.empty() && !done && p.conn->WriteNow("!", "")) ++accepted;
    if (part.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  owner.join();
  got += p.Drain();
  EXPECT_EQ(got, "{" + big + "}" + std::string(static_cast<size_t>(accepted), '!'));
}

TEST(ConnectionWriteNowTest, FullSocketOrClosedConnectionTakesNothing) {
  {
    Pair p(4096);
    // Whole messages until the socket is full: the last one taken may be partly waiting.
    int taken = 0;
    const auto message = [](int i) {
      return "[" + std::string(1000, static_cast<char>('a' + i % 26)) + "]";
    };
    while (p.conn->WriteNow(message(taken), "")) ++taken;
    ASSERT_GT(taken, 0);
    EXPECT_FALSE(p.conn->WriteNow("never", ""));
    std::string expected, received;
    for (int i = 0; i < taken; ++i) expected += message(i);
    std::thread reader([&] {
      char b[65536];
      while (received.size() < expected.size()) {
        const ssize_t n = ::read(p.peer, b, sizeof b);
        if (n > 0)
          received.append(b, static_cast<size_t>(n));
        else
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    p.conn->FlushUnsent();
    reader.join();
    EXPECT_EQ(received, expected);
    EXPECT_EQ(p.Drain(), "");
  }
  {
    Pair p;
    p.conn->Disconnect();
    EXPECT_FALSE(p.conn->WriteNow("x", ""));
  }
  {
    // The peer has gone: the failed write closes the connection.
    Pair p;
    ::close(p.peer);
    p.peer = -1;
    EXPECT_FALSE(p.conn->WriteNow("x", "y"));
    EXPECT_FALSE(p.conn->Connected());
  }
}

// Writers on several threads and the owner's own writes, with a slow reader: every
// message arrives whole, each writer's in its order; then a close while they still write.
TEST(ConnectionWriteNowConcurrencyTest, RacingWritersNeverInterleaveAndACloseEndsThem) {
  Pair p(8192);
  constexpr int kWriters = 3, kEach = 3000;
  std::atomic<bool> closing{false};
  std::atomic<int> sent[kWriters + 1] = {};
  // A writer that finds the socket busy tries again later (a session would queue).
  auto writer = [&](int w) {
    for (int i = 0; i < kEach && !closing; ++i) {
      const std::string m = "<" + std::to_string(w) + ":" + std::to_string(i) +
                            std::string(static_cast<size_t>(i % 50), '.') + ">";
      while (!p.conn->WriteNow(m, "")) {
        if (closing || !p.conn->Connected()) return;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
      }
      sent[w].fetch_add(1);
    }
  };
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) writers.emplace_back(writer, w);
  // The owner: sends what others left over, its own messages, and waits between.
  std::thread owner([&] {
    try {
      for (int i = 0; i < kEach && !closing; ++i) {
        p.conn->WaitForWork(GetTickCount64() + 2);
        p.conn->FlushUnsent();
        p.conn->Write("<" + std::to_string(kWriters) + ":" + std::to_string(i) + ">");
        sent[kWriters].fetch_add(1);
      }
    } catch (const std::exception&) {
      // the close below
    }
  });

  std::string stream;
  std::map<int, int> last;
  int whole = 0;
  size_t parsed = 0;
  const auto start = Steady::now();
  char b[4096];
  bool broken = false;
  while (!broken && whole < 3000 && MsSince(start) < 30000) {
    const ssize_t n = ::read(p.peer, b, sizeof b);
    if (n <= 0) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      continue;
    }
    stream.append(b, static_cast<size_t>(n));
    for (size_t end; (end = stream.find('>', parsed)) != std::string::npos; parsed = end + 1) {
      const std::string m = stream.substr(parsed, end - parsed);
      if (m.empty() || m[0] != '<' || m.find('<', 1) != std::string::npos ||
          m.find(':') == std::string::npos) {
        ADD_FAILURE() << "interleaved: " << m;
        broken = true;
        break;
      }
      const size_t colon = m.find(':');
      const int w = std::stoi(m.substr(1, colon - 1)), k = std::stoi(m.substr(colon + 1));
      auto it = last.find(w);
      EXPECT_TRUE(it == last.end() || k == it->second + 1) << w << " " << k;
      last[w] = k;
      ++whole;
    }
  }
  EXPECT_GE(whole, 3000);
  // Close while they write: everyone ends, nothing is written after.
  closing = true;
  p.conn->Disconnect();
  for (std::thread& t : writers) t.join();
  owner.join();
  EXPECT_FALSE(p.conn->WriteNow("x", ""));
  EXPECT_THROW(p.conn->Write("x"), std::exception);
}

}  // namespace
}  // namespace zr
