#pragma once
// The byte stream under a connection: a plain socket, TLS over a socket, or memory (tests
// and fuzzing). Transports never wait: the connection polls, so every wait runs on the
// program's clock in one place.
#include <sys/types.h>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace zr {

class ITransport {
 public:
  // Read and Write answer these when they cannot go on yet: wait for the socket to be
  // readable (ioWouldBlock on Read, ioWantRead on Write) or writable (the others).
  enum TIoResult : ssize_t { ioWouldBlock = -1, ioWantWrite = -2, ioWantRead = -3 };
  virtual ~ITransport() = default;
  // Bytes read (> 0), 0 at the peer's end of stream, ioWouldBlock when nothing is there
  // yet, ioWantWrite when TLS must write before it can read. Raises ENetError on failure.
  virtual ssize_t Read(char* buffer, size_t size) = 0;
  // Bytes written (> 0), ioWouldBlock (socket full) or ioWantRead. Raises on failure.
  virtual ssize_t Write(const char* data, size_t size) = 0;
  // Two pieces as if joined, in one send where the transport can (a socket gathers them;
  // others join them first). Same answers as Write, counting bytes of both.
  virtual ssize_t Write2(std::string_view first, std::string_view second);
  // Decoded bytes the transport holds that Read would return without touching the socket.
  virtual size_t Pending() const { return 0; }
  // The descriptor to poll; -1 for a transport that is always ready (memory).
  virtual int Fd() const = 0;
};

// A connected, non-blocking socket; the transport owns and closes the descriptor.
std::unique_ptr<ITransport> MakeSocketTransport(int fd);
// Reads come from input, then the end of stream; writes are appended to *output when given.
std::unique_ptr<ITransport> MakeMemoryTransport(std::string input, std::string* output = nullptr);

}  // namespace zr
