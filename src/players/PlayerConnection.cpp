#include "players/PlayerConnection.h"

namespace zr {

// Defined here, not in the header, so that the line table names this file for them.
TPlayerConnection::~TPlayerConnection() = default;

void TPlayerConnection::RequestStepBy(int64_t) noexcept {}

bool TPlayerConnection::WriteTextsNow(const std::vector<std::string_view>&) noexcept {
  return false;
}

void TPlayerConnection::WriteTexts(const std::vector<std::string_view>& texts) {
  for (std::string_view t : texts) WriteText(t);
}

}  // namespace zr
