#include "platform/net/Connection.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>

#include "platform/Clock.h"
#include "platform/net/NetErrors.h"
#include "platform/net/Tls.h"

namespace zr {

namespace {
// Under a virtual clock a wait polls for this long in real time, then moves the clock on
// by up to kVirtualStepMs: a 10 s time-out passes in a fraction of a second.
constexpr int kVirtualSliceMs = 2;
constexpr int64_t kVirtualStepMs = 250;
}  // namespace

int PollUntil(::pollfd* fds, unsigned count, int64_t deadlineMs) {
  IClock& clock = Clock();
  for (;;) {
    int64_t remaining = -1;
    if (deadlineMs >= 0) remaining = std::max<int64_t>(0, deadlineMs - clock.MonotonicMs());
    int wait;
    if (remaining < 0) {
      wait = -1;  // nothing is due: only an event ends the wait
    } else if (clock.IsVirtual()) {
      wait = static_cast<int>(std::min<int64_t>(remaining, kVirtualSliceMs));
    } else {
      wait = static_cast<int>(std::min<int64_t>(remaining, INT_MAX));
    }
    const int r = ::poll(fds, count, wait);
    if (r < 0) {
      if (errno == EINTR) continue;
      throw ENetError(std::string("poll failed: ") + std::strerror(errno));
    }
    if (r > 0) return r;
    if (remaining == 0) return 0;
    if (clock.IsVirtual()) {
      clock.SleepMs(std::min(remaining, kVirtualStepMs));
    } else if (wait == remaining) {
      // The whole wait passed. The clock, read in whole milliseconds, may still show the
      // deadline a millisecond off: polling again for it would cost another sleep.
      return 0;
    }
  }
}

namespace {

// Wakes a connection thread out of its wait. The signal is blocked on a connection thread
// except inside the wait's ppoll, which unblocks it atomically, so a wake sent just before
// the wait starts is not lost; the handler does nothing (the wait sees EINTR). A signal
// instead of an eventfd per connection: a descriptor less per connection, which is what
// the open-file limit counts.
int WakeSignal() { return SIGRTMIN + 5; }

void OnWakeSignal(int) {}

void InstallWakeHandler() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction sa {};
    sa.sa_handler = OnWakeSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;  // other blocking calls restart; poll and ppoll never do
    sigaction(WakeSignal(), &sa, nullptr);
  });
}

int ThisThreadKernelId() {
  thread_local const int id = static_cast<int>(::syscall(SYS_gettid));
  return id;
}

// The calling thread's mask for the wait (the wake signal open); the first call blocks the
// signal for the thread's other work.
const sigset_t& WaitMask() {
  thread_local sigset_t mask;
  thread_local bool ready = false;
  if (!ready) {
    InstallWakeHandler();
    sigset_t wake;
    sigemptyset(&wake);
    sigaddset(&wake, WakeSignal());
    pthread_sigmask(SIG_BLOCK, &wake, &mask);
    sigdelset(&mask, WakeSignal());
    ready = true;
  }
  return mask;
}

}  // namespace

TNetConnection::TNetConnection(std::unique_ptr<ITransport> transport, TEndpoint peer,
                               TEndpoint local)
    : transport_(std::move(transport)), peer_(std::move(peer)), local_(std::move(local)) {
  fd_ = transport_->Fd();
}

TNetConnection::~TNetConnection() = default;

int64_t TNetConnection::ReadDeadline() const {
  const int64_t byTimeout = readTimeoutMs_ <= 0 ? -1 : Clock().MonotonicMs() + readTimeoutMs_;
  if (readDeadlineMs_ < 0) return byTimeout;
  return byTimeout < 0 ? readDeadlineMs_ : std::min(byTimeout, readDeadlineMs_);
}

void TNetConnection::StartTLS(TTlsContext& context) {
  auto tls = std::make_unique<TTlsTransport>(context, std::move(transport_));
  TTlsTransport* raw = tls.get();
  transport_ = std::move(tls);
  tls_ = true;
  const int64_t deadline = ReadDeadline();
  for (;;) {
    if (closed_) throw EConnClosed();
    const ssize_t r = raw->Handshake();
    if (r > 0) return;
    pollfd p{fd_, static_cast<short>(r == ITransport::ioWantWrite ? POLLOUT : POLLIN), 0};
    if (PollUntil(&p, 1, deadline) == 0) throw ENetTimeout("TLS handshake timed out");
  }
}

bool TNetConnection::Fill(int64_t deadlineMs) {
  noInputSinceWait_ = false;
  if (inPos_ > 0 && inPos_ == in_.size()) {
    in_.clear();
    inPos_ = 0;
  } else if (inPos_ >= kReadChunk) {
    in_.erase(0, inPos_);
    inPos_ = 0;
  }
  // An idle connection keeps no read-sized buffer: thousands of them would each hold
  // 16 KiB of touched memory. An empty buffer gives its room back and a read that starts
  // from empty goes through a small stack buffer first (client frames are small).
  if (in_.empty() && in_.capacity() > kSmallRead) std::string().swap(in_);
  for (;;) {
    if (closed_) throw EConnClosed();
    ssize_t n;
    if (in_.empty()) {
      char small[kSmallRead];
      n = transport_->Read(small, sizeof small);
      if (n > 0) in_.assign(small, static_cast<size_t>(n));
    } else {
      // Straight into the buffer for the rest of a larger message.
      const size_t old = in_.size();
      in_.resize(old + kReadChunk);
      try {
        n = transport_->Read(in_.data() + old, kReadChunk);
      } catch (...) {
        in_.resize(old);
        throw;
      }
      in_.resize(old + static_cast<size_t>(std::max<ssize_t>(n, 0)));
    }
    if (n > 0) {
      if (onReceive_) onReceive_(n);
      return true;
    }
    if (n == 0) throw EConnClosed();
    if (fd_ < 0) return false;
    // A look without waiting (every connection step makes one) needs no poll: the read
    // just answered.
    if (deadlineMs >= 0 && Clock().MonotonicMs() >= deadlineMs) return false;
    pollfd p{fd_, static_cast<short>(n == ITransport::ioWantWrite ? POLLOUT : POLLIN), 0};
    if (PollUntil(&p, 1, deadlineMs) == 0) return false;
  }
}

void TNetConnection::Need(size_t size) {
  while (in_.size() - inPos_ < size) {
    if (!Fill(ReadDeadline())) throw ENetTimeout();
  }
}

uint8_t TNetConnection::ReadByte() {
  Need(1);
  return static_cast<uint8_t>(in_[inPos_++]);
}

uint16_t TNetConnection::ReadUInt16() {
  Need(2);
  const auto* p = reinterpret_cast<const unsigned char*>(in_.data() + inPos_);
  inPos_ += 2;
  return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

uint64_t TNetConnection::ReadUInt64() {
  Need(8);
  const auto* p = reinterpret_cast<const unsigned char*>(in_.data() + inPos_);
  inPos_ += 8;
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = (v << 8) | p[i];
  return v;
}

std::string TNetConnection::ReadBytes(size_t size) {
  std::string out;
  out.reserve(std::min(size, kReadChunk * 4));
  while (out.size() < size) {
    if (inPos_ == in_.size() && !Fill(ReadDeadline())) throw ENetTimeout();
    const size_t take = std::min(size - out.size(), in_.size() - inPos_);
    out.append(in_, inPos_, take);
    inPos_ += take;
  }
  return out;
}

std::string TNetConnection::ReadLn(size_t maxLength) {
  if (maxLength == 0) maxLength = maxLineLength_;
  size_t scanned = 0;  // unread bytes already searched for the line feed
  for (;;) {
    const size_t lf = in_.find('\n', inPos_ + scanned);
    if (lf != std::string::npos) {
      size_t end = lf;
      if (end > inPos_ && in_[end - 1] == '\r') --end;
      if (end - inPos_ > maxLength) throw ELineTooLong();
      std::string line = in_.substr(inPos_, end - inPos_);
      inPos_ = lf + 1;
      return line;
    }
    scanned = in_.size() - inPos_;
    if (scanned > maxLength + 1) throw ELineTooLong();
    if (!Fill(ReadDeadline())) throw ENetTimeout();
  }
}

bool TNetConnection::InputBufferEmpty() const {
  return inPos_ == in_.size() && transport_->Pending() == 0;
}

bool TNetConnection::CheckForDataOnSource(int timeoutMs) {
  if (inPos_ < in_.size()) return true;
  const int64_t deadline = Clock().MonotonicMs() + std::max(0, timeoutMs);
  return Fill(deadline);
}

bool TNetConnection::ReceiveMore(int timeoutMs) {
  return Fill(timeoutMs <= 0 ? -1 : Clock().MonotonicMs() + timeoutMs);
}

std::string_view TNetConnection::Buffered() const { return std::string_view(in_).substr(inPos_); }

void TNetConnection::DiscardInput() {
  in_.clear();
  inPos_ = 0;
}

void TNetConnection::OpenWriteBuffer() {
  buffering_ = true;
  out_.clear();
}

void TNetConnection::CloseWriteBuffer() {
  buffering_ = false;
  std::string bytes;
  bytes.swap(out_);
  if (!bytes.empty()) SendAll(bytes);
}

void TNetConnection::CancelWriteBuffer() noexcept {
  buffering_ = false;
  out_.clear();
}

void TNetConnection::Write(std::string_view bytes) {
  if (buffering_) {
    out_.append(bytes);
    return;
  }
  SendAll(bytes);
}

void TNetConnection::WriteUInt16(uint16_t v) {
  const char b[2] = {static_cast<char>(v >> 8), static_cast<char>(v)};
  Write(std::string_view(b, 2));
}

void TNetConnection::WriteUInt64(uint64_t v) {
  char b[8];
  for (int i = 7; i >= 0; --i, v >>= 8) b[i] = static_cast<char>(v & 0xFF);
  Write(std::string_view(b, 8));
}

void TNetConnection::WriteParts(std::string_view head, std::string_view body) {
  if (buffering_) {
    out_.append(head).append(body);
    return;
  }
  SendAll(head, body);
}

void TNetConnection::WriteSome(std::string_view& bytes, std::string_view& more) {
  while (!bytes.empty() || !more.empty()) {
    const ssize_t n = more.empty() ? transport_->Write(bytes.data(), bytes.size())
                                   : transport_->Write2(bytes, more);
    if (n <= 0) return;
    Sent(bytes, more, n);
  }
}

void TNetConnection::Sent(std::string_view& bytes, std::string_view& more, ssize_t n) {
  size_t done = static_cast<size_t>(n);
  const size_t fromFirst = std::min(done, bytes.size());
  bytes.remove_prefix(fromFirst);
  done -= fromFirst;
  more.remove_prefix(done);
  if (bytes.empty()) std::swap(bytes, more);
  if (onSend_) onSend_(n);
}

void TNetConnection::SendAll(std::string_view bytes, std::string_view more) {
  if (tls_) return SendAllTls(bytes, more);
  {
    std::lock_guard<std::mutex> g(sendLock_);
    if (closed_) throw EConnClosed();
    if (unsent_.empty()) WriteSome(bytes, more);
    // What the socket did not take waits with the rest, so a WriteNow from another thread
    // cannot slip in while this thread waits for room.
    unsent_.append(bytes).append(more);
  }
  FlushUnsent();
}

void TNetConnection::FlushUnsent() {
  int64_t deadline = -1;
  for (;;) {
    {
      std::lock_guard<std::mutex> g(sendLock_);
      if (unsent_.empty()) return;
      if (closed_) throw EConnClosed();
      std::string_view rest(unsent_), none;
      try {
        WriteSome(rest, none);
      } catch (...) {
        unsent_.clear();
        throw;
      }
      const size_t written = unsent_.size() - rest.size();
      unsent_.erase(0, written);
      if (unsent_.empty()) return;
      if (written > 0) deadline = -1;
    }
    if (fd_ < 0) throw EConnClosed();
    if (deadline < 0) deadline = Clock().MonotonicMs() + kWriteTimeoutMs;
    pollfd p{fd_, POLLOUT, 0};
    if (PollUntil(&p, 1, deadline) == 0) throw ENetTimeout("Write timed out");
  }
}

// TLS keeps the plain blocking loop: only the connection's thread ever writes to it, and
// OpenSSL wants a write it refused repeated with the same bytes.
void TNetConnection::SendAllTls(std::string_view bytes, std::string_view more) {
  int64_t deadline = -1;
  while (!bytes.empty() || !more.empty()) {
    if (closed_) throw EConnClosed();
    const ssize_t n = more.empty() ? transport_->Write(bytes.data(), bytes.size())
                                   : transport_->Write2(bytes, more);
    if (n > 0) {
      Sent(bytes, more, n);
      deadline = -1;
      continue;
    }
    if (fd_ < 0) throw EConnClosed();
    if (deadline < 0) deadline = Clock().MonotonicMs() + kWriteTimeoutMs;
    pollfd p{fd_, static_cast<short>(n == ITransport::ioWantRead ? POLLIN : POLLOUT), 0};
    if (PollUntil(&p, 1, deadline) == 0) throw ENetTimeout("Write timed out");
  }
}

bool TNetConnection::WriteNow(std::string_view head, std::string_view body) noexcept {
  if (tls_) return false;
  {
    std::lock_guard<std::mutex> g(sendLock_);
    if (closed_ || !unsent_.empty()) return false;
    const size_t total = head.size() + body.size();
    try {
      WriteSome(head, body);
    } catch (...) {
      // The stream may hold part of the message: nothing may follow it.
      closed_.store(true);
      if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
      head = body = {};
    }
    if (closed_) {
      // fall through to the wake below: the connection's thread ends the connection
    } else if (head.size() + body.size() == total) {
      return false;  // the socket is full
    } else if (head.size() + body.size() == 0) {
      return true;
    } else {
      unsent_.append(head).append(body);
    }
  }
  Wake();
  return !closed_;
}

void TNetConnection::Disconnect() noexcept {
  closed_.store(true);
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
  Wake();
}

int TNetConnection::MarkWake() noexcept {
  // A wake already given and not yet taken covers this one too: a broadcast that queues
  // several packets for a connection signals it once.
  if (wakePending_.exchange(true)) return 0;
  return waiter_.load();
}

void TNetConnection::SignalWake(int thread) noexcept {
  // By the kernel's thread id: should the thread have ended meanwhile and its id gone to
  // another thread of this process, that thread sees one interrupted call, which every
  // blocking call here retries (crash capture interrupts threads the same way).
  if (thread != 0) ::syscall(SYS_tgkill, ::getpid(), thread, WakeSignal());
}

bool TNetConnection::WaitForWork(int64_t dueMs, int64_t notBeforeMs) {
  noInputSinceWait_ = false;
  if (closed_) return false;
  if (!InputBufferEmpty()) {
    const int64_t now = Clock().MonotonicMs();
    if (notBeforeMs > now) Clock().SleepMs(notBeforeMs - now);
    return false;
  }
  bool arrived = false;
  const sigset_t& mask = WaitMask();
  pollfd p{fd_, POLLIN, 0};
  // Both sides write, then read the other's flag (sequentially consistent): either this
  // thread sees the wake pending, or the waker sees it waiting and signals. A signal that
  // comes before the ppoll waits, blocked, until the ppoll opens the mask. The exchange
  // also makes whatever the waker queued before its wake visible to the step that follows.
  waiter_.store(ThisThreadKernelId());
  if (!wakePending_.exchange(false)) {
    IClock& clock = Clock();
    for (;;) {
      int64_t remaining = -1;
      if (dueMs >= 0) remaining = std::max<int64_t>(0, dueMs - clock.MonotonicMs());
      timespec slice{};
      const timespec* timeout = nullptr;
      if (remaining >= 0) {
        const int64_t ms =
            clock.IsVirtual() ? std::min<int64_t>(remaining, kVirtualSliceMs) : remaining;
        slice.tv_sec = static_cast<time_t>(ms / 1000);
        slice.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
        timeout = &slice;
      }
      const int r = ::ppoll(&p, 1, timeout, &mask);
      if (r < 0 && errno != EINTR) break;
      if (r > 0) {
        arrived = true;
        break;
      }
      if (r < 0) {
        // The wake signal, or another signal (crash capture samples stacks with one).
        if (wakePending_.exchange(false)) break;
        continue;
      }
      if (remaining == 0) break;
      if (clock.IsVirtual()) clock.SleepMs(std::min(remaining, kVirtualStepMs));
    }
  }
  waiter_.store(0);
  wakePending_.exchange(false);
  if (arrived || closed_) return arrived;
  // A wake or the due time this soon after the last step waits out the spacing, in which
  // only input ends the wait (wakes meanwhile only mark themselves pending, taken by the
  // step). Only a wake this early pays for the timed sleep: a step that nothing follows
  // for the spacing's length costs none.
  if (notBeforeMs >= 0 && Clock().MonotonicMs() < notBeforeMs) {
    p.revents = 0;
    if (PollUntil(&p, 1, notBeforeMs) > 0) return true;
  }
  // The socket was seen without input: the step need not try a read.
  noInputSinceWait_ = InputBufferEmpty();
  return false;
}

}  // namespace zr
