#pragma once
// Strict JSON validation (RFC 8259) for text from a client that is forwarded as raw JSON.
#include <string_view>

namespace zr {

// True when the whole text (blanks around it allowed) is one JSON value. Nesting beyond
// 64 levels is refused.
bool IsJSONText(std::string_view text) noexcept;

}  // namespace zr
