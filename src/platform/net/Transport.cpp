#include "platform/net/Transport.h"

#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/net/NetErrors.h"

namespace zr {

ssize_t ITransport::Write2(std::string_view first, std::string_view second) {
  if (first.empty()) return Write(second.data(), second.size());
  if (second.empty()) return Write(first.data(), first.size());
  std::string joined;
  joined.reserve(first.size() + second.size());
  joined.append(first).append(second);
  return Write(joined.data(), joined.size());
}

namespace {

class TSocketTransport final : public ITransport {
 public:
  explicit TSocketTransport(int fd) : fd_(fd) {}
  ~TSocketTransport() override { ::close(fd_); }

  ssize_t Read(char* buffer, size_t size) override {
    for (;;) {
      const ssize_t n = ::recv(fd_, buffer, size, 0);
      if (n >= 0) return n;
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return ioWouldBlock;
      if (errno == ECONNRESET || errno == EPIPE || errno == ENOTCONN) throw EConnClosed();
      throw ENetError(std::string("Socket read failed: ") + std::strerror(errno));
    }
  }

  ssize_t Write(const char* data, size_t size) override {
    for (;;) {
      const ssize_t n = ::send(fd_, data, size, MSG_NOSIGNAL);
      if (n >= 0) return n;
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return ioWouldBlock;
      if (errno == ECONNRESET || errno == EPIPE || errno == ENOTCONN) throw EConnClosed();
      throw ENetError(std::string("Socket write failed: ") + std::strerror(errno));
    }
  }

  ssize_t Write2(std::string_view first, std::string_view second) override {
    iovec parts[2] = {{const_cast<char*>(first.data()), first.size()},
                      {const_cast<char*>(second.data()), second.size()}};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = 2;
    for (;;) {
      const ssize_t n = ::sendmsg(fd_, &message, MSG_NOSIGNAL);
      if (n >= 0) return n;
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return ioWouldBlock;
      if (errno == ECONNRESET || errno == EPIPE || errno == ENOTCONN) throw EConnClosed();
      throw ENetError(std::string("Socket write failed: ") + std::strerror(errno));
    }
  }

  int Fd() const override { return fd_; }

 private:
  int fd_;
};

class TMemoryTransport final : public ITransport {
 public:
  TMemoryTransport(std::string input, std::string* output) : in_(std::move(input)), out_(output) {}

  ssize_t Read(char* buffer, size_t size) override {
    const size_t n = std::min(size, in_.size() - pos_);
    std::memcpy(buffer, in_.data() + pos_, n);
    pos_ += n;
    return static_cast<ssize_t>(n);
  }
  ssize_t Write(const char* data, size_t size) override {
    if (out_) out_->append(data, size);
    return static_cast<ssize_t>(size);
  }
  int Fd() const override { return -1; }

 private:
  std::string in_;
  size_t pos_ = 0;
  std::string* out_;
};

}  // namespace

std::unique_ptr<ITransport> MakeSocketTransport(int fd) {
  return std::make_unique<TSocketTransport>(fd);
}

std::unique_ptr<ITransport> MakeMemoryTransport(std::string input, std::string* output) {
  return std::make_unique<TMemoryTransport>(std::move(input), output);
}

}  // namespace zr
