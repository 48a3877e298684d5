#pragma once
// Comparing secrets (password hashes, reconnect tokens, download keys) without telling an
// attacker, through the time taken, how much of a guess was right.
#include <string_view>

namespace zr {

// True when both hold the same bytes; the time taken depends on the lengths only.
bool SameSecret(std::string_view a, std::string_view b);

}  // namespace zr
