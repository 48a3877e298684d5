#pragma once
// Amount texts as the settings rules and the buy-in requests read them: ParseAmount answers
// its default for a number too large for the amount type, and these tell that case apart.
#include <string_view>

#include "foundation/Types.h"

namespace zr {

// A decimal number that does not fit the amount type: +1 beyond its largest value, -1
// beyond its smallest; 0 for any other text (one that fits, or no number at all).
int AmountTooLarge(std::string_view text) noexcept;
// The settings rules' reading of an amount: a number too large for the amount type counts
// as beyond every bound on its side (so a rule's "cannot exceed" answers for it), a text
// that is no number as notANumber.
Currency RuleAmount(std::string_view text, Currency notANumber) noexcept;

}  // namespace zr
