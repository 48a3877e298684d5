#include "players/PlayerConnection.h"

namespace zr {

// Defined here, not in the header, so that the line table names this file for them.
TPlayerConnection::~TPlayerConnection() = default;

void TPlayerConnection::RequestStepBy(int64_t) noexcept {}

bool TPlayerConnection::WriteTextNow(std::string_view) noexcept { return false; }

}  // namespace zr
