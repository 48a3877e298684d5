#pragma once
// One accepted connection as its handlers see it: blocking reads with a time-out over an
// input buffer of its own (filled 16 KiB at a time), buffered writes that leave in one
// send, line reads with a maximum, a zero-wait data check, and a wake-up that other
// threads signal when they queue something for the connection.
//
// Threads: only the connection's own thread reads and waits, and only it writes with
// waiting. Any thread may call Disconnect(), Wake() and WriteNow(); none of them waits for
// the connection's thread. Every write takes the send lock, held only across writes that
// do not wait, so bytes of different writers never interleave and leave in call order.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/net/Transport.h"

struct pollfd;

namespace zr {

class TTlsContext;

struct TEndpoint {
  std::string ip;  // "192.0.2.1", "2001:db8::1" (IPv4-mapped IPv6 given as IPv4)
  uint16_t port = 0;
};

class TNetConnection {
 public:
  static constexpr size_t kReadChunk = 16 * 1024;
  // A read into an empty buffer takes at most this much at first.
  static constexpr size_t kSmallRead = 2048;
  static constexpr int kDefaultReadTimeoutMs = 30000;
  // A peer that takes no bytes for this long fails the write (a stalled reader must not
  // hold its thread for ever).
  static constexpr int kWriteTimeoutMs = 30000;

  TNetConnection(std::unique_ptr<ITransport> transport, TEndpoint peer, TEndpoint local);
  virtual ~TNetConnection();
  TNetConnection(const TNetConnection&) = delete;
  TNetConnection& operator=(const TNetConnection&) = delete;

  const TEndpoint& Peer() const { return peer_; }
  const TEndpoint& Local() const { return local_; }
  const std::string& PeerIP() const { return peer_.ip; }
  uint16_t LocalPort() const { return local_.port; }
  bool IsTLS() const { return tls_; }

  // Runs the server side of the TLS handshake within the read time-out; raises ETlsError
  // (refused versions and ciphers included), ENetTimeout or EConnClosed.
  void StartTLS(TTlsContext& context);

  // --- Reading. Every blocking read waits at most ReadTimeout() ms for each arrival and
  // raises ENetTimeout after it, EConnClosed when the peer has closed.
  void SetReadTimeout(int ms) { readTimeoutMs_ = ms; }
  int ReadTimeout() const { return readTimeoutMs_; }
  // The blocking reads above also end at this time of the program clock (a request head's
  // deadline); -1: no such limit.
  void SetReadDeadline(int64_t programMs) { readDeadlineMs_ = programMs; }
  void SetMaxLineLength(size_t bytes) { maxLineLength_ = bytes; }
  size_t MaxLineLength() const { return maxLineLength_; }

  uint8_t ReadByte();
  uint16_t ReadUInt16();  // big-endian
  uint64_t ReadUInt64();  // big-endian
  // Exactly size bytes.
  std::string ReadBytes(size_t size);
  // One line ended by a line feed, without it and without a carriage return before it.
  // A line longer than maxLength (MaxLineLength() when 0) raises ELineTooLong.
  std::string ReadLn(size_t maxLength = 0);

  // True when neither the own buffer nor the TLS layer holds unread bytes.
  bool InputBufferEmpty() const;
  // Reads what has arrived into the own buffer, waiting up to timeoutMs (0: not at all);
  // true when the buffer then holds bytes. Raises EConnClosed when the peer has closed and
  // nothing is buffered.
  bool CheckForDataOnSource(int timeoutMs);
  // Waits up to timeoutMs for bytes beyond those already buffered; false on time-out.
  bool ReceiveMore(int timeoutMs);
  // The buffered input, unconsumed (the HTTP first-line peek looks at it).
  std::string_view Buffered() const;
  // Drops the buffered input.
  void DiscardInput();

  // --- Writing. Between OpenWriteBuffer and CloseWriteBuffer writes collect and leave in
  // one send; outside, each Write sends at once. Raises on failure (the buffer is cleared).
  void OpenWriteBuffer();
  void CloseWriteBuffer();
  // Drops what was collected and leaves buffering.
  void CancelWriteBuffer() noexcept;
  void Write(std::string_view bytes);
  void WriteByte(uint8_t b) { Write(std::string_view(reinterpret_cast<const char*>(&b), 1)); }
  void WriteUInt16(uint16_t v);
  void WriteUInt64(uint64_t v);
  // A header and a body that leave together in one send without being copied (outside a
  // write buffer; inside one they are appended to it).
  void WriteParts(std::string_view head, std::string_view body);

  // --- Writing from any thread without waiting (plain sockets). Sends a whole message
  // now when nothing written earlier still waits: true when the socket took it, or took a
  // part and the rest is kept, ahead of every later write, for the connection's thread
  // (woken to send it). False, with nothing written, for a TLS connection (its session
  // belongs to the connection's thread), a closed one, bytes still waiting, or a socket
  // that takes nothing now. A write that fails closes the connection.
  bool WriteNow(std::string_view head, std::string_view body) noexcept;
  // The connection's thread: sends the bytes WriteNow left over, waiting as Write does.
  void FlushUnsent();

  // --- Closing. Both directions end at once; any thread, never waits. Reads and writes
  // raise EConnClosed from then on.
  void Disconnect() noexcept;
  bool Connected() const { return !closed_.load(); }

  // --- Waiting between steps (WebSocket connections). Wake() is for other threads: it
  // ends the connection thread's present or next WaitForWork early.
  void Wake() noexcept { SignalWake(MarkWake()); }
  // Wake() in two halves, for a caller that must not signal under a lock of its own (the
  // woken thread would first wait for that lock): the mark, answering the thread to signal
  // (0: none), then the signal, which stays harmless once the connection has ended.
  int MarkWake() noexcept;
  static void SignalWake(int thread) noexcept;
  // Waits until input is buffered or arrives, Wake() was called, the connection was closed
  // or the program clock reaches dueMs (-1: no due time). Answers at once when input is
  // already buffered. Clears the wake signal. True when the thread slept until the socket
  // became readable (input, the peer's close), not at once, on a wake or at the due time.
  // notBeforeMs (program clock, -1: none): a wake or a due time that comes before it
  // answers no sooner than it, while input still ends the wait at once (the spacing of
  // steps, paid for only when a wake comes that soon).
  bool WaitForWork(int64_t dueMs, int64_t notBeforeMs = -1);
  // True when the last WaitForWork ended on a wake or the due time with the socket seen
  // without input, and nothing was read since: a read now would most likely find nothing
  // (input that arrives meanwhile ends the next wait at once).
  bool NoInputSinceWait() const { return noInputSinceWait_; }

  // --- Traffic totals: called with the length of every buffer received and sent.
  using ByteCounter = void (*)(int64_t bytes);
  void SetByteCounters(ByteCounter received, ByteCounter sent) {
    onReceive_ = received;
    onSend_ = sent;
  }

 private:
  // Fills the own buffer once, waiting until deadline (program clock, -1: none); false on
  // time-out. Raises EConnClosed at end of stream.
  bool Fill(int64_t deadlineMs);
  void Need(size_t size);  // blocking until the buffer holds size bytes
  void SendAll(std::string_view bytes, std::string_view more = {});
  void SendAllTls(std::string_view bytes, std::string_view more);
  // Under sendLock_: writes what the socket takes now, dropping it from the views.
  void WriteSome(std::string_view& bytes, std::string_view& more);
  // Drops the n bytes a write took from the front of bytes then more.
  void Sent(std::string_view& bytes, std::string_view& more, ssize_t n);
  int64_t ReadDeadline() const;

  std::unique_ptr<ITransport> transport_;
  int fd_ = -1;  // the socket, for polls and for closing from other threads
  TEndpoint peer_, local_;
  bool tls_ = false;
  std::string in_;
  size_t inPos_ = 0;
  std::string out_;
  bool buffering_ = false;
  // Held across non-blocking writes only; unsent_: bytes accepted and not yet on the
  // socket, which go before anything else (plain sockets).
  std::mutex sendLock_;
  std::string unsent_;
  int readTimeoutMs_ = kDefaultReadTimeoutMs;
  int64_t readDeadlineMs_ = -1;
  size_t maxLineLength_ = 16 * 1024;
  std::atomic<bool> closed_{false};
  bool noInputSinceWait_ = false;  // the connection's thread only
  // Wake: the pending flag, and the kernel's id of the thread inside WaitForWork that a
  // wake signals (0: none). No lock: a woken thread never waits for its waker.
  std::atomic<bool> wakePending_{false};
  std::atomic<int> waiter_{0};
  ByteCounter onReceive_ = nullptr;
  ByteCounter onSend_ = nullptr;
};

// Waits for the descriptors' events until the program clock reaches deadlineMs (-1: no
// limit); answers poll's count (0 at the deadline). Under a virtual clock each real wait
// lasts a few milliseconds and the clock is advanced instead, so time-outs run in virtual
// time. Retries on EINTR.
int PollUntil(::pollfd* fds, unsigned count, int64_t deadlineMs);

}  // namespace zr
