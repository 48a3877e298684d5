#pragma once
// The network layer's own failures. Connection handlers let these pass without logging
// them: they end only the connection they happened on.
#include <stdexcept>
#include <string>

namespace zr {

class ENetError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The peer closed its side, or the connection was closed on this side.
class EConnClosed : public ENetError {
 public:
  EConnClosed() : ENetError("Connection closed") {}
  using ENetError::ENetError;
};

// A read (or a write to a peer that stopped reading) waited longer than allowed.
class ENetTimeout : public ENetError {
 public:
  ENetTimeout() : ENetError("Read timed out") {}
  using ENetError::ENetError;
};

// The TLS handshake or a TLS record failed; the text is the TLS library's reason.
class ETlsError : public ENetError {
 public:
  using ENetError::ENetError;
};

// A line longer than the reader allows.
class ELineTooLong : public ENetError {
 public:
  ELineTooLong() : ENetError("Line too long") {}
};

}  // namespace zr
