#pragma once
// Checks a proposed value for a system setting before the console or the API stores it,
// and every setting at game-server start. Answers the error text for the administrator,
// or the empty text when the value is acceptable. Other settings are read with their
// current values; nothing is changed.
#include <string>
#include <string_view>

#include "foundation/SysSettings.h"
#include "foundation/Types.h"

namespace zr {

std::string ValidateSetting(TVarType setting, std::string_view value) noexcept;
std::string ValidateSetting(const TSysVar& setting, std::string_view value) noexcept;

// "Value for " + label + " must be from " + min + " to " + max when the value is not a
// whole number in the range.
std::string CheckIntRange(std::string_view label, std::string_view value, int minimum, int maximum);
// The same for money; the bounds are written as amounts.
std::string CheckAmountRange(std::string_view label, std::string_view value, Currency minimum,
                             Currency maximum);
// A listener port (HTTPSPort, WSSPort): in range and different from the other listeners.
std::string CheckPortSetting(TVarType setting, std::string_view value);
// The public address given to the directory listing.
std::string CheckInternetIP(std::string_view value, bool required);

}  // namespace zr
