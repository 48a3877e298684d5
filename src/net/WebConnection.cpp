#include "net/WebConnection.h"

namespace zr {

// The record leaves the connection lists before the socket goes: until then the idle
// sweep may still call CloseConnection on this object.
TWebConnection::~TWebConnection() { ReleaseConnectRec(); }

}  // namespace zr
