#pragma once
// Rules for text a person types that others see or that is stored in a record.
#include <string>
#include <string_view>

namespace zr {

// Control characters (CR, LF, tabs, ..., DEL) become blanks: typed text that reaches other
// players, logs, callbacks or stored records cannot start a line of its own.
std::string BlankControls(std::string_view text);

}  // namespace zr
